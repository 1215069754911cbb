/*
 * Turns the border cells of one chunk into an abstract graph blob in three stages that Generate
 * runs in order: nodes from cell-boundary half-edges, path costs between nodes, then a nested
 * blob. The stages share the generator's arrays, and nodes are numbered in creation order, so
 * floors and cells refer to theirs by first index and count. The blob builders only read those
 * arrays, which therefore have to be complete before the build. Init supplies the navigation data,
 * the mesh blob and the statistics beforehand.
 */
#include "wendralruntime/abstractgraph/blobs/abstractgraphgenerator.h"

#if defined(WENDRAL_DEV)

#include "wendralruntime/abstractgraph/blobs/abstractgraphdatagenerator.h"
#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include "wendralruntime/queries/multidestinationpathfinderquery.h"
#include "wendralruntime/visualdebug/cellboxfilter.h"

#include <cfloat>
#include <chrono>

namespace Ostra {

namespace {

// One integer coordinate inside the cell, by the node's side.
constexpr i32 NodeInsideStep[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};

// Whole microseconds are scaled in double and narrowed to float last, which keeps rounding to one
// step.
float SecondsSince(std::chrono::steady_clock::time_point start) {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    return float(double(us) * 1e-6);
}

// The link half-edges of side s of a floor, in stored order, through the record edges of its side.
template <typename F>
void ForEachBoundaryHalfEdge(const NavFloorBoundaryBlob &boundary, const NavFloorBlob &floor, u32 side,
                             F &&visit) {
    for (u32 e = boundary.m_firstEdge[side], end = e + boundary.m_edgeCount[side]; e < end; ++e) {
        u32 first = 0, count = 0;
        // A record edge without a half-edge group adds nothing, so a side can have edges and still
        // yield no visit.
        if (!floor.GetRecordEdgeGroup(e, first, count)) continue;
        for (u32 k = 0; k < count; ++k)
            visit(u32(floor.m_linkHalfEdges.GetValues()[first + k]));
    }
}

class AbstractGraphFloorBlobBuilder final : public BlobBuilder<AbstractGraphFloorBlob> {
public:
    AbstractGraphFloorBlobBuilder(const AbstractGraphGenerator &generator,
                                  const AbstractGraphGenerator::Floor &floor)
        : m_generator(generator), m_floor(floor) {}
    // Also runs while IsWriting is false, when no value may be stored. Both array allocations
    // therefore come before the early return, so that they are requested in either case and with
    // the same counts.
    void DoBuild() override {
        AbstractGraphFloorBlob *root = GetRoot();
        if (IsWriting()) {
            root->m_floorIdx = m_floor.m_floorIdx;
            root->m_firstNodeIdx = m_floor.m_firstNodeIdx;
            for (u32 s = 0; s < 4; ++s) {
                root->m_firstNodeOnSide[s] = m_floor.m_firstNodeOnSide[s];
                root->m_nodeCountOnSide[s] = m_floor.m_nodeCountOnSide[s];
            }
        }
        float *altitudes =
            AllocArray(BlobField(root, &AbstractGraphFloorBlob::m_altitudes), m_floor.m_nodeCount);
        AbstractGraphNodePosBlob *positions =
            AllocArray(BlobField(root, &AbstractGraphFloorBlob::m_positions), m_floor.m_nodeCount);
        if (!IsWriting()) return;
        // Element i of both arrays belongs to graph node m_firstNodeIdx + i, which relies on a
        // floor's nodes being consecutive.
        for (u32 i = 0; i < m_floor.m_nodeCount; ++i) {
            const AbstractGraphGenerator::Node &node = m_generator.GetNode(m_floor.m_firstNodeIdx + i);
            altitudes[i] = node.m_altitude;
            positions[i] = node.m_pixel;
        }
    }

private:
    const AbstractGraphGenerator &m_generator;
    const AbstractGraphGenerator::Floor &m_floor;
};

class AbstractGraphCellBlobBuilder final : public BlobBuilder<AbstractGraphCellBlob> {
public:
    AbstractGraphCellBlobBuilder(const AbstractGraphGenerator &generator,
                                 const AbstractGraphGenerator::Cell &cell)
        : m_generator(generator), m_cell(cell) {}
    void DoBuild() override {
        AbstractGraphCellBlob *root = GetRoot();
        if (IsWriting()) root->m_cellPos = m_cell.m_pos;
        BlobRef<AbstractGraphFloorBlob> *refs =
            AllocArray(BlobField(root, &AbstractGraphCellBlob::m_floors), m_cell.m_floorCount);
        // The nested floors are built even when refs is null and there is no reference to fill;
        // only the target passed down changes.
        for (u32 f = 0; f < m_cell.m_floorCount; ++f) {
            AbstractGraphFloorBlobBuilder floor(m_generator,
                                                m_generator.GetFloors()[m_cell.m_firstFloor + f]);
            BlobRef<AbstractGraphFloorBlob> *ref = BlobElement(refs, f);
            BuildNestedRecord<AbstractGraphFloorBlob>(ref ? &ref->m_array : nullptr, floor);
        }
    }

private:
    const AbstractGraphGenerator &m_generator;
    const AbstractGraphGenerator::Cell &m_cell;
};

// The filter's bits inside the graph blob: their count and the words that hold them.
class CellBoxFilterBitsBuilder final : public BlobBuilder<AbstractGraphBlob> {
public:
    explicit CellBoxFilterBitsBuilder(const CellBoxFilter &filter) : m_filter(filter) {}
    // Works on the same root as AbstractGraphBlobBuilder, which runs it through BuildContentWith,
    // so it fills fields of that blob instead of making a nested record.
    void DoBuild() override {
        AbstractGraphBlob *root = GetRoot();
        if (IsWriting()) root->m_coveredCellBitCount = m_filter.GetBitCount();
        CopyArray(BlobField(root, &AbstractGraphBlob::m_coveredCellBits), m_filter.GetWords(),
                  m_filter.GetWordCount());
    }

private:
    const CellBoxFilter &m_filter;
};

class AbstractGraphBlobBuilder final : public BlobBuilder<AbstractGraphBlob> {
public:
    explicit AbstractGraphBlobBuilder(const AbstractGraphGenerator &generator) : m_generator(generator) {}
    // Needs a generator with its mesh blob and filter set, as both are dereferenced unchecked.
    // Scalars and values are stored only while writing, but the arrays and nested cells are
    // requested in the same order every time.
    void DoBuild() override {
        AbstractGraphBlob *root = GetRoot();
        const NavMeshElementBlob &mesh = *m_generator.GetNavMeshBlob();
        const CellBoxFilter &filter = *m_generator.GetFilter();
        const u32 n = m_generator.GetNodeCount();
        if (IsWriting()) {
            root->m_genParameters = mesh.m_genParameters;
            root->m_unused36 = mesh.m_guidStamp;
            root->m_cellBox = filter.GetCellBox();
        }
        // Despite their names, m_unused28 and m_unused36 carry data: the mesh's guids and its guid
        // stamp.
        CopyArray(reinterpret_cast<BlobArray<OvGuid> *>(BlobField(root, &AbstractGraphBlob::m_unused28)),
                  mesh.m_guids.GetValues(), mesh.m_guids.GetCount());
        CellBoxFilterBitsBuilder bits(filter);
        BuildContentWith(bits);
        AbstractGraphNodeBlob *nodes = AllocArray(BlobField(root, &AbstractGraphBlob::m_nodes), n);
        // One entry per unordered pair of nodes. At the limit of 65535 nodes this is 2147385345
        // entries, which still fits 32 bits.
        const u32 entries = n ? u32(u64(n) * (n - 1) / 2) : 0;
        float *costs = AllocArray(BlobField(root, &AbstractGraphBlob::m_costs), entries);
        if (IsWriting()) {
            for (u32 i = 0; i < n; ++i)
                nodes[i] = m_generator.GetNode(i).m_record;
            // Every pair starts at -1, and pairs without a link keep that value, so it means "no
            // cost" to whoever reads the array.
            for (u32 e = 0; e < entries; ++e)
                costs[e] = -1.0f;
            for (u32 i = 0; i < n; ++i) {
                const Array<u16> &neighbours = m_generator.GetNeighbours(i);
                for (uptr k = 0; k < neighbours.GetSize(); ++k) {
                    const u64 a = i < neighbours[k] ? i : neighbours[k],
                              b = i < neighbours[k] ? neighbours[k] : i;
                    // Index of pair a < b in the upper triangle stored row by row without its
                    // diagonal. With n = 4, (0, 1) is 0, (0, 3) is 2, (1, 2) is 4 - 1 + 2 - 1 - 1
                    // = 3 and (2, 3) is 5, the last of 6. Each linked pair is written twice, once
                    // from either node's list, with the same cost.
                    costs[a * n - a * (a + 1) / 2 + b - a - 1] = m_generator.GetCosts(i)[k];
                }
            }
        }
        const Array<AbstractGraphGenerator::Cell> &cells = m_generator.GetCells();
        BlobRef<AbstractGraphCellBlob> *refs =
            AllocArray(BlobField(root, &AbstractGraphBlob::m_cells), u32(cells.GetSize()));
        for (u32 c = 0; c < cells.GetSize(); ++c) {
            AbstractGraphCellBlobBuilder cell(m_generator, cells[c]);
            BlobRef<AbstractGraphCellBlob> *ref = BlobElement(refs, c);
            BuildNestedRecord<AbstractGraphCellBlob>(ref ? &ref->m_array : nullptr, cell);
        }
    }

private:
    const AbstractGraphGenerator &m_generator;
};

} // namespace

// A floor without boundary or floor blob gives 0, which makes CreateNodes skip it.
// CollectFloorNodes relies on this when it dereferences both without a check.
u8 AbstractGraphFloorBoundarySides(const NavCell &cell, u32 floorIdx) {
    const NavFloorBoundaryBlob *boundary = cell.m_floors[floorIdx].m_boundary;
    const NavFloorBlob *floor = cell.GetNavFloorBlob(floorIdx);
    if (!boundary || !floor) return 0;
    u8 mask = 0;
    for (u32 s = 0; s < 4; ++s) {
        bool any = false;
        ForEachBoundaryHalfEdge(*boundary, *floor, s, [&any](u32) { any = true; });
        if (any) mask = u8(mask | (1u << s));
    }
    return mask;
}

AbstractGraphGenerator::~AbstractGraphGenerator() {
    ClearGraph();
}

// Drops only the graph; the filter, statistics and navigation data stay, so one Init serves many
// Generate calls.
void AbstractGraphGenerator::ClearGraph() {
    m_nodes.Clear();
    m_neighbours.Clear();
    m_costs.Clear();
    m_cells.Clear();
    m_floors.Clear();
}

// Keeps plain pointers into data, including its statistics, so data has to outlive their use here.
void AbstractGraphGenerator::Init(AbstractGraphDataGenerator &data) {
    ClearGraph();
    m_filter.Reset();
    m_statistics = &data.GetStatistics();
    m_navData = data.GetNavData();
    m_navMeshBlob = data.GetNavMeshBlob();
}

// The filter must not be null once there are nodes, because the blob takes its cell box and bits
// from it. out is emptied first and assigned only after a successful build, so a failure never
// leaves an older graph in it. An empty out with a true result means a chunk without nodes.
bool AbstractGraphGenerator::Generate(Ptr<BlobHandler> &out, CellBoxFilter *filter, const CellPos *positions,
                                      const u8 *masks, u32 count) {
    ClearGraph();
    m_filter = filter;
    out.Reset();
    if (!CreateNodes(positions, masks, count)) return false;
    if (m_nodes.IsEmpty()) {
        LogMessage(LogMessageId_Info, "AbstractGraph has no AbstractGraphNode\n");
        return true;
    }
    ComputeCosts();
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<AbstractGraphBlob>());
    AbstractGraphBlobBuilder builder(*this);
    if (!builder.Build(*handler)) {
        OSTRA_LOG_ERROR("Could not build the AbstractGraphBlob of the chunk at (%d, %d)",
                        filter->GetCellBox().m_minX, filter->GetCellBox().m_minY);
        return false;
    }
    out = handler;
    return true;
}

