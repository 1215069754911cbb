#pragma once

#include "wendralruntime/database/databaseupdateprogress.h"
#include "wendralruntime/database/pooledlist.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

class DisplayListScope;
class DynamicNavMeshQuery;
class DynamicNavMeshQueryFactory;
class MakeNavFloorStitchQuery;
class NavCell;

// The one place where a world's live navigation mesh changes. The NavData add and remove requests
// of all databases are applied together in one NavData update, run as a fixed sequence of steps:
// 1 starting, 2 waiting for the rebuild queries, 3 launching the stitch queries, 4 waiting for
// them, 5 finalising. The tag volumes the world queued are integrated (or de-integrated) the same
// way in steps 6 to 10, after any NavData update: 7 and 9 wait for their queries, 11 cancels. In
// asynchronous mode (Update, once per world update) the manager rests
// between calls only in steps 0, 2, 4, 7 and 9 and moves on once the queries it pushed have reported back
// through its two counters; in blocking mode a whole update runs within the call.
class DatabaseUpdateManager {
public:
    using DynamicQueryList = Array<Ptr<DynamicNavMeshQuery>>;
    using StitchQueryList = Array<Ptr<MakeNavFloorStitchQuery>>;

    // Told by a query queue that a query was processed; decrements one of the manager's counters.
    class QueryDoneCounter final : public IQueryObserver {
    public:
        explicit QueryDoneCounter(std::atomic<i32> *counter) : m_counter(counter) {}
        void OnDone() override;
        std::atomic<i32> *m_counter;
    };

    // Points every database of the world at the manager's progress.
    explicit DatabaseUpdateManager(World *world);
    ~DatabaseUpdateManager();
    DatabaseUpdateManager(const DatabaseUpdateManager &) = delete;
    DatabaseUpdateManager &operator=(const DatabaseUpdateManager &) = delete;

    // Once per world update: the databases take the world's update stamp, then the steps advance
    // asynchronously.
    void Update();
    // Brings a running NavData update to its end within the call (its queries run at once); cancels
    // a running integration; nothing when idle.
    void ProcessCurrentStep();
    // A whole NavData update within the call, for every database (0xFFFFFFFF) or one; refused while
    // an update is running, nothing without requests or for an index past the databases.
    void UpdateNavDataImmediate(u32 databaseIndex);

    // A whole tag-volume integration within the call; refused while an update is running, nothing
    // without tag volumes to integrate or de-integrate.
    void IntegrateTagVolumesImmediate();
    // Steps 7 and 9 only (reported otherwise, run all the same): the tag volumes go back to their
    // statuses before the integration.
    void CancelTagVolumeIntegration();
    // For a database receiving its first navigation mesh: the cells its pending tag volumes cover,
    // then their registration in those cells once the grid covers them.
    void ComputePendingTagVolumesCellBox(u32 databaseIndex, CellBox &box);
    void RegisterPendingTagVolumes(u32 databaseIndex);

    // One query rebuilding the NavCell's floors around the cell's tag volumes (and those of the
    // extra list that cover it), and one making its floors meet its neighbours'. Asynchronous: counted
    // and pushed into the world's queue 2; else run at once. Kept in the database's lists.
    void CreateDynamicNavMeshQuery(Database &database, NavCell &navCell,
                                   PooledList<TagVolume *> *cellTagVolumes,
                                   const World::TagVolumeList *extraTagVolumes, bool asynchronous);
    void CreateRuntimeStitchQuery(Database &database, NavCell &navCell, bool asynchronous);
    // The queries of the current step in a database; null past the world's databases.
    const DynamicQueryList *GetDynamicQueries(u32 databaseIndex) const {
        return databaseIndex < m_dynamicQueries.GetSize() ? &m_dynamicQueries[databaseIndex] : nullptr;
    }
    const StitchQueryList *GetStitchQueries(u32 databaseIndex) const {
        return databaseIndex < m_stitchQueries.GetSize() ? &m_stitchQueries[databaseIndex] : nullptr;
    }
    // Who makes the rebuild queries; none: the library's own.
    void SetDynamicNavMeshQueryFactory(DynamicNavMeshQueryFactory *factory) { m_queryFactory = factory; }

    // Null past the world's databases.
    const World::TagVolumeList *GetPendingTagVolumes(u32 databaseIndex) const {
        return databaseIndex < m_pendingTagVolumes.GetSize() ? &m_pendingTagVolumes[databaseIndex] : nullptr;
    }

