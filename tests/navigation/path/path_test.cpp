/*
 * Exercises the memory block a path lives in, the positions that travel along it and the lookup of
 * a nav-graph edge from its far end. The position tests walk one small path, Corner(), whose
 * whole-number edge lengths allow exact comparison of distances. Positions hold a reference on
 * their path, and paths hold references on floors and graphs, so several tests count references
 * before and after a step. The fixture's log is shared by all steps of a test: valid steps must
 * leave it empty before bad input is matched with its message.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testnavgraph.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navgraph/navgraphelementptr.h"
#include "wendralruntime/path/positiononpath.h"

#include <cfloat>
#include <new>

using namespace Ostra;

namespace {

using PathTest = navtest::BaseSystemTest;

// An element is aligned when its address is a multiple of alignof(T): with an alignment of 8,
// address 24 passes and address 20 does not.
template <typename T> bool Aligned(const T *p) {
    return reinterpret_cast<uptr>(p) % alignof(T) == 0;
}

// Nodes (0,0,0) (3,0,0) (3,4,0) (3,4,12): edges of 3, 4 and 12, the last along a nav graph.
Ptr<Path> Corner() {
    Ptr<Path> path = Path::CreatePath(4);
    const Vec3f nodes[] = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 12}};
    for (u32 i = 0; i < 4; ++i)
        path->NodePosition(i) = nodes[i];
    path->SetEdgeType(0, PathEdgeType_OnNavMesh);
    path->SetEdgeType(1, PathEdgeType_OnNavMesh);
    path->SetEdgeType(2, PathEdgeType_OnNavGraph);
    // Set by hand, because writing through NodePosition() only fills in a vector. The sum 3 + 4 +
    // 12 is what a position on node 0 must report as remaining distance.
    path->m_pathDistance = 19.0f;
    return path;
}

} // namespace

TEST_F(PathTest, BlockHoldsTheObjectAndItsArrays) {
    // With no nodes the block is the object alone, and the array getters return null instead of an
    // address just past the object.
    Ptr<Path> empty = Path::CreatePath(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetByteSize(), sizeof(Path));
    EXPECT_EQ(empty->GetEdgeCount(), 0u);
    EXPECT_EQ(empty->GetNodePositions(), nullptr);
    EXPECT_EQ(empty->GetEdgeTypes(), nullptr);
    EXPECT_EQ(empty->GetEdgeNavGraphEdges(), nullptr);
    EXPECT_EQ(empty->GetRefCount(), 1);

    // Bytes that one node takes over the four node arrays. An edge adds its two arrays below, and
    // n nodes make n - 1 edges, so a path of one node has no edge part.
    const u32 nodeElements =
        sizeof(Vec3f) + sizeof(WorldIntegerPos) + sizeof(NavTrianglePtr) + sizeof(NavGraphVertexPtr);
    const u32 edgeElements = sizeof(NavGraphEdgePtr) + sizeof(PathEdgeType);
    Ptr<Path> one = Path::CreatePath(1);
    EXPECT_EQ(one->GetEdgeCount(), 0u);
    EXPECT_EQ(one->GetEdgeTypes(), nullptr);
    EXPECT_EQ(one->GetEdgeNavGraphEdges(), nullptr);
    EXPECT_EQ(one->GetNodePositions(),
              reinterpret_cast<const Vec3f *>(one.Get() + 1)); // right after the object
    // Each array starts at its element's alignment, so a few bytes of padding may come between.
    EXPECT_GE(one->GetByteSize(), sizeof(Path) + nodeElements);
    // The upper limit keeps the padding below 8 bytes, so a block that is too generous fails as
    // well as one that is too short.
    EXPECT_LT(one->GetByteSize(), sizeof(Path) + nodeElements + 8);
    EXPECT_EQ(one->GetByteSize(), Path::ComputeByteSize(1));
    // Fresh elements must read as unset, since a new path is handed out before anything has filled
    // its arrays.
    EXPECT_EQ(one->GetNodeIntegerPosition(0).m_cellPos.x, INT_MAX); // unset
    EXPECT_EQ(one->GetNodeTriangle(0).GetTriangleIndex(), 0xFFFF);

    Ptr<Path> two = Path::CreatePath(2);
    EXPECT_EQ(two->GetEdgeCount(), 1u);
    EXPECT_GE(two->GetByteSize(), sizeof(Path) + 2 * nodeElements + edgeElements);
    // Two nodes bring the two edge arrays into the block, so there are more array starts to align
    // and the allowed padding grows to 16 bytes.
    EXPECT_LT(two->GetByteSize(), sizeof(Path) + 2 * nodeElements + edgeElements + 16);
    EXPECT_TRUE(Aligned(&two->NodeTriangle(1)) && Aligned(&two->NodeNavGraphVertex(1)) &&
                Aligned(&two->EdgeNavGraphEdge(0)));
    EXPECT_EQ(two->EdgeNavGraphEdge(0).m_neighborNumber, 0xFFFF);

    // A count whose block would not fit 32 bits gives no path rather than a short block.
    EXPECT_FALSE(Path::CreatePath(0xFFFFFFFFu));
}

// Counts references on a floor and a graph held by a path, to show that the path gives back each
// of them when its last holder goes, and not before.
TEST_F(PathTest, LastReleaseDropsEveryHandleOnce) {
    Database database;
    navtest::TestFloor f;
    f.AddSquare(0, 0, 8, 8);
    const navtest::BlobImage blob = navtest::TestMesh::BuildFloor(f, 32);
    NavFloor *floor = navtest::CreateRuntimeFloor(blob, database);
    ASSERT_NE(floor, nullptr);
    NavGraph *graph = new (MemoryHeap::GetGlobalHeap()->Alloc(sizeof(NavGraph))) NavGraph();
    {
        Ptr<Path> path = Path::CreatePath(3);
        // Node 1 keeps its empty triangle handle, so the teardown also meets an element with
        // nothing to drop.
        path->NodeTriangle(0) = NavTrianglePtr(floor, 0);
        path->NodeTriangle(2) = NavTrianglePtr(floor, 1);
        path->NodeNavGraphVertex(1).m_navGraph.Set(graph);
        path->NodeNavGraphVertex(1).m_vertexIndex = 4;
        path->EdgeNavGraphEdge(1).m_navGraph.Set(graph);
        // The path is the only holder of this channel array, so only the path's teardown can free
        // it.
        path->m_channelArray.Adopt(new ChannelArray());
        // One reference from creation plus the handles of nodes 0 and 2. The graph has the same
        // sum: creation, one vertex handle and one edge handle.
        EXPECT_EQ(floor->m_refCount.load(), 3);
        EXPECT_EQ(graph->m_refCount.load(), 3);
        Ptr<Path> second = path; // another holder: nothing is dropped yet
        path.Reset();
        EXPECT_EQ(floor->m_refCount.load(), 3);
    }
    // The end of the block destroyed second, the last holder. A count above 1 would mean a handle
    // was missed, one below 1 that a handle was dropped twice.
    EXPECT_EQ(floor->m_refCount.load(), 1);
    EXPECT_EQ(graph->m_refCount.load(), 1);
    floor->Release();
    graph->Release(); // the leak check verifies that both blocks and the path went back
}

TEST_F(PathTest, IntegerPositionsAndCellBox) {
    DatabaseGenMetrics metrics;
    metrics.SetFromNavMeshGenParameters(
        navtest::TestMesh().parameters); // 0.01 per coordinate, 32-pixel cells
    Ptr<Path> path = Corner();
    path->NodePosition(0) = {1, 1, 0}; // x = 0 would belong to the cell on its left
    path->ComputeNodeIntegerPositionsAndCellBox(metrics);
    EXPECT_EQ(path->GetCellBox().m_countX, 1);
    EXPECT_EQ(path->GetCellBox().m_countY, 1);
    // Node 1 has x = 3, and 3 / 0.01 gives 300 steps from the cell's left border.
    EXPECT_EQ(path->GetNodeIntegerPosition(1).m_posInCell.x, 300);
    path->NodePosition(3) = {-50, 100, 0}; // a cell is 40.96 units wide
    // The integer positions and the box are computed on request, so they must be computed again
    // after a node has moved.
    path->ComputeNodeIntegerPositionsAndCellBox(metrics);
    // -50 / 40.96 is about -1.2 and rounds down to cell -2, while 100 / 40.96 is about 2.4 and
    // falls in cell 2. With the other nodes in cell 0 the box spans -2 to 0 and 0 to 2, three
    // cells each way.
    EXPECT_EQ(path->GetCellBox().m_minX, -2);
    EXPECT_EQ(path->GetCellBox().m_maxY, 2);
    EXPECT_EQ(path->GetCellBox().m_countX, 3);
    EXPECT_EQ(path->GetCellBox().m_countY, 3);
}

TEST_F(PathTest, PositionsPlaceAndMeasure) {
    Ptr<Path> path = Corner();
    PositionOnPath p;
    p.InitOnPathNode(path.Get(), 0);
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 19.0f);
    // One reference is the test's own and one is the position's. Placing the same position again
    // must not add another.
    EXPECT_EQ(path->GetRefCount(), 2);
    p.InitOnPathNode(path.Get(), 3); // the edge count: the last node
    EXPECT_EQ(p.GetOnPathStatus(), OnPathStatus_OnPathNode);
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 0.0f);
    p.InitOnPathNode(path.Get(), 2);
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 12.0f);
    EXPECT_TRUE(log.seen.empty());
    // Node indices run from 0 to the edge count, here 3. A refused index leaves the position
    // undefined and also releases the path it held before, which brings the count back to 1.
    p.InitOnPathNode(path.Get(), 4);
    EXPECT_TRUE(log.Saw("Could not place PositionOnPath on Node (4): provided node index (4) is greater than "
                        "path edge count (3)"));
    EXPECT_EQ(p.GetOnPathStatus(), OnPathStatus_Undefined);
    EXPECT_EQ(p.GetPath(), nullptr);
    EXPECT_EQ(path->GetRefCount(), 1);

    PositionOnPath start, far;
    start.InitOnPathNode(path.Get(), 0);
    // Halfway up the last edge: 3 + 4 + 6 = 13 from the start and 6 to the end. The distance is
    // the same whichever position asks.
    far.InitOnPathEdge(path.Get(), {3, 4, 6}, 2);
    EXPECT_EQ(far.GetRemainingDistanceToEndOfPath(), 6.0f);
    EXPECT_EQ(start.GetDistanceToPosition(far), 13.0f);
    EXPECT_EQ(far.GetDistanceToPosition(start), 13.0f);
    // Edges 1 and 2 lie between these nodes, 4 + 12, and the order of the two indices does not
    // matter.
    EXPECT_EQ(start.ComputeDistanceBetweenNodes(3, 1), 16.0f);
    log.seen.clear();
    EXPECT_EQ(start.ComputeDistanceBetweenNodes(0, 10), 19.0f); // held at the last node
    EXPECT_TRUE(log.Saw("Given PathNode Indices should not be greater"));

    PositionOnPath elsewhere;
    // Same nodes but another object: positions are comparable only on the same path, and FLT_MAX
    // stands for no distance.
    Ptr<Path> other = Corner();
    elsewhere.InitOnPathNode(other.Get(), 0);
    EXPECT_EQ(start.GetDistanceToPosition(elsewhere), FLT_MAX);

    // On a navmesh edge, altitude does not order positions; on a nav-graph edge it does.
    PositionOnPath low, high;
    // Both points have x = 1 on edge 0 and differ only in z. Each is therefore before or at the
    // other and neither strictly before, yet they are not equal, so the two-way test must not be
    // taken for equality.
    low.InitOnPathEdge(path.Get(), {1, 0, 0}, 0);
    high.InitOnPathEdge(path.Get(), {1, 0, 5}, 0);
    EXPECT_TRUE(low.IsBeforeOrAt(high));
    EXPECT_TRUE(high.IsBeforeOrAt(low));
    EXPECT_FALSE(low.IsStrictlyBefore(high));
    EXPECT_FALSE(high.IsStrictlyBefore(low));
    EXPECT_FALSE(low == high);
    // Edge 2 is vertical, from (3,4,0) to (3,4,12), so altitude is all that tells these two apart.
    low.InitOnPathEdge(path.Get(), {3, 4, 1}, 2);
    high.InitOnPathEdge(path.Get(), {3, 4, 5}, 2);
    EXPECT_TRUE(low.IsStrictlyBefore(high));
    EXPECT_FALSE(high.IsBeforeOrAt(low));
    // A node is strictly before an edge of the same index, and the copy holds the path too.
    PositionOnPath node2 = start;
    node2.InitOnPathNode(path.Get(), 2);
    EXPECT_TRUE(node2.IsStrictlyBefore(low));
    EXPECT_FALSE(low.IsBeforeOrAt(node2));
}

TEST_F(PathTest, PositionsMoveAcrossNodesAndStopAtTheEnds) {
    Ptr<Path> path = Corner();
    PositionOnPath p;
    p.InitOnPathNode(path.Get(), 0);
    p.MoveForwardOnPath(3.0f); // lands exactly on node 1
    EXPECT_EQ(p.GetOnPathStatus(), OnPathStatus_OnPathNode);
    EXPECT_EQ(p.GetIndex(), 1u);
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 16.0f);
    // Node 1 is 4 away from node 2, so 2 of the 6 are left for the last edge, and 12 - 2 = 10
    // remain.
    p.MoveForwardOnPath(6.0f); // through node 2, 2 into the last edge
    EXPECT_EQ(p.GetOnPathStatus(), OnPathStatus_OnPathEdge);
    EXPECT_EQ(p.GetIndex(), 2u);
    EXPECT_FLOAT_EQ(p.GetPosition().z, 2.0f);
    EXPECT_FLOAT_EQ(p.GetRemainingDistanceToEndOfPath(), 10.0f);
    // More than the 10 that remain: the move ends on the last node instead of running past it.
    p.MoveForwardOnPath(100.0f);
    EXPECT_TRUE(p.IsOnLastNode());
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 0.0f);

    p.InitOnPathEdge(path.Get(), {1.5f, 0, 0}, 0);
    p.MoveBackwardOnPath(5.0f);
    EXPECT_TRUE(p.IsOnFirstNode());
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 19.0f);
    // From a node the first call only steps onto the edge that starts there, still at index 0. It
    // takes a second call to reach the next edge.
    p.MoveForwardToNextPathEdge(); // the start of edge 0
    EXPECT_EQ(p.GetOnPathStatus(), OnPathStatus_OnPathEdge);
    p.MoveForwardToNextPathEdge(); // now the start of edge 1
    EXPECT_EQ(p.GetIndex(), 1u);
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 16.0f);
    // The end of edge 0 and the start of edge 1 are one place, so the index changes while the
    // remaining distance stays 16.
    p.MoveBackwardToPrevPathEdge();
    EXPECT_EQ(p.GetIndex(), 0u);
    EXPECT_EQ(p.GetRemainingDistanceToEndOfPath(), 16.0f); // at the end of edge 0: node 1's place
    EXPECT_EQ(p.GetPosition().x, 3.0f);

    // Nearest position forward: (3, 2) lies on edge 1.
    p.InitOnPathNode(path.Get(), 0);
    // The result is a squared distance: (3.5, 2) is 0.5 from (3, 2), which gives 0.25.
    EXPECT_FLOAT_EQ(p.MoveToNearestPositionForward({3.5f, 2, 0}), 0.25f);
    EXPECT_EQ(p.GetIndex(), 1u);
    EXPECT_EQ(p.GetOnPathStatus(), OnPathStatus_OnPathEdge);
    PositionOnPath bound;
    bound.InitOnPathNode(path.Get(), 0);
    // The position stands on edge 1 and the bound on node 0, so no stretch is left to search and
    // -1 is returned, a value no squared distance can have.
    EXPECT_EQ(p.MoveToNearestPositionForward({0, 0, 0}, &bound), -1.0f); // the bound lies behind

    // Moves held at either end and the search with its bound behind are ordinary results and log
    // nothing. A distance of 0, next, is reported.
    EXPECT_TRUE(log.seen.empty());
    p.MoveForwardOnPath(0.0f);
    EXPECT_TRUE(log.Saw("a distance must be greater than 0.f"));
    PositionOnPath undefined;
    EXPECT_EQ(undefined.GetEdgeIndexToMoveOn(), PositionOnPath::NoIndex);
    EXPECT_TRUE(log.Saw("Error, The OnPathStatus is undefined"));
}

// Projects points onto the edge a position stands on. A result at or beyond an end of the edge
// becomes that end's node, so the status changes together with the place.
TEST_F(PathTest, ProjectionOnTheCurrentEdgeIsHeldAtItsNodes) {
    Ptr<Path> path = Corner();
    struct Case {
        const char *what;
        u32 startNode;
        Vec3f point;
        OnPathStatus status;
        u32 index;
        // Only y varies along edge 1. On edge 2 it is 4 throughout, so there the status and index
        // tell the result apart.
        float y;
    };
    const Case cases[] = {
        {"behind the start", 1, {3, -2, 0}, OnPathStatus_OnPathNode, 1, 0.0f},
        {"past the end", 1, {3, 9, 0}, OnPathStatus_OnPathNode, 2, 4.0f},
        {"along the edge", 1, {5, 1, 0}, OnPathStatus_OnPathEdge, 1, 1.0f},
        {"from the last node onto the last edge", 3, {3, 4, 6}, OnPathStatus_OnPathEdge, 2, 4.0f},
    };
    for (const Case &c : cases) {
        PositionOnPath p;
        p.InitOnPathNode(path.Get(), c.startNode);
        p.SetToProjectionOnCurrentEdge(c.point);
        EXPECT_EQ(p.GetOnPathStatus(), c.status) << c.what;
        EXPECT_EQ(p.GetIndex(), c.index) << c.what;
        EXPECT_FLOAT_EQ(p.GetPosition().y, c.y) << c.what;
    }

    // One node: no edge, the node itself. A zero-length edge: its start node.
    Ptr<Path> one = Path::CreatePath(1);
    one->NodePosition(0) = Vec3f{1, 1, 0};
    PositionOnPath single;
    single.InitOnPathNode(one.Get(), 0);
    single.SetToProjectionOnCurrentEdge({5, 5, 0});
    EXPECT_EQ(single.GetOnPathStatus(), OnPathStatus_OnPathNode);
    EXPECT_EQ(single.GetIndex(), 0u);
    Ptr<Path> flat = Path::CreatePath(2);
    // With both nodes in one place the edge has length 0 and no direction to project along.
    flat->NodePosition(0) = flat->NodePosition(1) = Vec3f{2, 2, 0};
    PositionOnPath onFlat;
    onFlat.InitOnPathNode(flat.Get(), 0);
    onFlat.SetToProjectionOnCurrentEdge({2, 2, 0});
    EXPECT_EQ(onFlat.GetOnPathStatus(), OnPathStatus_OnPathNode);
    EXPECT_EQ(onFlat.GetIndex(), 0u);

    onFlat.Clear();
    EXPECT_EQ(onFlat.GetIndex(), PositionOnPath::NoIndex);
    // -1 marks an undefined position, as 0 already means the end of the path.
    EXPECT_EQ(onFlat.GetRemainingDistanceToEndOfPath(), -1.0f);
    EXPECT_EQ(onFlat.GetPath(), nullptr);
}

TEST_F(PathTest, GraphEdgeResolvesToTheSameEdgeSeenFromItsEnd) {
    // 0 -> 1, 1 -> 2 and 1 -> 0, 2 with no edge back.
    navtest::TestNavGraph fake({{1}, {2, 0}, {}});
    // The edge is named by its start vertex and its place in that vertex's neighbour list, so the
    // same connection seen from the other end needs a search of the other vertex's list.
    NavGraphEdgePtr edge;
    edge.m_navGraph.Set(fake.graph);
    edge.m_startVertexIndex = 0;
    edge.m_neighborNumber = 0;
    {
        const NavGraphEdgePtr back = NavGraphElementPtr::Resolve(edge);
        EXPECT_EQ(back.m_navGraph.Get(), fake.graph);
        EXPECT_EQ(back.m_startVertexIndex, 1u);
        EXPECT_EQ(back.m_neighborNumber, 1u); // vertex 1 lists vertex 0 second
        // The fake's own reference, the one in edge and the one in back, which goes at the end of
        // this block.
        EXPECT_EQ(fake.graph->m_refCount.load(), 3);
    }
    edge.m_startVertexIndex = 1; // 1 -> 2: vertex 2 has no edge back
    edge.m_neighborNumber = 0;
    EXPECT_FALSE(NavGraphElementPtr::Resolve(edge).m_navGraph.Get());
    edge.m_neighborNumber = 5; // beyond the neighbour list
    // A failed lookup returns an edge whose indices are all 0xFFFF and whose graph is null.
    EXPECT_EQ(NavGraphElementPtr::Resolve(edge).m_startVertexIndex, 0xFFFF);
    edge.m_startVertexIndex = 9; // beyond the vertices
    EXPECT_EQ(NavGraphElementPtr::Resolve(edge).m_neighborNumber, 0xFFFF);

    fake.Unload(); // the stale holder is let go of
    EXPECT_FALSE(NavGraphElementPtr::Resolve(edge).m_navGraph.Get());
    // The edge passed in loses its graph too, which leaves only the fake's own reference.
    EXPECT_EQ(edge.m_navGraph.Get(), nullptr);
    EXPECT_EQ(fake.graph->m_refCount.load(), 1);
}
