/*
 * Takes a change of nav data through the cells of a box: it decides which NavCells are active,
 * stitches the arrivals and then swaps the active floors. Decisions go first to m_nextStatus and
 * the entry flags m_changed and m_floorsReplaced, while m_status keeps the applied state, so the
 * passes in between can tell arriving NavCells from leaving ones. UpdateActiveness has to run
 * first; the unstitch, stitch and runtime-stitch passes read its decisions, and
 * ApplyActivenessChanges consumes them last. That step drops leaving NavCells, places stitch
 * results, rebuilds the active floor collections, links floors and nav graph vertices, and clears
 * the flags.
 */
#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navgraphmanager.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/dynamicnavmesh/makenavfloorstitchquery.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navmeshelement.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/world/world.h"

#include <cstring>

namespace Ostra {

namespace {

// Every GUID of the inner list is in the outer one; an empty list is in any list.
bool GuidsContained(const NavMeshElementBlob &inner, const NavMeshElementBlob &outer) {
    const OvGuid *in = inner.m_guids.GetValues();
    const OvGuid *out = outer.m_guids.GetValues();
    for (u32 i = 0; i < inner.m_guids.GetCount(); ++i) {
        bool found = false;
        for (u32 j = 0; j < outer.m_guids.GetCount() && !found; ++j)
            found = std::memcmp(&in[i], &out[j], sizeof(OvGuid)) == 0;
        if (!found) return false;
    }
    return true;
}

// Tests the applied status, so during an update a NavCell already decided inactive (next status 2)
// still counts as active until RebuildActiveFloorCollections copies the decision over.
bool IsActive(const NavCell &cell) {
    return cell.m_status == 1;
}

// Active after this update: decided active, or active with nothing decided.
bool StaysOrBecomesActive(const NavCell &cell) {
    return cell.m_nextStatus == 1 || (cell.m_nextStatus == 0 && cell.m_status == 1);
}

DatabaseUpdateManager *UpdateManagerOf(const Database &database) {
    World *world = database.GetWorld();
    return world ? world->GetDatabaseUpdateManager() : nullptr;
}

} // namespace

// Visits the overlap of the box and the grid, so callers may pass a box that sticks out of the
// grid, and GetEntry can be dereferenced without a null test.
template <typename F> void NavCellGrid::ForEachCell(const CellBox &box, F f) {
    const CellBox &grid = GetCellBox();
    if (box.IsEmpty() || grid.IsEmpty()) return;
    // Bounds are inclusive: x from 2 to 9 against a grid from 4 to 7 gives 4 to 7. A box wholly
    // beside the grid ends with a minimum above its maximum, and the loops do not run.
    const i32 minX = box.m_minX > grid.m_minX ? box.m_minX : grid.m_minX;
    const i32 maxX = box.m_maxX < grid.m_maxX ? box.m_maxX : grid.m_maxX;
    const i32 minY = box.m_minY > grid.m_minY ? box.m_minY : grid.m_minY;
    const i32 maxY = box.m_maxY < grid.m_maxY ? box.m_maxY : grid.m_maxY;
    for (i32 y = minY; y <= maxY; ++y)
        for (i32 x = minX; x <= maxX; ++x) {
            const CellPos pos{x, y};
            f(*GetEntry(pos), pos);
        }
}

// Decides the next status of the entry's NavCells. m_changed is raised when the set of active
// NavCells will gain or lose one, since it makes the later passes stitch and rebuild the cell; a
// NavCell that stays active does not raise it.
void NavCellGrid::UpdateActivenessOfCell(NavCellGridEntry &entry) {
    m_candidates.Clear();
    m_candidates.Reserve(entry.m_navCells.GetCount());
    for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
        NavCell *cell = entry.m_navCells.Get(i);
        // Status 3 comes from MarkElementCellsForRemoval and must survive: such a NavCell is no
        // candidate, so it neither covers others nor gets another decision.
        if (cell->m_nextStatus == 3) {
            if (IsActive(*cell)) entry.m_changed = 1;
        } else if (cell->m_element->m_isActive) {
            m_candidates.PushBack(cell);
        } else {
            if (IsActive(*cell)) entry.m_changed = 1;
            cell->m_nextStatus = 2;
        }
    }
    if (m_candidates.IsEmpty()) return;
    QuickSort(m_candidates.GetData(), 0, m_candidates.GetSize(), [](const NavCell *a, const NavCell *b) {
        return u32(a->m_element->m_rank) > u32(b->m_element->m_rank);
    });
    // A candidate whose GUIDs all lie in a higher-ranked candidate's GUIDs is covered by it.
    const uptr n = m_candidates.GetSize();
    m_candidateMarks.Resize(n);
    u8 *marks = m_candidateMarks.GetData();
    for (uptr i = 0; i < n; ++i)
        marks[i] = 0;
    for (uptr j = 0; j < n; ++j) {
        // A covered candidate need not be compared further: containment carries over, so whatever
        // it covers is also covered by the one that covered it. With GUIDs {A, B} at rank 5, {A}
        // at rank 3 and {C} at rank 2, the marks end as 0, 1, 0.
        if (marks[j]) continue;
        for (uptr k = j + 1; k < n; ++k)
            if (!marks[k] && GuidsContained(*m_candidates[k]->m_element->m_navMeshElementBlob,
                                            *m_candidates[j]->m_element->m_navMeshElementBlob))
                marks[k] = 1;
    }
    for (uptr i = 0; i < n; ++i) {
        NavCell *cell = m_candidates[i];
        if (marks[i]) {
            if (IsActive(*cell)) entry.m_changed = 1;
            cell->m_nextStatus = 2;
        } else if (IsActive(*cell)) {
            cell->m_nextStatus = 1;
        } else if (cell->m_floorCount == 0) {
            cell->m_nextStatus = 2;
        } else {
            entry.m_changed = 1;
            cell->m_nextStatus = 1;
        }
    }
}