    // Six display lists for the rebuild queries' merger stages, kept while the flag is set, sent
    // at the end of every Update.
    void SetMergerVisualDebug(bool enabled);
    u32 GetMergerDisplayListCount() const { return u32(m_mergerDisplayLists.GetSize()); }
    DisplayListScope *GetMergerDisplayList(u32 i) const { return m_mergerDisplayLists[i]; }

    u32 GetStep() const { return m_progress.m_step; }
    DatabaseUpdateProgress &GetProgress() { return m_progress; }
    QueryDoneCounter *GetDynamicQueryCallback() const { return m_dynamicQueryCallback.Get(); }
    QueryDoneCounter *GetStitchQueryCallback() const { return m_stitchQueryCallback.Get(); }

private:
    void AdvanceUpdate(bool asynchronous);
    // Starts the NavData update of every database with requests (or only the given one).
    void StartNavDataUpdate(bool asynchronous, u32 onlyDatabase);
    bool HasNavDataRequests() const;
    void Reset();
    void FreeMergerDisplayLists();
    void SendVisualDebug();
    void StartTagVolumeIntegration(bool asynchronous);
    // The cell box each database's tag volumes to integrate cover (extents computed where missing);
    // the databases' cell grids grow to hold them.
    void ComputeCellBoxOfTagvolumeToIntegratePerDatabase();
    // Adds the cells of the volume's extents to the integration boxes.
    void FlagCellsOfTagVolume(TagVolume &volume);
    // Every active NavCell of the database's flagged cells gets a rebuild query.
    void LaunchTagVolumeQueries(u32 databaseIndex, bool asynchronous);
    // A rebuild that failed gives nothing: its partial floors are dropped, so its NavCell keeps the
    // floors it has. With report, each failure is logged with its cell.
    void DropFailedRebuilds(bool report);
    void LaunchTagVolumeStitchQueries(bool asynchronous);
    void MarkCarriedTagVolumes(const DynamicNavMeshQuery &rebuild);
    DynamicNavMeshQuery *NewDynamicNavMeshQuery();
    // With a callback: counted on its counter and pushed into queue 2; else run at once.
    void Run(IQuery &query, QueryDoneCounter *callback);
    // Cancels the queue's hold on the query and takes its callback back.
    void Withdraw(IQuery &query);
    void ReleaseQueries();
    // Queries of the step still queued or running are withdrawn and made again, run at once.
    void RunPendingQueriesBlocking();
    void FinishNavDataUpdateNow();
    // Clears the to-update flags of the integration box of the database; its NavCells drop their
    // rebuild query when unlink is set.
    void ClearIntegrationFlags(u32 databaseIndex, bool unlink);
    void FinalizeTagVolumeIntegration();
    // Integrated volumes join the tag-volume lists of their cells (of the pending list of a database
    // without navigation mesh); de-integrated ones leave them.
    void RegisterIntegratedTagVolumes();
    void UnregisterDeIntegratedTagVolumes();
    // Calls f with the tag-volume list of every grid cell of the volume's extent in the database.
    template <typename F>
    void ForEachCellList(Database &database, TagVolume &volume, u32 databaseIndex, bool create, F f);
    // Appends the volume to the tag-volume list of every grid cell of its extent in the database.
    void RegisterInCells(Database &database, TagVolume &volume, u32 databaseIndex);
    void UnregisterFromCells(Database &database, TagVolume &volume, u32 databaseIndex);

    World *m_world;
    DatabaseUpdateProgress m_progress;
    Ptr<QueryDoneCounter> m_dynamicQueryCallback;
    Ptr<QueryDoneCounter> m_stitchQueryCallback;
    Array<CellBox> m_integrationCellBoxes;
    Array<CellBox> m_tagVolumeCellBoxes;
    Array<World::TagVolumeList> m_pendingTagVolumes;
    Array<DynamicQueryList> m_dynamicQueries;
    Array<StitchQueryList> m_stitchQueries;
    DynamicNavMeshQueryFactory *m_queryFactory = nullptr;
    World::TagVolumeList m_tagVolumesToDeIntegrate;
    World::TagVolumeList m_tagVolumesToIntegrate;
    bool m_mergerVisualDebug = false;
    Array<DisplayListScope *> m_mergerDisplayLists;
};

} // namespace Ostra
