/*
 * Turns a target into a velocity for a bot and lets a caller set the bot's place on its path. The
 * 2D and 3D methods build a displacement from the bot's position and share one template for the
 * rule. ForceProgressOnLivePath asks the trajectory first and changes the bot's state only if the
 * position is accepted.
 */
#include "wendralruntime/world/bot.h"

#include <cmath>

namespace Ostra {

namespace {

// The velocity rule on a displacement of any dimension: capped at the speed, else reaching the
// target in dt, else (within the arrival distance) none.
template <u32 N>
u32 VelocityToward(const float (&d)[N], float dt, float speed, float arrival, float (&out)[N]) {
    float squared = 0.0f;
    for (u32 i = 0; i < N; ++i)
        squared += d[i] * d[i];
    const float length = std::sqrt(squared);
    // With speed 2 and dt 0.5 one step covers 1. A distance of 4 gives a velocity of length 2 and
    // result 2; a distance of 0.8 with arrival 0.1 gives 0.8 / 0.5 = 1.6 and result 1; a distance
    // of 0.05 gives zero and result 0. This test comes first, so a bot inside the arrival distance
    // still moves while the target is more than one step away.
    if (length > speed * dt) {
        for (u32 i = 0; i < N; ++i)
            out[i] = length > 0.0f ? speed * d[i] / length : 0.0f;
        return 2;
    }
    if (length > arrival) {
        for (u32 i = 0; i < N; ++i)
            out[i] = d[i] / dt;
        return 1;
    }
    for (u32 i = 0; i < N; ++i)
        out[i] = 0.0f;
    return 0;
}

} // namespace

// Height is left out of both the distance and the result, so a target straight above counts as
// reached.
u32 Bot::ComputeVelocityToward2D(float dt, const Vec2f &target, Vec2f &velocity) const {
    const float d[2] = {target.x - m_position.x, target.y - m_position.y};
    float v[2];
    const u32 result = VelocityToward(d, dt, GetMaxDesiredLinearSpeed(), GetCheckPointRadius(), v);
    velocity = Vec2f{v[0], v[1]};
    return result;
}

u32 Bot::ComputeVelocityToward3D(float dt, const Vec3f &target, Vec3f &velocity) const {
    const float d[3] = {target.x - m_position.x, target.y - m_position.y, target.z - m_position.z};
    float v[3];
    const u32 result = VelocityToward(d, dt, GetMaxDesiredLinearSpeed(), GetCheckPointRadius(), v);
    velocity = Vec3f{v[0], v[1], v[2]};
    return result;
}

void Bot::ResetTrajectoryOutputs(const Vec3f &velocity) {
    m_outputVelocity = velocity;
    m_outputFrontDirection = Vec2f{};
    m_avoidanceResult = 0;
}

// A code outside the visible range returns before any member of the bot is written, and
// ExitManualControl relies on that to stay in manual control. Without a trajectory there is
// nothing to ask, and the position is taken as visible.
i32 Bot::ForceProgressOnLivePath(const PositionOnLivePath &position) {
    i32 code = TargetOnPathCode_Visible;
    if (m_trajectory) {
        code = m_trajectory->SetTargetOnPath(position);
        if (code < TargetOnPathCode_Visible || code > TargetOnPathCode_VisibleOutsideChannel) return code;
    }
    m_progressOnPath = position;
    m_manualControlInterval.m_entry.Clear();
    m_manualControlInterval.m_exit.Clear();
    m_trajectoryEnabled = true;
    m_pathFollowingActive = true;
    // Uses the progress stored just above, so it has to follow that assignment.
    m_progressOnPathChannelSection.SetFromPositionOnPathAndPosition(m_progressOnPath.GetPositionOnPath(),
                                                                    m_position);
    m_progressOnPathStatus = ProgressOnPathStatus_ToBeRecomputed;
    return code;
}

} // namespace Ostra