void NavCellGrid::UpdateActiveness(const CellBox &box, bool asynchronous) {
    ForEachCell(box, [this, asynchronous](NavCellGridEntry &entry, const CellPos &) {
        UpdateActivenessOfCell(entry);
        LaunchDynamicQueriesForNewActiveCells(entry, asynchronous);
    });
}

void NavCellGrid::LaunchDynamicQueriesForNewActiveCells(NavCellGridEntry &entry, bool asynchronous) {
    PooledList<TagVolume *> *volumes = GetTagVolumes(entry, false);
    if (!volumes || volumes->GetSize() == 0) return;
    DatabaseUpdateManager *manager = UpdateManagerOf(*m_database);
    if (!manager) return;
    for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
        NavCell *cell = entry.m_navCells.Get(i);
        if (cell->m_nextStatus == 1 && !IsActive(*cell))
            manager->CreateDynamicNavMeshQuery(*m_database, *cell, volumes, nullptr, asynchronous);
    }
}

void NavCellGrid::ApplyRebuiltFloorsToNavCell(NavCell &cell, const Array<Ptr<BlobHandler>> &rebuiltFloors) {
    // Both calls go through the current floors, to their active indices and their links, so they
    // have to come before the loop swaps those floors. Unlinking also clears m_floorsLinked, which
    // makes StitchNewActiveCells link the new floors later.
    if (IsActive(cell)) {
        ClearNavCellActiveFloors(cell);
        m_stitcher.UnlinkNavFloorsOfCell(cell);
    }
    for (u32 f = 0; f < cell.m_floorCount; ++f) {
        // A short array counts as null at its missing places: with 3 floors and {blob, null},
        // floor 0 gets the blob, and floors 1 and 2 return to their generated floor unless they
        // already use it.
        BlobHandler *rebuilt = f < rebuiltFloors.GetSize() ? rebuiltFloors[f].Get() : nullptr;
        if (rebuilt)
            cell.SetRebuiltFloor(f, rebuilt);
        else if (cell.m_floors[f].m_currentFloor != cell.m_floors[f].m_staticFloor)
            cell.RestoreStaticFloor(f);
    }
}

