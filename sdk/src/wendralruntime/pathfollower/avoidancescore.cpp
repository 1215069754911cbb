/*
 * Rates how a bot's velocity runs into the workspace's colliders, where 1 means no threat. Score
 * holds the rule for one collider and one velocity; ComputeMinimalScores applies it with SSE2 to
 * four velocities at a time and falls back on Score when the terms get no memory, so a change to
 * the rule has to be made in both. BuildScoreTerms keeps what does not depend on the velocity in
 * m_scoreTerms, for reuse while its key matches. These methods are const yet write that cache, so
 * one workspace must not be scored from two threads at once.
 */
#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/pathfollower/avoidanceworkspace.h"

#include <bit>
#include <emmintrin.h>

namespace Ostra {

using namespace Avoid2d;

namespace {

// Internal so that the per-sample loop inlines it.
inline AvoidanceScore Score(const AvoidanceCollider &bot, const AvoidanceCollider &collider,
                            const Vec2f &ownVelocity, float horizon, float extraRadius) {
    AvoidanceScore out{1.0f, horizon};
    if (bot.m_useForContact && bot.m_isAvoidingBot) return out;
    float distanceFactor = 1.0f;
    float timeFactor = 1.0f;
    // The collider is seen from the moving bot: w is its relative velocity and d points from it to
    // the bot, so g > 0 means that the gap is closing. h * h / w2 is the squared distance at which
    // the two centres would pass.
    const Vec2f w = Sub(collider.m_velocity, ownVelocity);
    const Vec2f d = Sub(bot.m_position, collider.m_position);
    const float g = Dot(d, w);
    const float h = Cross(d, w);
    float radius = bot.m_radius + collider.m_radius;
    // Only a moving collider gets the margin; a standing one counts with its bare radius.
    if (!IsZero(collider.m_velocity)) radius += extraRadius;
    const float w2 = SquareLength(w);
    const float r = radius * radius * w2;
    if (SquareLength(d) < radius * radius) {
        out.m_time = 0.0f;
        // Only a collider coming further in threatens; one already leaving does not.
        if (g > 0.0f && r > 0.0f) {
            // g * g / r stays below 1 because the centres are closer than the radius: at half the
            // radius, head on, the factor is 1 - 0.25 = 0.75.
            timeFactor = 1.0f - g * g / r;
            distanceFactor = timeFactor;
        }
    } else if (w2 > 0.0001f && h * h < r && g >= 0.0f) {
        // Time of the closest approach. For a standing collider 4 m straight ahead, speed 2,
        // radius 1 and horizon 8: g = 8, w2 = 4, t = 2, time factor 0.25, distance factor 0, score
        // 0.125. Passing 0.5 m beside its centre would raise the distance factor to 0.25.
        const float t = g / w2;
        out.m_time = t;
        timeFactor = t / horizon < 1.0f ? t / horizon : 1.0f;
        distanceFactor = h * h / r;
    }
    out.m_score = (timeFactor + distanceFactor) * 0.5f;
    return out;
}

// Equal to the bit: a signed zero or a NaN changes the terms too.
inline bool Same(float a, float b) {
    return std::bit_cast<u32>(a) == std::bit_cast<u32>(b);
}

// Both sides are computed in every lane. The mask, all ones or all zeros per lane, drops the
// infinity or NaN of a division that does not apply there.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

} // namespace

AvoidanceScore AvoidanceWorkspace::ComputeCollisionScore(const AvoidanceCollider &bot,
                                                         const AvoidanceCollider &collider,
                                                         const Vec2f &ownVelocity, float horizon,
                                                         float extraRadius) {
    return Score(bot, collider, ownVelocity, horizon, extraRadius);
}

// Per collider, the terms of Score() that do not depend on the candidate velocity, each repeated in
// the four lanes: offset from the collider to the bot, the collider's velocity, the square radius,
// and all ones when the bot already overlaps it.
enum : uptr { TermDx, TermDy, TermVx, TermVy, TermSquareRadius, TermInside, TermFields };
// One SSE register holds four floats. ComputeMinimalScores names its lanes one by one, so this
// number cannot change alone.
constexpr uptr Lanes = 4;

const float *AvoidanceWorkspace::BuildScoreTerms(float safetyMargin) const {
    ScoreTerms &terms = m_scoreTerms;
    const uptr count = m_colliders.GetSize();
    // Cleared before any work, so that terms are not taken for current after a failed Resize.
    terms.m_valid = false;
    // Grows only, so that bots with fewer colliders reuse the memory.
    if (terms.m_values.GetSize() < count * TermFields * Lanes &&
        !terms.m_values.Resize(AvoidanceCapacityFor(count) * TermFields * Lanes))
        return nullptr;
    float *v = terms.m_values.GetData();
    for (uptr i = 0; i < count; ++i) {
        const AvoidanceCollider &c = m_colliders[i];
        const Vec2f d = Sub(m_bot.m_position, c.m_position);
        float radius = m_bot.m_radius + c.m_radius;
        if (!IsZero(c.m_velocity)) radius += safetyMargin;
        const float squareRadius = radius * radius;
        const float fields[TermFields] = {d.x,
                                          d.y,
                                          c.m_velocity.x,
                                          c.m_velocity.y,
                                          squareRadius,
                                          std::bit_cast<float>(SquareLength(d) < squareRadius ? ~0u : 0u)};
        // Field f of collider i fills four floats from (i * 6 + f) * 4 on: TermVx of collider 2
        // starts at (12 + 2) * 4 = 56.
        for (uptr f = 0; f < TermFields; ++f)
            for (uptr lane = 0; lane < Lanes; ++lane)
                *v++ = fields[f];
    }
    terms.m_count = count;
    terms.m_botPosition = m_bot.m_position;
    terms.m_botRadius = m_bot.m_radius;
    terms.m_safetyMargin = safetyMargin;
    terms.m_valid = true;
    return terms.m_values.GetData();
}

float AvoidanceWorkspace::ComputeMinimalScore(const Vec2f &velocity, float safetyMargin, float horizon,
                                              float &time, i32 &index) const {
    AvoidanceCandidate candidate{velocity};
    ComputeMinimalScores(&candidate, 1, safetyMargin, horizon);
    time = candidate.m_time;
    index = candidate.m_index;
    return candidate.m_score;
}

void AvoidanceWorkspace::ComputeMinimalScores(AvoidanceCandidate *candidates, uptr candidateCount,
                                              float safetyMargin, float horizon) const {
    // These values stand for no threat and are what remains when no collider scores below 1.
    for (uptr k = 0; k < candidateCount; ++k) {
        candidates[k].m_score = 1.0f;
        candidates[k].m_time = horizon;
        candidates[k].m_index = -1;
    }
    // Such a bot never threatens: every score would be 1.
    if (m_bot.m_useForContact && m_bot.m_isAvoidingBot) return;
    const uptr count = m_colliders.GetSize();
    if (count == 0) return;
    const ScoreTerms &cache = m_scoreTerms;
    // The key covers the bot, the margin and the number of colliders, not the colliders
    // themselves: code that moves one without changing the count has to clear m_valid.
    const bool current = cache.m_valid && cache.m_count == count &&
                         Same(cache.m_botPosition.x, m_bot.m_position.x) &&
                         Same(cache.m_botPosition.y, m_bot.m_position.y) &&
                         Same(cache.m_botRadius, m_bot.m_radius) && Same(cache.m_safetyMargin, safetyMargin);
    const float *terms = current ? cache.m_values.GetData() : BuildScoreTerms(safetyMargin);
    if (!terms) {
        for (uptr k = 0; k < candidateCount; ++k) {
            AvoidanceCandidate &candidate = candidates[k];
            for (uptr i = 0; i < count; ++i) {
                const AvoidanceScore s =
                    Score(m_bot, m_colliders[i], candidate.m_velocity, horizon, safetyMargin);
                // The same order and strict comparison as in the vector loop, so a tie goes to the
                // same collider.
                if (s.m_score < candidate.m_score) {
                    candidate.m_score = s.m_score;
                    candidate.m_time = s.m_time;
                    candidate.m_index = i32(i);
                }
            }
        }
        return;
    }
    // Score() for four candidates at a time, collider by collider in order, so that a strictly smaller
    // score takes the lane (the first collider keeps a tie). A collider that threatens none of the four
    // scores 1 in every lane: its divisions are skipped.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f),
                 slow = _mm_set1_ps(0.0001f), horizons = _mm_set1_ps(horizon);
    for (uptr first = 0; first < candidateCount; first += Lanes) {
        const uptr n = candidateCount - first < Lanes ? candidateCount - first : Lanes;
        // Lanes set from registers: a wide load over four fresh narrow stores would stall.
        const AvoidanceCandidate *c = candidates + first;
        // Lanes past the last candidate get a zero velocity; they are computed but not written
        // back. Six candidates take two rounds, the second with n = 2.
        const auto x = [&](uptr k) { return k < n ? c[k].m_velocity.x : 0.0f; };
        const auto y = [&](uptr k) { return k < n ? c[k].m_velocity.y : 0.0f; };
        const __m128 ux = _mm_setr_ps(x(0), x(1), x(2), x(3)), uy = _mm_setr_ps(y(0), y(1), y(2), y(3));
        __m128 best = one, bestTime = horizons;
        __m128i bestIndex = _mm_set1_epi32(-1);
        const float *t = terms;
        for (uptr i = 0; i < count; ++i, t += TermFields * Lanes) {
            const __m128 dx = _mm_loadu_ps(t + TermDx * Lanes), dy = _mm_loadu_ps(t + TermDy * Lanes);
            const __m128 rr = _mm_loadu_ps(t + TermSquareRadius * Lanes);
            const __m128 inside = _mm_loadu_ps(t + TermInside * Lanes);
            const __m128 wx = _mm_sub_ps(_mm_loadu_ps(t + TermVx * Lanes), ux);
            const __m128 wy = _mm_sub_ps(_mm_loadu_ps(t + TermVy * Lanes), uy);
            const __m128 g = _mm_add_ps(_mm_mul_ps(dx, wx), _mm_mul_ps(dy, wy));
            const __m128 h = _mm_sub_ps(_mm_mul_ps(dx, wy), _mm_mul_ps(dy, wx));
            const __m128 w2 = _mm_add_ps(_mm_mul_ps(wx, wx), _mm_mul_ps(wy, wy));
            const __m128 r = _mm_mul_ps(rr, w2);
            const __m128 hh = _mm_mul_ps(h, h);
            // Inside, a collider coming further in; outside, one ahead on a collision course.
            const __m128 comingIn = _mm_and_ps(_mm_cmpgt_ps(g, zero), _mm_cmpgt_ps(r, zero));
            const __m128 ahead =
                _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(w2, slow), _mm_cmplt_ps(hh, r)), _mm_cmpge_ps(g, zero));
            if (_mm_movemask_ps(Select(inside, comingIn, ahead)) == 0) continue;
            // Both cases divide by r, so one division serves them: g * g inside, h * h outside.
            const __m128 q = _mm_div_ps(Select(inside, _mm_mul_ps(g, g), hh), r);
            const __m128 inFactor = _mm_sub_ps(one, q);
            const __m128 inScore = Select(comingIn, _mm_mul_ps(_mm_add_ps(inFactor, inFactor), half), one);
            const __m128 time = _mm_div_ps(g, w2);
            // _mm_min_ps returns its second operand when the first is NaN, so the 1 has to stand
            // second to match the scalar comparison.
            const __m128 timeFactor = _mm_min_ps(_mm_div_ps(time, horizons), one); // th < 1 ? th : 1
            const __m128 outScore = Select(ahead, _mm_mul_ps(_mm_add_ps(timeFactor, q), half), one);
            const __m128 score = Select(inside, inScore, outScore);
            // best never exceeds 1, so a lane that was given 1 cannot win here, and its
            // meaningless time never reaches bestTime.
            const __m128 better = _mm_cmplt_ps(score, best);
            best = Select(better, score, best);
            // Clearing the time in the inside lanes gives 0, as Score does for an overlap.
            bestTime = Select(better, _mm_andnot_ps(inside, time), bestTime);
            bestIndex = _mm_castps_si128(
                Select(better, _mm_castsi128_ps(_mm_set1_epi32(i32(i))), _mm_castsi128_ps(bestIndex)));
        }
        float scores[Lanes], times[Lanes];
        i32 indices[Lanes];
        _mm_storeu_ps(scores, best);
        _mm_storeu_ps(times, bestTime);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(indices), bestIndex);
        for (uptr k = 0; k < n; ++k) {
            candidates[first + k].m_score = scores[k];
            candidates[first + k].m_time = times[k];
            candidates[first + k].m_index = indices[k];
        }
    }
}

} // namespace Ostra
