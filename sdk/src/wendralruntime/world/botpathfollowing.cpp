// How a bot asks for a path, takes a found one and follows it each frame.
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/navigationprofile.h"
#include "wendralruntime/world/world.h"

#include <cmath>

namespace Ostra {

namespace {
// Event-list observers read 0 as a cleared path, 1 as a replaced one.
constexpr i32 ClearReason_Cleared = 0;
constexpr i32 ClearReason_Replaced = 1;
} // namespace

// The invalid vertex makes the full overload start from the bot's current triangle, and the null
// configuration selects the bot's own path finder settings.
bool Bot::ComputeNewPath(const Vec3f &destination) {
    return ComputeNewPath(destination, NavGraphVertexPtr(), 0u, nullptr);
}

bool Bot::ComputeNewPath(const Vec3f &destination, const BotPathFinderConfig &pathFinderConfig) {
    return ComputeNewPath(destination, NavGraphVertexPtr(), 0u, &pathFinderConfig);
}

// Fills the query kept for the bot's navigation profile and launches it through the live path.
// True means only that a computation is now running; the path itself is taken up later, by
// UpdatePathFollowing.
bool Bot::ComputeNewPath(const Vec3f &destination, const NavGraphVertexPtr &destinationVertex,
                         u32 vertexArgument, const BotPathFinderConfig *pathFinderConfig) {
    // Scripts hand destinations over unchecked; the path finder must never see a NaN.
    if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.z)) {
        OSTRA_LOG_WARNING("ComputeNewPath refused a non-finite destination (%f, %f, %f)",
                          double(destination.x), double(destination.y), double(destination.z));
        return false;
    }
    // Comes after the NaN check, so a refused destination leaves a running computation alone. It
    // comes before the checks below, so a call that fails there has already cancelled it.
    if (m_livePath.GetPathFinderQueryStatus() == 1) m_livePath.CancelPathComputation();
    BaseAStarQuery *query = m_profileComponents.GetPathFinderQuery(m_navigationProfileId);
    if (!query || !m_database || !m_config) return false;
    // The query object is reused from call to call, and its inputs must not be rewritten while it
    // still waits in a queue.
    if (query->GetInQueueStatus() == QueryInQueueStatus_InQueue) return false;
    const BotPathFinderConfig &botConfig =
        pathFinderConfig ? *pathFinderConfig : m_config->m_pathFinderConfig;

    query->BindToDatabase(m_database);
    query->Initialize(m_position, destination);
    PathFinderConfig &config = query->GetPathFinderConfig();
    config.m_fromOutsideNavMeshDistance = botConfig.m_fromOutsideNavMeshDistance;
    config.m_toOutsideNavMeshDistance = botConfig.m_toOutsideNavMeshDistance;
    query->m_propagationBoxExtent = botConfig.m_propagationBoxExtent;
    query->m_abstractGraphTraversalMode = botConfig.m_abstractGraphTraversalMode;
    query->SetTraverseLogicUserData(m_traverseLogicUserData);

    // A vertex of a graph unloaded since the caller took it is dropped: the position serves.
    if (destinationVertex.IsValid()) {
        // With a destination vertex the start triangle is left empty instead of being taken from
        // the bot.
        query->GetDestNavGraphVertexPtr() = destinationVertex;
        query->SetDestEdgeBothDirections(vertexArgument);
        query->GetStartTrianglePtr() = NavTrianglePtr();
    } else {
        query->GetStartTrianglePtr() = GetNavTrianglePtr(m_database);
        // The reused query may still hold the vertex of an earlier request, which would override
        // the new destination.
        query->GetDestNavGraphVertexPtr().Invalidate();
    }
    query->GetStartNavGraphVertexPtr().Invalidate();

    // Channel mode asks for the channels round the path; the bot follows the aggregate path with
    // its shortcut trajectory.
    const bool channel = m_config->m_trajectoryMode == u32(TrajectoryMode_Spline);
    query->m_channelComputationMode = channel ? 1 : 0;
    if (channel)
        for (u32 i = 0; i < 6; ++i)
            query->m_channelConfig[i] = m_config->m_channelComputerConfig.m_values[i];

    m_livePath.LaunchPathFinderQuery(query);
    return m_livePath.GetPathFinderQueryStatus() == 1;
}

