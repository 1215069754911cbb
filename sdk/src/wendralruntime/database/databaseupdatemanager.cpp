/*
 * Drives database updates as a state machine whose step is kept in m_progress, which the databases
 * point to as well. A NavData update goes through steps 1 to 5 and a tag volume update through 6
 * to 10; both start from 0 and return to it through Reset, and NavData requests go first. Each has
 * a wave of floor rebuild queries, then a wave of stitch queries, then a finalizing step.
 * Asynchronous queries report to counters, and AdvanceUpdate moves on when the counter of the
 * current wave is zero. Blocking callers use the same steps, with the queries run in place.
 */
#include "wendralruntime/database/databaseupdatemanager.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/dynamicnavmesh/makenavfloorstitchquery.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/tagvolume.h"

#include <new>

namespace Ostra {

namespace {
// Passed instead of a database index to update all databases that have requests.
constexpr u32 AllDatabases = 0xFFFFFFFF;
// Queue index given to the world for both kinds of query, rebuild and stitch, since both go
// through Run.
constexpr u32 DynamicNavMeshQueue = 2;

// Defined generation metrics stand for the presence of a navmesh. While they are undefined, a
// volume with an empty extent waits in the pending list instead of being registered in cells.
bool HasNavMesh(const Database &database) {
    return database.m_genMetrics.IsDefined();
}

// The volume's extent in a database, or null when its list does not bind that database.
const TagVolumeDatabaseExtent *ExtentIn(const TagVolume &volume, u32 databaseIndex) {
    return volume.GetDatabaseFootprint(databaseIndex);
}

// The pending lists are the manager's own: the volume's index is that of its place in the world's
// lists.
void RemoveFromList(World::TagVolumeList &list, const TagVolume *volume) {
    // The last entry fills the gap, so the order is not kept: removing B from A, B, C, D leaves A,
    // D, C. The search stops at the first match.
    for (uptr i = 0; i < list.GetSize(); ++i)
        if (list[i].Get() == volume) {
            list[i] = list[list.GetSize() - 1];
            list.PopBack();
            return;
        }
}

// The box clipped to the grid's box; empty when they do not meet.
CellBox Clip(const CellBox &box, const CellBox &grid) {
    if (box.IsEmpty() || grid.IsEmpty()) return CellBox();
    // The larger minimum and the smaller maximum are kept on each axis: x from -2 to 3 and y from
    // 1 to 9, clipped to a grid of x 0 to 8 and y 0 to 4, gives x 0 to 3 and y 1 to 4. Boxes that
    // do not meet give an inverted range, which is replaced by a default box below.
    const CellBox c(box.m_minX > grid.m_minX ? box.m_minX : grid.m_minX,
                    box.m_minY > grid.m_minY ? box.m_minY : grid.m_minY,
                    box.m_maxX < grid.m_maxX ? box.m_maxX : grid.m_maxX,
                    box.m_maxY < grid.m_maxY ? box.m_maxY : grid.m_maxY);
    return c.IsEmpty() ? CellBox() : c;
}

} // namespace

// Reports the end of one asynchronous query by lowering the counter it was given. The counter is
// null once the manager is destroyed, while a queue may still hold the callback.
void DatabaseUpdateManager::QueryDoneCounter::OnDone() {
    if (!m_counter) {
        OSTRA_LOG_ERROR("Error in query counting !");
        return;
    }
    // The release half of this decrement pairs with the acquire loads in AdvanceUpdate: a thread
    // that reads zero also sees the results the queries wrote before reporting.
    m_counter->fetch_sub(1, std::memory_order_acq_rel);
}

// Both callbacks point into m_progress, so they must be cut off from it before the manager goes.
// The per-database arrays are sized here from the world's database count and indexed by database
// index.
DatabaseUpdateManager::DatabaseUpdateManager(World *world) : m_world(world) {
    m_dynamicQueryCallback.Adopt(new QueryDoneCounter(&m_progress.m_runningDynamicNavMeshQueries));
    m_stitchQueryCallback.Adopt(new QueryDoneCounter(&m_progress.m_runningRuntimeStitchQueries));
    const u32 count = m_world ? m_world->GetDatabaseCount() : 0;
    m_integrationCellBoxes.Resize(count);
    m_tagVolumeCellBoxes.Resize(count);
    m_pendingTagVolumes.Resize(count);
    m_dynamicQueries.Resize(count);
    m_stitchQueries.Resize(count);
    // All databases share this manager's progress, so each can see which step the world's update
    // is in; the destructor gives them back their own.
    for (u32 i = 0; m_world && i < m_world->GetDatabaseCount(); ++i)
        if (Database *database = m_world->GetDatabase(i)) database->m_updateProgress = &m_progress;
}

DatabaseUpdateManager::~DatabaseUpdateManager() {
    FreeMergerDisplayLists();
    Reset();
    if (m_world && m_world->GetDatabaseUpdateManager() == this) m_world->SetDatabaseUpdateManager(nullptr);
    for (u32 i = 0; m_world && i < m_world->GetDatabaseCount(); ++i) {
        Database *database = m_world->GetDatabase(i);
        // A database that already points to another progress object is left alone.
        if (database && database->m_updateProgress == &m_progress)
            database->m_updateProgress = &database->m_ownUpdateProgress;
    }
    // A queue that still holds a callback keeps it alive; its counter is gone.
    m_dynamicQueryCallback->m_counter = nullptr;
    m_stitchQueryCallback->m_counter = nullptr;
}

// Ends an update, finished or cancelled, and returns to step 0. The pending volumes are kept,
// because they wait across updates for a navmesh. Queries still running must be withdrawn first,
// otherwise a late report would lower a counter already set to zero.
void DatabaseUpdateManager::Reset() {
    for (CellBox &box : m_integrationCellBoxes)
        box = CellBox();
    for (CellBox &box : m_tagVolumeCellBoxes)
        box = CellBox();
    for (DynamicQueryList &queries : m_dynamicQueries)
        queries.Clear();
    for (StitchQueryList &queries : m_stitchQueries)
        queries.Clear();
    m_tagVolumesToDeIntegrate.Resize(0);
    m_tagVolumesToIntegrate.Resize(0);
    m_progress.m_runningDynamicNavMeshQueries = 0;
    m_progress.m_runningRuntimeStitchQueries = 0;
    m_progress.m_step = 0;
}

bool DatabaseUpdateManager::HasNavDataRequests() const {
    for (u32 i = 0; m_world && i < m_world->GetDatabaseCount(); ++i) {
        const Database *database = m_world->GetDatabase(i);
        if (database && (!database->m_addRequests.IsEmpty() || !database->m_removeRequests.IsEmpty()))
            return true;
    }
    return false;
}

// Runs the first half of the NavData update on the databases with requests, or on the chosen one
// alone. The step is 1 during the work and 2 once the rebuild queries are launched. Stamps are
// refreshed even on databases that are then skipped.
void DatabaseUpdateManager::StartNavDataUpdate(bool asynchronous, u32 onlyDatabase) {
    m_progress.m_step = 1;
    for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
        Database *database = m_world->GetDatabase(i);
        if (!database) continue;
        database->m_updateStamp = m_world->GetUpdateStamp();
        if (onlyDatabase != AllDatabases && i != onlyDatabase) continue;
        if (database->m_addRequests.IsEmpty() && database->m_removeRequests.IsEmpty()) continue;
        database->StartNavDataAddRemoveUpdate(asynchronous);
    }
    m_progress.m_step = 2;
}

