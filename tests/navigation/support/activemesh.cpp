/*
 * Puts navigation data straight into a database's grids and reads it back. InsertActiveElement
 * fills the per-cell collections of active floors, and the other two functions work from those
 * collections alone. LinkActiveFloors pairs only the floors present when it runs, so it belongs
 * after the last insertion whose floors are to be joined.
 */
#include "navigation/support/activemesh.h"

#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

using namespace Ostra;

namespace navtest {

NavMeshElement *InsertActiveElement(Database &database, const BlobImage &image) {
    NavMeshElement *element =
        database.m_navMeshElementManager->InsertNavMeshElement(image.Element(), image.size);
    if (!element) return nullptr;
    CellBox box = image.Element().m_cellBox;
    box.UpdateCounts();
    // The grid is resized to the element's cell box before the cells go in; the box is a local
    // copy, so updating its counts leaves the image untouched.
    database.m_navCellGrid->Resize(box);
    database.m_navCellGrid->InsertNavMeshElementCells(*element);
    for (u32 c = 0; c < element->m_cellCount; ++c) {
        NavCell *cell = element->GetNavCell(c);
        ActiveNavFloorCollection *collection =
            database.m_activeNavFloorGrid->GetCollection(cell->GetCellPos());
        // The collection may already hold floors of this cell, so only the appended ones get an
        // index: with 2 present and 1 added, the new floor gets 2.
        const u32 first = collection->GetCount();
        collection->AppendNavCellFloors(database.m_navCellGrid->GetArrayHeap(), *cell);
        for (u32 f = first; f < collection->GetCount(); ++f)
            collection->Get(f)->m_activeIdx = u16(f);
        cell->m_status = 1;
    }
    element->m_isActive = 1;
    return element;
}

void LinkActiveFloors(Database &database) {
    struct Edge {
        NavFloor *floor;
        u32 halfEdge;
        CoordPos64 start, end;
    };
    std::vector<Edge> edges;
    const ActiveNavFloorGrid &grid = *database.m_activeNavFloorGrid;
    for (u32 i = 0; i < grid.GetCellCount(); ++i) {
        const ActiveNavFloorCollection &collection = grid.m_collections[i];
        for (u32 f = 0; f < collection.GetCount(); ++f) {
            NavFloor *floor = collection.Get(f);
            const NavFloorBlob &blob = *floor->m_navFloorBlob;
            for (u32 h = 0; h < blob.GetHalfEdgeCount(); ++h)
                if (NavHalfEdgeWord::IsLink(blob.GetHalfEdgeWord(h))) {
                    const NavHalfEdgeRawPtr raw(floor, h);
                    edges.push_back({floor, h, raw.GetStartVertexCoordPos64(), raw.GetEndVertexCoordPos64()});
                }
        }
    }
    // Sorted by their ends, then their order above: the benches' meshes have tens of thousands of
    // link edges, too many to pair each with every other. Of several matches the last one links,
    // as it would pairing them in order.
    using Ends = std::array<i64, 4>;
    std::vector<std::pair<Ends, u32>> byEnds;
    for (u32 i = 0; i < edges.size(); ++i)
        byEnds.push_back({Ends{edges[i].start.x, edges[i].start.y, edges[i].end.x, edges[i].end.y}, i});
    std::sort(byEnds.begin(), byEnds.end());
    for (const Edge &a : edges) {
        const Ends reverse{a.end.x, a.end.y, a.start.x, a.start.y};
        // No edge index reaches UINT32_MAX, so this lands just past the last entry with the
        // reversed ends. An edge from (0, 0) to (4, 0) looks for {4, 0, 0, 0}; if edges 3 and 7
        // have those ends, 7 is tried first.
        auto match = std::upper_bound(byEnds.begin(), byEnds.end(), std::pair(reverse, UINT32_MAX));
        while (match != byEnds.begin() && (match - 1)->first == reverse) {
            const Edge &b = edges[(--match)->second];
            // A floor is never linked to itself; the search steps back to the next lower index
            // with the same ends.
            if (b.floor == a.floor) continue;
            const u32 link = NavHalfEdgeWord::GetIndex(a.floor->m_navFloorBlob->GetHalfEdgeWord(a.halfEdge));
            // The slot comes from the half-edge's word, not its position in the floor. Without a
            // match the slot keeps its earlier value.
            a.floor->GetLinks()[link] = NavHalfEdgeRawPtr(b.floor, b.halfEdge);
            break;
        }
    }
}

NavFloor *ActiveFloor(Database &database, CellPos cell, u32 index) {
    const ActiveNavFloorCollection *collection = database.m_activeNavFloorGrid->GetCollection(cell);
    // Null both for a cell without a collection and for an index at or past its count.
    return collection && index < collection->GetCount() ? collection->Get(index) : nullptr;
}

} // namespace navtest
