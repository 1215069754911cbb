/*
 * Drives a bot toward a target on its live path, one frame at a time. Update first repairs a stale
 * target from the bot's progress and stops at the end of the validated stretch; then it takes the
 * frame's decision, searches for a new target if that is 0, and picks one way to compute the
 * velocity. The target is held twice: m_target is the place on the path with its status,
 * m_targetPosition is the point the bot heads for, and the two can differ. The avoidance result
 * stored in the bot feeds back into the next decision.
 */
#include "wendralruntime/path/pathgeometry.h"
#include "wendralruntime/pathfollower/finalturnspeed.h"
#include "wendralruntime/pathfollower/shortcuttrajectory.h"
#include "wendralruntime/pathfollower/shortcuttrajectoryblob.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/worldelementblobs.h"

namespace Ostra {

namespace {

// The height is dropped, so the result is a direction on the ground plane.
Vec2f Normalized2d(const Vec3f &v) {
    Vec2f unit;
    Vec2f{v.x, v.y}.GetNormalized(unit);
    return unit;
}

} // namespace

bool ShortcutTrajectory::HasUsableTarget() const {
    const Bot *bot = GetBot();
    const PositionOnLivePath &t = m_target.m_positionOnLivePath;
    // The index is checked against the current count because the event list may have been rebuilt
    // since the target was placed on it.
    return bot && t.GetOnEventListStatus() != OnEventListStatus_Undefined &&
           t.GetEventListIndex() < bot->m_livePath.m_validityInterval.m_eventList.GetEventCount() &&
           m_target.m_targetStatus != TargetOnPath::Status_ProgressNotUsable;
}

// The forced flag makes ComputeDecision answer 1, which keeps UpdateTargetOnPath from overwriting
// the position given here. The place on the path is not moved.
void ShortcutTrajectory::SetTargetByHand(const Vec3f &position) {
    m_targetIsForced = true;
    m_targetPosition = position;
    m_target.m_targetStatus = TargetOnPath::Status_FromPath;
}

// m_targetPosition is not touched; a caller that wants to head for the new place sets it itself.
void ShortcutTrajectory::TargetFromProgress(i32 status) {
    m_target.m_positionOnLivePath = GetBot()->m_progressOnPath;
    m_target.m_targetStatus = status;
}

void ShortcutTrajectory::RefreshTargetFromProgress() {
    Bot *bot = GetBot();
    const PathValidityInterval &interval = bot->m_livePath.m_validityInterval;
    const PositionOnLivePath &t = m_target.m_positionOnLivePath;
    if (!t.GetPositionOnPath().GetPath()) m_target.Clear();
    // A lost progress gives no place to start from, so the target takes a status that
    // HasUsableTarget rejects.
    if (bot->m_progressOnPathStatus == ProgressOnPathStatus_Lost) {
        TargetFromProgress(TargetOnPath::Status_ProgressNotUsable);
        return;
    }
    const PositionOnPath &at = t.GetPositionOnPath();
    // A progress relocated on rebuilt events leaves the target's event index stale. A target the
    // progress has passed would draw the bot back along the way it came (a bot pushed past it by
    // avoidance), and the forward search cannot leave it once it lies beyond its reach.
    if (m_target.m_targetStatus == TargetOnPath::Status_None ||
        t.GetOnEventListStatus() == OnEventListStatus_Undefined ||
        t.GetEventListIndex() >= interval.m_eventList.GetEventCount() ||
        bot->IsTrajectoryFullUpdateRequested() || bot->m_progressRelocated ||
        at.IsStrictlyBefore(interval.m_lowerBound) || interval.m_upperBound.IsStrictlyBefore(at) ||
        at.IsStrictlyBefore(bot->m_progressOnPath.GetPositionOnPath()))
        TargetFromProgress(TargetOnPath::Status_FromPath);
}

i32 ShortcutTrajectory::ComputeDecision() const {
    const Bot *bot = GetBot();
    // The order matters: a target set by hand is kept even while the bot avoids, and a bot that
    // avoids looks for a new target whatever its distance from the path.
    if (m_targetIsForced) return 1;
    if (bot->m_avoidanceResult != 0) return 0;
    // With a progress distance of 0.5, a bot 0.3 away from its progress follows the path (2), and
    // one 0.8 away goes on to the target test below. With the check off, only a bot driven by a
    // spline gets to that test.
    if (m_config.m_useProgressDistanceCheck) {
        const Vec3f &progress = bot->m_progressOnPath.GetPositionOnPath().GetPosition();
        if (Distance2d(bot->m_position, progress) < m_config.m_progressDistance) return 2;
    } else if (!m_drivenBySpline) {
        return 0;
    }
    // A target is kept only while it is still ahead of the progress and was last found visible;
    // otherwise a new one is searched.
    return HasUsableTarget() &&
                   bot->m_progressOnPath.GetPositionOnPath().IsStrictlyBefore(
                       m_target.m_positionOnLivePath.GetPositionOnPath()) &&
                   m_target.m_targetStatus == TargetOnPath::Status_Visible
               ? 1
               : 0;
}

void ShortcutTrajectory::UpdateDecision(u32 frame) {
    // The decision is taken once a frame; a second call in the same frame must not overwrite the
    // previous decision with the current one.
    if (i32(frame) == m_decisionFrame) return;
    m_previousDecision = m_decision;
    m_decision = ComputeDecision();
    m_decisionFrame = i32(frame);
    // On a change from 1 or 2 to 0 the search starts again from the progress. From 0 to 0 the
    // target stays, so the search can go on from where it was.
    if (m_decision == 0 && m_previousDecision != 0 &&
        GetBot()->m_progressOnPathStatus != ProgressOnPathStatus_Lost)
        TargetFromProgress(TargetOnPath::Status_FromPath);
}

// Decisions 1 and 2 leave both the target and m_targetPosition as they are.
void ShortcutTrajectory::UpdateTargetOnPath(float simulationTimeStep, u32 frame) {
    UpdateDecision(frame);
    if (m_decision != 0) return;
    ComputeTargetOnPath(simulationTimeStep);
    m_targetPosition = m_target.m_positionOnLivePath.GetPositionOnPath().GetPosition();
}

bool ShortcutTrajectory::IsTargetReached(Bot *bot) const {
    const PositionOnPath &at = m_target.m_positionOnLivePath.GetPositionOnPath();
    // A target that is nowhere on the path counts as reached, so the bot stops and does not head
    // for a meaningless point.
    if (at.GetOnPathStatus() == OnPathStatus_Undefined) return true;
    // Only an unconfirmed target can count as reached here, and only if the bot has a valid nav
    // triangle and its progress is at the end of the live path.
    if (m_target.m_targetStatus != TargetOnPath::Status_Unconfirmed) return false;
    return bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid() &&
           bot->m_progressOnPathStatus == ProgressOnPathStatus_AtEndOfLivePath;
}

void ShortcutTrajectory::Update(float simulationTimeStep, u32 frame) {
    Bot *bot = GetBot();
    RefreshTargetFromProgress();
    const PathValidityInterval &interval = bot->m_livePath.m_validityInterval;
    const UpperBoundType upper = interval.GetUpperBoundType();
    // With these two types there is no bound to arrive at, so the distance to it is not tested.
    if (upper != UpperBoundType_NoUpperBound && upper != UpperBoundType_NotComputed &&
        bot->HasReachedPosition(interval.m_upperBound.GetPosition(), bot->GetCheckPointRadius())) {
        m_trajectory->ClearVelocity();
        // No decision is taken and no target searched in a frame that ends here.
        return;
    }
    UpdateTargetOnPath(simulationTimeStep, frame);
    // Decision 2 comes before the target's status: even a visible target is replaced by the
    // progress.
    if (m_decision == 2) {
        VelocityAlongProgress(simulationTimeStep);
    } else if (m_target.m_targetStatus == TargetOnPath::Status_Visible) {
        // A visible target within the check point radius that is not the path's end, with nothing
        // farther along seen from where the bot stands (beside a border corner), would hold the
        // bot there for good, unflagged: it walks on along its path instead.
        if (!VelocityTowardVisibleTarget(simulationTimeStep)) VelocityAlongProgress(simulationTimeStep);
    } else if (IsTargetReached(bot)) {
        m_trajectory->ClearVelocity();
        bot->m_trajectoryStopFlag = true;
    } else {
        // A target on the mesh that no ray confirmed lies beyond something: straight at it, a bot
        // a crowd pushed along an obstacle's side would push into the obstacle for good. It heads
        // for its progress on the path instead, which the path reaches round the obstacle.
        const PositionOnPath &target = m_target.m_positionOnLivePath.GetPositionOnPath();
        // Only the point to head for changes; m_target keeps its place. Each condition guards the
        // swap: the target's edge is on the mesh, the progress is neither lost nor undefined, and
        // the bot itself stands on a valid triangle.
        if (m_target.m_targetStatus == TargetOnPath::Status_Unconfirmed &&
            target.GetOnPathStatus() != OnPathStatus_Undefined &&
            target.GetEdgeTypeToMoveOn() == PathEdgeType_OnNavMesh &&
            bot->m_progressOnPathStatus != ProgressOnPathStatus_Lost &&
            bot->m_progressOnPath.GetPositionOnPath().GetOnPathStatus() != OnPathStatus_Undefined &&
            bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid())
            m_targetPosition = bot->m_progressOnPath.GetPositionOnPath().GetPosition();
        StraightVelocity(simulationTimeStep);
    }
}

// Places the target one step of travel ahead of the progress and takes the velocity that covers
// the offset in this step. A maximum speed of 2 and a step of 0.5 put the target 1 further along
// the path.
void ShortcutTrajectory::VelocityAlongProgress(float dt) {
    Bot *bot = GetBot();
    if (bot->m_progressOnPathStatus == ProgressOnPathStatus_Lost) {
        TargetFromProgress(TargetOnPath::Status_ProgressNotUsable);
        // The bot's own position as target gives it nothing to move toward.
        m_targetPosition = bot->m_position;
        m_trajectory->ClearVelocity();
        return;
    }
    TargetFromProgress(TargetOnPath::Status_FromPath);
    PositionOnLivePath &target = m_target.m_positionOnLivePath;
    const PathEventList *list = target.GetEventList();
    // On the last event of the list or the last node of the path there is nothing ahead to move
    // to, so the target stays at the progress.
    const bool onLastEvent = list && target.GetOnEventListStatus() == OnEventListStatus_OnEvent &&
                             target.GetEventListIndex() + 1 == list->GetEventCount();
    if (target.GetOnEventListStatus() != OnEventListStatus_Undefined && !onLastEvent &&
        !target.GetPositionOnPath().IsOnLastNode()) {
        target.GetPositionOnPath().MoveForwardOnPath(bot->GetMaxDesiredLinearSpeed() * dt);
        // The move leaves the event index behind, so it has to be searched again, forward only.
        target.ComputeEventIndexForward();
    }
    m_targetPosition = target.GetPositionOnPath().GetPosition();
    // ComputeDecision reads this result; one left from an earlier frame would force a new target
    // search.
    bot->m_avoidanceResult = 0;
    // A step of no duration has no velocity.
    if (!(dt > 0.0f)) {
        m_trajectory->ClearVelocity();
        return;
    }
    const float minimal = bot->GetMinimalMoveDistance();
    const Vec3f d{m_targetPosition.x - bot->m_position.x, m_targetPosition.y - bot->m_position.y,
                  m_targetPosition.z - bot->m_position.z};
    const bool onPath = target.GetPositionOnPath().GetOnPathStatus() != OnPathStatus_Undefined &&
                        bot->m_progressOnPath.GetPositionOnPath().GetOnPathStatus() != OnPathStatus_Undefined;
    // On the mesh, distance and velocity are taken in the plane and avoidance may change them;
    // otherwise the height counts and no avoidance runs.
    if (onPath && bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid()) {
        // With a minimal distance of 0.1, an offset of 0.08 stops the bot.
        if (SquareDistance2d(bot->m_position, m_targetPosition) <= minimal * minimal) {
            m_trajectory->ClearVelocity();
            return;
        }
        m_trajectory->m_desiredVelocity = Vec2f{d.x, d.y};
        Vec2f velocity{d.x / dt, d.y / dt};
        AvoidAlongProgress(dt, velocity);
        bot->SetOutputVelocity(Vec3f{velocity.x, velocity.y, 0.0f});
        return;
    }
    // Here a target straight above the bot is still a distance away, while a 2D test would take it
    // as reached.
    if (SquareDistance3d(bot->m_position, m_targetPosition) <= minimal * minimal) {
        m_trajectory->ClearVelocity();
        return;
    }
    bot->SetOutputVelocity(Vec3f{d.x / dt, d.y / dt, d.z / dt});
    m_trajectory->m_desiredVelocity = Vec2f{d.x / dt, d.y / dt};
}

// Avoidance steers toward a point further along the path than the progress, so that a bot
// walking round a collider heads back onto the path ahead of it; m_targetPosition stays.
void ShortcutTrajectory::AvoidAlongProgress(float dt, Vec2f &velocity) {
    Bot *bot = GetBot();
    AvoidanceComputer *computer = m_trajectory->m_avoidanceComputer.Get();
    if (!computer || !bot->GetConfig() || !bot->GetConfig()->m_enableAvoidance || !bot->GetWorld()) return;
    PositionOnLivePath &target = m_target.m_positionOnLivePath;
    const PathEventList *list = target.GetEventList();
    const bool onEvent = list && target.GetOnEventListStatus() == OnEventListStatus_OnEvent;
    // A target on a nav graph vertex is not moved further; avoidance then aims at the vertex
    // itself.
    const bool onGraphVertex =
        onEvent && list->GetEvent(target.GetEventListIndex()).m_eventType == PathEventType_NavGraphVertex;
    const bool onLastEvent = onEvent && target.GetEventListIndex() + 1 == list->GetEventCount();
    if (target.GetOnEventListStatus() != OnEventListStatus_Undefined && !onGraphVertex && !onLastEvent &&
        !target.GetPositionOnPath().IsOnLastNode()) {
        // This moves m_target itself. It does not add up over frames, since VelocityAlongProgress
        // sets the target back to the progress before it calls this.
        target.GetPositionOnPath().MoveForwardOnPath(m_config.m_avoidanceLookAheadDistance);
        target.ComputeEventIndexForward();
    }
    const Vec3f aim = target.GetPositionOnPath().GetPosition();
    const Vec2f direction = Normalized2d(Vec3f{aim.x - bot->m_position.x, aim.y - bot->m_position.y, 0.0f});
    Vec2f avoiding, front;
    bool inContact = false;
    // Without avoidance the caller's velocity stays as it came in; the front direction computed
    // here is not used.
    if (computer->ComputeAvoidance(bot, dt, bot->GetMaxDesiredLinearSpeed(), direction, avoiding, front,
                                   inContact) != AvoidanceResult_NoAvoidance)
        velocity = avoiding;
}

// Returns true as soon as the computer has run, whatever its result, and the computed velocity
// becomes the output. False means that avoidance is not set up or not enabled and nothing was
// written, so the caller has to set the velocity.
bool ShortcutTrajectory::ApplyAvoidance(float dt, const Vec2f &desired) {
    Bot *bot = GetBot();
    AvoidanceComputer *computer = m_trajectory->m_avoidanceComputer.Get();
    if (!computer || !bot->GetConfig() || !bot->GetConfig()->m_enableAvoidance || !bot->GetWorld())
        return false;
    Vec2f direction;
    // The computer takes speed and direction apart, so the desired velocity is split into its
    // length and its unit vector.
    const float speed = desired.GetNormalized(direction);
    Vec2f velocity, front;
    bool inContact = false;
    computer->ComputeAvoidance(bot, dt, speed, direction, velocity, front, inContact);
    bot->SetOutputVelocity(Vec3f{velocity.x, velocity.y, 0.0f});
    // A zero front gives no direction, so the bot keeps the one it has.
    if (front.x != 0.0f || front.y != 0.0f) bot->SetOutputFrontDirection(front);
    return true;
}

// Without avoidance the bot's 2D rule drives it.
bool ShortcutTrajectory::VelocityTowardVisibleTarget(float dt) {
    Bot *bot = GetBot();
    Vec2f desired;
    bot->ComputeVelocityToward2D(dt, Vec2f{m_targetPosition.x, m_targetPosition.y}, desired);
    const bool atPathEnd = m_target.m_positionOnLivePath.GetPositionOnPath().IsOnLastNode();
    // A zero velocity short of the end means the bot would stand still, and the caller walks it
    // along the path. A step of no duration is left out, since standing still is right there.
    if (desired.x == 0.0f && desired.y == 0.0f && !atPathEnd && dt > 0.0f &&
        bot->m_progressOnPathStatus != ProgressOnPathStatus_AtEndOfLivePath)
        return false;
    m_trajectory->m_desiredVelocity = desired;
    Vec2f avoided = desired;
    const BotConfig *config = bot->GetConfig();
    // Only a target on the path's last node gets the final speed. The direction stays and only the
    // length changes, and the changed velocity goes to avoidance alone: m_desiredVelocity keeps
    // the bot's own rule.
    if (config && m_target.m_positionOnLivePath.GetPositionOnPath().IsOnLastNode()) {
        Vec2f direction;
        const float speed = desired.GetNormalized(direction);
        const float distance = Distance2d(bot->m_position, m_targetPosition);
        const float s = FinalTurnSpeed(config->m_avoidanceConfig, distance, speed);
        avoided = Vec2f{direction.x * s, direction.y * s};
    }
    if (ApplyAvoidance(dt, avoided)) return true;
    bot->SetOutputVelocity(Vec3f{desired.x, desired.y, 0.0f});
    // No avoidance ran, so an older result must not reach the next ComputeDecision.
    bot->m_avoidanceResult = 0;
    Vec2f front;
    // A bot that does not move keeps its front direction.
    if (desired.GetNormalized(front) > 0.0f) bot->SetOutputFrontDirection(front);
    return true;
}

// Heads straight for m_targetPosition in 3D, without avoidance, so the caller has to choose a
// point that can be reached that way. The desired velocity keeps only the ground part of the
// result.
void ShortcutTrajectory::StraightVelocity(float dt) {
    Bot *bot = GetBot();
    bot->m_avoidanceResult = 0;
    Vec3f velocity;
    bot->ComputeVelocityToward3D(dt, m_targetPosition, velocity);
    bot->SetOutputVelocity(velocity);
    const Vec2f front = Normalized2d(velocity);
    if (front.x != 0.0f || front.y != 0.0f) bot->SetOutputFrontDirection(front);
    m_trajectory->m_desiredVelocity = Vec2f{velocity.x, velocity.y};
}

void ShortcutTrajectory::SendVisualDebug(VisualDebugServer *server, u32 frame) {
    const Bot *bot = GetBot();
    if (!server || !bot) return;
    // A forced target is sent even if it has no place on the path, because m_targetPosition alone
    // describes it.
    if (m_targetIsForced ||
        m_target.m_positionOnLivePath.GetOnEventListStatus() != OnEventListStatus_Undefined) {
        ShortcutTrajectoryBlobBuilder blob(bot->GetRegistryIndex(), m_targetPosition,
                                           m_target.m_targetStatus);
        server->BuildAndSend(blob);
        // Remembers that the viewer holds a record, so that one removal follows when the target is
        // gone. RemoveVisualDebug clears the flag, and later frames without a target send nothing.
        m_blobSent = true;
    } else if (m_blobSent) {
        RemoveVisualDebug(server);
    }
}

void ShortcutTrajectory::RemoveVisualDebug(VisualDebugServer *server) {
    const Bot *bot = GetBot();
    // Without a server or a bot the flag is kept, so a later SendVisualDebug can still send the
    // removal.
    if (!server || !bot) return;
    m_blobSent = false;
    // The registry index and the blob's type id together name the record to remove; the index has
    // to be the one SendVisualDebug used.
    VisualDebugDataRemovalBlobBuilder removal(bot->GetRegistryIndex(),
                                              BlobTypeTraits<ShortcutTrajectoryBlob>::typeId);
    server->BuildAndSend(removal);
}

} // namespace Ostra