// Steps 2, 4, 7 and 9 wait for queries; the other nonzero steps mark work in progress, and a call
// made during them returns at once. An asynchronous call leaves after launching a wave, while a
// blocking one loops on, since its queries ran during the launch. A blocking NavData update
// therefore goes 0, 1, 2, 3, 4, 5 and back to 0 in one call.
void DatabaseUpdateManager::AdvanceUpdate(bool asynchronous) {
    for (;;) {
        switch (m_progress.m_step) {
        case 0:
            if (m_progress.HasRunningQueries())
                OSTRA_LOG_ERROR("the number of query in process should have been set to 0 here");
            if (!m_tagVolumesToIntegrate.IsEmpty() || !m_tagVolumesToDeIntegrate.IsEmpty())
                OSTRA_LOG_ERROR("the collection has not been correctly cleared");
            // NavData requests win over tag volumes: the volumes stay in the world's lists until a
            // later start from step 0.
            if (HasNavDataRequests()) {
                StartNavDataUpdate(asynchronous, AllDatabases);
            } else if (!m_world->m_tagVolumesToIntegrate.IsEmpty() ||
                       !m_world->m_tagVolumesToDeIntegrate.IsEmpty()) {
                // Step 6 covers the launch itself, so code that looks at the step during it does
                // not take the update for idle or waiting.
                m_progress.m_step = 6;
                StartTagVolumeIntegration(asynchronous);
                m_progress.m_step = 7;
            } else {
                return;
            }
            // The asynchronous caller comes back later to look at the counters; the blocking one
            // leaves the switch and goes straight into the next step.
            if (asynchronous) return;
            break;
        case 2:
            if (m_progress.m_runningDynamicNavMeshQueries.load(std::memory_order_acquire) != 0) return;
            // Stitching over stitch queries still running would replace floors they read: wait.
            if (m_progress.m_runningRuntimeStitchQueries.load(std::memory_order_acquire) != 0) {
                OSTRA_LOG_ERROR("Error, there must not be any runtime-stitch queries running yet");
                return;
            }
            m_progress.m_step = 3;
            // Failed rebuilds lose their results before the loop below, which would otherwise flag
            // their NavCells for stitching. Nothing is logged for them on this path.
            DropFailedRebuilds(false);
            // A NavCell whose floors were rebuilt gets them through a stitch query, like the
            // neighbours that static stitching flags.
            for (const DynamicQueryList &queries : m_dynamicQueries)
                for (const Ptr<DynamicNavMeshQuery> &query : queries)
                    if (query->HasResults() && query->GetNavCell())
                        query->GetNavCell()->m_needsRuntimeStitch = 1;
            for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
                Database *database = m_world->GetDatabase(i);
                if (database && database->IsDatabaseUpdatingNavData())
                    database->StitchUpdatedNavMesh(asynchronous);
            }
            m_progress.m_step = 4;
            if (asynchronous) return;
            break;
        case 4:
            // The finalizing half must not start while a stitch query can still read floors or
            // NavCells that it changes.
            if (m_progress.m_runningRuntimeStitchQueries.load(std::memory_order_acquire) != 0) return;
            m_progress.m_step = 5;
            for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
                Database *database = m_world->GetDatabase(i);
                if (database && database->IsDatabaseUpdatingNavData())
                    database->FinalizeNavDataAddRemoveUpdate();
            }
            // The databases have emptied their lists by now, so the queries and boxes can go and
            // the next call starts from step 0.
            Reset();
            return;
        case 7:
            // With the rebuilds done, the stitch wave is launched. Otherwise the update goes on
            // waiting, unless NavData requests have come in.
            if (m_progress.m_runningDynamicNavMeshQueries.load(std::memory_order_acquire) == 0) {
                m_progress.m_step = 8;
                LaunchTagVolumeStitchQueries(asynchronous);
                m_progress.m_step = 9;
                if (asynchronous) return;
                break;
            }
            // NavData changes go first: the rebuild still running is dropped.
            if (!HasNavDataRequests()) return;
            // Cancelling resets the step to 0, so the next turn of the loop starts the NavData
            // update within this same call.
            CancelTagVolumeIntegration();
            break;
        case 9:
            if (m_progress.m_runningRuntimeStitchQueries.load(std::memory_order_acquire) != 0) return;
            m_progress.m_step = 10;
            FinalizeTagVolumeIntegration();
            return;
        default:
            return;
        }
    }
}

