/*
 * Builds and scores the fan of directions from which the solver picks the bot's way.
 * ComputePreferredDirection and ComputeHorizon give GenerateSamples the fan's centre and extent,
 * ScoreSamples rates its velocities against colliders and borders, and ScoreDirections rates how
 * far each direction strays. That order matters, because GenerateSamples parks squared distances
 * in the score fields and their maxima in m_largestDistances. m_samples and m_candidates run in
 * parallel, with one more candidate at the end for the desired velocity.
 */
#include "wendralruntime/channel/raycastinchannel.h"
#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/pathfollower/avoidancesolver.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>

namespace Ostra {

using namespace Avoid2d;

namespace {

constexpr float DegreesToRadians = 0.017453292f;

Vec2f GateMiddle(const Gate &gate) {
    return Vec2f{(gate.m_leftPos.x + gate.m_rightPos.x) * 0.5f,
                 (gate.m_leftPos.y + gate.m_rightPos.y) * 0.5f};
}

// Unit() for the fan's rotated directions, whose squared lengths lie within a few steps of 1: for
// those, 1 / sqrt comes from a table made with Unit()'s own operations, which takes the square root
// and the division off the chain of rotations. Other vectors go through Unit().
class InverseRootsNearOne {
public:
    static const InverseRootsNearOne &Get() {
        static const InverseRootsNearOne table;
        return table;
    }
    Vec2f Unit(const Vec2f &a) const {
        const float square = a.x * a.x + a.y * a.y;
        // Counts the float steps from 1.0 and shifts them by Half: a square of exactly 1 gives 32,
        // one step below gives 31. Anything further below wraps around to a huge unsigned value,
        // so the one comparison that follows rejects both sides, and zero and NaN as well.
        const u32 k = std::bit_cast<u32>(square) - std::bit_cast<u32>(1.0f) + Half;
        if (k >= 2 * Half) return Avoid2d::Unit(a);
        const float inverse = m_inverse[k];
        return Vec2f{a.x * inverse, a.y * inverse};
    }

private:
    static constexpr u32 Half = 32;
    InverseRootsNearOne() {
        for (u32 k = 0; k < 2 * Half; ++k) {
            // Entry k belongs to the float k - 32 steps away from 1.0, so the table reaches from
            // 32 steps below to 31 above, and entry 32 is exactly 1.
            const float length = std::sqrt(std::bit_cast<float>(std::bit_cast<u32>(1.0f) + k - Half));
            m_inverse[k] = 1.0f / length;
        }
    }
    float m_inverse[2 * Half];
};

// The fan grows like the workspace's arrays.
template <typename T> bool Grow(Array<T> &samples, uptr count) {
    if (count <= samples.GetCapacity()) return samples.Resize(count);
    return samples.Reserve(AvoidanceCapacityFor(count)) && samples.Resize(count);
}

} // namespace

u32 CastInChannelForAvoidance(const Channel &channel, u32 section, const Vec2f &start, const Vec2f &move,
                              Vec2f &stop) {
    RayCastInChannel cast;
    cast.Initialize(start, &channel, section, move);
    cast.Compute();
    stop = cast.m_result == RayCastInChannel_Arrived ? Add(start, move) : cast.m_arrivalPos;
    return cast.m_result;
}

const Channel *AvoidanceSolver::GetValidChannel() const {
    const ChannelSectionPtr &handle = m_inputs.m_channelSection;
    const ChannelArray *array = handle.m_channelArray.Get();
    if (!array || handle.m_channelIndex < 0 || handle.m_sectionIndex < 0 ||
        uptr(handle.m_channelIndex) >= array->m_channels.GetSize())
        return nullptr;
    const Channel *channel = array->m_channels[uptr(handle.m_channelIndex)].Get();
    // The section index may equal the gate count: 3 gates bound sections 0 to 3, the last one
    // lying past the final gate.
    if (!channel || u32(handle.m_sectionIndex) > channel->GetGateCount()) return nullptr;
    return channel;
}

Vec2f AvoidanceSolver::ComputePreferredDirection(const Vec2f &desired) const {
    const Vec2f position = Flat(m_inputs.m_position);
    if (const Channel *channel = GetValidChannel()) {
        const u32 gates = channel->GetGateCount();
        const u32 section = u32(m_inputs.m_channelSection.m_sectionIndex);
        if (gates == 0) return desired;
        // From section gates - 1 on, the bot heads straight for the path point of the last gate;
        // with 3 gates these are sections 2 and 3.
        if (section + 1 >= gates) return Unit(Sub(Flat(channel->GetGate(gates - 1).m_pathPos), position));
        // The way runs from the middle of one gate to the middle of the next. Section 0 has no
        // gate behind it and borrows gates 0 and 1, which both exist because a channel with a
        // single gate has already returned above.
        const u32 a = section == 0 ? 1 : section;
        return Unit(Sub(GateMiddle(channel->GetGate(a)), GateMiddle(channel->GetGate(a - 1))));
    }
    const AvoidancePathView &path = m_inputs.m_path;
    if (!path.m_hasFollowedPath) return desired;
    const Vec3f &next = path.m_edgeEnd;
    const Vec3f &last = path.m_lastNode;
    if (next.x == last.x && next.y == last.y && next.z == last.z) return Unit(Sub(Flat(next), position));
    // Near its progress the bot follows the path edge; 4 m away or more, its desired direction.
    const Vec2f edge = Unit(Sub(Flat(next), Flat(path.m_edgeStart)));
    // The weight is the squared distance over 4 squared: 2 m off the progress gives 4 / 16 = 0.25,
    // so a quarter of the desired direction and three quarters of the edge.
    float w = SquareLength(Sub(Flat(path.m_progressPosition), position)) / 16.0f;
    w = w < 1.0f ? w : 1.0f;
    return Unit(Add(Scale(desired, w), Scale(edge, 1.0f - w)));
}

float AvoidanceSolver::ComputeHorizon(float speed) const {
    const float full = m_inputs.m_config.m_minimalTimeToCollision;
    if (!m_inputs.m_path.m_hasFollowedPath) return full;
    Vec2f end = Flat(m_inputs.m_path.m_lastNode);
    if (const Channel *channel = GetValidChannel(); channel && channel->GetGateCount() != 0)
        end = Flat(channel->GetGate(channel->GetGateCount() - 1).m_pathPos);
    // Time to the end of the way plus one bot diameter, capped at the configured time: 3 m to go
    // with a radius of 0.5 at speed 2 gives (3 + 1) / 2 = 2 s. The speed must not be zero;
    // ComputeVelocity returns before it would call with one.
    const float t = (Length(Sub(end, Flat(m_inputs.m_position))) + 2.0f * m_inputs.m_botRadius) / speed;
    return t < full ? t : full;
}

const AvoidanceSolver::AngleCache::Entry &AvoidanceSolver::AngleCache::Get(Slot slot, float radians) {
    Entry &entry = m_entries[slot];
    // The cosine and sine are computed again only when the slot's angle differs in some bit. The
    // fan's step and start have a slot each, so neither pushes the other out between two calls.
    if (std::bit_cast<u32>(entry.m_radians) != std::bit_cast<u32>(radians))
        entry = Entry{radians, std::cos(radians), std::sin(radians)};
    return entry;
}

bool AvoidanceSolver::GenerateSamples(const Vec2f &preferred, float speed, float horizon) {
    const AvoidanceConfig &config = m_inputs.m_config;
    const float ratio = horizon / config.m_minimalTimeToCollision;
    // A shorter horizon narrows the fan and thins it alike, so the step stays about the same: 30
    // samples at half the full time give n = 15, hence 16 directions over half the angle.
    const u32 n = u32(std::ceil(float(config.m_sampleCount) * ratio));
    // Room for the fan and, among the candidates, the desired velocity after it.
    if (n == 0 || config.m_sampleCount > AvoidanceMaxSampleCount || !Grow(m_samples, uptr(n) + 1) ||
        !Grow(m_candidates, uptr(n) + 2))
        return false;
    const float span = config.m_samplingAngle * ratio * DegreesToRadians;
    const float step = span / float(n);
    // n + 1 samples counted by index, leaning half a step toward negative angles.
    const float start = -step * 0.5f - float(n) * step * 0.5f;
    const AngleCache::Entry &turn = m_angles.Get(AngleCache::FanStep, step);
    const AngleCache::Entry &first = m_angles.Get(AngleCache::FanStart, start);
    const InverseRootsNearOne &roots = InverseRootsNearOne::Get();
    // Each direction waits on the one before; the per-sample work beside that chain is nearly free:
    // the candidate velocity, and the squared distances to the desired and previous directions,
    // which wait in the score fields until ScoreDirections.
    AvoidanceCandidate *candidates = m_candidates.GetData();
    float desiredMax = 0.0f, previousMax = 0.0f;
    Vec2f direction = Rotate(preferred, first.m_cos, first.m_sin);
    for (u32 i = 0; i <= n; ++i) {
        AvoidanceSample &sample = m_samples[i];
        sample = AvoidanceSample{direction};
        candidates[i].m_velocity = Scale(direction, speed);
        const float a = SquareLength(Sub(direction, m_desiredDirection));
        const float b = SquareLength(Sub(direction, m_previousDirection));
        sample.m_desiredVelocityScore = a;
        sample.m_previousVelocityScore = b;
        desiredMax = a > desiredMax ? a : desiredMax;
        previousMax = b > previousMax ? b : previousMax;
        // Normalizing after each turn keeps rounding errors from building up in the length along
        // the chain.
        direction = roots.Unit(Rotate(direction, turn.m_cos, turn.m_sin));
    }
    m_largestDistances = Vec2f{desiredMax, previousMax};
    return true;
}

bool AvoidanceSolver::BorderHit(const Vec2f &move, Vec2f &hit) const {
    if (!m_tests.m_rayCast) return false;
    Vec3f collision;
    // Any other code, that of an uninitialized query included, counts as no border and leaves hit
    // untouched.
    if (m_tests.m_rayCast(m_inputs, move, collision) != AvoidanceBorder_RayHitBorder) return false;
    hit = Flat(collision);
    return true;
}

void AvoidanceSolver::CheckBorder(AvoidanceSample &sample, float speed, float horizon) const {
    const float reach = speed * horizon * 0.25f;
    const Vec2f start = Flat(m_inputs.m_position);
    const Vec2f move = Scale(sample.m_direction, reach);
    Vec2f hit;
    if (const Channel *channel = GetValidChannel()) {
        if (CastInChannelForAvoidance(*channel, u32(m_inputs.m_channelSection.m_sectionIndex), start, move,
                                      hit) == RayCastInChannel_Arrived)
            return;
    } else if (!BorderHit(move, hit)) {
        return;
    }
    const float h = Length(Sub(hit, start));
    // A border replaces the collider's result only when it is met sooner. At speed 2 and horizon 4
    // the reach is 2, so a hit after 1 m gives a time of 0.5 s and a score of 1 / 2 = 0.5. The
    // index -1 beside a shortened time is how ComputeVelocity tells a border from a collider.
    if (h < speed * sample.m_timeToCollision) {
        sample.m_colliderIndex = -1;
        sample.m_timeToCollision = h / speed;
        sample.m_avoidanceScore = h / reach;
    }
}

bool AvoidanceSolver::ScoreSamples(float speed, float horizon) {
    const AvoidanceConfig &config = m_inputs.m_config;
    // The fan's velocities, then the desired one, scored in one pass over the colliders.
    const uptr count = m_samples.GetSize();
    AvoidanceCandidate *candidates = m_candidates.GetData();
    candidates[count].m_velocity = Scale(m_desiredDirection, m_desiredSpeed);
    m_inputs.m_workspace->ComputeMinimalScores(candidates, count + 1, config.m_safetyMargin, horizon);
    for (uptr i = 0; i < count; ++i) {
        AvoidanceSample &sample = m_samples[i];
        sample.m_avoidanceScore = candidates[i].m_score;
        sample.m_timeToCollision = candidates[i].m_time;
        sample.m_colliderIndex = candidates[i].m_index;
    }
    // One disk test around the bot spares every ray when the mesh is free over the fan's reach.
    const bool diskFree = GetValidChannel() == nullptr &&
                          (!m_tests.m_diskTest ||
                           m_tests.m_diskTest(m_inputs, speed * horizon * 0.25f) == AvoidanceBorder_DiskFree);
    bool threatened = false;
    for (AvoidanceSample &sample : m_samples) {
        if (!diskFree) CheckBorder(sample, speed, horizon);
        threatened |= sample.m_avoidanceScore != 1.0f;
    }
    // Unscored, the samples keep direction scores of 0.
    if (!threatened)
        for (AvoidanceSample &sample : m_samples)
            sample.m_desiredVelocityScore = sample.m_previousVelocityScore = 0.0f;
    return threatened;
}

void AvoidanceSolver::ScoreDirections() {
    const float desiredMax = m_largestDistances.x, previousMax = m_largestDistances.y;
    // A bot that stood still has no previous direction to keep to, so all its samples get 1 for
    // that term.
    const bool previousKnown = m_previousSpeed > 0.0f && previousMax > 0.0f;
    // GenerateSamples left the squared distances in the score fields: two samples' scores take one
    // division, 1 - distance / largest, or 1 where the distances have no spread.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 largest = _mm_setr_ps(desiredMax, previousMax, desiredMax, previousMax);
    const __m128 spread =
        _mm_castsi128_ps(_mm_setr_epi32(desiredMax > 0.0f ? -1 : 0, previousKnown ? -1 : 0,
                                        desiredMax > 0.0f ? -1 : 0, previousKnown ? -1 : 0));
    // The loads and stores below move both scores of a sample as one pair of floats, so the two
    // fields have to be neighbours in this order.
    static_assert(offsetof(AvoidanceSample, m_previousVelocityScore) ==
                  offsetof(AvoidanceSample, m_desiredVelocityScore) + sizeof(float));
    const uptr count = m_samples.GetSize();
    for (uptr i = 0; i < count; i += 2) {
        // With an odd count the last sample fills both halves and is stored twice with the same
        // values.
        __m64 *low = reinterpret_cast<__m64 *>(&m_samples[i].m_desiredVelocityScore);
        __m64 *high =
            i + 1 < count ? reinterpret_cast<__m64 *>(&m_samples[i + 1].m_desiredVelocityScore) : low;
        const __m128 distances = _mm_loadh_pi(_mm_loadl_pi(one, low), high);
        // A distance of 0.1 with a largest of 0.5 scores 1 - 0.2 = 0.8, and the farthest sample
        // scores 0. Where the largest is 0 the division gives no usable number, and the mask puts
        // 1 in its place.
        const __m128 scores = _mm_sub_ps(one, _mm_div_ps(distances, largest));
        const __m128 kept = _mm_or_ps(_mm_and_ps(spread, scores), _mm_andnot_ps(spread, one));
        _mm_storeh_pi(high, kept);
        _mm_storel_pi(low, kept);
    }
}

} // namespace Ostra
