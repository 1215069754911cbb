/*
 * Collects the spatialized points that lie in a box around a centre and can be reached from the
 * centre's floor. A run needs BindToDatabase, then Initialize, then PerformQueryWith; m_result
 * records which stage has been reached and how the run ended. SetupTraversal turns the world box
 * into integer and cell bounds and queues the first floor. PerformQueryWith then pops nodes until
 * none remain: a floor yields its points and queues linked floors and graph edges, while an edge
 * queues the floor and the edges at its end vertex. The queue, the visit marks and the arrays of
 * floors and edges live in a context held by the working memory, which is released on the way out.
 */
#include "wendralruntime/queries/utils/basespatializedpointcollectorinaabbquery.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/spatializedpointcollectorinaabbqueryblob.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/spatializedpoint.h"
#include "wendralruntime/queries/utils/spatializedpointcollectorcontext.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

namespace {

constexpr u32 StatCategoryNone = PerformQueryStat_None;
// Inverted on purpose, with min above max, to mark extents that have not been given. No walk uses
// it, because PerformQueryWith refuses to run until Initialize has replaced it.
const Box3f UnsetExtentBox{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};

// False for NaN as well as for both infinities. SetupTraversal relies on this before converting
// coordinates to integers, since such values have no integer counterpart.
bool IsFinite(const Vec3f &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// C++ division rounds towards zero, which would merge the cells on either side of the origin. With
// a = -300 and b = 256, q is -1 with a remainder of -44, so the result is -2; with a = -512 the
// remainder is 0 and -2 is kept. b must not be 0.
i64 FloorDiv(i64 a, i64 b) {
    const i64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A coordinate on a cell boundary along x belongs to the lower cell.
i64 LowerBoundary(i64 x) {
    // INT64_MIN is returned unchanged because subtracting 1 would overflow. With a cell size of
    // 256, x = 256 becomes 255 and falls in cell 0, while x = 257 becomes 256 and falls in cell 1.
    return x == INT64_MIN ? x : x - 1;
}

// Saturates instead of wrapping, so a huge box keeps its order: a cell number above INT_MAX
// becomes INT_MAX and not a negative cell.
i32 ClampCell(i64 v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : i32(v);
}

// Queues an element whose visit mark was just tried: its future index in its array, with the bit of
// its kind, then the element itself. False, reported, when some part cannot be stored.
template <typename T>
bool Enqueue(SpatializedPointCollectorContext &context, bool marked, WorkingMemArray<T> &array, u32 kindBit,
             const T &element) {
    // The caller's mark is made while the arguments are evaluated, before this body runs. An
    // element that fails further down therefore stays marked as visited, although it was never
    // queued.
    if (!marked) {
        OSTRA_LOG_WARNING("Not enough working memory for storing Status for NavGraphEdge edge or NavFloor");
        return false;
    }
    // The index is read before the element is added, so it is the slot PushBack will fill. Room is
    // reserved before the node is queued; otherwise a full array could leave a queued node that
    // points at no element.
    const u32 index = array.GetCount();
    if (!array.Reserve(index + 1)) {
        OSTRA_LOG_WARNING(
            "Not enough working memory for storing the NavFloorRawPtr associated to an AstarNode");
        return false;
    }
    // The kind bit shares the word with the index, so the third floor is queued as 2 |
    // FloorNodeBit and the third edge as plain 2. Indices must stay below that bit.
    if (!context.PushNode(index | kindBit)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing all the CollectorTraversalNodeIdx");
        return false;
    }
    return array.PushBack(element);
}

} // namespace

BaseSpatializedPointCollectorInAABBQuery::BaseSpatializedPointCollectorInAABBQuery()
    : m_extentBox(UnsetExtentBox), m_centerIntegerPos(InvalidWorldIntegerPos) {
    m_queryStat = StatCategoryNone;
}

BaseSpatializedPointCollectorInAABBQuery::~BaseSpatializedPointCollectorInAABBQuery() = default;

// Returns the query to its unbound defaults, so Initialize must follow before a run does anything.
// It also drops the centre triangle and resets the ranges, so SetCenterTrianglePtr and any custom
// range have to come after it.
void BaseSpatializedPointCollectorInAABBQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    m_queryStat = StatCategoryNone;
    ResetPositionSpatializationRange(database);
    m_extentBox = UnsetExtentBox;
    m_center = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_centerIntegerPos = InvalidWorldIntegerPos;
    m_integerBox = IntegerBox64();
    m_centerTrianglePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = SpatializedPointCollectorInAABBQueryResult_NotInitialized;
}

// Arms the query for one run. The centre triangle is left as it is, so one set between the binding
// and this call is kept, whereas an output block must be set afterwards because it is let go here.
void BaseSpatializedPointCollectorInAABBQuery::Initialize(const Vec3f &center, const Box3f &extentBox) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    const float extents[6] = {extentBox.m_min.x, extentBox.m_min.y, extentBox.m_min.z,
                              extentBox.m_max.x, extentBox.m_max.y, extentBox.m_max.z};
    // A NaN extent compares false and is not reported here; the finite test in SetupTraversal
    // stops it later.
    for (float e : extents)
        if (e < 0.0f) OSTRA_LOG_ERROR("Error, in an extentBox, all the coordinates must positive !");
    m_extentBox = extentBox;
    m_center = center;
    m_centerIntegerPos = InvalidWorldIntegerPos;
    m_integerBox = IntegerBox64();
    m_dynamicOutput.Reset();
    m_result = SpatializedPointCollectorInAABBQueryResult_NotProcessed;
}