// The regular asynchronous entry point: it does not wait for queries, and launches at most one
// wave of them per call.
void DatabaseUpdateManager::Update() {
    if (!m_world) return;
    for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i)
        if (Database *database = m_world->GetDatabase(i)) database->m_updateStamp = m_world->GetUpdateStamp();
    AdvanceUpdate(true);
    SendVisualDebug();
}

// The scopes were built with placement new in heap memory, so each needs its destructor called
// before its memory is freed.
void DatabaseUpdateManager::FreeMergerDisplayLists() {
    for (DisplayListScope *scope : m_mergerDisplayLists) {
        scope->~DisplayListScope();
        MemoryHeap::GetGlobalHeap()->Free(scope);
    }
    m_mergerDisplayLists.ClearAndRelease();
}

void DatabaseUpdateManager::SetMergerVisualDebug(bool enabled) {
    m_mergerVisualDebug = enabled;
    // Old lists go first, so enabling twice does not leave two sets.
    FreeMergerDisplayLists();
    if (!enabled || !m_world || m_world->GetDatabaseCount() == 0) return;
    static const char *const names[6] = {"MERGER_INPUT_TAGVOLUMES",    "MERGER_ROUND_SNAPPING",
                                         "MERGER_EDGE_CULLING",        "MERGER_POLYGON_SCAN_INPUT",
                                         "MERGER_POLYGON_SCAN_OUTPUT", "MERGER_TRIANGULATION"};
    for (const char *name : names) {
        void *memory = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(DisplayListScope));
        // Running out of memory ends the loop with fewer lists; those already made are kept and
        // used.
        if (!memory) break;
        auto *scope = new (memory) DisplayListScope(m_world->GetDisplayListManager(), true);
        scope->SetNameAndGroup(name, "DatabaseUpdateManager");
        m_mergerDisplayLists.PushBack(scope);
    }
}

void DatabaseUpdateManager::SendVisualDebug() {
    if (!m_mergerVisualDebug) return;
    // The rebuild queries draw their stages into these lists once they exist.
    for (DisplayListScope *scope : m_mergerDisplayLists)
        scope->Commit();
}

// Brings the update in progress to an end at once. A NavData update is completed, while a tag
// volume update is cancelled. Step 0 has nothing to end.
void DatabaseUpdateManager::ProcessCurrentStep() {
    const u32 step = m_progress.m_step;
    if (step >= 6 && step <= 10) {
        CancelTagVolumeIntegration();
        return;
    }
    if (step == 0 || step > 5 || !m_world) return;
    FinishNavDataUpdateNow();
}

// Unfinished queries are run in place, then the blocking AdvanceUpdate goes on from the waiting
// step. From step 2 that means stitching, step 4 and finalizing; from step 4, finalizing alone.
void DatabaseUpdateManager::FinishNavDataUpdateNow() {
    if (m_progress.HasRunningQueries()) RunPendingQueriesBlocking();
    const u32 step = m_progress.m_step;
    if (step != 2 && step != 4 && step != 7 && step != 9) return;
    if ((step == 2 || step == 4 || step == 7) && m_progress.HasRunningQueries())
        OSTRA_LOG_ERROR("The queries should have been run synchronously");
    AdvanceUpdate(false);
}

DynamicNavMeshQuery *DatabaseUpdateManager::NewDynamicNavMeshQuery() {
    return m_queryFactory ? m_queryFactory->CreateDynamicNavMeshQuery() : new DynamicNavMeshQuery();
}

// Creates the rebuild of one NavCell and runs it or queues it. The query is listed under its
// database before it runs, so the later steps, the cancellation and the blocking completion can
// find it. A database index beyond the arrays creates nothing.
void DatabaseUpdateManager::CreateDynamicNavMeshQuery(Database &database, NavCell &navCell,
                                                      PooledList<TagVolume *> *cellTagVolumes,
                                                      const World::TagVolumeList *extraTagVolumes,
                                                      bool asynchronous) {
    const u32 index = database.m_databaseIndex;
    Ptr<DynamicNavMeshQuery> query;
    query.Adopt(NewDynamicNavMeshQuery());
    if (!query || index >= m_dynamicQueries.GetSize()) return;
    query->BindToDatabase(&database);
    query->Initialize(&navCell, cellTagVolumes, extraTagVolumes);
    if (m_mergerVisualDebug)
        for (DisplayListScope *scope : m_mergerDisplayLists)
            query->m_mergerDisplayLists.PushBack(scope);
    m_dynamicQueries[index].PushBack(query);
    // A null callback makes Run perform the query before it returns.
    Run(*query, asynchronous ? m_dynamicQueryCallback.Get() : nullptr);
}

