/*
 * Connects floors across cell borders and between floors of one NavCell, at two levels. Static
 * links pair boundary edges of the floor records and name generated floors, so they outlast a swap
 * of the current floor; floor links pair half-edges of the blobs now in use and are derived from
 * the static ones. Stitching therefore has to come before linking, and after a swap the floor
 * links alone need redoing. Links at both levels are written at both ends, and the unlinked counts
 * on the two sides move with them, which lets the loops stop early.
 */
#include "wendralruntime/database/navfloorstitcher.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <cmath>

namespace Ostra {

namespace {

// Sides go +x, +y, -x, -y, and the boundary groups of a record are indexed in the same order.
// Opposite sides must stay two apart, because StitchCellBoundaryEdge finds the facing group with
// (side + 2) % 4.
constexpr i32 DirectionX[4] = {1, 0, -1, 0};
constexpr i32 DirectionY[4] = {0, 1, 0, -1};

// An edge of a boundary record.
StitchEdge RecordEdge(const NavFloorBoundaryBlob &record, u32 edgeIdx) {
    const u32 word = record.m_edges.GetValues()[edgeIdx];
    const u32 s = NavFloorBoundaryBlob::EdgeStart(word), e = NavFloorBoundaryBlob::EdgeEnd(word);
    const NavVertex *v = record.m_vertices.GetValues();
    const float *alt = record.m_altitudes.GetValues();
    return StitchEdge{v[s].x, v[s].y, v[e].x, v[e].y, alt[s], alt[e]};
}

// A half-edge of a floor blob, from its start vertex to the start of the next one.
StitchEdge HalfEdge(const NavFloorBlob &blob, u32 h) {
    const u32 s = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(h));
    const u32 e = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(NavHalfEdgeNext(h)));
    const NavVertex *v = blob.m_vertices.GetValues();
    const float *alt = blob.m_altitudes.GetValues();
    return StitchEdge{v[s].x, v[s].y, v[e].x, v[e].y, alt[s], alt[e]};
}

// Matching edges run in opposite directions, so one's start is held against the other's end. With
// tolerance 0.5, altitudes 10 to 12 match 12.25 to 10.25, both ends being 0.25 apart; a difference
// equal to the tolerance fails.
bool AltitudesMatch(float tolerance, const StitchEdge &e, const StitchEdge &c) {
    return std::fabs(e.startAltitude - c.endAltitude) < tolerance &&
           std::fabs(e.endAltitude - c.startAltitude) < tolerance;
}

bool IsRebuilt(const NavFloorBlob *blob) {
    return blob && blob->m_rebuilt == 1;
}

// Both edges must be free when this is called, as the callers check; otherwise the unlinked counts
// would drop twice for one edge. The static floor is stored, not the current one, so the link
// holds when a floor is rebuilt.
void Link(NavFloorRecord &a, u32 edgeA, NavFloorRecord &b, u32 edgeB) {
    a.m_staticLinks[edgeA] = NavFloorStaticLink{b.m_staticFloor, u16(edgeB), 0xFFFF};
    b.m_staticLinks[edgeB] = NavFloorStaticLink{a.m_staticFloor, u16(edgeA), 0xFFFF};
    --a.m_unlinkedCount;
    --b.m_unlinkedCount;
}

// A floor link that still leads somewhere usable.
bool IsFloorLinkLinked(const NavHalfEdgeRawPtr &link) {
    return link.m_navFloor && link.m_navFloor->m_navFloorBlob && link.m_navFloor->IsActive() &&
           link.GetHalfEdgeIndex() != NavHalfEdgeRawPtr::InvalidIndex;
}

} // namespace

// Across a cell side, only the coordinate running along that side is compared: an east edge with y
// from 2 to 6 meets a west edge with y from 6 to 2. Floor boundaries lie within one NavCell, so
// there both coordinates must agree. Half-edges of other types do not match.
bool NavFloorStitcher::AreEdgesMatching(float tolerance, const StitchEdge &e, const StitchEdge &o, u32 type) {
    bool meet;
    switch (type) {
    case NavHalfEdgeType_CellBoundaryEast:
    case NavHalfEdgeType_CellBoundaryWest:
        meet = e.startY == o.endY && e.endY == o.startY;
        break;
    case NavHalfEdgeType_CellBoundaryNorth:
    case NavHalfEdgeType_CellBoundarySouth:
        meet = e.startX == o.endX && e.endX == o.startX;
        break;
    case NavHalfEdgeType_FloorBoundary:
        meet = e.startX == o.endX && e.startY == o.endY && e.endX == o.startX && e.endY == o.startY;
        break;
    default:
        return false;
    }
    return meet && AltitudesMatch(tolerance, e, o);
}