// Makes one node at the middle of each boundary half-edge on the sides in mask. On false the floor
// is not recorded, but nodes already added remain until the next ClearGraph.
bool AbstractGraphGenerator::CollectFloorNodes(const NavCell &cell, u32 floorIdx, u8 mask, u32 keptFloorIdx,
                                               u32 cellIdx) {
    const NavFloorBoundaryBlob &boundary = *cell.m_floors[floorIdx].m_boundary;
    const NavFloorBlob &blob = *cell.GetNavFloorBlob(floorIdx);
    const DatabaseGenMetrics &metrics = m_navData->GetDatabase()->m_genMetrics;
    Floor floor;
    floor.m_floorIdx = floorIdx;
    floor.m_firstNodeIdx = u32(m_nodes.GetSize());
    bool fits = true;
    for (u32 s = 0; s < 4; ++s) {
        if (!(mask & (1u << s))) continue;
        // Counted from the floor's own first node, not from the start of the graph. A flagged side
        // without half-edges gets a count of 0 here; sides outside the mask keep 0 for both
        // values.
        floor.m_firstNodeOnSide[s] = u16(floor.m_nodeCount);
        ForEachBoundaryHalfEdge(boundary, blob, s, [&](u32 h) {
            // The visitor cannot stop the loop around it, so the flag turns the remaining visits
            // into no-ops. The last node accepted has index 65534.
            if (!fits || m_nodes.GetSize() >= MaxIndex) {
                fits = false;
                return;
            }
            // A half-edge stores only its start vertex; its end is the start of the next half-edge
            // in the triangle.
            const NavVertex &a = blob.GetStartVertex(h), &b = blob.GetStartVertex(NavHalfEdgeNext(h));
            const u32 va = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(h));
            const u32 vb = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(NavHalfEdgeNext(h)));
            Node node;
            // The midpoint is rounded down: x values 3 and 6 give 4.
            node.m_pixel = {u8((u32(a.x) + b.x) / 2), u8((u32(a.y) + b.y) / 2)};
            node.m_altitude = (blob.m_altitudes.GetValues()[va] + blob.m_altitudes.GetValues()[vb]) * 0.5f;
            node.m_triangle = NavTrianglePtr(cell.GetCurrentFloor(floorIdx), u16(NavHalfEdgeTriangle(h)));
            // The record holds indices within the graph: keptFloorIdx counts only kept floors,
            // while the triangle pointer uses the floor's index in the mesh cell.
            node.m_record = {u16(cellIdx), u16(keptFloorIdx)};
            // The midpoint lies on the cell's edge, so it is moved one coordinate inwards to
            // belong to this cell. Pixel x 200 on side 0 gives the offset 128 * 200 - 1 = 25599
            // from the cell's origin. The sum is done in 64-bit integers and becomes float only
            // when scaled, since one coordinate could vanish in float rounding.
            const i64 x = i64(cell.GetCellPos().x) * metrics.cellSizeInCoord + 128 * i64(node.m_pixel.x) +
                          NodeInsideStep[s][0];
            const i64 y = i64(cell.GetCellPos().y) * metrics.cellSizeInCoord + 128 * i64(node.m_pixel.y) +
                          NodeInsideStep[s][1];
            node.m_position = Vec3f{float(x) * metrics.integerPrecision, float(y) * metrics.integerPrecision,
                                    node.m_altitude};
            m_nodes.PushBack(node);
            ++floor.m_nodeCount;
            ++floor.m_nodeCountOnSide[s];
        });
    }
    if (!fits) return false;
    m_floors.PushBack(floor);
    return true;
}

