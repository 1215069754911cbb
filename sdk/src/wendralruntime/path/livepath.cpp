/*
 * Carries a bot's path through its request cycle. LaunchPathFinderQuery puts the live path's
 * observer on the query and queues it; on completion that observer calls the caller's own, then
 * passes the result to InjectNewPath, where it waits until ReplaceFollowedPathWithNewPath makes it
 * the followed path. The status stays 1 from launch to that replacement, or to a cancel, and
 * meanwhile bars a second launch and paths injected by the owner. The query itself is held by the
 * bot, which is where completion and cancel look for it.
 */
#include "wendralruntime/path/livepath.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/querysystem/defaultqueryqueueprovider.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/world.h"

#include <climits>

namespace Ostra {

namespace {
constexpr u32 PathFinderQueueIndex = QueryQueue_PathFinder;
}

void LivePathOnDone::OnDone() {
    if (m_userOnDone) {
        // Moved to a local, so the member no longer holds the observer while its callback runs.
        Ptr<IQueryObserver> user = static_cast<Ptr<IQueryObserver> &&>(m_userOnDone);
        user->OnDone();
    }
    // Read only after the caller's callback, which may have destroyed the live path and so nulled
    // this pointer.
    LivePath *livePath = m_livePath;
    if (!livePath) return;
    // This check and the next only log; the result is still handed over.
    if (livePath->GetPathFinderQueryStatus() != 1)
        OSTRA_LOG_ERROR("Error, we may have inject a new Path whereas we were computing a path "
                        "(m_pathFinderQueryStatus: %u)",
                        livePath->GetPathFinderQueryStatus());
    if (livePath->GetNewPathSource() != PathSource_None)
        OSTRA_LOG_ERROR("Error, we should have not injected a new Path whereas we were computing a path "
                        "(m_newPathSource: %u)",
                        u32(livePath->GetNewPathSource()));
    Bot *bot = livePath->GetBot();
    BaseAStarQuery *query = bot ? bot->m_pathFinderQuery.Get() : nullptr;
    // A canceled query ends without a path by request, so it gets no warning.
    if (query && !query->GetPath() && query->GetResult() != AStarQueryResult_Canceled) {
        const Vec3f &from = query->GetStartPos(), &to = query->GetDestPos();
        OSTRA_LOG_WARNING("The path request from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f) gave no path: %s",
                          double(from.x), double(from.y), double(from.z), double(to.x), double(to.y),
                          double(to.z), BaseAStarQuery::GetResultText(query->GetResult()));
    }
    // A null path is passed on too: it marks the computation as finished, so that the replacement
    // can drop the followed path and bring the status back to 0.
    livePath->InjectNewPath(query ? query->GetPath() : nullptr, PathSource_PathFinderQuery);
}

LivePath::LivePath(Bot *bot) : m_bot(bot) {
    Clear();
    m_onDone.Adopt(new LivePathOnDone(this));
}

LivePath::~LivePath() {
    Clear();
    // A query still running finds no live path when it completes.
    m_onDone->m_livePath = nullptr;
    m_bot = nullptr;
}

void LivePath::Clear() {
    m_newPath.Reset();
    m_newPathSource = PathSource_None;
    m_pathFinderQueryStatus = 0;
    ClearPath();
}

void LivePath::ClearPath() {
    m_validityInterval.Clear();
    m_followedPath.Reset();
    m_followedPathSource = PathSource_None;
    m_visualDebugDirty = true;
}

void LivePath::SetPath(Path *path) {
    m_validityInterval.Clear();
    m_followedPath = path;
    // With a null path this ends in the same state as ClearPath.
    m_followedPathSource = path ? PathSource_Injected : PathSource_None;
    m_visualDebugDirty = true;
}

void LivePath::LaunchPathFinderQuery(BaseAStarQuery *query) {
    if (!query) {
        OSTRA_LOG_WARNING("You should pass a valid PathFinderQuery");
        return;
    }
    if (m_pathFinderQueryStatus == 1) {
        // With status 1, a new path from the query means the result is waiting to be taken;
        // otherwise the query has not delivered yet. Both refuse the launch.
        if (m_newPathSource == PathSource_PathFinderQuery)
            OSTRA_LOG_WARNING(
                "Previous pathFinderQuery has finished but its result path has not been injected "
                "yet. You have to cancel it first if you want to recompute a path. For this, "
                "call CancelAsynPathComputation()");
        else
            OSTRA_LOG_WARNING(
                "A pathFinderQuery has already been launched for this query, you have to cancel it "
                "first if you want to recompute a path. For this, call "
                "CancelAsynPathComputation()");
        return;
    }
    World *world = m_bot ? m_bot->GetWorld() : nullptr;
    if (!world) {
        OSTRA_LOG_WARNING("The bot of this LivePath is in no World: the PathFinderQuery cannot be launched");
        return;
    }
    m_bot->m_pathFinderQuery = query;
    // The caller's observer is saved before it is replaced, and ours is in place before the push,
    // so a completion at any moment after it finds both.
    m_onDone->m_userOnDone = query->GetObserver();
    query->SetObserver(m_onDone.Get());
    // A query no queue takes would never complete: the live path would wait for it forever.
    if (!world->PushAsyncQuery(query, PathFinderQueueIndex)) {
        // Gives the query its own observer back; the status is still 0, so another launch is
        // accepted.
        query->SetObserver(m_onDone->m_userOnDone.Get());
        m_onDone->m_userOnDone.Reset();
        return;
    }
    m_pathFinderQueryStatus = 1;
    m_visualDebugDirty = true;
}

// Ends the pending computation in either of its two stages, result waiting or query not finished.
// The followed path is not touched.
void LivePath::CancelPathComputation() {
    if (m_pathFinderQueryStatus == 0) {
        OSTRA_LOG_WARNING(
            "You are asking for canceling a path computation, but no async path computation is running !");
        return;
    }
    BaseAStarQuery *query = m_bot ? m_bot->m_pathFinderQuery.Get() : nullptr;
    if (m_newPathSource == PathSource_PathFinderQuery) {
        if (query && query->GetProcessStatus() != IQuery::ProcessStatus_Done)
            OSTRA_LOG_ERROR("Error in status management within LivePath");
        if (query && query->GetObserver())
            OSTRA_LOG_ERROR("Error, the IOnDone should have been set to OV_NULL");
        // The query is already done here, so dropping its result is enough.
        m_newPath.Reset();
        m_newPathSource = PathSource_None;
    } else {
        if (m_newPathSource != PathSource_None)
            OSTRA_LOG_ERROR(
                "It should not happen since a new path should be refused if a new path is computing");
        if (query) {
            if (query->GetInQueueStatus() != QueryInQueueStatus_NotInQueue && m_bot->GetWorld())
                m_bot->GetWorld()->CancelAsyncQuery(query);
            // With the caller's observer back on the query, its later completion no longer reaches
            // this live path.
            query->SetObserver(m_onDone->m_userOnDone.Get());
        }
        m_onDone->m_userOnDone.Reset();
    }
    m_pathFinderQueryStatus = 0;
    m_visualDebugDirty = true;
}

void LivePath::InjectNewPath(Path *path, PathSource source) {
    if (source == PathSource_None)
        OSTRA_LOG_ERROR("You should pass a pathType different from PathSource_None");
    // Only the owner's paths are refused here: a query's own result arrives while the status is
    // still 1.
    if (source == PathSource_Injected && m_pathFinderQueryStatus == 1) {
        OSTRA_LOG_WARNING(
            "A PathFinderQuery is currently running, you have to cancel it first if you want to "
            "inject a new path");
        return;
    }
    // A null path passes this test and stands for "no path"; a path object without nodes is
    // refused.
    if (path && path->GetNodeCount() == 0) {
        OSTRA_LOG_WARNING("You cannot inject a path with 0 node");
        return;
    }
    // These messages do not stop the injection: the waiting path is overwritten.
    if (m_newPathSource == PathSource_Injected)
        OSTRA_LOG_WARNING(
            "Previous injected path did not replace the current path yet, it will be overwritten");
    else if (m_newPathSource == PathSource_PathFinderQuery)
        OSTRA_LOG_ERROR("Error, a path from a pathFinder query has already been injected as a new path");
    if (path) {
        const CellBox &box = path->GetCellBox();
        Database *database = m_bot ? m_bot->GetDatabase() : nullptr;
        // Minimum above maximum on both axes is the box's unset state. It is filled here, before
        // the path is followed, provided the bot's database has metrics to compute it with.
        const bool unset = box.m_minX == INT_MAX && box.m_minY == INT_MAX && box.m_maxX == -INT_MAX &&
                           box.m_maxY == -INT_MAX;
        if (unset && database && database->HasMetrics())
            path->ComputeNodeIntegerPositionsAndCellBox(database->m_genMetrics);
    }
    m_newPath = path;
    m_newPathSource = source;
    m_visualDebugDirty = true;
}

void LivePath::ReplaceFollowedPathWithNewPath() {
    if (m_newPathSource == PathSource_None) OSTRA_LOG_ERROR("Error, we should have not called this function");
    // The status falls here and not at completion, which keeps a new launch from overwriting a
    // result not taken yet.
    if (m_newPathSource == PathSource_PathFinderQuery) m_pathFinderQueryStatus = 0;
    m_validityInterval.ClearEventsAndBounds();
    // Reads m_newPath, so it must come before the move below. A new path has its validity computed
    // afresh; a null one has nothing to compute.
    m_validityInterval.m_validityStatus =
        m_newPath ? PathValidityStatus_ToBeRecomputed : PathValidityStatus_NotComputed;
    m_followedPath = static_cast<Ptr<Path> &&>(m_newPath);
    // Copied before the reset on the next line; after a search without result the source still
    // says the query, though the path is null.
    m_followedPathSource = m_newPathSource;
    m_newPathSource = PathSource_None;
    m_visualDebugDirty = true;
}

} // namespace Ostra