// The extents are distances, not corners: with a centre x of 10, m_min.x = 2 and m_max.x = 3, x is
// accepted from 8 to 13, both included. A NaN coordinate fails the comparisons and is outside.
bool BaseSpatializedPointCollectorInAABBQuery::IsPositionInBox(const Vec3f &p) const {
    const Vec3f &c = m_center;
    const Box3f &e = m_extentBox;
    return p.x >= c.x - e.m_min.x && p.x <= c.x + e.m_max.x && p.y >= c.y - e.m_min.y &&
           p.y <= c.y + e.m_max.y && p.z >= c.z - e.m_min.z && p.z <= c.z + e.m_max.z;
}

// A point stands for an object from its position up to its height: a tall one whose base lies
// below the box (a free box's bounding cylinder, lowered by its radius) still reaches into it.
bool BaseSpatializedPointCollectorInAABBQuery::IsPointInBox(const SpatializedPoint &point) const {
    const Vec3f &p = point.GetPosition(), &c = m_center;
    const Box3f &e = m_extentBox;
    // A zero or negative height counts as a bare point, so top is never below p.z. With the box
    // bottom at 8, a point at z = 5 is kept with height 4 (top 9) and refused with height 2 (top
    // 7).
    const float top = p.z + (point.GetHeight() > 0.0f ? point.GetHeight() : 0.0f);
    return p.x >= c.x - e.m_min.x && p.x <= c.x + e.m_max.x && p.y >= c.y - e.m_min.y &&
           p.y <= c.y + e.m_max.y && top >= c.z - e.m_min.z && p.z <= c.z + e.m_max.z;
}