void NavCellGrid::ApplyRuntimeStitchResults(CellBox &box) {
    DatabaseUpdateManager *manager = UpdateManagerOf(*m_database);
    const DatabaseUpdateManager::StitchQueryList *queries =
        manager ? manager->GetStitchQueries(m_database->m_databaseIndex) : nullptr;
    const bool navDataUpdate =
        m_database->m_updateProgress && m_database->m_updateProgress->IsNavDataUpdate();
    for (uptr i = 0; queries && i < queries->GetSize(); ++i) {
        MakeNavFloorStitchQuery &query = *(*queries)[i];
        NavCell *cell = query.GetNavCell();
        if (!cell) continue;
        if (DynamicNavMeshQuery *rebuild = cell->m_dynamicNavMeshQuery) {
            if (rebuild->GetNavCell() != cell)
                OSTRA_LOG_ERROR("Error in double referencement");
            else
                rebuild->UnlinkFromNavCell();
        }
        NavCellGridEntry *entry = GetEntry(cell->GetCellPos());
        if (query.HasProducedFloors()) {
            // The stitched NavCell may lie just outside the updated box, so the box grows here for
            // the rebuild and link passes to reach it.
            box.ExpandByPos(cell->GetCellPos().x, cell->GetCellPos().y);
            // An unchanged cell gets its new floors written back at their places and relinked.
            if (entry && !entry->m_changed) entry->m_floorsReplaced = 1;
            ApplyRebuiltFloorsToNavCell(*cell, query.m_results);
        } else if (!navDataUpdate && IsActive(*cell) && entry) {
            entry->m_changed = 0;
            entry->m_floorsReplaced = 0;
        }
    }
}

// Has to run before UpdateActiveness, which raises m_changed for the marked NavCells that are
// active.
void NavCellGrid::MarkElementCellsForRemoval(NavMeshElement &element) {
    for (u32 c = 0; c < element.m_cellCount; ++c)
        if (NavCell *cell = element.GetNavCell(c)) cell->m_nextStatus = 3;
}

void NavCellGrid::ClearNavCellActiveFloors(NavCell &cell) {
    NavCellGridEntry *entry = GetEntry(cell.GetCellPos());
    if (entry && !entry->m_floorsReplaced && cell.m_nextStatus != 0)
        OSTRA_LOG_ERROR("error in NavCell ActivenessStatus management");
    ActiveNavFloorCollection *collection = m_database->m_activeNavFloorGrid->GetCollection(cell.GetCellPos());
    if (!collection) return;
    for (u32 f = 0; f < cell.m_floorCount; ++f) {
        NavFloor *floor = cell.GetCurrentFloor(f);
        // The slot is nulled rather than removed, so the collection's count and the m_activeIdx of
        // the other floors stay valid until RebuildActiveFloorCollections writes to it. The range
        // test passes over a floor whose index lies beyond the collection.
        if (floor && floor->m_activeIdx < collection->GetCount())
            collection->m_floors[floor->m_activeIdx] = nullptr;
    }
}

// Drops the floor links, then the static links; for a NavCell that UnstitchLeavingNavCells already
// handled, the second call finds nothing to free. The status is left to the caller.
void NavCellGrid::DeactivateNavCell(NavCell &cell) {
    m_stitcher.UnlinkNavFloorsOfCell(cell);
    m_stitcher.UnstitchNavCell(cell);
    for (u32 f = 0; f < cell.m_floorCount; ++f)
        if (NavFloor *floor = cell.GetCurrentFloor(f)) floor->OnDeactivate();
}

void NavCellGrid::RemoveDeactivatedNavCells(const CellBox &box) {
    ForEachCell(box, [this](NavCellGridEntry &entry, const CellPos &) {
        for (u32 i = entry.m_navCells.GetCount(); i-- > 0;) {
            NavCell *cell = entry.m_navCells.Get(i);
            if (cell->m_nextStatus == 2 && IsActive(*cell)) DeactivateNavCell(*cell);
            if (cell->m_nextStatus != 3) continue;
            if (IsActive(*cell)) DeactivateNavCell(*cell);
            entry.m_navCells.Remove(m_arrayHeap, cell);
            // A removed NavCell is no longer in the entry, so the later status pass cannot reach
            // it and its status is settled here. One with next status 2 stays listed and keeps
            // status 1 until that pass.
            cell->m_status = 3;
            cell->m_nextStatus = 0;
        }
    });
}