// Visits the cells in the order given, which fixes the numbering of cells and nodes. Stops at the
// first position that cannot be used; missing navigation data or a missing grid fails without a
// message.
bool AbstractGraphGenerator::CreateNodes(const CellPos *positions, const u8 *masks, u32 count) {
    const auto start = std::chrono::steady_clock::now();
    Database *database = m_navData ? m_navData->GetDatabase() : nullptr;
    bool ok = database != nullptr && database->m_navCellGrid != nullptr;
    const CellBox box = ok ? database->m_navCellGrid->GetCellBox() : CellBox();
    for (u32 i = 0; ok && i < count; ++i) {
        const CellPos &pos = positions[i];
        // Checked before the lookup, so the grid is asked only for positions inside its own box.
        if (!box.ContainsPos(pos.x, pos.y)) {
            OSTRA_LOG_ERROR(
                "Given CellPosBorder #%u at (%d, %d) is not inside the ActiveData's CellBox(%d, %d, %d, %d)",
                i, pos.x, pos.y, box.m_minX, box.m_minY, box.m_maxX, box.m_maxY);
            ok = false;
            break;
        }
        const NavCell *cell = database->m_navCellGrid->GetNavCellAtCellPos(pos);
        if (!cell) {
            OSTRA_LOG_ERROR("No NavCell for CellPosBorder #%u at (%d, %d)", i, pos.x, pos.y);
            ok = false;
            break;
        }
        Cell out;
        out.m_pos = pos;
        out.m_firstFloor = u32(m_floors.GetSize());
        const u32 cellIdx = u32(m_cells.GetSize());
        for (u32 k = 0; ok && k < cell->m_floorCount; ++k) {
            // Keeps a floor only if it has a boundary half-edge on a flagged side. Sides 0110 with
            // mask 0101 leave 0100, so it stays; a skipped floor uses up no kept index, so mesh
            // floor 1 can be kept floor 0.
            const u8 sides = u8(AbstractGraphFloorBoundarySides(*cell, k) & masks[i]);
            if (!sides) continue;
            if (cellIdx >= MaxIndex || out.m_floorCount >= MaxIndex ||
                !CollectFloorNodes(*cell, k, masks[i], out.m_floorCount, cellIdx)) {
                OSTRA_LOG_ERROR(
                    "The chunk CellBox(%d, %d, %d, %d) needs more than %u nodes, cells or floors of a "
                    "cell: make AbstractGraphExtentsInNumberOfCells smaller",
                    m_filter ? m_filter->GetCellBox().m_minX : 0,
                    m_filter ? m_filter->GetCellBox().m_minY : 0,
                    m_filter ? m_filter->GetCellBox().m_maxX : 0,
                    m_filter ? m_filter->GetCellBox().m_maxY : 0, MaxIndex);
                ok = false;
                break;
            }
            ++out.m_floorCount;
        }
        // Cells without a kept floor are left out. cellIdx, read before the floors were collected,
        // is then the index this cell receives here.
        if (ok && out.m_floorCount) m_cells.PushBack(out);
    }
    // Added rather than assigned, so the time sums over the chunks, failed ones included.
    if (m_statistics) m_statistics->m_nodeCreationTime += SecondsSince(start);
    return ok;
}

