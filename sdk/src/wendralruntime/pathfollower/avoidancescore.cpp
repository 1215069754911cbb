#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/pathfollower/avoidanceworkspace.h"

#include <bit>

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
    const Vec2f w = Sub(collider.m_velocity, ownVelocity);
    const Vec2f d = Sub(bot.m_position, collider.m_position);
    const float g = Dot(d, w);
    const float h = Cross(d, w);
    float radius = bot.m_radius + collider.m_radius;
    if (!IsZero(collider.m_velocity)) radius += extraRadius;
    const float w2 = SquareLength(w);
    const float r = radius * radius * w2;
    if (SquareLength(d) < radius * radius) {
        out.m_time = 0.0f;
        // Only a collider coming further in threatens; one already leaving does not.
        if (g > 0.0f && r > 0.0f) {
            timeFactor = 1.0f - g * g / r;
            distanceFactor = timeFactor;
        }
    } else if (w2 > 0.0001f && h * h < r && g >= 0.0f) {
        const float t = g / w2;
        out.m_time = t;
        timeFactor = t / horizon < 1.0f ? t / horizon : 1.0f;
        distanceFactor = h * h / r;
    }
    out.m_score = (timeFactor + distanceFactor) * 0.5f;
    return out;
}

// All ones when c holds: Pick then selects bits without a branch, which the vectoriser keeps.
inline u32 Mask(bool c) {
    return 0u - u32(c);
}
inline float Pick(u32 mask, float a, float b) {
    return std::bit_cast<float>((std::bit_cast<u32>(a) & mask) | (std::bit_cast<u32>(b) & ~mask));
}

// Equal to the bit: a signed zero or a NaN changes the terms too.
inline bool Same(float a, float b) {
    return std::bit_cast<u32>(a) == std::bit_cast<u32>(b);
}

} // namespace

AvoidanceScore AvoidanceWorkspace::ComputeCollisionScore(const AvoidanceCollider &bot,
                                                         const AvoidanceCollider &collider,
                                                         const Vec2f &ownVelocity, float horizon,
                                                         float extraRadius) {
    return Score(bot, collider, ownVelocity, horizon, extraRadius);
}

float AvoidanceWorkspace::ComputeSeparationRatio(const AvoidanceCollider &a, const AvoidanceCollider &b) {
    const float s = SquareLength(a.m_velocity) + SquareLength(b.m_velocity);
    if (s == 0.0f) return 0.0f;
    return (SquareLength(Sub(b.m_position, a.m_position)) - a.m_radius * a.m_radius -
            b.m_radius * b.m_radius) /
           s;
}

// Fields of ScoreTerms::m_values, each count long.
enum : uptr { TermDx, TermDy, TermSquareDistance, TermVx, TermVy, TermSquareRadius, TermFields };

const float *AvoidanceWorkspace::BuildScoreTerms(float safetyMargin) const {
    ScoreTerms &terms = m_scoreTerms;
    const uptr count = m_colliders.GetSize();
    terms.m_valid = false;
    // Grows only, so that bots with fewer colliders reuse the memory.
    if (terms.m_values.GetSize() < count * TermFields &&
        !terms.m_values.Resize(AvoidanceCapacityFor(count) * TermFields))
        return nullptr;
    float *v = terms.m_values.GetData();
    for (uptr i = 0; i < count; ++i) {
        const AvoidanceCollider &c = m_colliders[i];
        const Vec2f d = Sub(m_bot.m_position, c.m_position);
        float radius = m_bot.m_radius + c.m_radius;
        if (!IsZero(c.m_velocity)) radius += safetyMargin;
        v[TermDx * count + i] = d.x;
        v[TermDy * count + i] = d.y;
        v[TermSquareDistance * count + i] = SquareLength(d);
        v[TermVx * count + i] = c.m_velocity.x;
        v[TermVy * count + i] = c.m_velocity.y;
        v[TermSquareRadius * count + i] = radius * radius;
    }
    terms.m_count = count;
    terms.m_botPosition = m_bot.m_position;
    terms.m_botRadius = m_bot.m_radius;
    terms.m_safetyMargin = safetyMargin;
    terms.m_valid = true;
    return v;
}