void NavCellGrid::RebuildActiveFloorCollections(const CellBox &box, const CellBox &statusBox) {
    const bool navDataUpdate =
        m_database->m_updateProgress && m_database->m_updateProgress->IsNavDataUpdate();
    ActiveNavFloorGrid &grid = *m_database->m_activeNavFloorGrid;
    ForEachCell(box, [&](NavCellGridEntry &entry, const CellPos &pos) {
        ActiveNavFloorCollection &collection = *grid.GetCollection(pos);
        if (entry.m_changed) {
            // The refill goes by next statuses, since the applied ones are not updated until the
            // end of this cell. Indices follow the append order: if one NavCell appends 2 floors
            // and the next one 3, they get 0 to 1 and 2 to 4.
            collection.m_count = 0;
            for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
                NavCell *cell = entry.m_navCells.Get(i);
                if (!StaysOrBecomesActive(*cell)) continue;
                const u32 first = collection.GetCount();
                collection.AppendNavCellFloors(m_arrayHeap, *cell);
                for (u32 f = first; f < collection.GetCount(); ++f)
                    collection.m_floors[f]->m_activeIdx = u16(f);
            }
        } else if (entry.m_floorsReplaced) {
            for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
                NavCell *cell = entry.m_navCells.Get(i);
                if (!IsActive(*cell)) continue;
                for (u32 f = 0; f < cell->m_floorCount; ++f) {
                    NavFloor *floor = cell->GetCurrentFloor(f);
                    // The floor goes to the slot its m_activeIdx names, so the other floors of the
                    // collection keep their places and need no new index.
                    if (floor && floor->m_activeIdx < collection.GetCount())
                        collection.m_floors[floor->m_activeIdx] = floor;
                }
            }
        }
        if (entry.m_changed || entry.m_floorsReplaced) {
            collection.m_stamp = m_database->m_changeSet.m_navMeshCounter;
            if (m_database->m_geometryBuildingManager.IsInTileMode())
                m_database->m_geometryBuildingManager.InvalidateCell(pos);
            bool rebuilt = false;
            for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i)
                rebuilt = rebuilt || entry.m_navCells.Get(i)->m_rebuiltFloorCount != 0;
            if (rebuilt) QueueDynamicFloorsBlob(entry.m_navCells.GetAll(), entry.m_navCells.GetCount());
        }
        // The box may have been widened by stitch results; collections of the added cells are
        // refreshed above, but statuses change only inside statusBox. This return ends the current
        // cell, and ForEachCell goes on with the next.
        if (!navDataUpdate || pos.x < statusBox.m_minX || pos.x > statusBox.m_maxX ||
            pos.y < statusBox.m_minY || pos.y > statusBox.m_maxY)
            return;
        for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
            NavCell *cell = entry.m_navCells.Get(i);
            if (cell->m_nextStatus == 0) continue;
            // Has to be done before StitchNewActiveCells, which tests the applied status and would
            // otherwise not link the arriving NavCells.
            cell->m_status = cell->m_nextStatus;
            cell->m_nextStatus = 0;
        }
    });
}

void NavCellGrid::StitchNewActiveCells(const CellBox &box) {
    ForEachCell(box, [this](NavCellGridEntry &entry, const CellPos &) {
        if (!entry.m_changed && !entry.m_floorsReplaced) return;
        for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
            NavCell *cell = entry.m_navCells.Get(i);
            // NavCells still linked from earlier are skipped; links to an arriving neighbour reach
            // them from the neighbour's side, since LinkNavFloor writes both ends.
            if (IsActive(*cell) && !cell->m_floorsLinked) m_stitcher.LinkNavFloorsOfCell(*cell);
        }
        LinkNavGraphVerticesOfCell(entry);
        entry.m_changed = 0;
        entry.m_floorsReplaced = 0;
    });
}

