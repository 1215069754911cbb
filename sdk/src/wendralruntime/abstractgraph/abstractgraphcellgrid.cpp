/*
 * Places abstract graphs on a grid of cells and joins border nodes of touching cells, so that a
 * search can step from graph to graph. A cell entry holds an index into m_graphs and a cell index
 * within that graph; node links hold graph indices too, so moving a graph in the array means
 * rewriting both. Insertion grows the grid, claims cells, then joins sides; removal undoes the
 * links and entries and fills the gap with the last graph. In tile mode, cells whose data changes
 * are also invalidated in the geometry building manager.
 */
#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/math/box2iiterator.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

namespace {

// Indexed by side. Opposite sides are two apart, which JoinSide relies on, and the order has to
// agree with the side indices in the blobs and the boundary half-edge types.
constexpr i32 SideOffset[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

bool IsInBox(const CellBox &box, i32 x, i32 y) {
    return !box.IsEmpty() && x >= box.m_minX && x <= box.m_maxX && y >= box.m_minY && y <= box.m_maxY;
}

const AbstractGraphFloorBlob &FloorOf(const AbstractGraphCellBlob &cell, u32 f) {
    return *cell.m_floors.GetValues()[f].Get();
}

} // namespace

AbstractGraphCellEntry *AbstractGraphCellGrid::FindEntry(const CellPos &pos) const {
    if (!m_entries || !IsInBox(m_cellBox, pos.x, pos.y)) return nullptr;
    // Row-major from the box's minimum: with minimum (2, 5) and 4 columns, cell (3, 7) is 2 * 4 +
    // 1 = 9. The pointer is good until EnlargeCellBox or Clear frees the array.
    return &m_entries[uptr(pos.y - m_cellBox.m_minY) * uptr(m_cellBox.m_countX) +
                      uptr(pos.x - m_cellBox.m_minX)];
}

AbstractGraphCellEntry AbstractGraphCellGrid::GetCellEntry(const CellPos &pos) const {
    const AbstractGraphCellEntry *entry = FindEntry(pos);
    return entry ? *entry : AbstractGraphCellEntry();
}

AbstractGraph *AbstractGraphCellGrid::GetAbstractCell(const CellPos &pos) const {
    const AbstractGraphCellEntry *entry = FindEntry(pos);
    return entry ? GetAbstractGraph(entry->m_graphIdx) : nullptr;
}

bool AbstractGraphCellGrid::IsTileMode() const {
    return m_database && m_database->m_geometryBuildingManager.IsInTileMode();
}

// Neighbours are included because their border nodes may link into this cell.
void AbstractGraphCellGrid::InvalidateCellAndNeighbours(const CellPos &pos) {
    m_database->m_geometryBuildingManager.InvalidateCell(pos);
    for (const auto &offset : SideOffset) {
        const CellPos n{pos.x + offset[0], pos.y + offset[1]};
        if (IsInBox(m_cellBox, n.x, n.y)) m_database->m_geometryBuildingManager.InvalidateCell(n);
    }
}

template <typename F> void AbstractGraphCellGrid::ForEachCoveredCell(const AbstractGraph &graph, F f) {
    // The blob's counts are not trusted: the walk's indices come from them.
    CellBox box = graph.m_blob->m_cellBox;
    box.UpdateCounts();
    // The outer index addresses the grid's entries, the inner one the graph's coverage bits. With
    // a grid 10 wide from (0, 0) and a graph box 3 wide from (2, 1), cell (3, 2) is entry 23 and
    // bit 4.
    for (Box2iRowMajorIterator it(&m_cellBox, &box); !it.IsFinished(); it.Next())
        if (graph.m_blob->IsCellCovered(u32(it.GetInnerIdx())))
            f(m_entries[it.GetOuterIdx()], CellPos{it.GetX(), it.GetY()});
}

// The members change after the new array is filled, so a refusal or failed allocation leaves the
// grid as it was.
bool AbstractGraphCellGrid::EnlargeCellBox(const CellBox &box) {
    if (box.IsEmpty()) return true;
    CellBox grown = m_cellBox;
    if (grown.IsEmpty()) {
        grown = box;
    } else {
        // Adding two opposite corners is enough to take in the whole box.
        grown.ExpandByPos(box.m_minX, box.m_minY);
        grown.ExpandByPos(box.m_maxX, box.m_maxY);
    }
    if (!m_cellBox.IsEmpty() && grown.m_minX == m_cellBox.m_minX && grown.m_minY == m_cellBox.m_minY &&
        grown.m_maxX == m_cellBox.m_maxX && grown.m_maxY == m_cellBox.m_maxY)
        return true;
    // Graphs far apart make a box of mostly empty cells: past MaxCellCount the graph is refused
    // rather than the grid grown to gigabytes.
    const u64 count64 = u64(u32(grown.m_countX)) * u64(u32(grown.m_countY));
    // Counted in 64 bits because a wide box overflows 32: 100000 by 100000 cells is 10000000000.
    if (count64 > MaxCellCount) {
        OSTRA_LOG_ERROR("The AbstractGraphCellGrid would span %llu cells, more than %u",
                        (unsigned long long)count64, unsigned(MaxCellCount));
        return false;
    }
    const uptr count = uptr(count64);
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    auto *entries =
        static_cast<AbstractGraphCellEntry *>(heap->Alloc(count * sizeof(AbstractGraphCellEntry), nullptr));
    if (!entries) {
        OSTRA_LOG_ERROR("Failed to allocate %u cells for the AbstractGraphCellGrid", unsigned(count));
        return false;
    }
    // The heap returns raw memory, so the cells new to the box need their default entry before the
    // old ones are copied over.
    for (uptr i = 0; i < count; ++i)
        entries[i] = AbstractGraphCellEntry();
    if (m_entries) {
        // A cell's index depends on the box, so entries are moved one by one. When a box of x 0 to
        // 1, y 0 to 1 grows to start at x -1, cell (0, 1) goes from index 2 to 4.
        for (Box2iRowMajorIterator it(&grown, &m_cellBox); !it.IsFinished(); it.Next())
            entries[it.GetOuterIdx()] = m_entries[it.GetInnerIdx()];
        heap->Free(m_entries);
    }
    m_entries = entries;
    m_entryCount = u32(count);
    m_cellBox = grown;
    if (IsTileMode()) m_database->m_geometryBuildingManager.EnlargeTileBox(m_cellBox);
    return true;
}

AbstractGraph *AbstractGraphCellGrid::InsertAbstractGraph(const AbstractGraphBlob *blob) {
    if (!blob) return nullptr;
    // The first blob sets the database's generation parameters; later ones have to match them.
    if (!m_database->HasMetrics()) {
        if (!m_database->SetupGenMetrics(blob->m_genParameters)) return nullptr;
    } else if (!blob->m_genParameters.IsCompatibleWith(m_database->m_genMetrics)) {
        OSTRA_LOG_ERROR("Difference in generation parameters prevents to load the AbstractGraphBlob with the "
                        "data currently "
                        "in the Database");
        OSTRA_LOG_ERROR("Input AbstractGraphBlob is not compatible with the current generation parameters of "
                        "the database. "
                        "It won't be added");
        OSTRA_LOG_ERROR(
            "If you are trying to add a NavData after a database became empty, you should probably call the "
            "World::ClearDatabase() function before beeing able to add navData with different generation "
            "parameters");
        return nullptr;
    }
    // The database grows the box before inserting; a direct caller gets the same.
    CellBox box = blob->m_cellBox;
    box.UpdateCounts();
    // An empty box passes EnlargeCellBox without allocating, so the entries are tested as well.
    if (!EnlargeCellBox(box) || !m_entries) return nullptr;
    // The reference from Create belongs to m_graphs. The caller gets a borrowed pointer and needs
    // AddRef to keep the graph past its removal.
    AbstractGraph *graph = AbstractGraph::Create(blob, m_database);
    if (!graph) return nullptr;
    if (!m_graphs.PushBack(graph)) {
        graph->Release();
        return nullptr;
    }
    const i32 index = i32(m_graphs.GetSize() - 1);
    // Set before any join, because JoinSide writes this index into the partners' links.
    SetGraphIndex(*graph, index);

    const bool tiles = IsTileMode();
    // Claims covered cells even when no cell blob describes them; the loop below adds cell indices
    // for those that have one.
    ForEachCoveredCell(*graph, [&](AbstractGraphCellEntry &entry, const CellPos &pos) {
        entry.m_graphIdx = u32(index);
        if (tiles) m_database->m_geometryBuildingManager.InvalidateCell(pos);
    });
    const u32 cellCount = blob->m_cells.GetCount();
    for (u32 c = 0; c < cellCount; ++c) {
        const CellPos pos = blob->m_cells.GetValues()[c].Get()->m_cellPos;
        AbstractGraphCellEntry *entry = FindEntry(pos);
        if (!entry) continue; // a cell blob outside the graph's own box
        *entry = AbstractGraphCellEntry{u32(index), c};
        // The entry is complete by now, so two neighbouring cells of this same graph are joined
        // when the later one is reached.
        for (u32 side = 0; side < 4; ++side) {
            CollectSideNodes(*graph, c, side, m_sideNodes);
            SetMeshPresent(*graph, m_sideNodes, pos);
            JoinSide(*graph, c, pos, side);
        }
    }
    return graph;
}

void AbstractGraphCellGrid::CollectSideNodes(const AbstractGraph &graph, u32 cellIdx, u32 side,
                                             Array<SideNode> &out) const {
    // Emptied rather than released, so the scratch array's storage can serve the next side.
    out.Resize(0);
    const AbstractGraphCellBlob &cell = *graph.m_blob->m_cells.GetValues()[cellIdx].Get();
    for (u32 f = 0; f < cell.m_floors.GetCount(); ++f) {
        const AbstractGraphFloorBlob &floor = FloorOf(cell, f);
        // The side's range counts from the floor's first node, and the graph-wide index adds
        // m_firstNodeIdx: node 3 of a floor starting at 12 is 15.
        const u32 first = floor.m_firstNodeOnSide[side];
        for (u32 i = first; i < first + floor.m_nodeCountOnSide[side]; ++i) {
            const AbstractGraphNodePosBlob &p = floor.m_positions.GetValues()[i];
            // Sides 0 and 2 run along y, sides 1 and 3 along x.
            const u32 along = (side & 1) ? p.x : p.y;
            if (!out.PushBack(SideNode{floor.m_firstNodeIdx + i, along, floor.m_altitudes.GetValues()[i]}))
                return;
        }
    }
    // JoinSide merges two such lists in one pass, which needs them ordered by position and then by
    // altitude.
    QuickSort(out.GetData(), 0, out.GetSize(), [](const SideNode &a, const SideNode &b) {
        return a.m_pos != b.m_pos ? a.m_pos < b.m_pos : a.m_altitude < b.m_altitude;
    });
}

void AbstractGraphCellGrid::SetMeshPresent(AbstractGraph &graph, const Array<SideNode> &nodes,
                                           const CellPos &pos) const {
    const ActiveNavFloorCollection *floors = m_database->m_activeNavFloorGrid->GetCollection(pos);
    // A collection that exists but has no floors counts as no mesh.
    const u32 present = floors && floors->GetCount() != 0 ? 1 : 0;
    for (const SideNode &node : nodes)
        graph.m_links[node.m_nodeIdx].m_meshPresent = present;
}

void AbstractGraphCellGrid::JoinSide(AbstractGraph &graph, u32 cellIdx, const CellPos &pos, u32 side) {
    // The neighbour on the far side of this border. It may belong to another graph or to this one.
    const CellPos next{pos.x + SideOffset[side][0], pos.y + SideOffset[side][1]};
    const AbstractGraphCellEntry *entry = FindEntry(next);
    if (!entry || entry->m_graphIdx >= m_graphs.GetSize() || entry->m_cellIdx == 0xFFFF) return;
    AbstractGraph &other = *m_graphs[entry->m_graphIdx];
    if (entry->m_cellIdx >= other.m_blob->m_cells.GetCount()) return;
    // The shared border is the neighbour's opposite side: side 3 here is side (3 + 2) % 4 = 1
    // there.
    CollectSideNodes(other, entry->m_cellIdx, (side + 2) % 4, m_otherSideNodes);
    // Collected again, as the lists are sorted copies owned by the grid and this method does not
    // depend on what a caller left in them.
    CollectSideNodes(graph, cellIdx, side, m_sideNodes);

    bool linked = false;
    uptr i = 0, j = 0;
    while (i < m_sideNodes.GetSize() && j < m_otherSideNodes.GetSize()) {
        const SideNode &a = m_sideNodes[i];
        const SideNode &b = m_otherSideNodes[j];
        // The node that lags along the border has no partner, since the other list has already
        // passed its position.
        if (a.m_pos != b.m_pos) {
            (a.m_pos < b.m_pos ? i : j) += 1;
            continue;
        }
        const float gap = a.m_altitude - b.m_altitude;
        // At equal positions the lower node is dropped, because the altitudes still to come in the
        // other list are no lower. With a tolerance of 0.5, altitudes 1 and 3 against 3.2 drop 1
        // and then join 3.
        if (gap > m_altitudeTolerance || -gap > m_altitudeTolerance) {
            (a.m_altitude < b.m_altitude ? i : j) += 1;
            continue;
        }
        // Both ends are written, so that removal and re-indexing can reach the partner from either
        // graph.
        graph.m_links[a.m_nodeIdx].m_graphIdx = entry->m_graphIdx;
        graph.m_links[a.m_nodeIdx].m_nodeIdx = b.m_nodeIdx;
        other.m_links[b.m_nodeIdx].m_graphIdx = u32(graph.m_indexInGrid);
        other.m_links[b.m_nodeIdx].m_nodeIdx = a.m_nodeIdx;
        linked = true;
        ++i;
        ++j;
    }
    // The neighbour's tile now has new links; the inserted graph's covered cells were invalidated
    // when they were claimed.
    if (linked && IsTileMode()) m_database->m_geometryBuildingManager.InvalidateCell(next);
}

void AbstractGraphCellGrid::SetGraphIndex(AbstractGraph &graph, i32 index) {
    // A graph without an index has nothing pointing at it yet, so just the member is set.
    // Otherwise it is moving, and partner links and cell entries that carry the old index must
    // follow.
    if (graph.m_indexInGrid != -1 && index != -1) {
        const u32 nodeCount = graph.GetNodeCount();
        for (u32 n = 0; n < nodeCount; ++n) {
            if (!graph.IsNodeLinked(n)) continue;
            const AbstractGraphNodeLink &link = graph.m_links[n];
            AbstractGraph *partner = GetAbstractGraph(link.m_graphIdx);
            // The node index is checked against the partner's own count, as it addresses that
            // graph's link array.
            if (partner && link.m_nodeIdx < partner->GetNodeCount())
                partner->m_links[link.m_nodeIdx].m_graphIdx = u32(index);
        }
        const bool tiles = IsTileMode();
        ForEachCoveredCell(graph, [&](AbstractGraphCellEntry &entry, const CellPos &pos) {
            entry.m_graphIdx = u32(index);
            if (tiles) InvalidateCellAndNeighbours(pos);
        });
    }
    graph.m_indexInGrid = index;
}

void AbstractGraphCellGrid::RemoveAbstractGraph(AbstractGraph *graph) {
    // The graph must occupy the slot it claims. One that was already removed has index -1, so a
    // repeated call does nothing while the object is alive.
    if (!graph || graph->m_indexInGrid < 0 || uptr(graph->m_indexInGrid) >= m_graphs.GetSize() ||
        m_graphs[uptr(graph->m_indexInGrid)] != graph)
        return;
    const u32 nodeCount = graph->GetNodeCount();
    for (u32 n = 0; n < nodeCount; ++n) {
        AbstractGraphNodeLink &link = graph->m_links[n];
        // Reset ahead of the link test, so unlinked nodes lose their mesh status too.
        link.m_meshPresent = 0xFFFFFFFF;
        if (!graph->IsNodeLinked(n)) continue;
        AbstractGraph *partner = GetAbstractGraph(link.m_graphIdx);
        if (partner && link.m_nodeIdx < partner->GetNodeCount()) {
            // The partner's end is cleared first, while this link still tells where it is. Left in
            // place, it would point at whichever graph later takes the index.
            partner->m_links[link.m_nodeIdx].m_graphIdx = 0xFFFFFFFF;
            partner->m_links[link.m_nodeIdx].m_nodeIdx = 0xFFFF;
        }
        link.m_graphIdx = 0xFFFFFFFF;
        link.m_nodeIdx = 0xFFFF;
    }
    const u32 index = u32(graph->m_indexInGrid);
    const bool tiles = IsTileMode();
    ForEachCoveredCell(*graph, [&](AbstractGraphCellEntry &entry, const CellPos &pos) {
        if (entry.m_graphIdx != index) return; // another graph's since
        entry = AbstractGraphCellEntry();
        if (tiles) InvalidateCellAndNeighbours(pos);
    });
    const uptr last = m_graphs.GetSize() - 1;
    // The last graph fills the hole and keeps the array dense: removing index 1 of 5 moves graph 4
    // to index 1. When the removed graph is itself last, nothing moves.
    if (index != last) {
        // Re-indexed before it moves, so that links among its own nodes still find it.
        SetGraphIndex(*m_graphs[last], i32(index));
        m_graphs[index] = m_graphs[last];
    }
    m_graphs.PopBack();
    // Set before the release, so that other holders of a reference find the graph marked as
    // outside the grid.
    graph->m_indexInGrid = -1;
    graph->Release();
}

void AbstractGraphCellGrid::Clear() {
    // All graphs leave together, so there is no pairwise unlinking or re-indexing; the grid just
    // gives up its references.
    for (AbstractGraph *graph : m_graphs) {
        graph->m_indexInGrid = -1;
        graph->Release();
    }
    m_graphs.ClearAndRelease();
    m_sideNodes.ClearAndRelease();
    m_otherSideNodes.ClearAndRelease();
    if (m_entries) MemoryHeap::GetGlobalHeap()->Free(m_entries);
    m_entries = nullptr;
    m_entryCount = 0;
    // With no entries and an empty box, the next insertion starts the grid afresh from its own
    // box.
    m_cellBox.Clear();
}

// Refreshes the mesh status of border nodes in the given cells after their floors may have
// changed. Links between nodes stay as they are.
void AbstractGraphCellGrid::UpdateNodesMeshStatus(const CellBox &box) {
    if (box.IsEmpty() || m_cellBox.IsEmpty()) return;
    CellBox cells;
    if (!CellBox::Intersect(box, m_cellBox, cells)) return;
    for (Box2iRowMajorIterator it(&m_cellBox, &cells); !it.IsFinished(); it.Next()) {
        const AbstractGraphCellEntry &entry = m_entries[it.GetOuterIdx()];
        AbstractGraph *graph = GetAbstractGraph(entry.m_graphIdx);
        // Skips cells that have no graph or no cell blob, which have no nodes to update.
        if (!graph || entry.m_cellIdx >= graph->m_blob->m_cells.GetCount()) continue;
        for (u32 side = 0; side < 4; ++side) {
            CollectSideNodes(*graph, entry.m_cellIdx, side, m_sideNodes);
            SetMeshPresent(*graph, m_sideNodes, CellPos{it.GetX(), it.GetY()});
        }
    }
}

// Finds the node lying on a border half-edge: the half-edge's type picks the side, its floor picks
// the floor blob, and the first node within the edge's extent is taken. On false, out is left
// untouched.
bool AbstractGraphCellGrid::GetNodeFromNavHalfEdge(const NavHalfEdgeRawPtr &halfEdge,
                                                   AbstractGraphNodeRawPtr &out) const {
    const NavFloor *floor = halfEdge.m_navFloor;
    if (!halfEdge.IsValid() || !floor->m_navFloorBlob) return false;
    const NavFloorBlob &blob = *floor->m_navFloorBlob;
    const u32 h = halfEdge.GetHalfEdgeIndex();
    if (h >= blob.GetHalfEdgeCount()) return false;
    const u32 side = NavHalfEdgeWord::GetType(blob.GetHalfEdgeWord(h));
    // Boundary types come first and double as side indices 0 to 3; a larger type is no cell
    // border.
    if (side > NavHalfEdgeType_CellBoundarySouth) return false;
    const AbstractGraphCellEntry *entry = FindEntry(floor->m_cellPos);
    if (!entry) return false;
    AbstractGraph *graph = GetAbstractGraph(entry->m_graphIdx);
    if (!graph || entry->m_cellIdx >= graph->m_blob->m_cells.GetCount()) return false;
    const AbstractGraphCellBlob &cell = *graph->m_blob->m_cells.GetValues()[entry->m_cellIdx].Get();
    const AbstractGraphFloorBlob *match = nullptr;
    for (u32 f = 0; f < cell.m_floors.GetCount() && !match; ++f)
        if (FloorOf(cell, f).m_floorIdx == floor->m_floorIdx) match = &FloorOf(cell, f);
    if (!match || match->m_nodeCountOnSide[side] == 0) return false;

    const u32 startVertex = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(h));
    // A half-edge stores its start vertex, so its end is the start of the next one.
    const u32 endVertex = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(NavHalfEdgeNext(h)));
    const NavVertex &a = blob.m_vertices.GetValues()[startVertex];
    const NavVertex &b = blob.m_vertices.GetValues()[endVertex];
    const float altA = blob.m_altitudes.GetValues()[startVertex];
    const float altB = blob.m_altitudes.GetValues()[endVertex];
    const u32 posA = (side & 1) ? a.x : a.y;
    const u32 posB = (side & 1) ? b.x : b.y;
    // Ordered because the edge may run either way along the border.
    const u32 posLo = posA < posB ? posA : posB, posHi = posA < posB ? posB : posA;
    const float altLo = altA < altB ? altA : altB, altHi = altA < altB ? altB : altA;
    const u32 first = match->m_firstNodeOnSide[side];
    for (u32 i = first; i < first + match->m_nodeCountOnSide[side]; ++i) {
        const AbstractGraphNodePosBlob &p = match->m_positions.GetValues()[i];
        const u32 along = (side & 1) ? p.x : p.y;
        const float altitude = match->m_altitudes.GetValues()[i];
        // Bounds are inclusive. For an edge from 10 to 30 with altitudes 2 to 3, a node at 20 and
        // 2.5 matches, while one at 20 and 3.5 belongs elsewhere.
        if (along < posLo || along > posHi || altitude < altLo || altitude > altHi) continue;
        out.m_graph = graph;
        out.m_nodeIdx = match->m_firstNodeIdx + i;
        return true;
    }
    return false;
}

void AbstractGraphCellGrid::SendVisualDebug(DisplayListScope &list) const {
    // The value 3 combines both debug flags. The colour follows the array index, so a graph can
    // change colour when a removal re-indexes it.
    for (uptr i = 0; i < m_graphs.GetSize(); ++i)
        m_graphs[i]->SendVisualDebug(list, VisualColor::GetDistinctColorSkippingFirst(u32(i)), 3);
}

} // namespace Ostra