// Needs a successful CreateNodes and empty neighbour lists, since links are appended. One search
// settles a pair and its cost is stored for both directions.
void AbstractGraphGenerator::ComputeCosts() {
    const auto start = std::chrono::steady_clock::now();
    const u32 n = u32(m_nodes.GetSize());
    m_neighbours.Resize(n);
    m_costs.Resize(n);
    Database *database = m_navData->GetDatabase();
    Ptr<MultiDestinationPathFinderQuery> query;
    query.Adopt(new MultiDestinationPathFinderQuery());
    query->BindToDatabase(database);
    query->m_computationMode = MultiDestinationMode_Costs;
    // Costs are to come from the mesh itself, not from abstract graphs, with the chunk's filter
    // set on the query.
    query->m_abstractGraphTraversalMode = PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS;
    query->SetCellFilter(m_filter.Get());
    Array<u16> destinations;
    // Searches each pair at most once. If 0, 2 and 5 are connected, node 0 tries all higher nodes
    // and links 2 and 5; node 2 finds no group member below it and is skipped; node 5 searches
    // only for 2. The first neighbour is the group's lowest node because nodes are handled in
    // ascending order.
    for (u32 i = 0; i < n; ++i) {
        destinations.Clear();
        if (!m_neighbours[i].IsEmpty()) {
            // Reached from the group's lowest node: only the members below i are left to link.
            const Array<u16> &group = m_neighbours[m_neighbours[i][0]];
            for (uptr k = 0; k < group.GetSize(); ++k)
                if (group[k] < i) destinations.PushBack(group[k]);
        } else {
            for (u32 j = i + 1; j < n; ++j)
                destinations.PushBack(u16(j));
        }
        if (destinations.IsEmpty()) continue;
        MultiDestinationPathFinderEnd from(m_nodes[i].m_position);
        from.m_trianglePtr = m_nodes[i].m_triangle;
        query->Initialize(from);
        for (uptr d = 0; d < destinations.GetSize(); ++d) {
            MultiDestinationPathFinderEnd to(m_nodes[destinations[d]].m_position);
            to.m_trianglePtr = m_nodes[destinations[d]].m_triangle;
            query->AddDestination(to);
        }
        query->PerformQueryBlocking(&database->m_workingMemory);
        // A search that does not finish adds no link, and its pairs are not tried again, so they
        // stay at -1 in the blob.
        if (query->GetResult() != MultiDestinationPathFinderResult_Done) continue;
        for (uptr d = 0; d < destinations.GetSize(); ++d) {
            const float cost = query->GetDestinationCost(u32(d));
            // FLT_MAX stands for a destination without a path; storing it would link unconnected
            // nodes and spoil the grouping above.
            if (cost == FLT_MAX) continue;
            const u16 j = destinations[d];
            m_neighbours[i].PushBack(j);
            m_costs[i].PushBack(cost);
            m_neighbours[j].PushBack(u16(i));
            m_costs[j].PushBack(cost);
        }
    }
    if (m_statistics) m_statistics->m_costComputationTime += SecondsSince(start);
}

} // namespace Ostra

#endif