// Queues the query when a callback is given and the world accepts it, and otherwise performs it
// here. A caller can therefore rely on the query being either counted or done.
void DatabaseUpdateManager::Run(IQuery &query, QueryDoneCounter *callback) {
    if (callback) {
        query.SetObserver(callback);
        // Counted before the push, because the query may finish on another thread before the push
        // returns; its report would then lower a count that had not yet been raised.
        callback->m_counter->fetch_add(1, std::memory_order_acq_rel);
        if (m_world->PushAsyncQuery(&query, DynamicNavMeshQueue)) return;
        // Refused: nobody would report it back.
        query.SetObserver(nullptr);
        // The query is about to run here without an observer, so its count is taken back; left in
        // place, it would keep the counter from reaching zero.
        callback->m_counter->fetch_sub(1, std::memory_order_acq_rel);
    }
    query.PerformQueryBlocking();
}

// Counterpart for the stitch wave, with its own callback and counter. Where no query can be made
// the list does not grow, which LaunchTagVolumeStitchQueries uses to detect the failure.
void DatabaseUpdateManager::CreateRuntimeStitchQuery(Database &database, NavCell &navCell,
                                                     bool asynchronous) {
    const u32 index = database.m_databaseIndex;
    if (index >= m_stitchQueries.GetSize()) return;
    Ptr<MakeNavFloorStitchQuery> query;
    query.Adopt(new MakeNavFloorStitchQuery());
    if (!query) return;
    query->BindToDatabase(&database);
    query->Initialize(&navCell);
    m_stitchQueries[index].PushBack(query);
    Run(*query, asynchronous ? m_stitchQueryCallback.Get() : nullptr);
}

void DatabaseUpdateManager::Withdraw(IQuery &query) {
    // Cancelled first: once out of the queue the query no longer reaches its callback. A query
    // already done only waits for its pop; it keeps its place but reports to nobody.
    if (query.GetInQueueStatus() != QueryInQueueStatus_NotInQueue &&
        query.GetProcessStatus() != QueryProcessStatus_Done)
        m_world->CancelAsyncQuery(&query);
    // From here on the query no longer lowers its counter, so callers have to set the counters to
    // zero themselves.
    query.SetObserver(nullptr);
}

// Completes the current wave on the calling thread. Finished queries keep their results; each
// unfinished one is withdrawn and replaced by a new query with the same inputs, performed on the
// spot.
void DatabaseUpdateManager::RunPendingQueriesBlocking() {
    for (u32 i = 0; i < m_dynamicQueries.GetSize(); ++i) {
        Database *database = m_world->GetDatabase(i);
        for (Ptr<DynamicNavMeshQuery> &query : m_dynamicQueries[i]) {
            Withdraw(*query); // a done one not yet popped must not report after the reset below
            if (query->GetProcessStatus() == QueryProcessStatus_Done) continue;
            NavCell *navCell = query->GetNavCell();
            if (!navCell) continue; // its NavCell left with its element
            // The old query lets go of the NavCell before the new one is initialized with it,
            // which is why the NavCell was fetched first.
            query->UnlinkFromNavCell();
            Ptr<DynamicNavMeshQuery> again;
            again.Adopt(NewDynamicNavMeshQuery());
            if (!again) continue;
            again->BindToDatabase(database);
            again->Initialize(navCell, query->GetCellTagVolumes(), query->GetExtraTagVolumes());
            again->m_mergerDisplayLists = query->m_mergerDisplayLists;
            again->PerformQueryBlocking();
            // The new query takes the old one's slot through the reference, so the following steps
            // find the results where they expect them and the list keeps its size.
            query = again;
        }
        for (Ptr<MakeNavFloorStitchQuery> &query : m_stitchQueries[i]) {
            Withdraw(*query);
            if (query->GetProcessStatus() == QueryProcessStatus_Done) continue;
            Ptr<MakeNavFloorStitchQuery> again;
            again.Adopt(new MakeNavFloorStitchQuery());
            if (!again) continue;
            again->BindToDatabase(database);
            again->Initialize(query->GetNavCell());
            again->PerformQueryBlocking();
            query = again;
        }
    }
    // Withdrawn queries never report, so the counters are cleared by hand; otherwise
    // FinishNavDataUpdateNow would still see queries running.
    m_progress.m_runningDynamicNavMeshQueries = 0;
    m_progress.m_runningRuntimeStitchQueries = 0;
}