// Brings the bot back to standing without a path, follower or trajectory. The flags end up as for
// a fresh path, with following, trajectory and progress enabled and manual control off, so
// ReplaceFollowedPath can build on this state directly.
void Bot::ClearFollowedPath(bool replaced) {
    PathValidityInterval &interval = m_livePath.m_validityInterval;
    // The observer is told while the follower and the event list still exist; both are gone
    // further down. An empty list is not reported.
    if (m_pathFollower && m_pathFollower->m_eventListObserver && interval.m_eventList.GetEventCount() != 0)
        m_pathFollower->m_eventListObserver->OnEventListCleared(
            this, &interval, replaced ? ClearReason_Replaced : ClearReason_Cleared);
    if (m_livePath.GetPath()) {
        m_pathBlobDirty = true;
        m_trajectoryFullUpdateRequested = true;
        m_validityRecomputationRequested = true;
        m_trajectoryStopFlag = false;
        m_livePath.ClearPath();
    }
    m_pathFollowingActive = true;
    m_trajectoryEnabled = true;
    m_progressOnPathEnabled = true;
    m_pathOutOfSight = false;
    m_manualControlActive = false;
    m_pathFollower.Reset();
    if (m_trajectory) {
        // Keeps the outgoing trajectory for one last visual debug send. If several clears happen
        // before that send, the first one kept stays.
        if (!m_previousTrajectory) m_previousTrajectory = m_trajectory;
        m_trajectory->ResetTrajectory();
    }
    m_trajectory.Reset();
    // After the reset, which writes the bot's last velocity as the output: a cleared bot stands.
    m_outputVelocity = Vec3f{};
    m_outputFrontDirection = m_frontDirection;
    m_avoidanceResult = AvoidanceResult_NoTrajectory;
    m_trajectoryFullUpdateRequested = true;
    m_progressOnPathChannelSection.Invalidate();
    m_progressOnPath.Clear();
    m_manualControlInterval.m_entry.Clear();
    m_manualControlInterval.m_exit.Clear();
    m_progressOnPathStatus = ProgressOnPathStatus_None;
    m_contextValue = 0.0f;
}

// Clears the old path before the new one is moved in, since clearing afterwards would drop the new
// one. If no path comes out of the swap, the bot keeps no follower or trajectory and
// UpdatePathFollowing returns early.
void Bot::ReplaceFollowedPath() {
    ClearFollowedPath(true);
    m_livePath.ReplaceFollowedPathWithNewPath();
    if (Path *path = m_livePath.GetPath()) {
        // The components come from the path's tag, the profile that found it, which need not be
        // the bot's present profile if that changed during the computation.
        m_pathFollower = m_profileComponents.GetPathFollower(path->m_tag);
        if (Trajectory *trajectory = m_profileComponents.GetTrajectory(path->m_tag, this)) {
            trajectory->ResetTrajectory();
            m_trajectory = trajectory;
        }
        // Progress starts at the first node. The event index and the channel section are both
        // worked out from this position, so it must be set first.
        m_progressOnPath.GetPositionOnPath().InitOnPathNode(path, 0);
        m_progressOnPath.ComputeEventIndex();
        m_progressOnPathChannelSection.SetFromPositionOnPathAndPosition(m_progressOnPath.GetPositionOnPath(),
                                                                        m_position);
        m_progressOnPathStatus = ProgressOnPathStatus_ToBeRecomputed;
    }
    m_validityRecomputationRequested = true;
    m_trajectoryFullUpdateRequested = true;
    m_trajectoryStopFlag = false;
    m_pathBlobDirty = true;
}