void NavFloorStitcher::CollectNeighbourCells(const CellPos &pos) {
    NavCellGrid &grid = *m_database->m_navCellGrid;
    for (u32 d = 0; d < 4; ++d) {
        // Cleared before the entry is looked up, so a side outside the grid ends up empty instead
        // of keeping the NavCells of the previous position.
        m_neighbours[d].Clear();
        const NavCellGridEntry *entry = grid.GetEntry(CellPos{pos.x + DirectionX[d], pos.y + DirectionY[d]});
        if (!entry) continue;
        for (u32 i = 0; i < entry->m_navCells.GetCount(); ++i) {
            NavCell *n = entry->m_navCells.Get(i);
            // Takes the NavCells that will be active after the update; leaving ones are kept out
            // so that no new link leads to them.
            if (n->m_nextStatus == 1 || (n->m_nextStatus == 0 && n->m_status == 1))
                m_neighbours[d].PushBack(n);
        }
    }
}

void NavFloorStitcher::StitchCellPos(const CellPos &pos, const SmallPtrTrackedCollection &cells) {
    CollectNeighbourCells(pos);
    for (u32 i = 0; i < cells.GetCount(); ++i) {
        NavCell *cell = cells.Get(i);
        // NavCells that were already active are not stitched again; they gain links to the
        // arriving ones through Link, which writes both ends.
        if (cell->m_status != 1 && cell->m_nextStatus == 1) StitchNavCell(*cell);
    }
}

void NavFloorStitcher::StitchNavCell(NavCell &cell) {
    if (cell.m_nextStatus != 1)
        OSTRA_LOG_ERROR("You should not call the function on the Cell which is not active");
    for (u32 f = 0; f < cell.m_floorCount; ++f) {
        NavFloorRecord &record = cell.m_floors[f];
        if (record.m_unlinkedCount == 0 || !record.m_boundary) continue;
        const NavFloorBoundaryBlob &boundary = *record.m_boundary;
        for (u32 d = 0; d < 4 && record.m_unlinkedCount != 0; ++d) {
            if (m_neighbours[d].IsEmpty()) continue;
            const u32 first = boundary.m_firstEdge[d];
            for (u32 e = first; e < first + boundary.m_edgeCount[d] && record.m_unlinkedCount != 0; ++e)
                if (e < record.m_linkCount && !record.m_staticLinks[e].IsLinked())
                    StitchCellBoundaryEdge(cell, f, e, d);
        }
        const u32 first = boundary.m_firstEdge[NavFloorBoundaryBlob::FloorBoundaryGroup];
        const u32 end = first + boundary.m_edgeCount[NavFloorBoundaryBlob::FloorBoundaryGroup];
        for (u32 e = first; e < end && record.m_unlinkedCount != 0; ++e)
            if (e < record.m_linkCount && !record.m_staticLinks[e].IsLinked())
                StitchFloorBoundaryEdge(cell, f, e);
    }
}

void NavFloorStitcher::StitchCellBoundaryEdge(NavCell &cell, u32 floorIdx, u32 edgeIdx, u32 side) {
    NavFloorRecord &record = cell.m_floors[floorIdx];
    const StitchEdge e = RecordEdge(*record.m_boundary, edgeIdx);
    const bool alongY = side == 0 || side == 2;
    const i32 lo = alongY ? (e.startY < e.endY ? e.startY : e.endY) : (e.startX < e.endX ? e.startX : e.endX);
    const i32 hi = alongY ? (e.startY < e.endY ? e.endY : e.startY) : (e.startX < e.endX ? e.endX : e.startX);
    const u32 opposite = (side + 2) % 4;
    for (NavCell *n : m_neighbours[side]) {
        for (u32 g = 0; g < n->m_floorCount; ++g) {
            NavFloorRecord &other = n->m_floors[g];
            if (other.m_unlinkedCount == 0 || !other.m_boundary) continue;
            const NavFloorBoundaryBlob &ob = *other.m_boundary;
            const u32 first = ob.m_firstEdge[opposite];
            for (u32 c = first; c < first + ob.m_edgeCount[opposite] && c < other.m_linkCount; ++c) {
                if (other.m_staticLinks[c].IsLinked()) continue;
                const StitchEdge ce = RecordEdge(ob, c);
                const i32 clo = alongY ? (ce.startY < ce.endY ? ce.startY : ce.endY)
                                       : (ce.startX < ce.endX ? ce.startX : ce.endX);
                const i32 chi = alongY ? (ce.startY < ce.endY ? ce.endY : ce.startY)
                                       : (ce.startX < ce.endX ? ce.endX : ce.startX);
                if (clo < lo) continue;
                // Relies on the group being sorted by its lower end. For lo = 4 and lower ends 1,
                // 4, 4, 9, the 1 is skipped, both 4s are tested and the 9 ends the search of this
                // floor. Several edges can share a lower end, so a mismatch below moves on instead
                // of stopping.
                if (clo > lo) break;
                if (chi != hi || !AltitudesMatch(m_altitudeTolerance, e, ce)) continue;
                Link(record, edgeIdx, other, c);
                // Each NavCell is flagged when the floor on the other side uses a rebuilt blob,
                // and LaunchRuntimeStitchQueriesAroundBox acts on the flag. A flag already set is
                // not assigned again, so a later edge that meets a generated floor cannot clear
                // it.
                if (!cell.m_needsRuntimeStitch) cell.m_needsRuntimeStitch = IsRebuilt(n->GetNavFloorBlob(g));
                if (!n->m_needsRuntimeStitch)
                    n->m_needsRuntimeStitch = IsRebuilt(cell.GetNavFloorBlob(floorIdx));
                return;
            }
        }
    }
}