// Detaches the queries of a cancelled tag volume update from the queue and from their NavCells.
// During the rebuild wave it works on the rebuild list, and during the stitch wave on the stitch
// list. The lists themselves are emptied by Reset.
void DatabaseUpdateManager::ReleaseQueries() {
    for (u32 i = 0; i < m_dynamicQueries.GetSize(); ++i) {
        if (!m_dynamicQueries[i].IsEmpty() && !m_stitchQueries[i].IsEmpty())
            OSTRA_LOG_ERROR("Depending of the current step, one of these array should be empty");
        for (const Ptr<DynamicNavMeshQuery> &query : m_dynamicQueries[i]) {
            Withdraw(*query);
            query->UnlinkFromNavCell();
        }
        for (const Ptr<MakeNavFloorStitchQuery> &query : m_stitchQueries[i]) {
            Withdraw(*query);
            // The rebuild list was cleared when the stitch wave was launched, so the rebuild is
            // reached through its NavCell.
            NavCell *navCell = query->GetNavCell();
            if (navCell && navCell->m_dynamicNavMeshQuery)
                navCell->m_dynamicNavMeshQuery->UnlinkFromNavCell();
        }
    }
}

// Performs the whole NavData update before returning, for one database or for all. It is refused
// while another update is in progress, because both would share the same step, counters and query
// lists.
void DatabaseUpdateManager::UpdateNavDataImmediate(u32 databaseIndex) {
    if (m_progress.m_step != 0) {
        OSTRA_LOG_ERROR("This function cannot be called when an update is in process");
        return;
    }
    if (!m_world) return;
    if (databaseIndex == AllDatabases) {
        if (!HasNavDataRequests()) return;
    } else {
        const Database *database = m_world->GetDatabase(databaseIndex);
        // Without requests the call ends here, before the step leaves 0.
        if (!database || (database->m_addRequests.IsEmpty() && database->m_removeRequests.IsEmpty())) return;
    }
    // Started directly and not through step 0, which would take the requests of all databases.
    // AdvanceUpdate then enters at step 2.
    StartNavDataUpdate(false, databaseIndex);
    AdvanceUpdate(false);
}

void DatabaseUpdateManager::IntegrateTagVolumesImmediate() {
    if (m_progress.m_step != 0) {
        OSTRA_LOG_ERROR("This function cannot be called when an update is in process");
        return;
    }
    if (!m_world ||
        (m_world->m_tagVolumesToIntegrate.IsEmpty() && m_world->m_tagVolumesToDeIntegrate.IsEmpty()))
        return;
    m_progress.m_step = 6;
    StartTagVolumeIntegration(false);
    m_progress.m_step = 7;
    // Enters at step 7 with the rebuilds already performed. The counter is zero there, so waiting
    // NavData requests do not cancel this integration.
    AdvanceUpdate(false);
}

// Marks the cells a volume touches, for volumes that come and volumes that go alike, as both need
// their cells rebuilt.
void DatabaseUpdateManager::FlagCellsOfTagVolume(TagVolume &volume) {
    for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
        Database *database = m_world->GetDatabase(i);
        const TagVolumeDatabaseExtent *extent = ExtentIn(volume, i);
        if (!database || !HasNavMesh(*database) || !extent) continue;
        if (extent->m_cellBox.IsEmpty()) continue;
        // The grid was enlarged for the volumes to integrate only, so the extent of another volume
        // may reach beyond it. Clipping keeps GetEntry inside the grid.
        const CellBox cells = Clip(extent->m_cellBox, database->m_navCellGrid->GetCellBox());
        for (i32 y = cells.m_minY; !cells.IsEmpty() && y <= cells.m_maxY; ++y)
            for (i32 x = cells.m_minX; x <= cells.m_maxX; ++x) {
                m_integrationCellBoxes[i].ExpandByPos(x, y);
                // The box is just a bound and the flag names the cells. Volumes in cells (0, 0)
                // and (4, 2) give a box of 5 by 3, or 15 cells, with two flagged.
                database->m_navCellGrid->GetEntry({x, y})->m_toUpdate = 1;
            }
    }
}

// Finds, per database, the box of all volumes to integrate and enlarges the grid to it. This has
// to precede FlagCellsOfTagVolume, which clips to the grid and would miss the cells outside it.
void DatabaseUpdateManager::ComputeCellBoxOfTagvolumeToIntegratePerDatabase() {
    const u32 count = m_world->GetDatabaseCount();
    for (CellBox &box : m_tagVolumeCellBoxes)
        box = CellBox();
    for (const Ptr<TagVolume> &volume : m_world->m_tagVolumesToIntegrate) {
        for (u32 i = 0; i < count; ++i) {
            Database *database = m_world->GetDatabase(i);
            const TagVolumeDatabaseExtent *extent = ExtentIn(*volume, i);
            if (!database || !HasNavMesh(*database) || !extent) continue;
            // An empty extent of a volume still to be integrated is computed now that the database
            // has the metrics for it. The lookup returns a const pointer, hence the cast.
            if (extent->m_cellBox.IsEmpty() && volume->GetStatus() == TagVolumeStatus_ToBeIntegrated)
                const_cast<TagVolumeDatabaseExtent *>(extent)->ComputeDatabaseExtent(
                    volume->m_box, volume->m_extentFlags, *database);
            if (!extent->m_cellBox.IsEmpty()) WidenCellBox(m_tagVolumeCellBoxes[i], extent->m_cellBox);
        }
    }
    for (u32 i = 0; i < count; ++i) {
        Database *database = m_world->GetDatabase(i);
        if (database && !m_tagVolumeCellBoxes[i].IsEmpty())
            database->m_navCellGrid->Resize(m_tagVolumeCellBoxes[i]);
    }
}