// A finished path is swapped in first, so it is followed in the same frame. The follower then runs
// before the trajectory, and under manual control it runs alone, because entering that mode
// switches m_trajectoryEnabled off.
void Bot::UpdatePathFollowing(float simulationTimeStep) {
    if (m_livePath.GetNewPathSource() != PathSource_None) ReplaceFollowedPath();
    if (!m_livePath.GetPath() || !m_trajectory || !m_pathFollower) return;
    // The shortcut trajectory may spread the bots' updates over the world's update period.
    if (m_world && !m_trajectory->IsShortcutUpdateNeeded(simulationTimeStep, m_world->GetFrameIndex(),
                                                         m_world->GetShortcutTrajectoryUpdatePeriod()))
        return;
    m_pathFollower->Update(this, simulationTimeStep);
    if (m_trajectoryEnabled) ComputeTrajectory(simulationTimeStep);
}

void Bot::ComputeTrajectory(float simulationTimeStep) {
    // No step, no velocity: nothing downstream may divide by it.
    if (!(simulationTimeStep > 0.0f) || !std::isfinite(simulationTimeStep)) {
        m_outputVelocity = Vec3f{};
        return;
    }
    if (!m_trajectory) return;
    // The reset must precede the computation so that it starts afresh, and the request is dropped
    // only once that computation has run.
    if (m_trajectoryFullUpdateRequested) m_trajectory->ResetTrajectory();
    m_trajectory->ComputeTrajectory(simulationTimeStep, m_world ? m_world->GetFrameIndex() : 0u);
    m_trajectoryFullUpdateRequested = false;
}

// Both a found interval and one that needs its validity recomputed put the bot in manual control.
// Other results return before the following, trajectory and manual control flags are touched.
u32 Bot::EnterManualControl(const DynamicNavTag &navTag) {
    const u32 result = m_manualControlInterval.ComputeEntryAndExit(&navTag, m_progressOnPath);
    if (result != ManualControlSearchResult_Found && result != ManualControlSearchResult_RecomputeValidity)
        return result;
    m_pathFollowingActive = false;
    // The trajectory is reset only on the change from enabled to disabled, so entering again while
    // already in manual control does not reset it twice.
    if (m_trajectoryEnabled) {
        m_trajectoryEnabled = false;
        if (m_trajectory) m_trajectory->ResetTrajectory();
    }
    m_manualControlActive = true;
    return result;
}

u32 Bot::EnterManualControlAtProgress() {
    // Depends on the order of the enumerators: each status up to and including Lost is refused,
    // because there is no progress to use as the entry.
    if (m_progressOnPathStatus <= ProgressOnPathStatus_Lost) return ManualControlSearchResult_NoInterval;
    m_manualControlInterval.m_entry = m_progressOnPath;
    // No end is known here, so an exit left from an earlier interval must not remain.
    m_manualControlInterval.m_exit.Clear();
    m_pathFollowingActive = false;
    if (m_trajectoryEnabled) {
        m_trajectoryEnabled = false;
        if (m_trajectory) m_trajectory->ResetTrajectory();
    }
    m_manualControlActive = true;
    return ManualControlSearchResult_Found;
}

// Returns 0 or 4 when the interval's upper bound forbids leaving, otherwise the code from
// ForceProgressOnLivePath. The bot restarts at the interval's exit if it is inside, or at its
// present progress in the default case.
u32 Bot::ExitManualControl() {
    PositionOnLivePath restart = m_progressOnPath;
    switch (m_manualControlInterval.GetUpperBoundStatus()) {
    case ManualControlPositionStatus_Outside:
        return 0;
    case ManualControlPositionStatus_ExtendableEnd:
        return 4;
    case ManualControlPositionStatus_Inside: {
        // A copy, so stepping it forward leaves the stored exit as it was should the position be
        // rejected.
        restart = m_manualControlInterval.m_exit;
        const PathEventList *events = restart.GetEventList();
        // Steps on only if another event follows: with 4 events, index 2 moves on since 3 < 4,
        // while index 3 stays where it is.
        if (events && restart.GetOnEventListStatus() == OnEventListStatus_OnEvent &&
            restart.GetEventListIndex() + 1 < events->GetEventCount())
            restart.MoveForwardToNextEvent();
        break;
    }
    default:
        break;
    }
    const i32 code = ForceProgressOnLivePath(restart);
    // On any other code the bot remains in manual control with its interval intact, and the caller
    // may try again.
    if (code >= TargetOnPathCode_Visible && code <= TargetOnPathCode_VisibleOutsideChannel)
        m_manualControlActive = false;
    return u32(code);
}

