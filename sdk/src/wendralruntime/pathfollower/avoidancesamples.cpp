#include "wendralruntime/channel/raycastinchannel.h"
#include "wendralruntime/pathfollower/avoidancemath.h"
#include "wendralruntime/pathfollower/avoidancesolver.h"

#include <cmath>

namespace Ostra {

using namespace Avoid2d;

namespace {

constexpr float DegreesToRadians = 0.017453292f;

Vec2f GateMiddle(const Gate &gate) {
    return Vec2f{(gate.m_leftPos.x + gate.m_rightPos.x) * 0.5f,
                 (gate.m_leftPos.y + gate.m_rightPos.y) * 0.5f};
}

// The fan grows like the workspace's arrays.
bool Grow(Array<AvoidanceSample> &samples, uptr count) {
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
    if (!channel || u32(handle.m_sectionIndex) > channel->GetGateCount()) return nullptr;
    return channel;
}

Vec2f AvoidanceSolver::ComputePreferredDirection(const Vec2f &desired) const {
    const Vec2f position = Flat(m_inputs.m_position);
    if (const Channel *channel = GetValidChannel()) {
        const u32 gates = channel->GetGateCount();
        const u32 section = u32(m_inputs.m_channelSection.m_sectionIndex);
        if (gates == 0) return desired;
        if (section + 1 >= gates) return Unit(Sub(Flat(channel->GetGate(gates - 1).m_pathPos), position));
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
    const float t = (Length(Sub(end, Flat(m_inputs.m_position))) + 2.0f * m_inputs.m_botRadius) / speed;
    return t < full ? t : full;
}

bool AvoidanceSolver::GenerateSamples(const Vec2f &preferred, float horizon) {
    const AvoidanceConfig &config = m_inputs.m_config;
    const float ratio = horizon / config.m_minimalTimeToCollision;
    const u32 n = u32(std::ceil(float(config.m_sampleCount) * ratio));
    if (n == 0 || config.m_sampleCount > AvoidanceMaxSampleCount || !Grow(m_samples, uptr(n) + 1))
        return false;
    const float span = config.m_samplingAngle * ratio * DegreesToRadians;
    const float step = span / float(n);
    // n + 1 samples counted by index, leaning half a step toward negative angles.
    const float start = -step * 0.5f - float(n) * step * 0.5f;
    const float c = std::cos(step), s = std::sin(step);
    Vec2f direction = Rotate(preferred, std::cos(start), std::sin(start));
    for (u32 i = 0; i <= n; ++i) {
        m_samples[i] = AvoidanceSample{direction};
        direction = Unit(Rotate(direction, c, s));
    }
    return true;
}

bool AvoidanceSolver::BorderHit(const Vec2f &move, Vec2f &hit) const {
    if (!m_tests.m_rayCast) return false;
    Vec3f collision;
    if (m_tests.m_rayCast(m_inputs, move, collision) != AvoidanceBorder_RayHitBorder) return false;
    hit = Flat(collision);
    return true;
}

void AvoidanceSolver::CheckBorder(AvoidanceSample &sample, float speed, float horizon, bool diskFree) const {
    const float reach = speed * horizon * 0.25f;
    const Vec2f start = Flat(m_inputs.m_position);
    const Vec2f move = Scale(sample.m_direction, reach);
    Vec2f hit;
    if (const Channel *channel = GetValidChannel()) {
        if (CastInChannelForAvoidance(*channel, u32(m_inputs.m_channelSection.m_sectionIndex), start, move,
                                      hit) == RayCastInChannel_Arrived)
            return;
    } else if (diskFree || !BorderHit(move, hit)) {
        return;
    }
    const float h = Length(Sub(hit, start));
    if (h < speed * sample.m_timeToCollision) {
        sample.m_colliderIndex = -1;
        sample.m_timeToCollision = h / speed;
        sample.m_avoidanceScore = h / reach;
    }
}

bool AvoidanceSolver::ScoreSamples(float speed, float horizon) {
    const AvoidanceConfig &config = m_inputs.m_config;
    const AvoidanceWorkspace &workspace = *m_inputs.m_workspace;
    for (AvoidanceSample &sample : m_samples)
        sample.m_avoidanceScore =
            workspace.ComputeMinimalScore(Scale(sample.m_direction, speed), config.m_safetyMargin, horizon,
                                          sample.m_timeToCollision, sample.m_colliderIndex);
    // One disk test around the bot spares every ray when the mesh is free over the fan's reach.
    const bool diskFree = GetValidChannel() == nullptr &&
                          (!m_tests.m_diskTest ||
                           m_tests.m_diskTest(m_inputs, speed * horizon * 0.25f) == AvoidanceBorder_DiskFree);
    bool threatened = false;
    for (AvoidanceSample &sample : m_samples) {
        CheckBorder(sample, speed, horizon, diskFree);
        threatened |= sample.m_avoidanceScore != 1.0f;
    }
    return threatened;
}

void AvoidanceSolver::ScoreDirections() {
    float desiredMax = 0.0f, previousMax = 0.0f;
    for (const AvoidanceSample &sample : m_samples) {
        const float a = SquareLength(Sub(sample.m_direction, m_desiredDirection));
        const float b = SquareLength(Sub(sample.m_direction, m_previousDirection));
        desiredMax = a > desiredMax ? a : desiredMax;
        previousMax = b > previousMax ? b : previousMax;
    }
    const bool previousKnown = m_previousSpeed > 0.0f && previousMax > 0.0f;
    for (AvoidanceSample &sample : m_samples) {
        const float a = SquareLength(Sub(sample.m_direction, m_desiredDirection));
        const float b = SquareLength(Sub(sample.m_direction, m_previousDirection));
        sample.m_desiredVelocityScore = desiredMax > 0.0f ? 1.0f - a / desiredMax : 1.0f;
        sample.m_previousVelocityScore = previousKnown ? 1.0f - b / previousMax : 1.0f;
    }
}

} // namespace Ostra