// Launches the rebuild wave: extents and grids first, then the copies of the world's lists, then
// the cell flags and volume transitions, and the queries last.
void DatabaseUpdateManager::StartTagVolumeIntegration(bool asynchronous) {
    const u32 count = m_world->GetDatabaseCount();
    for (u32 i = 0; i < count; ++i)
        if (Database *database = m_world->GetDatabase(i)) database->m_updateStamp = m_world->GetUpdateStamp();
    ComputeCellBoxOfTagvolumeToIntegratePerDatabase();
    // The world's lists change with every transition: take copies first.
    for (const Ptr<TagVolume> &volume : m_world->m_tagVolumesToIntegrate)
        m_tagVolumesToIntegrate.PushBack(volume);
    for (const Ptr<TagVolume> &volume : m_world->m_tagVolumesToDeIntegrate)
        m_tagVolumesToDeIntegrate.PushBack(volume);
    for (const Ptr<TagVolume> &volume : m_tagVolumesToIntegrate) {
        // Cells are flagged before the volume changes its status.
        FlagCellsOfTagVolume(*volume);
        volume->OnIntegrationStart();
    }
    for (const Ptr<TagVolume> &volume : m_tagVolumesToDeIntegrate) {
        FlagCellsOfTagVolume(*volume);
        volume->OnDeIntegrationStart();
    }
    // Queries are launched after all volumes have flagged their cells, so a cell touched by
    // several volumes is rebuilt once and not once per volume.
    for (u32 i = 0; i < count; ++i) {
        Database *database = m_world->GetDatabase(i);
        if (!database) continue;
        if (database->IsDatabaseUpdatingNavData())
            OSTRA_LOG_ERROR(
                "We should not start tagVolume integration update if a database is updating navdata");
        if (!m_dynamicQueries[i].IsEmpty()) OSTRA_LOG_ERROR("the collection has not been correctly cleared");
        database->m_changeSet.Reset();
        LaunchTagVolumeQueries(i, asynchronous);
    }
}

// Walks the bounding box row by row and creates one rebuild for each NavCell of status 1 in the
// flagged cells. Blocking mode performs each rebuild inside this loop.
void DatabaseUpdateManager::LaunchTagVolumeQueries(u32 databaseIndex, bool asynchronous) {
    Database &database = *m_world->GetDatabase(databaseIndex);
    const CellBox &box = m_integrationCellBoxes[databaseIndex];
    if (box.IsEmpty()) return;
    NavCellGrid &grid = *database.m_navCellGrid;
    // The loop reads entries without a null test, so the box must lie inside the grid.
    if (!grid.GetCellBox().Contains(box)) {
        OSTRA_LOG_ERROR(
            "Error in boxes provided for Box2iRowMajorIterator. the innerBox must be fully included "
            "in the outerBox");
        return;
    }
    for (i32 y = box.m_minY; y <= box.m_maxY; ++y)
        for (i32 x = box.m_minX; x <= box.m_maxX; ++x) {
            NavCellGridEntry &entry = *grid.GetEntry({x, y});
            if (!entry.m_toUpdate) continue;
            // No list is created for a cell that has none. The volumes being integrated are not
            // registered in cells until the update is finalized, so the queries receive them as a
            // separate list.
            PooledList<TagVolume *> *volumes = grid.GetTagVolumes(entry, false);
            for (u32 c = 0; c < entry.m_navCells.GetCount(); ++c) {
                NavCell *navCell = entry.m_navCells.Get(c);
                if (navCell->m_status == 1)
                    CreateDynamicNavMeshQuery(database, *navCell, volumes, &m_tagVolumesToIntegrate,
                                              asynchronous);
            }
        }
}

// Turns each failed rebuild into one without results, so the steps that follow do not treat it as
// having new floors. The tag volume path asks for a log line per failure; the NavData path does
// not.
void DatabaseUpdateManager::DropFailedRebuilds(bool report) {
    static const char *const failures[] = {
        "LACK_OF_WORKING_MEMORY",    "INTERSECTION_COMPUTATION_ERROR",  "SWEEPLINE_COMPUTATION_ERROR",
        "POLYGON_COMPUTATION_ERROR", "TRIANGULATION_COMPUTATION_ERROR", "ALTITUDE_COMPUTATION_ERROR"};
    for (const DynamicQueryList &queries : m_dynamicQueries)
        for (const Ptr<DynamicNavMeshQuery> &query : queries) {
            if (!query->HasFailed()) continue;
            if (report) {
                const NavCell *navCell = query->GetNavCell();
                const CellPos pos = navCell ? navCell->GetCellPos() : CellPos{};
                // The name is picked by the distance from the first failure code, so
                // LackOfWorkingMemory gives entry 0. The table must stay in the order of the
                // result codes.
                OSTRA_LOG_ERROR("Dynamic Mesh computation failed: %s at cell (%i, %i)",
                                failures[query->GetResult() - DynamicNavMeshQueryResult_LackOfWorkingMemory],
                                pos.x, pos.y);
            }
            // This comes after the message, which still needs the result code.
            query->ClearResults();
        }
}

// The volumes a rebuild took are in the mesh once it gave the cell at least one new floor.
void DatabaseUpdateManager::MarkCarriedTagVolumes(const DynamicNavMeshQuery &rebuild) {
    bool rebuilt = false;
    for (const Ptr<BlobHandler> &floor : rebuild.m_results)
        rebuilt |= floor.Get() != nullptr;
    if (!rebuilt) return;
    Array<TagVolume *> volumes;
    rebuild.CollectTagVolumes(volumes);
    for (TagVolume *volume : volumes)
        volume->SetCarriedByMesh();
}