// The order matters: the finite test comes before any integer conversion, the cell box before the
// context that takes it, and both boxes before IsFloorInBox, which reads them. A false return does
// not release the context; PerformQueryWith does that.
bool BaseSpatializedPointCollectorInAABBQuery::SetupTraversal(WorkingMemory *workingMemory) {
    const Vec3f &c = m_center;
    const Box3f &e = m_extentBox;
    const Vec3f low{c.x - e.m_min.x, c.y - e.m_min.y, c.z - e.m_min.z};
    const Vec3f high{c.x + e.m_max.x, c.y + e.m_max.y, c.z + e.m_max.z};
    // A box no number stands for reaches no triangle; nothing is converted to integers.
    if (!m_database || !m_database->HasMetrics() || !m_database->m_activeNavFloorGrid || !IsFinite(c) ||
        !IsFinite(low) || !IsFinite(high)) {
        m_result = SpatializedPointCollectorInAABBQueryResult_NoStartTriangle;
        return false;
    }
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    if (!utils.FindTriangleFromPositionIfNotValid(m_centerTrianglePtr, c, m_rangeAbove, m_rangeBelow,
                                                  m_centerIntegerPos)) {
        m_result = SpatializedPointCollectorInAABBQueryResult_NoStartTriangle;
        return false;
    }

    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    m_integerBox.m_minX = metrics.WorldToInteger(low.x);
    m_integerBox.m_minY = metrics.WorldToInteger(low.y);
    m_integerBox.m_maxX = metrics.WorldToInteger(high.x);
    m_integerBox.m_maxY = metrics.WorldToInteger(high.y);

    // The corners' cells (a boundary x belongs to the lower cell, a boundary y to the upper one),
    // within the cells that have active floors.
    const i64 cellSize = metrics.GetCellSizeInCoordChecked();
    // With a cell size of 256, integer x bounds of 256 to 600 give cells 0 to 2, while the same
    // bounds along y give cells 1 to 2. Division happens in 64 bits and only the final cell number
    // is narrowed.
    CellBox cellBox(ClampCell(FloorDiv(LowerBoundary(m_integerBox.m_minX), cellSize)),
                    ClampCell(FloorDiv(m_integerBox.m_minY, cellSize)),
                    ClampCell(FloorDiv(LowerBoundary(m_integerBox.m_maxX), cellSize)),
                    ClampCell(FloorDiv(m_integerBox.m_maxY, cellSize)));
    const CellBox &grid = m_database->m_activeNavFloorGrid->GetCellBox();
    if (grid.IsEmpty()) {
        cellBox = CellBox();
    } else {
        // Intersects the two boxes, bounds included: cells -3 to 5 against a grid of 0 to 3 leave
        // 0 to 3.
        cellBox = CellBox(cellBox.m_minX > grid.m_minX ? cellBox.m_minX : grid.m_minX,
                          cellBox.m_minY > grid.m_minY ? cellBox.m_minY : grid.m_minY,
                          cellBox.m_maxX < grid.m_maxX ? cellBox.m_maxX : grid.m_maxX,
                          cellBox.m_maxY < grid.m_maxY ? cellBox.m_maxY : grid.m_maxY);
        // Boxes that do not meet give crossed bounds, such as 5 to 3, which are replaced by the
        // default box so that the context never receives them.
        if (cellBox.IsEmpty()) cellBox = CellBox();
    }

    SpatializedPointCollectorContext *context = workingMemory->CreateSpatializedPointCollectorContext();
    if (!context || !context->Init(workingMemory, m_database, cellBox)) {
        m_result = SpatializedPointCollectorInAABBQueryResult_LackOfWorkingMemory;
        return false;
    }
    NavFloor *centerFloor = m_centerTrianglePtr.GetNavFloor();
    // The triangle search is given the vertical ranges, not the box, so the floor it finds may lie
    // outside the box. That is a finished query with no points, not an error.
    if (!IsFloorInBox(*context, centerFloor)) {
        m_result = SpatializedPointCollectorInAABBQueryResult_Done;
        return false;
    }
    // Seeds the queue. Without this first node the loop in PerformQueryWith would end at once.
    if (!VisitFloor(*context, centerFloor)) {
        m_result = SpatializedPointCollectorInAABBQueryResult_LackOfWorkingMemory;
        return false;
    }
    return true;
}