void NavFloorStitcher::StitchFloorBoundaryEdge(NavCell &cell, u32 floorIdx, u32 edgeIdx) {
    NavFloorRecord &record = cell.m_floors[floorIdx];
    const StitchEdge e = RecordEdge(*record.m_boundary, edgeIdx);
    // Ends ordered by x, then y.
    auto lower = [](const StitchEdge &s, i32 &x, i32 &y, i32 &hx, i32 &hy) {
        // The edge from (5, 2) to (3, 7) has (3, 7) as its lower end, because x decides first; y
        // counts just when both x are equal.
        const bool startFirst = s.startX < s.endX || (s.startX == s.endX && s.startY <= s.endY);
        x = startFirst ? s.startX : s.endX;
        y = startFirst ? s.startY : s.endY;
        hx = startFirst ? s.endX : s.startX;
        hy = startFirst ? s.endY : s.startY;
    };
    i32 lx, ly, hx, hy;
    lower(e, lx, ly, hx, hy);
    for (u32 g = 0; g < cell.m_floorCount; ++g) {
        if (g == floorIdx) continue;
        NavFloorRecord &other = cell.m_floors[g];
        if (other.m_unlinkedCount == 0 || !other.m_boundary) continue;
        const NavFloorBoundaryBlob &ob = *other.m_boundary;
        const u32 first = ob.m_firstEdge[NavFloorBoundaryBlob::FloorBoundaryGroup];
        const u32 end = first + ob.m_edgeCount[NavFloorBoundaryBlob::FloorBoundaryGroup];
        for (u32 c = first; c < end && c < other.m_linkCount; ++c) {
            if (other.m_staticLinks[c].IsLinked()) continue;
            const StitchEdge ce = RecordEdge(ob, c);
            i32 clx, cly, chx, chy;
            lower(ce, clx, cly, chx, chy);
            if (clx < lx || (clx == lx && cly < ly)) continue;
            // Past the test above, an equal x means y is not below ly, so either comparison being
            // true places this edge beyond the wanted one. As with cell sides, stopping here needs
            // the group sorted by lower end.
            if (clx > lx || cly > ly) break;
            if (chx != hx || chy != hy || !AltitudesMatch(m_altitudeTolerance, e, ce)) continue;
            Link(record, edgeIdx, other, c);
            if (!cell.m_needsRuntimeStitch)
                cell.m_needsRuntimeStitch =
                    IsRebuilt(cell.GetNavFloorBlob(g)) || IsRebuilt(cell.GetNavFloorBlob(floorIdx));
            return;
        }
    }
}

