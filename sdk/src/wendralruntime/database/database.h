#pragma once

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/databasechangeset.h"
#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/database/databasegeometrybuildingmanager.h"
#include "wendralruntime/database/databaseupdateprogress.h"
#include "wendralruntime/database/positionspatializationrange.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/querystatistics.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

class AbstractGraphCellGrid;
class ITriangleCostMap;
class NavCellGrid;
class NavGraphManager;
class NavMeshElementManager;

// One navigation layer of a world: the navigation data brought into it, sorted by status, the
// generation metrics they share, the grids queries read, the element manager and the bots
// spatialized in it.
class Database : public WorldElement {
public:
    static constexpr u32 Type = 7;
    using NavDataList = Array<Ptr<NavData>>;

    Database() : Database(nullptr, 0) {}
    Database(World *world, u32 databaseIndex);
    ~Database() override;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "Database"; }

    bool HasMetrics() const { return m_genMetrics.cellSizeInPixel != INT_MAX; }
    // Only on a database without metrics, and only with usable parameters (a finite positive
    // precision, a cell size from 1 whose coordinates fit, finite non-negative sizes); otherwise
    // logged and refused, the metrics staying unset.
    bool SetupGenMetrics(const NavMeshGenParameters &parameters);
    // Whether a NavData that asks to be added can share this database's generation parameters
    // (with the metrics, or with the NavData already on their way in).
    bool CanAddNavData(const NavData &navData) const;
    // Applies this database's NavData requests at once, through the world's update manager (a
    // running update is brought to its end first); a database outside a world runs the steps itself.
    void UpdateNavDataImmediate();
    // Cancels the add requests and removes everything in the database at once.
    void RemoveAllNavData();
    // Bots out, NavData out, grids and managers emptied, metrics unset. A user range stays.
    void Clear();

    // The NavData update, in the update manager's order: requests moved to the update lists,
    // navmesh inserted and its activeness decided; the stitch pass; then graphs, activeness
    // applied, NavData in their final lists and the change published. The flag says whether the
    // update manager runs its queries asynchronously.
    void StartNavDataAddRemoveUpdate(bool asynchronous);
    void StitchUpdatedNavMesh(bool asynchronous);
    void FinalizeNavDataAddRemoveUpdate();
    // After a tag-volume integration: the rebuilt floors of the box are put in use and published.
    void FinalizeTagVolumeUpdate(const CellBox *box);
    bool IsDatabaseUpdatingNavData() const { return !m_beingAdded.IsEmpty() || !m_beingRemoved.IsEmpty(); }

    // Publishes the current change set: counters copied, set accumulated, the cost maps over the
    // changed navmesh and the listeners told, then the set emptied.
    void NotifyChange();
    // Replaces the main listener.
    void SetChangeListener(DatabaseChangeListener *listener) { m_changeListener = listener; }
    void AddChangeListener(DatabaseChangeListener *listener) {
        m_changeListeners.PushBack(Ptr<DatabaseChangeListener>(listener));
    }

    // The bot takes the old count as its index.
    void AddBot(Bot *bot);
    // The last bot takes the removed one's slot and index; the removed one's becomes -1. For the
    // bot's own removal.
    void RemoveBot(Bot *bot);
    void RemoveAllBots();
    void NotifyBotsGenMetricsSet();
    void UpdateBotsPathFollowing(float simulationTimeStep);

    // The list of a status (1 to 5); null for any other.
    NavDataList *GetNavDataList(i32 status);
    // Appends with its collection index; removes by moving the last entry into the freed slot.
    static bool PushNavData(NavDataList &list, NavData *navData);
    static void RemoveNavData(NavDataList &list, NavData *navData);
    void RemoveNavGraphsOfRemovedNavData();
    void InsertNavGraphsOfAddedNavData();
    void PrepareAbstractGraphInsertion();
    void RemoveAbstractGraphsOfRemovedNavData();
    void InsertAbstractGraphsOfAddedNavData();

    u32 m_updateStamp = 0;
    PositionSpatializationRange m_positionSpatializationRange;
    DatabaseGenMetrics m_genMetrics;
    ActiveNavFloorGrid *m_activeNavFloorGrid = nullptr;
    NavCellGrid *m_navCellGrid = nullptr;
    NavMeshElementManager *m_navMeshElementManager = nullptr;
    NavGraphManager *m_navGraphManager = nullptr;
    AbstractGraphCellGrid *m_abstractGraphCellGrid = nullptr;
    Array<Ptr<Bot>> m_bots;
    NavDataList m_addRequests;
    NavDataList m_beingAdded;
    NavDataList m_inDatabase;
    NavDataList m_removeRequests;
    NavDataList m_beingRemoved;
    DatabaseGeometryBuildingManager m_geometryBuildingManager;
    // For the queries performed on the caller's thread.
    WorkingMemory m_workingMemory{WorkingMemory::DefaultMemoryLimit, WorkingMemory::DefaultGranularity};
    QueryStatistics m_queryStatistics;
    u32 m_databaseIndex = 0;
    // The world's update manager's; the database's own while it has none.
    DatabaseUpdateProgress m_ownUpdateProgress;
    DatabaseUpdateProgress *m_updateProgress = &m_ownUpdateProgress;
    DatabaseChangeSet m_changeSet;
    u32 m_publishedCounters[4] = {1, 1, 1, 1}; // navmesh, nav graph, abstract graph, general
    DatabaseChangeSet m_accumulatedChangeSet;
    Ptr<DatabaseChangeListener> m_changeListener;
    Array<Ptr<DatabaseChangeListener>> m_changeListeners;
    // Bound cost maps, each holding its index here and counted once by the list.
    Array<ITriangleCostMap *> m_triangleCostMaps;
    bool m_resendActiveData = false;

    // Visual debugging: the active-data list when it changed (or on a full send) and the rebuilt
    // floors queued since the last send, or those of every cell holding tag volumes.
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;
    void SendDynamicFloorsOfAllCells(VisualDebugServer *server);
    // Builds the database's triangles into the geometry, holding a count on it for the run.
    void BuildVisualGeometry(IVisualGeometry *geometry, u16 option0, u16 option1);
    Array<Ptr<BlobHandler>> m_pendingDynamicFloorBlobs;
};

} // namespace Ostra