// Goes from cheap to precise: cell, then the floor's horizontal bounds, then its altitudes. It is
// an overlap test of bounds, so a floor that passes may still have no point in the box.
bool BaseSpatializedPointCollectorInAABBQuery::IsFloorInBox(const SpatializedPointCollectorContext &context,
                                                            const NavFloor *floor) const {
    if (!floor || !floor->m_navFloorBlob) return false;
    const CellBox &cells = context.GetCellBox();
    const CellPos &cell = floor->m_cellPos;
    if (cells.IsEmpty() || cell.x < cells.m_minX || cell.x > cells.m_maxX || cell.y < cells.m_minY ||
        cell.y > cells.m_maxY)
        return false;
    // The blob's box is four bytes, min x, min y, max x, max y, in steps of 128 coordinates from
    // the cell's origin. For cell x = -1, a cell size of 12800 and box[2] = 50, the right side is
    // -12800 + 6400 = -6400, and the floor is refused only if m_minX is greater. Touching bounds
    // count as overlap.
    const i64 cellSize = m_database->m_genMetrics.cellSizeInCoord;
    const i64 originX = i64(cell.x) * cellSize, originY = i64(cell.y) * cellSize;
    const u8 *box = floor->m_navFloorBlob->m_box;
    if (originX + 128 * i64(box[2]) < m_integerBox.m_minX ||
        originX + 128 * i64(box[0]) > m_integerBox.m_maxX ||
        originY + 128 * i64(box[3]) < m_integerBox.m_minY ||
        originY + 128 * i64(box[1]) > m_integerBox.m_maxY)
        return false;
    const float low = m_center.z - m_extentBox.m_min.z, high = m_center.z + m_extentBox.m_max.z;
    return floor->m_altMax >= low && floor->m_altMin <= high;
}

// Only the two end vertices are tested, not the segment between them, so one end in the box is
// enough.
bool BaseSpatializedPointCollectorInAABBQuery::IsGraphEdgeInBox(const NavGraphEdgeRawPtr &edge) const {
    const NavGraph *graph = edge.m_navGraph;
    if (!graph) return false;
    if (!graph->m_navGraphBlob) {
        OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return false;
    }
    if (edge.m_startVertexIdx >= graph->GetVertexCount()) return false;
    if (IsPositionInBox(graph->GetVertexPosition(edge.m_startVertexIdx))) return true;
    // The neighbour lookup may give an index that is no vertex of the graph, so it is compared
    // with the vertex count before its position is read.
    const u16 end = graph->GetNeighborVertexIdx(edge.m_startVertexIdx, edge.m_neighborNumber);
    return end < graph->GetVertexCount() && IsPositionInBox(graph->GetVertexPosition(end));
}

// Queues without asking whether the floor is new or in the box; SetupTraversal has just tested its
// floor, and the walk goes through VisitFloorIfNew.
bool BaseSpatializedPointCollectorInAABBQuery::VisitFloor(SpatializedPointCollectorContext &context,
                                                          NavFloor *floor) {
    m_lackOfMemory = !Enqueue(context, context.MarkFloorVisited(floor), context.m_floors,
                              SpatializedPointCollectorContext::FloorNodeBit, floor);
    return !m_lackOfMemory;
}

bool BaseSpatializedPointCollectorInAABBQuery::VisitGraphEdge(SpatializedPointCollectorContext &context,
                                                              const NavGraphEdgeRawPtr &edge) {
    // Edges use kind bit 0, so their node value is directly the index in m_edges.
    m_lackOfMemory = !Enqueue(context, context.MarkGraphEdgeVisited(edge), context.m_edges, 0, edge);
    return !m_lackOfMemory;
}

// True means the walk may go on, not that the floor was queued; false comes only from a failed
// VisitFloor. A floor outside the box is not marked, so it is tested again each time another link
// leads to it.
bool BaseSpatializedPointCollectorInAABBQuery::VisitFloorIfNew(SpatializedPointCollectorContext &context,
                                                               NavFloor *floor) {
    if (!floor || context.IsFloorVisited(floor) || !IsFloorInBox(context, floor)) return true;
    return VisitFloor(context, floor);
}

bool BaseSpatializedPointCollectorInAABBQuery::VisitGraphEdgeIfNew(SpatializedPointCollectorContext &context,
                                                                   const NavGraphEdgeRawPtr &edge) {
    // The visit mark is consulted before the edge itself is checked, so callers must pass edges of
    // a loaded graph.
    if (context.IsGraphEdgeVisited(edge) || !IsGraphEdgeInBox(edge)) return true;
    return VisitGraphEdge(context, edge);
}

bool BaseSpatializedPointCollectorInAABBQuery::VisitFloorNeighbours(SpatializedPointCollectorContext &context,
                                                                    NavFloor *floor) {
    for (u32 l = 0; l < floor->m_linkCount; ++l) {
        NavFloor *linked = floor->GetLinks()[l].m_navFloor;
        // A floor that left its cell is no longer walked over.
        if (!linked || !linked->m_navFloorBlob || linked->m_floorIdx == 0xFFFF) continue;
        if (!VisitFloorIfNew(context, linked)) return false;
    }
    return true;
}