float AvoidanceWorkspace::ComputeMinimalScore(const Vec2f &velocity, float safetyMargin, float horizon,
                                              float &time, i32 &index) const {
    float score = 1.0f;
    time = horizon;
    index = -1;
    // Such a bot never threatens: every score would be 1.
    if (m_bot.m_useForContact && m_bot.m_isAvoidingBot) return score;
    const uptr count = m_colliders.GetSize();
    const ScoreTerms &cache = m_scoreTerms;
    const bool current = cache.m_valid && cache.m_count == count &&
                         Same(cache.m_botPosition.x, m_bot.m_position.x) &&
                         Same(cache.m_botPosition.y, m_bot.m_position.y) &&
                         Same(cache.m_botRadius, m_bot.m_radius) && Same(cache.m_safetyMargin, safetyMargin);
    const float *terms = current ? cache.m_values.GetData() : BuildScoreTerms(safetyMargin);
    if (!terms) {
        for (uptr i = 0; i < count; ++i) {
            const AvoidanceScore s = Score(m_bot, m_colliders[i], velocity, horizon, safetyMargin);
            if (s.m_score < score) {
                score = s.m_score;
                time = s.m_time;
                index = i32(i);
            }
        }
        return score;
    }
    // Score() over blocks of colliders without branches, so that the compiler vectorises it; a
    // scalar pass keeps the first minimum.
    constexpr uptr Block = 64;
    float scores[Block];
    for (uptr first = 0; first < count; first += Block) {
        const uptr n = count - first < Block ? count - first : Block;
        const float *dxs = terms + TermDx * count + first, *dys = terms + TermDy * count + first;
        const float *d2s = terms + TermSquareDistance * count + first;
        const float *vxs = terms + TermVx * count + first, *vys = terms + TermVy * count + first;
        const float *rrs = terms + TermSquareRadius * count + first;
        for (uptr i = 0; i < n; ++i) {
            const float wx = vxs[i] - velocity.x, wy = vys[i] - velocity.y;
            const float dx = dxs[i], dy = dys[i];
            const float g = dx * wx + dy * wy;
            const float h = dx * wy - dy * wx;
            const float w2 = wx * wx + wy * wy;
            const float r = rrs[i] * w2;
            const float hh = h * h;
            const u32 inside = Mask(d2s[i] < rrs[i]);
            // Inside, how fast the collider comes further in; outside, how near it passes.
            const float q = Pick(inside, g * g, hh) / r;
            const float inFactor = 1.0f - q;
            const float inScore = Pick(Mask(g > 0.0f) & Mask(r > 0.0f), (inFactor + inFactor) * 0.5f, 1.0f);
            const float th = g / w2 / horizon;
            const float timeFactor = th < 1.0f ? th : 1.0f;
            const u32 ahead = Mask(w2 > 0.0001f) & Mask(hh < r) & Mask(g >= 0.0f);
            const float outScore = Pick(ahead, (timeFactor + q) * 0.5f, 1.0f);
            scores[i] = Pick(inside, inScore, outScore);
        }
        for (uptr i = 0; i < n; ++i) {
            if (scores[i] < score) {
                score = scores[i];
                index = i32(first + i);
            }
        }
    }
    if (index != -1) {
        // Only a threat scores below 1: inside at once, else after g / w2, as in Score().
        const uptr i = uptr(index);
        const float wx = terms[TermVx * count + i] - velocity.x, wy = terms[TermVy * count + i] - velocity.y;
        const float g = terms[TermDx * count + i] * wx + terms[TermDy * count + i] * wy;
        const bool inside = terms[TermSquareDistance * count + i] < terms[TermSquareRadius * count + i];
        time = inside ? 0.0f : g / (wx * wx + wy * wy);
    }
    return score;
}

} // namespace Ostra