// Opens the stitch wave with one stitch query per rebuild, including rebuilds that failed, and
// records which volumes the new floors carry. It expects the rebuilds to be done.
void DatabaseUpdateManager::LaunchTagVolumeStitchQueries(bool asynchronous) {
    DropFailedRebuilds(true);
    for (u32 i = 0; i < m_dynamicQueries.GetSize(); ++i) {
        DynamicQueryList &rebuilds = m_dynamicQueries[i];
        if (rebuilds.IsEmpty()) continue;
        Database &database = *m_world->GetDatabase(i);
        StitchQueryList &stitches = m_stitchQueries[i];
        stitches.Reserve(rebuilds.GetSize());
        for (const Ptr<DynamicNavMeshQuery> &rebuild : rebuilds) {
            MarkCarriedTagVolumes(*rebuild);
            const uptr before = stitches.GetSize();
            if (NavCell *navCell = rebuild->GetNavCell())
                CreateRuntimeStitchQuery(database, *navCell, asynchronous);
            // An unchanged size means that the rebuild has lost its NavCell or that no query could
            // be made for it.
            if (stitches.GetSize() == before) OSTRA_LOG_ERROR("a query should have been created");
        }
        if (stitches.GetSize() != rebuilds.GetSize())
            OSTRA_LOG_ERROR("we should have created the same number of queries");
        // Each NavCell keeps its own count of its rebuild for the stitch query and the cell grid.
        rebuilds.Clear();
    }
}

// Clears the update flag over the integration box, so it has to run before Reset empties that box.
// Cancelling also unlinks the rebuilds from their NavCells, while a finalized update leaves them
// linked.
void DatabaseUpdateManager::ClearIntegrationFlags(u32 databaseIndex, bool unlink) {
    Database *database = m_world->GetDatabase(databaseIndex);
    const CellBox box =
        database ? Clip(m_integrationCellBoxes[databaseIndex], database->m_navCellGrid->GetCellBox())
                 : CellBox();
    for (i32 y = box.m_minY; !box.IsEmpty() && y <= box.m_maxY; ++y)
        for (i32 x = box.m_minX; x <= box.m_maxX; ++x) {
            NavCellGridEntry &entry = *database->m_navCellGrid->GetEntry({x, y});
            entry.m_toUpdate = 0;
            for (u32 c = 0; unlink && c < entry.m_navCells.GetCount(); ++c) {
                NavCell *navCell = entry.m_navCells.Get(c);
                if (navCell->m_dynamicNavMeshQuery) navCell->m_dynamicNavMeshQuery->UnlinkFromNavCell();
            }
        }
}

// Calls f with the volume list of each cell in the volume's extent, clipped to the grid. With
// create set, cells without a list get one; otherwise they are skipped. A volume not bound to the
// database does nothing.
template <typename F>
void DatabaseUpdateManager::ForEachCellList(Database &database, TagVolume &volume, u32 databaseIndex,
                                            bool create, F f) {
    const TagVolumeDatabaseExtent *extent = ExtentIn(volume, databaseIndex);
    if (!extent) return;
    const CellBox cells = Clip(extent->m_cellBox, database.m_navCellGrid->GetCellBox());
    for (i32 y = cells.m_minY; !cells.IsEmpty() && y <= cells.m_maxY; ++y)
        for (i32 x = cells.m_minX; x <= cells.m_maxX; ++x) {
            NavCellGridEntry *entry = database.m_navCellGrid->GetEntry({x, y});
            if (PooledList<TagVolume *> *list =
                    entry ? database.m_navCellGrid->GetTagVolumes(*entry, create) : nullptr)
                f(*list);
        }
}

// Adds a plain pointer to each cell list without looking for duplicates, so a volume must be
// registered once per integration and unregistered before it goes away.
void DatabaseUpdateManager::RegisterInCells(Database &database, TagVolume &volume, u32 databaseIndex) {
    ForEachCellList(database, volume, databaseIndex, true,
                    [&volume](PooledList<TagVolume *> &list) { list.PushBack(&volume); });
}

void DatabaseUpdateManager::UnregisterFromCells(Database &database, TagVolume &volume, u32 databaseIndex) {
    ForEachCellList(database, volume, databaseIndex, false, [&volume](PooledList<TagVolume *> &list) {
        for (uptr i = 0; i < list.GetSize(); ++i)
            if (list[i] == &volume) {
                // The return leaves the lambda alone, so one entry is removed from this cell and
                // the walk goes on to the next.
                list.RemoveAt(i);
                return;
            }
    });
}

// A volume with an extent goes into the cells. One with an empty extent waits in the pending list
// if the database has no navmesh, and is left out if it has one, as it covers no cell there.
void DatabaseUpdateManager::RegisterIntegratedTagVolumes() {
    const u32 count = m_world->GetDatabaseCount();
    for (const Ptr<TagVolume> &volume : m_tagVolumesToIntegrate) {
        for (u32 i = 0; i < count; ++i) {
            Database *database = m_world->GetDatabase(i);
            const TagVolumeDatabaseExtent *extent = ExtentIn(*volume, i);
            if (!database || !extent) continue;
            if (!extent->m_cellBox.IsEmpty())
                RegisterInCells(*database, *volume, i);
            else if (!HasNavMesh(*database))
                m_pendingTagVolumes[i].PushBack(volume);
        }
        // Reported once per volume, after all its databases have been handled.
        volume->OnIntegrationDone();
    }
}