// The graph must be loaded, which both callers check first. Edges are named by their start vertex
// and neighbour number, both stored as 16 bits.
bool BaseSpatializedPointCollectorInAABBQuery::VisitVertexEdges(SpatializedPointCollectorContext &context,
                                                                NavGraph *graph, u32 vertexIdx) {
    const u32 count = graph->GetNeighborCount(vertexIdx);
    for (u32 k = 0; k < count; ++k)
        if (!VisitGraphEdgeIfNew(context, NavGraphEdgeRawPtr{graph, u16(vertexIdx), u16(k)})) return false;
    return true;
}

// This is where the walk passes from floors to nav graphs: every edge leaving a vertex connected
// to the floor is tried. Connections to unloaded graphs are skipped without ending the walk.
bool BaseSpatializedPointCollectorInAABBQuery::VisitFloorGraphEdges(SpatializedPointCollectorContext &context,
                                                                    NavFloor *floor) {
    const Array<NavFloorToNavGraphConnection *> &links = floor->GetNavGraphLinks()->m_connections;
    for (uptr i = 0; i < links.GetSize(); ++i) {
        const NavFloorToNavGraphConnection *link = links[i];
        if (!link || !link->m_navGraph || !link->m_navGraph->m_navGraphBlob) continue;
        if (!VisitVertexEdges(context, link->m_navGraph, link->m_vertexIdx)) return false;
    }
    return true;
}

// The way back from a graph to a floor. An end vertex that is missing, has no connected link or
// leads to an unloaded floor returns true, because a dead end must not stop the rest of the walk.
bool BaseSpatializedPointCollectorInAABBQuery::VisitEdgeEndFloor(SpatializedPointCollectorContext &context,
                                                                 const NavGraphEdgeRawPtr &edge) {
    NavGraph *graph = edge.m_navGraph;
    if (!graph || !graph->m_navGraphBlob) return true;
    const u16 end = graph->GetNeighborVertexIdx(edge.m_startVertexIdx, edge.m_neighborNumber);
    if (end >= graph->GetVertexCount()) return true;
    const NavGraphLink *link = graph->GetVertexData(end).m_link;
    if (!link || !link->IsConnected()) return true;
    NavFloor *floor = link->m_navFloor;
    if (!floor || !floor->m_navFloorBlob || floor->m_floorIdx == 0xFFFF) return true;
    return VisitFloorIfNew(context, floor);
}

// Continues along the graph from the end vertex, even when that vertex touches no floor. Graphs
// may contain loops; the visit marks keep an edge from being queued again.
bool BaseSpatializedPointCollectorInAABBQuery::VisitEdgeNextEdges(SpatializedPointCollectorContext &context,
                                                                  const NavGraphEdgeRawPtr &edge) {
    NavGraph *graph = edge.m_navGraph;
    if (!graph || !graph->m_navGraphBlob) return true;
    const u16 end = graph->GetNeighborVertexIdx(edge.m_startVertexIdx, edge.m_neighborNumber);
    if (end >= graph->GetVertexCount()) return true;
    return VisitVertexEdges(context, graph, end);
}