void NavCellGrid::LinkNavGraphVerticesOfCell(NavCellGridEntry &entry) {
    if (!entry.m_navGraphVertices.IsSet() || !m_database->m_navGraphManager) return;
    PooledList<NavGraphVertexRawPtr> *vertices = m_vertexPool.Get(entry.m_navGraphVertices);
    TriangleFromPosQuery query;
    query.BindToDatabase(m_database);
    NavGraphLinker &linker = m_database->m_navGraphManager->m_linker;
    for (uptr i = 0; i < vertices->GetSize(); ++i) {
        NavGraph *graph = (*vertices)[i].m_navGraph;
        const u32 vertexIdx = (*vertices)[i].m_vertexIdx;
        if (!graph->m_navGraphBlob) {
            OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
            continue;
        }
        const NavGraphLink *link = graph->GetVertexData(vertexIdx).m_link;
        if (!link || link->IsConnected()) continue;
        if (linker.LinkVertex(graph, vertexIdx, query)) {
            if (graph->m_navData && graph->m_navData->m_visualDebugSendState == 0)
                graph->m_navData->m_visualDebugSendState = 2;
        } else {
            const Vec3f p = graph->GetVertexPosition(vertexIdx);
            OSTRA_LOG_ERROR("Failed to connect a NavGraphVertex at position (%f; %f; %f)", double(p.x),
                            double(p.y), double(p.z));
        }
    }
}

void NavCellGrid::ApplyActivenessChanges(const CellBox &box) {
    DatabaseUpdateProgress *progress = m_database->m_updateProgress;
    // Returning here leaves the flags and next statuses as they are, so the call can be repeated
    // once the queries are done.
    if (progress && progress->HasRunningQueries()) {
        OSTRA_LOG_ERROR("We should wait for the queries to be finished before calling this function");
        return;
    }
    if (progress && progress->IsNavDataUpdate()) RemoveDeactivatedNavCells(box);
    CellBox widened = box;
    ApplyRuntimeStitchResults(widened);
    RebuildActiveFloorCollections(widened, box);
    StitchNewActiveCells(widened);
    if (m_database->m_abstractGraphCellGrid)
        m_database->m_abstractGraphCellGrid->UpdateNodesMeshStatus(widened);
}

// Frees the boundary edges paired with NavCells about to leave, so that StitchChangedCells, which
// has to come after, can pair the neighbours' edges with arriving NavCells.
void NavCellGrid::UnstitchLeavingNavCells(const CellBox &box) {
    ForEachCell(box, [this](NavCellGridEntry &entry, const CellPos &) {
        if (!entry.m_changed) return;
        for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
            NavCell *cell = entry.m_navCells.Get(i);
            if (IsActive(*cell) && (cell->m_nextStatus == 2 || cell->m_nextStatus == 3))
                m_stitcher.UnstitchNavCell(*cell);
        }
    });
}

void NavCellGrid::StitchChangedCells(const CellBox &box) {
    ForEachCell(box, [this](NavCellGridEntry &entry, const CellPos &pos) {
        if (entry.m_changed) m_stitcher.StitchCellPos(pos, entry.m_navCells);
    });
}

void NavCellGrid::LaunchRuntimeStitchQueriesAroundBox(const CellBox &box, bool asynchronous) {
    DatabaseUpdateProgress *progress = m_database->m_updateProgress;
    if (!progress || !progress->IsNavDataUpdate())
        OSTRA_LOG_ERROR("We should get there only in case a NavData add/Remove");
    DatabaseUpdateManager *manager = UpdateManagerOf(*m_database);
    if (!manager || box.IsEmpty()) return;
    // Stitching across a cell border can flag the NavCell on the far side, hence the extra ring of
    // one cell: x from 4 to 6 is searched from 3 to 7. ForEachCell cuts off what leaves the grid.
    const CellBox around(box.m_minX - 1, box.m_minY - 1, box.m_maxX + 1, box.m_maxY + 1);
    ForEachCell(around, [&](NavCellGridEntry &entry, const CellPos &) {
        bool launched = false;
        for (u32 i = 0; i < entry.m_navCells.GetCount(); ++i) {
            NavCell *cell = entry.m_navCells.Get(i);
            if (!cell->m_needsRuntimeStitch) continue;
            manager->CreateRuntimeStitchQuery(*m_database, *cell, asynchronous);
            cell->m_needsRuntimeStitch = 0;
            launched = true;
        }
        // A changed cell gets its whole collection rebuilt anyway, so the lighter flag is set just
        // for the others, whose new floors are written back in place.
        if (launched && !entry.m_changed) entry.m_floorsReplaced = 1;
    });
}

} // namespace Ostra