// Mirrors the registration with the same tests, so a volume is removed from the cells or from the
// pending list, whichever its extent points to.
void DatabaseUpdateManager::UnregisterDeIntegratedTagVolumes() {
    const u32 count = m_world->GetDatabaseCount();
    for (const Ptr<TagVolume> &volume : m_tagVolumesToDeIntegrate) {
        for (u32 i = 0; i < count; ++i) {
            Database *database = m_world->GetDatabase(i);
            const TagVolumeDatabaseExtent *extent = ExtentIn(*volume, i);
            if (!database || !extent) continue;
            if (!extent->m_cellBox.IsEmpty())
                UnregisterFromCells(*database, *volume, i);
            else if (!HasNavMesh(*database))
                RemoveFromList(m_pendingTagVolumes[i], volume.Get());
        }
        volume->OnDeIntegrationDone();
    }
}

// Volume lists are brought up to date first, so the activeness changes and the listeners reached
// through FinalizeTagVolumeUpdate find the cells with their new volumes.
void DatabaseUpdateManager::FinalizeTagVolumeIntegration() {
    const u32 count = m_world->GetDatabaseCount();
    RegisterIntegratedTagVolumes();
    UnregisterDeIntegratedTagVolumes();
    for (u32 i = 0; i < count; ++i) {
        Database *database = m_world->GetDatabase(i);
        if (!database) continue;
        if (database->IsDatabaseUpdatingNavData())
            OSTRA_LOG_ERROR(
                "We should not perform tagVolume integration update if a database is updating navdata");
        // Databases without flagged cells are not notified.
        if (!m_integrationCellBoxes[i].IsEmpty()) {
            database->FinalizeTagVolumeUpdate(&m_integrationCellBoxes[i]);
            ClearIntegrationFlags(i, false);
        }
    }
    Reset();
}

// Abandons an integration in either waiting step. Queries are withdrawn first so that none reports
// during the cleanup, then the volumes are told, and the cell flags and rebuild links are cleared
// while the boxes still exist.
void DatabaseUpdateManager::CancelTagVolumeIntegration() {
    if (m_progress.m_step != 7 && m_progress.m_step != 9)
        OSTRA_LOG_ERROR("This function should not have been called !");
    // AdvanceUpdate has no case for this step, so a call made during the cancellation would do
    // nothing.
    m_progress.m_step = 11;
    if (m_world) ReleaseQueries();
    for (const Ptr<TagVolume> &volume : m_tagVolumesToDeIntegrate)
        volume->OnDeIntegrationCancelled();
    for (const Ptr<TagVolume> &volume : m_tagVolumesToIntegrate)
        volume->OnIntegrationCancelled();
    for (u32 i = 0; m_world && i < m_integrationCellBoxes.GetSize(); ++i)
        ClearIntegrationFlags(i, true);
    Reset();
}

// Computes the extents of volumes integrated while the database had no navmesh, and widens the
// caller's box by them. The box is not cleared here, so it must come in empty to hold these
// extents alone.
void DatabaseUpdateManager::ComputePendingTagVolumesCellBox(u32 databaseIndex, CellBox &box) {
    Database *database = m_world ? m_world->GetDatabase(databaseIndex) : nullptr;
    if (!database || databaseIndex >= m_pendingTagVolumes.GetSize()) return;
    if (!HasNavMesh(*database))
        OSTRA_LOG_ERROR(
            "Error, this function should be called only when at least one navMesh is added to the Database");
    for (const Ptr<TagVolume> &volume : m_pendingTagVolumes[databaseIndex]) {
        const TagVolumeDatabaseExtent *extent = ExtentIn(*volume, databaseIndex);
        // A pending volume must be integrated, bound to this database and still without an extent.
        // Others are logged and do not widen the box.
        if (volume->GetStatus() != TagVolumeStatus_Integrated || !extent || !extent->m_cellBox.IsEmpty()) {
            OSTRA_LOG_ERROR("Error in TagVolume status");
            continue;
        }
        const_cast<TagVolumeDatabaseExtent *>(extent)->ComputeDatabaseExtent(
            volume->m_box, volume->m_extentFlags, *database);
        WidenCellBox(box, extent->m_cellBox);
    }
}

// Second half of the work on pending volumes, to be called after their extents are computed and
// the grid covers them, since registration clips to the grid.
void DatabaseUpdateManager::RegisterPendingTagVolumes(u32 databaseIndex) {
    Database *database = m_world ? m_world->GetDatabase(databaseIndex) : nullptr;
    if (!database || databaseIndex >= m_pendingTagVolumes.GetSize()) return;
    for (const Ptr<TagVolume> &volume : m_pendingTagVolumes[databaseIndex]) {
        const TagVolumeDatabaseExtent *extent = ExtentIn(*volume, databaseIndex);
        if (volume->GetStatus() == TagVolumeStatus_Integrated && extent && !extent->m_cellBox.IsEmpty())
            RegisterInCells(*database, *volume, databaseIndex);
    }
    // The whole list is dropped, including volumes that the test above skipped.
    m_pendingTagVolumes[databaseIndex].Resize(0);
}

} // namespace Ostra