void BaseSpatializedPointCollectorInAABBQuery::PerformQueryWith(WorkingMemory *workingMemory,
                                                                PointAcceptor accept, void *filter) {
    // One run per Initialize: a second call, or a call before Initialize, leaves the result and
    // the output untouched.
    if (m_result != SpatializedPointCollectorInAABBQueryResult_NotProcessed) return;
    if (!m_database) {
        m_result = SpatializedPointCollectorInAABBQueryResult_NoStartTriangle;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    // The set-up may fail before it creates a context, hence the null test. This path does not
    // touch m_dynamicOutput, so even a Done result reached here can come with a null output.
    if (!SetupTraversal(workingMemory)) {
        if (SpatializedPointCollectorContext *context = workingMemory->GetSpatializedPointCollectorContext())
            context->ReleaseWorkingMemory();
        return;
    }
    SpatializedPointCollectorContext &context = *workingMemory->GetSpatializedPointCollectorContext();

    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    // The walk is a lambda so that each of its exits, including the failures, still goes through
    // the hand-out and the releases below.
    m_result = [&]() -> u32 {
        if (!collector.Init(workingMemory, QueryDynamicOutputMode_SpatializedPoints))
            return SpatializedPointCollectorInAABBQueryResult_LackOfWorkingMemory;
        u32 node;
        while (context.PopNode(node)) {
            bool going = true;
            if (node & SpatializedPointCollectorContext::FloorNodeBit) {
                // Removes the kind bit to recover the index: 2 | FloorNodeBit reads m_floors[2].
                NavFloor *floor = context.m_floors[node & ~SpatializedPointCollectorContext::FloorNodeBit];
                for (SpatializedPoint *point : floor->m_locatedObjects) {
                    // The filter is only asked about points already found in the box, so it need
                    // not repeat that test.
                    if (!IsPointInBox(*point) || !accept(filter, *point)) continue;
                    if (!collector.m_spatializedPoints.PushBack(CountedObjectRef(point))) {
                        OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
                        return SpatializedPointCollectorInAABBQueryResult_LackOfWorkingMemory;
                    }
                }
                going = VisitFloorNeighbours(context, floor) && VisitFloorGraphEdges(context, floor);
            } else {
                // Copied, not referenced: the visits below can add to m_edges, and an array that
                // moves as it grows would leave a reference dangling.
                const NavGraphEdgeRawPtr edge = context.m_edges[node];
                going = VisitEdgeEndFloor(context, edge) && VisitEdgeNextEdges(context, edge);
            }
            // Each visit that queues an element rewrites m_lackOfMemory, and the walk stops at the
            // first failure, so the flag describes the visit that failed.
            if (!going)
                return m_lackOfMemory ? SpatializedPointCollectorInAABBQueryResult_LackOfWorkingMemory
                                      : SpatializedPointCollectorInAABBQueryResult_Done;
        }
        return SpatializedPointCollectorInAABBQueryResult_Done;
    }();
    // What was gathered before a failure is handed out too.
    QueryDynamicOutput::SetFromWorkingMemory(collector);
    // Both releases must follow the hand-out above, which reads the gathered points from the
    // collector's working memory buffer.
    collector.m_spatializedPoints.ReleaseWorkingMemoryBuffer();
    context.ReleaseWorkingMemory();
}

Ptr<BlobHandler> &
BaseSpatializedPointCollectorInAABBQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<SpatializedPointCollectorInAABBQueryBlob>(handler);
}

void BaseSpatializedPointCollectorInAABBQuery::BuildQueryBlob(BlobHandler *handler) {
    // InitFromQueryBlob reads this blob type back, so a change to its fields has to be made on
    // both sides.
    BuildQueryBlobWith<SpatializedPointCollectorInAABBQueryBlobBuilder>(*this, handler);
}

void BaseSpatializedPointCollectorInAABBQuery::InitFromQueryBlob(World *world, const void *queryBlob,
                                                                 u32 blobSize) {
    // The size is compared before the type check and the cast, so a short buffer is never read as
    // a whole blob.
    if (!queryBlob || blobSize < sizeof(SpatializedPointCollectorInAABBQueryBlob) ||
        !CheckNativeBlobOfType<SpatializedPointCollectorInAABBQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR(
            "SpatializedPointCollectorInAABBQueryBlob refused: %u bytes, a part lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const SpatializedPointCollectorInAABBQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    // Binding comes first because it resets the extents, the centre and the ranges; done later, it
    // would wipe the values restored below. It also invalidates the centre triangle, so the run
    // starts from the stored centre position.
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    // Six floats, the three min distances then the three max ones: {1, 1, 2, 3, 3, 4} gives min
    // (1, 1, 2) and max (3, 3, 4).
    const float *e = blob.m_extentBox;
    Initialize(blob.m_center, Box3f{{e[0], e[1], e[2]}, {e[3], e[4], e[5]}});
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
}

} // namespace Ostra