// Without a world or profile the bot's own position is returned, which amounts to no move.
Vec3f Bot::ComputeMoveOnNavMesh(const Vec3f &velocity, float dt) {
    NavigationProfile *profile = m_world ? m_world->GetNavigationProfile(m_navigationProfileId) : nullptr;
    return profile ? profile->MoveBotOnNavMesh(*this, velocity, dt) : m_position;
}

// Looks up the profile by the path's tag, as ReplaceFollowedPath does, and so may differ from the
// bot's current profile.
NavigationProfile *Bot::GetFollowedPathNavigationProfile() const {
    const Path *path = m_livePath.GetPath();
    return path && m_world ? m_world->GetNavigationProfile(path->m_tag) : nullptr;
}

// An interval is named by the index of the event that opens it. Inside the stretch after event 1
// the answer is 1; exactly on event 1 it is 1 too, unless that event is an upper bound, which
// closes an interval and gives NoIndex.
u32 Bot::GetProgressEventIntervalIndex() const {
    const PathEventList *events = m_progressOnPath.GetEventList();
    const u32 index = m_progressOnPath.GetEventListIndex();
    if (!events || index >= events->GetEventCount()) return PositionOnLivePath::NoIndex;
    switch (m_progressOnPath.GetOnEventListStatus()) {
    case OnEventListStatus_InsideInterval:
        return index;
    case OnEventListStatus_OnEvent:
        return events->GetEvent(index).IsUpperBound() ? PositionOnLivePath::NoIndex : index;
    default:
        return PositionOnLivePath::NoIndex;
    }
}

const PathEvent *Bot::GetProgressNextEvent() const {
    const u32 interval = GetProgressEventIntervalIndex();
    const PathEventList *events = m_progressOnPath.GetEventList();
    // A valid interval index implies a non-null list, so events needs no test of its own. In the
    // last of 4 events, index 3, there is no next event and the result is null.
    return interval != PositionOnLivePath::NoIndex && interval + 1 < events->GetEventCount()
               ? &events->GetEvent(interval + 1)
               : nullptr;
}

bool Bot::GetLivePathView(BotLivePathView &view) {
    view.currentPath = m_livePath.GetPath();
    view.computingPath = m_livePath.GetPathFinderQueryStatus() == 1;
    // Points into the bot, so the view must not outlive it; currentPath may be null.
    view.progressOnPath = &m_progressOnPath.GetPositionOnPath();
    view.backwardCheckDistance = m_config ? m_config->m_pathFollowerConfig.m_validityBackwardDistance : 0.0f;
    view.radius = m_config ? m_config->m_radius : 0.0f;
    return true;
}

float Bot::GetRemainingDistanceFromProgressToEndOfPath() const {
    // A negative distance marks an unknown one. That includes the time just after a path is
    // replaced, when the status is still ToBeRecomputed, so callers must test the sign before
    // using the value.
    if (!m_livePath.GetPath() || (m_progressOnPathStatus != ProgressOnPathStatus_Computed &&
                                  m_progressOnPathStatus != ProgressOnPathStatus_AtEndOfLivePath))
        return -1.0f;
    return m_progressOnPath.GetPositionOnPath().GetRemainingDistanceToEndOfPath();
}

} // namespace Ostra
