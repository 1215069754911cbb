/*
 * Keeps the bot's shortcut and spline trajectories in step with its mode and configuration, and
 * passes each update to the one the mode selects. ComputeTrajectory and CheckTargetOnPath first
 * call SyncModeAndConfigs, which makes the spline trajectory on demand and resets everything on a
 * mode change. The public resets all go through ResetWith, which also clears the bot's outputs.
 * SetTargetOnPath builds on CheckTargetOnPath and installs its result only for the accepted codes.
 * The shortcut trajectory has to be set from outside before any of this takes effect.
 */
#include "wendralruntime/pathfollower/trajectory.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/trajectoryblob.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/worldelementblobs.h"

namespace Ostra {

Trajectory::Trajectory(Bot *bot) : m_bot(bot) {}

Trajectory::~Trajectory() {
    // Its owner pointer is this: it must not outlive us.
    if (m_splineTrajectory) m_splineTrajectory->m_owner = nullptr;
}

// Without a shortcut trajectory it logs and leaves the mode as it was, so callers still test
// m_shortcutTrajectory afterwards.
void Trajectory::SyncModeAndConfigs(i32 mode) {
    if (!m_shortcutTrajectory) {
        OSTRA_LOG_ERROR(
            "m_shortcutTrajectory is NULL, Trajectory::Initialize() must be called right after the "
            "Trajectory constructor");
        return;
    }
    // Made before the mode switches, so the reset below already covers it. It takes the shared
    // component held at that moment; a component set later is not passed on here.
    if (mode == TrajectoryMode_Spline && !m_splineTrajectory) {
        m_splineTrajectory.Adopt(new SplineTrajectory(this));
        m_splineTrajectory->m_sharedObject = m_sharedComponent;
    }
    if (mode != m_mode) {
        m_previousMode = m_mode;
        m_mode = mode;
        ResetTrajectory();
    } else if (!m_bot->IsTrajectoryFullUpdateRequested()) {
        // In an unchanged mode, new settings are picked up only when the bot requests a full
        // update.
        return;
    }
    // Copied after the reset, which puts defaults back. Without a configuration the trajectories
    // keep what they have.
    if (const BotConfig *config = m_bot->GetConfig()) {
        m_shortcutTrajectory->m_config = config->m_shortcutTrajectoryConfig;
        if (m_splineTrajectory) m_splineTrajectory->m_config = config->m_trajectoryConfig;
    }
}

void Trajectory::ResetWith(const Vec3f &velocity, bool targetOnly) {
    if (m_shortcutTrajectory) {
        if (targetOnly)
            m_shortcutTrajectory->ResetTarget();
        else
            m_shortcutTrajectory->Reset();
    }
    if (m_splineTrajectory) {
        if (targetOnly) {
            m_splineTrajectory->ResetOrCancel();
        } else {
            // Reset puts the defaults back: the bot's settings follow.
            m_splineTrajectory->Reset();
            if (const BotConfig *config = m_bot->GetConfig())
                m_splineTrajectory->m_config = config->m_trajectoryConfig;
        }
    }
    // Cleared for both kinds of reset, together with the bot's outputs.
    m_trajectoryState[0] = 0;
    m_trajectoryState[1] = 0;
    m_bot->ResetTrajectoryOutputs(velocity);
}

void Trajectory::ResetTrajectory() {
    ResetWith(m_bot->m_velocity, false);
}

// The vertical component is set to 0, the given velocity being planar.
void Trajectory::ResetTrajectoryWithVelocity(const Vec2f &velocity) {
    ResetWith(Vec3f{velocity.x, velocity.y, 0.0f}, false);
}

void Trajectory::ResetTrajectoryTarget() {
    ResetWith(m_bot->m_velocity, true);
}

void Trajectory::ClearVelocity() {
    m_bot->SetOutputVelocity(Vec3f{});
    // Setting the output to the current direction keeps the bot from turning while it stops.
    m_bot->SetOutputFrontDirection(m_bot->m_frontDirection);
    m_desiredVelocity = Vec2f{};
}

void Trajectory::ComputeTrajectory(float simulationTimeStep, u32 frame) {
    // Has to come first: it may switch the mode and make the spline trajectory tested below.
    SyncModeAndConfigs(i32(m_bot->GetTrajectoryMode()));
    if (!m_shortcutTrajectory) return;
    if (m_mode == TrajectoryMode_Spline && m_splineTrajectory) {
        // The spline trajectory works with the shortcut one, which is handed to it rather than
        // updated here.
        m_splineTrajectory->Compute(simulationTimeStep, frame, m_shortcutTrajectory.Get());
        return;
    }
    m_shortcutTrajectory->Update(simulationTimeStep, frame);
}

bool Trajectory::IsShortcutUpdateNeeded(float simulationTimeStep, u32 frame, u32 framePeriod) {
    // Answers true when there is nothing to throttle, so the caller goes ahead; the frame is not
    // recorded in that case.
    if (!m_shortcutTrajectory || m_mode == TrajectoryMode_Spline) return true;
    if (!m_shortcutTrajectory->IsUpdateDue(simulationTimeStep, frame, framePeriod)) return false;
    // A true answer also records the frame as updated, so asking again in the same frame is not a
    // neutral query.
    m_shortcutTrajectory->m_lastUpdateFrame = frame;
    return true;
}

i32 Trajectory::CheckTargetOnPath(const PositionOnLivePath &target, TargetOnPath &out) {
    // Cleared first, so a refused target leaves no earlier result in out.
    out.Clear();
    SyncModeAndConfigs(i32(m_bot->GetTrajectoryMode()));
    if (!m_shortcutTrajectory) return TargetOnPathCode_Refused;
    Path *path = m_bot->m_livePath.GetPath();
    const PathValidityInterval &interval = m_bot->m_livePath.m_validityInterval;
    const PositionOnPath &at = target.GetPositionOnPath();
    if (!path || at.GetOnPathStatus() == OnPathStatus_Undefined ||
        interval.m_validityStatus == PathValidityStatus_NotComputed ||
        interval.m_validityStatus == PathValidityStatus_PositionFailed ||
        interval.m_lowerBound.GetOnPathStatus() == OnPathStatus_Undefined ||
        interval.m_upperBound.GetOnPathStatus() == OnPathStatus_Undefined)
        return TargetOnPathCode_Refused;
    // Both comparisons are strict: a target exactly on a bound of the interval is accepted.
    if (at.IsStrictlyBefore(interval.m_lowerBound) || interval.m_upperBound.IsStrictlyBefore(at))
        return TargetOnPathCode_Refused;
    // Accepted without a visibility test, and reported as unconfirmed.
    if (at.GetEdgeTypeToMoveOn() != PathEdgeType_OnNavMesh) {
        out.m_positionOnLivePath = target;
        out.m_targetStatus = TargetOnPath::Status_Unconfirmed;
        return TargetOnPathCode_NotOnNavMesh;
    }
    if (!m_bot->GetNavTrianglePtr(m_bot->GetDatabase()).IsValid()) return TargetOnPathCode_BotNotOnNavMesh;
    // Two codes are prepared, one for each outcome of the visibility test. Inside the channel, or
    // without channels, they are 3 and 5; outside it they become 2 and 7.
    i32 code = TargetOnPathCode_NotVisible, visible = TargetOnPathCode_Visible;
    if (path->m_channelArray.Get()) {
        ChannelSectionPtr section;
        if (!section.SetFromPositionOnPathAndPosition(at, m_bot->m_position)) {
            code = TargetOnPathCode_NotInChannel;
            visible = TargetOnPathCode_VisibleOutsideChannel;
        }
    }
    out.m_positionOnLivePath = target;
    out.m_targetStatus = TargetOnPath::Status_FromPath;
    out.m_marginMode = 4;
    // The target is to be kept, so it is not pushed forward. The status is tested as well because
    // validation can succeed with an unconfirmed target.
    if (m_shortcutTrajectory->ValidateTargetOnPath(out, 0.0f, true) &&
        out.m_targetStatus == TargetOnPath::Status_Visible)
        code = visible;
    return code;
}

i32 Trajectory::SetTargetOnPath(const PositionOnLivePath &target) {
    TargetOnPath found;
    const i32 code = CheckTargetOnPath(target, found);
    if (code == TargetOnPathCode_Visible || code == TargetOnPathCode_NotOnNavMesh ||
        code == TargetOnPathCode_VisibleOutsideChannel) {
        // Must precede the assignments below, since the reset drops the current target. The
        // shortcut trajectory exists here: without one the code would have been Refused.
        ResetTrajectoryTarget();
        if (m_mode == TrajectoryMode_Spline && m_splineTrajectory) m_splineTrajectory->m_status = code;
        m_shortcutTrajectory->m_target = found;
        m_shortcutTrajectory->m_targetPosition = found.m_positionOnLivePath.GetPositionOnPath().GetPosition();
    }
    return code;
}

void Trajectory::SendVisualDebugBlob(VisualDebugServer *server, u32 frame) {
    if (!server) return;
    // A trajectory the bot has replaced may still be alive; it takes the other path and withdraws
    // its drawings.
    if (m_bot->m_trajectory.Get() == this) {
        TrajectoryBlobBuilder blob(*this, *m_bot);
        server->BuildAndSend(blob);
        if (m_shortcutTrajectory) m_shortcutTrajectory->SendVisualDebug(server, frame);
        if (m_splineTrajectory) {
            // The spline trajectory outlives a switch back to shortcut mode, so its earlier
            // drawing has to be removed then.
            if (m_mode == TrajectoryMode_Spline)
                m_splineTrajectory->SendVisualDebug(server);
            else
                m_splineTrajectory->RemoveVisualDebug(server);
        }
        // The previous mode differs from the current one only between a mode change and the next
        // send.
        m_previousMode = m_mode;
        return;
    }
    VisualDebugDataRemovalBlobBuilder removal(m_bot->GetRegistryIndex(),
                                              BlobTypeTraits<TrajectoryBlob>::typeId);
    server->BuildAndSend(removal);
    if (m_shortcutTrajectory) m_shortcutTrajectory->RemoveVisualDebug(server);
    if (m_splineTrajectory) m_splineTrajectory->RemoveVisualDebug(server);
}

} // namespace Ostra