void NavFloorStitcher::LinkNavFloor(NavCell &cell, u32 floorIdx) {
    NavFloorRecord &record = cell.m_floors[floorIdx];
    NavFloor *F = record.m_currentFloor;
    if (!F || !F->m_navFloorBlob || F->m_unlinkedCount == 0 || record.m_linkCount == 0) return;
    const NavFloorBlob &B = *F->m_navFloorBlob;
    for (u32 k = 0; k < record.m_linkCount && F->m_unlinkedCount != 0; ++k) {
        const NavFloorStaticLink &s = record.m_staticLinks[k];
        if (!s.IsLinked()) continue;
        // The static link names a generated floor; the floor now in use is found through its
        // NavCell and floor index. The half-edge indices below must come from that floor's blob,
        // since a rebuilt blob has its own.
        NavFloor *S = s.m_navFloor;
        if (!S->m_navCell || S->m_floorIdx >= S->m_navCell->m_floorCount) continue;
        NavFloor *G = S->m_navCell->m_floors[S->m_floorIdx].m_currentFloor;
        if (!G || !G->m_navFloorBlob) continue;
        const NavFloorBlob &C = *G->m_navFloorBlob;
        u32 first, count, otherFirst, otherCount;
        if (!B.GetRecordEdgeGroup(k, first, count) ||
            !C.GetRecordEdgeGroup(s.m_edgeIdx, otherFirst, otherCount))
            continue;
        // One record edge can stand for several half-edges of the current blob, so the two groups
        // are compared pair by pair, and a half-edge that finds no partner stays unlinked.
        for (u32 i = first; i < first + count; ++i) {
            const u32 h = B.m_linkHalfEdges.GetValues()[i];
            const u32 w = B.GetHalfEdgeWord(h);
            const u32 link = NavHalfEdgeWord::GetIndex(w);
            if (link >= F->m_linkCount || IsFloorLinkLinked(F->GetLinks()[link])) continue;
            const StitchEdge he = HalfEdge(B, h);
            for (u32 j = otherFirst; j < otherFirst + otherCount; ++j) {
                const u32 h2 = C.m_linkHalfEdges.GetValues()[j];
                const u32 w2 = C.GetHalfEdgeWord(h2);
                const u32 link2 = NavHalfEdgeWord::GetIndex(w2);
                if (link2 >= G->m_linkCount || IsFloorLinkLinked(G->GetLinks()[link2])) continue;
                if (!AreEdgesMatching(m_altitudeTolerance, he, HalfEdge(C, h2), NavHalfEdgeWord::GetType(w)))
                    continue;
                // Each end keeps the other's floor, half-edge and link index;
                // UnlinkNavFloorsOfCell uses that last index to find the mirrored link.
                F->GetLinks()[link] = NavHalfEdgeRawPtr(G, h2, link2);
                G->GetLinks()[link2] = NavHalfEdgeRawPtr(F, h, link);
                --F->m_unlinkedCount;
                --G->m_unlinkedCount;
                break;
            }
        }
    }
}

void NavFloorStitcher::LinkNavFloorsOfCell(NavCell &cell) {
    for (u32 f = 0; f < cell.m_floorCount; ++f)
        LinkNavFloor(cell, f);
    // Says that the pass has run, not that every link found a partner. Links still open can be
    // filled later from the other side, when a neighbour is linked.
    cell.m_floorsLinked = 1;
}

void NavFloorStitcher::UnstitchNavCell(NavCell &cell) {
    for (u32 f = 0; f < cell.m_floorCount; ++f) {
        NavFloorRecord &record = cell.m_floors[f];
        if (record.m_linkCount == record.m_unlinkedCount || record.m_linkCount == 0) continue;
        for (u32 e = 0; e < record.m_linkCount && record.m_unlinkedCount != record.m_linkCount; ++e) {
            NavFloorStaticLink &link = record.m_staticLinks[e];
            if (!link.IsLinked()) continue;
            auto *other = static_cast<NavFloorRecord *>(link.m_navFloor->m_cellFloorSlot);
            // The far end is freed with its own count. For a link between two floors of this
            // NavCell, that resets both ends at once, and the loop later finds the second one
            // unlinked, so neither end is counted twice.
            if (other && link.m_edgeIdx < other->m_linkCount) {
                other->m_staticLinks[link.m_edgeIdx].Reset();
                ++other->m_unlinkedCount;
            }
            link.Reset();
            ++record.m_unlinkedCount;
        }
    }
}

void NavFloorStitcher::UnlinkNavFloorsOfCell(NavCell &cell) {
    for (u32 f = 0; f < cell.m_floorCount; ++f) {
        NavFloor *F = cell.m_floors[f].m_currentFloor;
        if (!F || F->m_linkCount == F->m_unlinkedCount) continue;
        // The floor's own count is set to full at once, as its links are all invalidated below; a
        // far floor's count rises by one per mirrored link. Static links are left alone, so
        // LinkNavFloor can derive the floor links again.
        F->m_unlinkedCount = F->m_linkCount;
        for (u32 l = 0; l < F->m_linkCount; ++l) {
            NavHalfEdgeRawPtr &link = F->GetLinks()[l];
            if (IsFloorLinkLinked(link)) {
                NavFloor *G = link.m_navFloor;
                const u32 mirrored = link.GetLinkIndex();
                if (mirrored < G->m_linkCount) {
                    G->GetLinks()[mirrored].Invalidate();
                    ++G->m_unlinkedCount;
                }
            }
            link.Invalidate();
        }
    }
    // Lets StitchNewActiveCells pick the NavCell up again if it is active.
    cell.m_floorsLinked = 0;
}

} // namespace Ostra
