// The NavData update steps of the database, which the world's update manager calls in order.
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/database.h"

#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navgraphmanager.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/itrianglecostmap.h"

namespace Ostra {

namespace {

u32 BlobCount(const BlobCollection *collection) {
    return collection ? u32(collection->GetCount()) : 0;
}

// Takes the first entry of the source until it is empty: the last entry moves into its slot, so
// the destination holds the first request, then the former last one, and so on.
void MoveAll(Database::NavDataList &from, Database::NavDataList &to, i32 status) {
    to.Reserve(to.GetSize() + from.GetSize());
    // With four entries A, B, C, D, A leaves and D takes slot 0, then D leaves and C takes it, so
    // the destination receives A, D, C, B.
    while (!from.IsEmpty()) {
        // This counted pointer keeps the NavData alive between its removal from one list and its
        // entry into the other.
        Ptr<NavData> navData = from[0];
        Database::RemoveNavData(from, navData.Get());
        Database::PushNavData(to, navData.Get());
        navData->SetStatus(status);
    }
}

} // namespace

// First half of a NavData update: requests move to the being-added and being-removed lists, new
// navmesh elements enter the grid, leaving ones are only marked, and activeness is recomputed over
// the changed box. Leaving elements and nav graphs stay in their managers until
// FinalizeNavDataAddRemoveUpdate, after the rebuild and stitch queries are done.
void Database::StartNavDataAddRemoveUpdate(bool asynchronous) {
    m_changeSet.Reset();
    MoveAll(m_removeRequests, m_beingRemoved, NavDataStatus_BeingRemoved);
    MoveAll(m_addRequests, m_beingAdded, NavDataStatus_BeingAdded);
    for (const Ptr<NavData> &navData : m_beingAdded) {
        // No box is given yet: InsertNavGraphsOfAddedNavData reports it once it is computed from
        // the inserted graphs.
        if (BlobCount(navData->GetNavGraphCollection())) m_changeSet.OnNavGraphChange();
        if (BlobCount(navData->GetAbstractGraphCollection())) m_changeSet.OnAbstractGraphChange();
    }
    // Abstract graphs are prepared here once their cell grid exists.

    bool insertedNavMesh = false;
    // Elements are created for all added NavData before any of them enters the grid, because the
    // grid is resized once, to a box that covers them all.
    for (const Ptr<NavData> &navData : m_beingAdded) {
        BlobCollection *elements = navData->GetNavMeshElementCollection();
        const u32 count = BlobCount(elements);
        if (count == 0) continue;
        insertedNavMesh = true;
        m_changeSet.OnNavDataNavMeshChange(navData->GetCellBox());
        navData->m_navMeshElements.Resize(count);
        for (u32 j = 0; j < count; ++j) {
            BlobHandler *handler = elements->GetHandler(j);
            const auto *blob =
                handler ? static_cast<const NavMeshElementBlob *>(handler->GetBlob()) : nullptr;
            NavMeshElement *element =
                blob ? m_navMeshElementManager->InsertNavMeshElement(*blob, handler->GetDeepSize()) : nullptr;
            if (!element) OSTRA_LOG_ERROR("Failed to insert NavMesh");
            // A failed insertion leaves null in its slot, so slot j still matches blob j, and the
            // later loops over the elements test for null.
            navData->m_navMeshElements[j] = element;
        }
    }
    if (insertedNavMesh) {
        // Tag volumes integrated while the database had no navmesh are registered in their cells now.
        DatabaseUpdateManager *manager = m_world ? m_world->GetDatabaseUpdateManager() : nullptr;
        const World::TagVolumeList *pendingList =
            manager ? manager->GetPendingTagVolumes(m_databaseIndex) : nullptr;
        const bool pending = pendingList && !pendingList->IsEmpty();
        CellBox grown = m_changeSet.m_boxes[DatabaseChangeSet::Box_NavDataNavMesh];
        CellBox tagVolumes;
        // The order matters: computing the box fills in the extents of the pending volumes, the
        // resize makes the grid cover them, and registration then clips each extent to the grid.
        // Registering before the resize would lose the cells outside the old grid.
        if (pending) {
            manager->ComputePendingTagVolumesCellBox(m_databaseIndex, tagVolumes);
            WidenCellBox(grown, tagVolumes);
        }
        m_navCellGrid->Resize(grown);
        if (pending) {
            manager->RegisterPendingTagVolumes(m_databaseIndex);
            m_changeSet.OnNavDataNavMeshChange(tagVolumes);
        }
        for (const Ptr<NavData> &navData : m_beingAdded)
            for (NavMeshElement *element : navData->m_navMeshElements)
                if (element) m_navCellGrid->InsertNavMeshElementCells(*element);
    }

    // Leaving elements keep their pointers here: StitchUpdatedNavMesh still has to unstitch their
    // NavCells, and the finalizing half removes them.
    for (const Ptr<NavData> &navData : m_beingRemoved) {
        if (navData->m_navMeshElements.IsEmpty()) continue;
        m_changeSet.OnNavDataNavMeshChange(navData->GetCellBox());
        for (NavMeshElement *element : navData->m_navMeshElements) {
            if (!element) continue;
            m_navMeshElementManager->UnregisterNavMeshElement(element);
            m_navCellGrid->MarkElementCellsForRemoval(*element);
        }
    }

    if (m_changeSet.IsSet(DatabaseChangeSet::Box_NavDataNavMesh)) {
        CellBox changed;
        // The box returned here is merged into the change set first, so that the NavCells are
        // updated, and later stitched, over the widened box.
        m_navMeshElementManager->UpdateActiveElements(changed, false);
        WidenCellBox(m_changeSet.m_boxes[DatabaseChangeSet::Box_NavDataNavMesh], changed);
        m_navCellGrid->UpdateActiveness(m_changeSet.m_boxes[DatabaseChangeSet::Box_NavDataNavMesh],
                                        asynchronous);
    }
}

// Called once the rebuild queries are done. Leaving NavCells are unstitched before the changed
// cells are stitched, and the runtime stitch queries come last because static stitching flags
// neighbours that need one.
void Database::StitchUpdatedNavMesh(bool asynchronous) {
    if (!m_changeSet.IsSet(DatabaseChangeSet::Box_NavDataNavMesh)) return;
    const CellBox &box = m_changeSet.m_boxes[DatabaseChangeSet::Box_NavDataNavMesh];
    m_navCellGrid->UnstitchLeavingNavCells(box);
    m_navCellGrid->StitchChangedCells(box);
    m_navCellGrid->LaunchRuntimeStitchQueriesAroundBox(box, asynchronous);
}

// Second half of the update, run when its queries are done. Leaving graphs go first, then the new
// activeness is applied, waiting graphs are linked and added graphs come in; after that the lists
// are emptied and the listeners told.
void Database::FinalizeNavDataAddRemoveUpdate() {
    if (m_beingAdded.IsEmpty() && m_beingRemoved.IsEmpty())
        OSTRA_LOG_ERROR("FinalizeNavDataAddRemoveUpdate called while no NavData is being added or removed");
    RemoveNavGraphsOfRemovedNavData();
    // Abstract graphs of removed NavData leave here once their grid exists.
    m_resendActiveData = true;
    if (m_changeSet.IsSet(DatabaseChangeSet::Box_NavDataNavMesh))
        m_navCellGrid->ApplyActivenessChanges(m_changeSet.m_boxes[DatabaseChangeSet::Box_NavDataNavMesh]);
    if (HasMetrics() && m_navGraphManager->HasWaitingGraphs()) {
        CellBox linked;
        m_navGraphManager->LinkWaitingGraphs(linked);
        m_changeSet.OnNavGraphChange(linked);
    }
    InsertNavGraphsOfAddedNavData();
    // Abstract graphs of added NavData come in here once their grid exists.

    for (const Ptr<NavData> &navData : m_beingAdded)
        m_changeSet.m_addedNavData.PushBack(navData);
    for (const Ptr<NavData> &navData : m_beingRemoved)
        m_changeSet.m_removedNavData.PushBack(navData);

    // Removal comes after ApplyActivenessChanges has processed the marked cells. Each slot is
    // nulled so that the NavData keeps no pointer to a removed element.
    for (const Ptr<NavData> &navData : m_beingRemoved) {
        for (NavMeshElement *&element : navData->m_navMeshElements) {
            if (element) m_navMeshElementManager->RemoveNavMeshElement(element);
            element = nullptr;
        }
        navData->m_navMeshElements.Resize(0);
    }

    while (!m_beingRemoved.IsEmpty()) {
        Ptr<NavData> navData = m_beingRemoved[0];
        RemoveNavData(m_beingRemoved, navData.Get());
        navData->SetStatus(NavDataStatus_NotInDatabase);
        navData->UnregisterFromWorld();
    }
    while (!m_beingAdded.IsEmpty()) {
        Ptr<NavData> navData = m_beingAdded[0];
        RemoveNavData(m_beingAdded, navData.Get());
        PushNavData(m_inDatabase, navData.Get());
        navData->SetStatus(NavDataStatus_InDatabase);
        navData->m_visualDebugSendState = 1;
        navData->RegisterInWorld();
    }
    if (!m_beingAdded.IsEmpty() || !m_beingRemoved.IsEmpty())
        OSTRA_LOG_ERROR("The NavData update lists should be empty after the update");
    // Listeners are told last, when each NavData already has its final status and list.
    NotifyChange();
}

void Database::RemoveNavGraphsOfRemovedNavData() {
    if (m_navGraphManager->m_pendingCount != 0)
        OSTRA_LOG_ERROR("At this point, the number of Graph to update must be set to 0");
    m_navGraphManager->m_pendingBox.Clear();
    for (const Ptr<NavData> &navData : m_beingRemoved) {
        if (navData->m_navGraphs.IsEmpty()) continue;
        m_changeSet.OnNavGraphChange(navData->GetCellBox());
        for (NavGraph *&graph : navData->m_navGraphs) {
            if (graph) m_navGraphManager->RemoveNavGraph(graph);
            graph = nullptr;
        }
        navData->m_navGraphs.Resize(0);
    }
}

void Database::InsertNavGraphsOfAddedNavData() {
    if (m_navGraphManager->m_pendingCount != 0)
        OSTRA_LOG_ERROR("At this point, the number of Graph to update must be set to 0");
    m_navGraphManager->m_pendingBox.Clear();
    for (const Ptr<NavData> &navData : m_beingAdded) {
        const BlobCollection *graphs = navData->GetNavGraphCollection();
        const u32 count = BlobCount(graphs);
        if (count == 0) continue;
        if (!navData->m_navGraphs.Resize(count)) continue;
        for (u32 j = 0; j < count; ++j) {
            const auto *blob = static_cast<const NavGraphBlob *>(graphs->GetHandler(j)->GetBlob());
            NavGraph *graph = m_navGraphManager->AddNavGraph(blob, navData.Get());
            if (!graph) OSTRA_LOG_ERROR("Failed to insert NavGraph");
            navData->m_navGraphs[j] = graph;
        }
        navData->ComputeCellBoxFromNavGraphs();
        m_changeSet.OnNavGraphChange(navData->GetCellBox());
    }
    // Linking waits until the graphs of all added NavData are in the manager, so it runs once for
    // the whole batch.
    m_navGraphManager->LinkPendingGraphs();
}

// With a null box the listeners are still notified, but no activeness is applied.
void Database::FinalizeTagVolumeUpdate(const CellBox *box) {
    if (box) {
        m_changeSet.OnDynamicFloorChange(*box);
        m_navCellGrid->ApplyActivenessChanges(*box);
    }
    NotifyChange();
}

// The general box is computed before the counters are published, the set is merged into the
// accumulated one before it is cleared, and overlapping cost maps are recomputed before the
// listeners run. Reset comes last, so a listener can rely on the set only during its call.
void Database::NotifyChange() {
    DatabaseChangeSet &s = m_changeSet;
    s.ComputeGeneralBox();
    m_publishedCounters[0] = s.m_navMeshCounter;
    m_publishedCounters[1] = s.m_navGraphCounter;
    m_publishedCounters[2] = s.m_abstractGraphCounter;
    m_publishedCounters[3] = s.m_generalCounter;
    s.MergeInto(m_accumulatedChangeSet);
    for (ITriangleCostMap *map : m_triangleCostMaps)
        if (map->Overlaps(s.m_boxes[DatabaseChangeSet::Box_NavMesh])) map->recompute();
    for (const Ptr<DatabaseChangeListener> &listener : m_changeListeners)
        listener->OnChange(s);
    if (m_changeListener) m_changeListener->OnChange(s);
    s.Reset();
}

} // namespace Ostra
