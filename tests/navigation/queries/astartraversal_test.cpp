/*
 * Drives the A* traversal directly on small hand-made meshes, without the stages of a full query
 * around it. A search is set up with two ends, seeded, which creates the start and destination
 * nodes and expands the start, and then drained until the open list is empty. The tests read
 * nodes, parents, costs and the heap from the context shared with the traversal. Node 0 is the
 * start and node 1 the destination. Further fixtures prepare nodes for the cost update rules and a
 * long strip for propagation limits and memory shortages.
 */
#include "navigation/queries/raymesh.h"
#include "navigation/support/astarsearch.h"

#include "wendralruntime/navmesh/navfloor.h"

#include <array>
#include <cmath>
#include <memory>

using namespace Ostra;
using navtest::At;

namespace {

// Puts the four limits into one comparable value, in the order min x, min y, max x, max y, so a
// single EXPECT_EQ covers the whole box.
std::array<i32, 4> Bounds(const CellBox &b) {
    return {b.m_minX, b.m_minY, b.m_maxX, b.m_maxY};
}

float Distance(const Vec3f &a, const Vec3f &b) {
    return AStarTraversalMath::Distance(a, b);
}

class AStarTraversalTest : public navtest::RayMeshTest {
protected:
    // The cell must be part of the active mesh, as the collection is used without a check.
    NavFloor *FloorAt(i32 x, i32 y, u32 index = 0) {
        return database->m_activeNavFloorGrid->GetCollection(CellPos{x, y})->Get(index);
    }
    // The triangle of the floor under (px, py), in pixels of the floor's cell.
    static NavTriangleRawPtr TriangleUnder(NavFloor *floor, float px, float py) {
        // Tries the triangles in index order and returns the first hit. A point on a shared side
        // belongs to both neighbours, so the lower index wins.
        for (u32 t = 0; t < floor->GetTriangleCount(); ++t) {
            Vec3f v[3];
            NavTriangleRawPtr{floor, t}.GetVerticesPos3f(v[0], v[1], v[2]);
            bool inside = true;
            // Pixels of the cell become world units: pixel 30 in cell 1 is (32 + 30) * 1.28 =
            // 79.36.
            const float x = (floor->m_cellPos.x * 32 + px) * navtest::Px,
                        y = (floor->m_cellPos.y * 32 + py) * navtest::Px;
            for (int i = 0; i < 3; ++i) {
                const Vec3f &a = v[i], &b = v[(i + 1) % 3];
                // A negative cross product puts the point to the right of the side from a to b.
                // The test thus expects corners in counter-clockwise order and counts a point on a
                // side as inside.
                if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0.0f) inside = false;
            }
            if (inside) return NavTriangleRawPtr{floor, t};
        }
        // No triangle covers the point, and the default pointer is returned. Callers have to pick
        // points on the navmesh.
        return NavTriangleRawPtr{};
    }
};

TEST_F(AStarTraversalTest, SameTriangleOpensTheDestinationAtDistanceTimesMultiplier) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const NavTriangleRawPtr triangle = TriangleUnder(FloorAt(0, 0), 20, 4);
    for (float multiplier : {1.0f, 2.0f}) {
        navtest::AStarSearch search(*database);
        search.rules.triangleMultiplier = multiplier;
        search.Set(At(20, 4), triangle, At(28, 2), triangle);
        // Seeding alone has to open the destination, since no edge lies between the two ends. The
        // length is about 10.56, so the expected costs are 10.56 and 21.11.
        ASSERT_TRUE(search.Seed());
        const AStarNode &dest = search.Node(AstarNodeIndex_DestNode);
        EXPECT_NE(dest.m_heapIndex, AStarNode::HeapIndex_NeverOpened);
        EXPECT_EQ(dest.m_parent, AstarNodeIndex_StartNode);
        EXPECT_FLOAT_EQ(dest.m_cost, Distance(At(20, 4), At(28, 2)) * multiplier);
        EXPECT_FLOAT_EQ(dest.m_costMultiplier, multiplier);
        ASSERT_TRUE(search.Drain());
        // The chain is listed from the destination back to the start, so draining must leave the
        // direct link as it was.
        EXPECT_EQ(search.ParentChain(), (std::vector<AstarNodeIndex>{1, 0}));
    }
}

TEST_F(AStarTraversalTest, RefusedDestinationTriangleLeavesTheDestinationUnreached) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const NavTriangleRawPtr start = TriangleUnder(FloorAt(0, 0), 20, 4),
                            dest = TriangleUnder(FloorAt(0, 0), 4, 20);
    // The square is split into two triangles. Were both points in the same one, no step into a
    // refused triangle would be needed and the test would prove nothing.
    ASSERT_NE(start.m_triangleIndex, dest.m_triangleIndex);
    navtest::AStarSearch search(*database);
    search.rules.refused.push_back(dest);
    search.Set(At(20, 4), start, At(4, 20), dest);
    // Success means that the search ran to its end without a shortage, not that it arrived.
    // Whether the destination was reached shows in its parent and heap index.
    ASSERT_TRUE(search.Run());
    EXPECT_EQ(search.Node(AstarNodeIndex_DestNode).m_parent, AstarNodeIndex_Invalid);
    EXPECT_EQ(search.Node(AstarNodeIndex_DestNode).m_heapIndex, AStarNode::HeapIndex_NeverOpened);
}

TEST_F(AStarTraversalTest, CrossesTrianglesAndCellsToTheDestination) {
    navtest::TestMesh mesh;
    // The two rows meet at the border between the cells, so the route has to pass from one floor
    // to the other. Pixel 30 of the second floor is pixel 62 counted from the first.
    navtest::TestFloor &left = mesh.AddFloor(0, 0), &right = mesh.AddFloor(1, 0);
    for (int i = 0; i < 4; ++i) {
        left.AddSquare(8 * i, 0, 8 * i + 8, 8);
        right.AddSquare(8 * i, 0, 8 * i + 8, 8);
    }
    Activate(mesh);
    const NavTriangleRawPtr start = TriangleUnder(FloorAt(0, 0), 2, 2),
                            dest = TriangleUnder(FloorAt(1, 0), 30, 6);
    navtest::AStarSearch search(*database);
    search.Set(At(2, 2), start, At(62, 6), dest);
    std::vector<AstarNodeIndex> popped;
    ASSERT_TRUE(search.Seed());
    ASSERT_TRUE(search.Drain(&popped));
    ASSERT_TRUE(search.Reached());
    // Popping node 1 ends the search with the open list emptied.
    EXPECT_EQ(popped.back(), AstarNodeIndex_DestNode);
    EXPECT_TRUE(search.Heap().IsEmpty());
    const std::vector<AstarNodeIndex> chain = search.ParentChain();
    EXPECT_EQ(chain.back(), AstarNodeIndex_StartNode);
    // Each step costs at least its straight length, and the chain at least the straight line.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_GE(search.Node(chain[i]).m_cost - search.Node(chain[i + 1]).m_cost,
                  Distance(search.Node(chain[i]).m_position, search.Node(chain[i + 1]).m_position) * 0.9999f);
    // The straight line is about 76.97 long. The route may exceed it by up to a tenth, because
    // nodes sit at chosen points on the edges and need not lie exactly on the line.
    EXPECT_GE(search.Node(1).m_cost, Distance(At(2, 2), At(62, 6)));
    EXPECT_LT(search.Node(1).m_cost, Distance(At(2, 2), At(62, 6)) * 1.1f);
}

TEST_F(AStarTraversalTest, NodePositionOnAnEdge) {
    struct Case {
        const char *what;
        Vec3f a, b;
        bool hasGrandParent;
        Vec3f grandParent, parent, dest, expected;
    };
    // In the first two rows the line to the destination does not cross the edge, and the point
    // nearest the destination is used. At length 2 the usable part is 0.2 to 1.8. At length 10 a
    // tenth would be 1, but the margin is 0.3, which leaves 0.3 to 9.7.
    const Case cases[] = {
        // Short edges lose 10 % at each end, long ones 0.3.
        {"short edge, nearest point", {0, 0, 0}, {2, 0, 0}, false, {}, {5, 5, 0}, {5, 6, 0}, {1.8f, 0, 0}},
        {"long edge, nearest point", {0, 0, 0}, {10, 0, 0}, false, {}, {5, 5, 0}, {15, 6, 0}, {9.7f, 0, 0}},
        {"parent to destination", {0, 0, 0}, {10, 0, 0}, false, {}, {2, -5, 0}, {6, 5, 0}, {4, 0, 0}},
        // The line from the grandparent through the parent comes first.
        {"grandparent line", {0, 0, 0}, {10, 0, 0}, true, {0, -10, 0}, {1, -5, 0}, {8, 5, 0}, {2, 0, 0}},
        {"grandparent line misses",
         {0, 0, 0},
         {10, 0, 0},
         true,
         {0, -10, 0},
         {-1, -5, 0},
         {8, 5, 0},
         {3.5f, 0, 0}},
        // The altitude follows the edge, not the line that crosses it.
        {"altitude along the edge", {0, 0, 0}, {10, 0, 10}, false, {}, {5, -5, 100}, {5, 5, 100}, {5, 0, 5}},
    };
    for (const Case &c : cases) {
        // Only its position matters here. A null pointer stands for a parent without a parent. In
        // the fourth row the grandparent line meets the edge at x = 2, where the line to the
        // destination would give 4.5. In the fifth it meets y = 0 at x = -2, off the edge, so the
        // line to the destination decides with 3.5.
        AStarNode grandParent;
        grandParent.m_position = c.grandParent;
        const Vec3f p = AStarTraversalMath::ComputeNodePositionOnEdge(
            c.a, c.b, c.hasGrandParent ? &grandParent : nullptr, c.parent, c.dest);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, 1e-4f) << c.what;
    }
}

// A seeded search on one square with extra nodes made by hand for the relaxation rules.
class AStarRelaxationTest : public AStarTraversalTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the mesh and the search are built on its database.
        AStarTraversalTest::SetUp();
        navtest::TestMesh mesh;
        SquareCell(mesh);
        Activate(mesh);
        search = std::make_unique<navtest::AStarSearch>(*database);
        const NavTriangleRawPtr t = TriangleUnder(FloorAt(0, 0), 20, 4);
        search->rules.refused.push_back(TriangleUnder(FloorAt(0, 0), 4, 20)); // nothing opens past the start
        search->Set(At(20, 4), t, At(4, 20), TriangleUnder(FloorAt(0, 0), 4, 20));
        ASSERT_TRUE(search->Seed());
        // Empties the open list after seeding, so the heap counts and places seen in the tests
        // come from the nodes they add themselves.
        search->Context().m_binaryHeap.Clear();
    }
    void TearDown() override {
        // The search refers to the database of the base fixture and has to go before that is torn
        // down.
        search.reset();
        AStarTraversalTest::TearDown();
    }
    AstarNodeIndex Add(float cost, AstarNodeIndex parent, u16 heapIndex = AStarNode::HeapIndex_NeverOpened) {
        // The cost doubles as the x position. A test can thus check that a cheaper parent changes
        // a node's cost but does not move the node.
        AStarNode node(Vec3f{cost, 0, 0}, AstarNodeType_OnNavHalfEdge, 0, parent);
        node.m_cost = cost;
        node.m_heapIndex = heapIndex;
        EXPECT_TRUE(search->Context().m_nodes.PushBack(node));
        return search->NodeCount() - 1;
    }
    std::unique_ptr<navtest::AStarSearch> search;
};

TEST_F(AStarRelaxationTest, EqualCostKeepsTheParentAndACheaperOneTakesOver) {
    const AstarNodeIndex first = Add(2.0f, 0), second = Add(2.0f, 0), m = Add(5.0f, first);
    // The third argument is the cost of the step, added to that of the new parent: 2 + 3 = 5 ties
    // with the present cost and changes nothing, while 2 + 2.5 = 4.5 wins. The multiplier is
    // stored as given and not applied to the step, or the result would be 5.75.
    ASSERT_TRUE(search->traversal.UpdateNodeCost(m, second, 3.0f, 1.5f));
    EXPECT_EQ(search->Node(m).m_parent, first);
    EXPECT_EQ(search->Node(m).m_cost, 5.0f);
    EXPECT_TRUE(search->Heap().IsEmpty());
    ASSERT_TRUE(search->traversal.UpdateNodeCost(m, second, 2.5f, 1.5f));
    EXPECT_EQ(search->Node(m).m_parent, second);
    EXPECT_EQ(search->Node(m).m_cost, 4.5f);
    EXPECT_EQ(search->Node(m).m_costMultiplier, 1.5f);
    // Its position stays.
    EXPECT_EQ(search->Node(m).m_position.x, 5.0f);
    ASSERT_EQ(search->Heap().GetCount(), 1u);
}

TEST_F(AStarRelaxationTest, AClosedNodeReachedCheaperIsOpenedAgain) {
    const AstarNodeIndex n = Add(1.0f, 0), m = Add(9.0f, 0, AStarNode::HeapIndex_Closed);
    // The new cost is 1 + 1 = 2 against 9. The closed mark does not protect the node: it returns
    // to the open list, at place 0 as the only entry.
    ASSERT_TRUE(search->traversal.UpdateNodeCost(m, n, 1.0f, 1.0f));
    EXPECT_EQ(search->Node(m).m_heapIndex, 0u);
    EXPECT_EQ(search->Heap()[0], m);
}

TEST_F(AStarRelaxationTest, AFullOpenListRefusesTheNextNode) {
    // Heap places are 16 bits with two sentinels: 65534 open nodes at most.
    search->query->GetDatabase()->m_workingMemory.SetMemoryLimit(16 << 20);
    AStarTraversalContext &c = search->Context();
    const AstarNodeIndex n = Add(1.0f, 0);
    // Room for the fillers and the last node is taken in advance, so a refusal further down cannot
    // come from the node store.
    ASSERT_TRUE(c.m_nodes.Reserve(c.m_nodes.GetCount() + AStarBinaryHeap::MaxOpenNodes + 1));
    for (u32 i = 0; i < AStarBinaryHeap::MaxOpenNodes; ++i) {
        const AstarNodeIndex k = Add(100.0f, n);
        ASSERT_TRUE(c.m_binaryHeap.MakeRoomForOne());
        c.m_binaryHeap.Insert(k);
    }
    const AstarNodeIndex m = Add(50.0f, 0);
    // The update would be an improvement, 1 + 1 = 2 against 50, so the node needs a place in the
    // heap. The refusal must leave it marked as never opened, with the heap at its full count.
    EXPECT_FALSE(search->traversal.UpdateNodeCost(m, n, 1.0f, 1.0f));
    EXPECT_TRUE(log.Saw("This traversal has reached its maximum working memory size for its BinaryHeap"));
    EXPECT_EQ(search->Node(m).m_heapIndex, AStarNode::HeapIndex_NeverOpened);
    EXPECT_EQ(c.m_binaryHeap.GetCount(), AStarBinaryHeap::MaxOpenNodes);
}

// Triangles of a floor with exactly two walls (type 5), and the across half-edge of the third side.
std::vector<std::pair<NavTriangleRawPtr, NavHalfEdgeRawPtr>> DeadEnds(NavFloor *floor) {
    std::vector<std::pair<NavTriangleRawPtr, NavHalfEdgeRawPtr>> out;
    for (u32 t = 0; t < floor->GetTriangleCount(); ++t) {
        int walls = 0;
        NavHalfEdgeRawPtr open;
        // The half-edges of triangle t are numbers 3t to 3t + 2. The variable keeps the last side
        // that is no wall, which is the single one when there are two walls, the case used below.
        for (u32 h = 3 * t; h < 3 * t + 3; ++h) {
            if (NavHalfEdgeWord::GetType(floor->m_navFloorBlob->GetHalfEdgeWord(h)) ==
                NavHalfEdgeType_Obstacle)
                ++walls;
            else
                open = NavHalfEdgeRawPtr(floor, h);
        }
        // The pair is the same side seen from the neighbour, so it belongs to the triangle from
        // which the dead end is entered.
        if (walls == 2) out.push_back({NavTriangleRawPtr{floor, t}, open.GetPairHalfEdgeRawPtr()});
    }
    return out;
}

// The mean of the three corners lies strictly inside the triangle, so the point cannot be taken
// for one of a neighbour.
Vec3f Centre(const NavTriangleRawPtr &t) {
    Vec3f v[3];
    t.GetVerticesPos3f(v[0], v[1], v[2]);
    return Vec3f{(v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3,
                 (v[0].z + v[1].z + v[2].z) / 3};
}

TEST_F(AStarTraversalTest, AnEdgeIntoADeadEndGetsANodeOnlyForTheDestination) {
    // Three squares in a row away from the cell's borders: the end squares have a triangle with
    // two walls.
    navtest::TestMesh mesh;
    navtest::TestFloor &f = mesh.AddFloor(0, 0);
    for (int i = 0; i < 3; ++i)
        f.AddSquare(4 + 8 * i, 8, 12 + 8 * i, 16);
    Activate(mesh);
    NavFloor *floor = FloorAt(0, 0);
    const auto deadEnds = DeadEnds(floor);
    ASSERT_FALSE(deadEnds.empty());
    const auto &[deadEnd, entry] = deadEnds.front();
    // With three half-edges per triangle, dividing the index by 3 gives the owner of the entry
    // edge, the triangle just before the dead end.
    const NavTriangleRawPtr neighbour{floor, entry.GetHalfEdgeIndex() / 3};
    // The start is placed at the other end of the row. A dead end left of pixel 16 gives a start
    // at 26, otherwise at 6, so the search always comes upon the dead end from outside.
    const float startX = Centre(deadEnd).x < 16 * navtest::Px ? 26.0f : 6.0f;
    const NavTriangleRawPtr start = TriangleUnder(floor, startX, 12);
    for (const NavTriangleRawPtr &dest : {neighbour, deadEnd}) {
        navtest::AStarSearch search(*database);
        search.Set(At(startX, 12), start, Centre(dest), dest);
        ASSERT_TRUE(search.Run());
        EXPECT_TRUE(search.Reached());
        // The block maps each half-edge of the floor to its node. The entry edge must have one
        // when the dead end is the destination and none when the search stops at the neighbour,
        // where a node leading in would be wasted.
        const u32 *block = search.Context().m_nodeIndexGrid.FindFloorBlock(floor);
        EXPECT_EQ(block[entry.GetHalfEdgeIndex()] != NodeIndexInGrid::None,
                  dest.m_triangleIndex == deadEnd.m_triangleIndex);
    }
}

// A strip of one-pixel squares along x in two cells, start at its west end.
class AStarLimitsTest : public AStarTraversalTest {
protected:
    void SetUp() override {
        AStarTraversalTest::SetUp();
        navtest::TestMesh mesh;
        // The route runs through many narrow squares, so there are plenty of edges to expand. The
        // ends are the first square of cell 0 and the square at pixel 30 of cell 1, at 62.5 pixels
        // overall.
        StripCells(mesh, 2);
        Activate(mesh);
        start = TriangleUnder(FloorAt(0, 0), 0.5f, 2);
        dest = TriangleUnder(FloorAt(1, 0), 30.5f, 2);
    }
    NavTriangleRawPtr start, dest;
};

TEST_F(AStarLimitsTest, NodesOutsideTheBoxAreClosedUnexpandedEvenAfterReopening) {
    navtest::AStarSearch search(*database);
    search.Set(At(0.5f, 2), start, At(62.5f, 2), dest);
    ASSERT_TRUE(search.Seed());
    // A box far from everything: every popped node is outside.
    search.traversal.m_propagationBox.InitAroundSegment(Vec3f{1000, 1000, 0}, Vec3f{1001, 1000, 0}, 1.0f);
    // Seeding has already expanded the start, so its nodes exist although they lie outside the
    // box, which is set only now. From here on the count must not grow.
    const u32 seeded = search.NodeCount();
    std::vector<AstarNodeIndex> popped;
    ASSERT_TRUE(search.Drain(&popped));
    EXPECT_EQ(search.NodeCount(), seeded);
    ASSERT_FALSE(popped.empty());
    const AstarNodeIndex n = popped.front();
    EXPECT_EQ(search.Node(n).m_heapIndex, AStarNode::HeapIndex_Closed);
    // Reached cheaper, it goes back into the open list, and is skipped again.
    search.Node(n).m_cost = 1000.0f;
    // With its cost raised to 1000, the node is beaten by 0 + 0.5 from the start and is opened
    // again. Being popped a second time must still add no nodes, so the box is checked at each
    // pop.
    ASSERT_TRUE(search.traversal.UpdateNodeCost(n, AstarNodeIndex_StartNode, 0.5f, 1.0f));
    EXPECT_EQ(search.Node(n).m_heapIndex, 0u);
    popped.clear();
    ASSERT_TRUE(search.Drain(&popped));
    EXPECT_EQ(popped, std::vector<AstarNodeIndex>{n});
    EXPECT_EQ(search.NodeCount(), seeded);
    EXPECT_FALSE(search.Reached());
}

TEST_F(AStarLimitsTest, TheCellFilterActsOnlyWithoutABox) {
    // The filter lets in cell 0 alone, and the destination is in cell 1. Without an extent the
    // filter blocks the way. With an extent of 200 there is a box that covers the strip, the
    // filter is ignored and the destination is reached.
    for (float extent : {0.0f, 200.0f}) {
        navtest::AStarSearch search(*database);
        Ptr<CellBoxFilter> filter;
        filter.Adopt(new CellBoxFilter());
        filter->SetCellBox(CellBox(0, 0, 1, 0));
        filter->AllowCell(CellPos{0, 0});
        search.query->m_propagationBoxExtent = extent;
        search.Set(At(0.5f, 2), start, At(62.5f, 2), dest);
        search.query->SetCellFilter(filter.Get());
        // Set after the bounds: they drop the filter of a previous run.
        search.traversal.ComputePropagationLimits();
        search.query->SetCellFilter(filter.Get());
        // The steps of seeding are written out because the filter has to be set between the limits
        // and the first expansion. The start node must come before the destination node, as their
        // places in the array are fixed.
        ASSERT_TRUE(search.traversal.InitStartNode(&database->m_workingMemory));
        ASSERT_TRUE(search.traversal.InitDestNode());
        ASSERT_TRUE(search.traversal.ExpandStartNode());
        ASSERT_TRUE(search.Drain());
        EXPECT_EQ(search.Reached(), extent > 0.0f) << extent;
    }
}

TEST_F(AStarTraversalTest, PropagationBounds) {
    navtest::TestMesh mesh;
    for (i32 x = 0; x < 4; ++x)
        SquareCell(mesh, x, 0);
    Activate(mesh);
    const CellBox databaseBox = database->m_activeNavFloorGrid->GetCellBox();
    navtest::AStarSearch search(*database);
    // Start and destination at one point: a square of side 2e centred on it, along x.
    search.query->m_propagationBoxExtent = 10.0f;
    // The ends differ in height alone, so their distance in the plane is 0 and gives no direction.
    // The box then falls back to the x axis. No triangles are needed, as only the limits are
    // computed.
    search.Set(At(48, 16), NavTriangleRawPtr{}, At(48, 16, 3.0f), NavTriangleRawPtr{});
    search.traversal.ComputePropagationLimits();
    const OrientedBox2d &box = search.traversal.m_propagationBox;
    EXPECT_EQ(box.m_directionX, 1.0f);
    EXPECT_EQ(box.m_directionY, 0.0f);
    EXPECT_FLOAT_EQ(box.m_length, 20.0f);
    EXPECT_FLOAT_EQ(box.m_width, 20.0f);
    // The origin is the corner of the box and not its centre: 61.44 - 10 = 51.44 along x and 20.48
    // - 10 = 10.48 along y.
    EXPECT_FLOAT_EQ(box.m_originX, At(48, 16).x - 10.0f);
    EXPECT_FLOAT_EQ(box.m_originY, At(48, 16).y - 10.0f);
    EXPECT_TRUE(box.IsInside2d(At(48, 16).x + 9.9f, At(48, 16).y + 9.9f));
    EXPECT_FALSE(box.IsInside2d(At(48, 16).x + 10.1f, At(48, 16).y));
    // 61.44 - 10 and + 10 lie in cells 1 and 1 (cells are 40.96 wide).
    const CellBox &cells = search.query->GetPathFinderConfig().m_propagationCellBox;
    EXPECT_EQ(Bounds(cells), (std::array<i32, 4>{1, 0, 1, 0}));

    // A box reaching outside the database is clipped to it.
    search.query->m_propagationBoxExtent = 100.0f;
    // Along x the box reaches from 20.48 - 100 = -79.52 to 143.36 + 100 = 243.36, while the four
    // cells end at 163.84. The cell box must stop at the cells that exist.
    search.Set(At(16, 16), NavTriangleRawPtr{}, At(112, 16), NavTriangleRawPtr{});
    search.traversal.ComputePropagationLimits();
    EXPECT_EQ(Bounds(search.query->GetPathFinderConfig().m_propagationCellBox), Bounds(databaseBox));

    // No extent: no box, the database's cells.
    for (float extent : {0.0f, -1.0f}) {
        // A negative extent counts as none, just like 0. The box of the run before has to be
        // cleared as well, since the same traversal is used again.
        search.query->m_propagationBoxExtent = extent;
        search.Set(At(48, 16), NavTriangleRawPtr{}, At(52, 16), NavTriangleRawPtr{});
        search.traversal.ComputePropagationLimits();
        EXPECT_FALSE(search.traversal.m_propagationBox.IsInUse()) << extent;
        EXPECT_EQ(Bounds(search.query->GetPathFinderConfig().m_propagationCellBox), Bounds(databaseBox))
            << extent;
    }
}

TEST_F(AStarTraversalTest, NoUsableDestinationRefusesTheSearch) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    navtest::AStarSearch search(*database);
    search.Set(At(20, 4), TriangleUnder(FloorAt(0, 0), 20, 4), At(4, 20), NavTriangleRawPtr{});
    search.traversal.ComputePropagationLimits();
    ASSERT_TRUE(search.traversal.InitStartNode(&database->m_workingMemory));
    EXPECT_FALSE(search.traversal.InitDestNode());
    // The failed step adds no destination node, so the start node remains the only one.
    EXPECT_EQ(search.NodeCount(), 1u);
}

TEST_F(AStarLimitsTest, AShortageStopsTheExpansionWithItsMessageAndKeepsWhatWasWritten) {
    enum Full { Nodes, HalfEdges, Heap, FloorBlocks };
    const struct {
        Full full;
        const char *message;
    } cases[] = {
        {Nodes, "This traversal has reached its maximum working memory size for storing astarNodes ["},
        {HalfEdges, "storing astarNodes and corresponding NavHalfEdgeRawPtr"},
        {Heap, "This traversal has reached its maximum working memory size for its BinaryHeap"},
        {FloorBlocks, "This traversal reached the maximum size of propagation memory in the activeData"},
    };
    for (const auto &c : cases) {
        // Each case starts with an empty log and the default memory limit. The limit lowered by
        // the case before would otherwise hit this one during its set-up.
        log.seen.clear();
        WorkingMemory &memory = database->m_workingMemory;
        memory.SetMemoryLimit(WorkingMemory::DefaultMemoryLimit);
        navtest::AStarSearch search(*database);
        search.Set(At(0.5f, 2), start, At(62.5f, 2), dest);
        search.traversal.ComputePropagationLimits();
        ASSERT_TRUE(search.traversal.InitStartNode(&memory));
        ASSERT_TRUE(search.traversal.InitDestNode());
        AStarTraversalContext &context = search.Context();
        // Reserved while memory may still grow. With spare room in the other stores, the one
        // filled up below is the first to fail, and its message is the one reported.
        ASSERT_TRUE(context.m_nodes.Reserve(1000));
        ASSERT_TRUE(context.m_halfEdges.Reserve(1000));
        // Nothing grows any more; the chosen store is then filled up.
        memory.SetMemoryLimit(memory.GetTotalBufferSize());
        switch (c.full) {
        case Nodes:
            while (context.m_nodes.PushBack(AStarNode())) {
            }
            break;
        case HalfEdges:
            while (context.m_halfEdges.PushBack(NavHalfEdgeRawPtr())) {
            }
            break;
        case Heap:
            // The same index is inserted again and again as mere filling. Just the number of
            // places taken matters, since the heap is not drained afterwards.
            while (context.m_binaryHeap.MakeRoomForOne())
                context.m_binaryHeap.Insert(AstarNodeIndex_DestNode);
            break;
        case FloorBlocks:
            while (context.m_nodeIndexGrid.Allocate(4)) {
            }
            break;
        }
        // Taken after the filling, so the counts include the filler entries. When the half-edge
        // store is full, the node store still has room, yet no node may be added without its
        // half-edge.
        const u32 nodes = search.NodeCount(), heap = search.Heap().GetCount();
        EXPECT_FALSE(search.traversal.ExpandStartNode()) << c.message;
        EXPECT_TRUE(log.Saw(c.message)) << c.message;
        EXPECT_EQ(search.NodeCount(), nodes) << c.message;
        EXPECT_EQ(search.Heap().GetCount(), heap) << c.message;
    }
    database->m_workingMemory.SetMemoryLimit(WorkingMemory::DefaultMemoryLimit);
}

} // namespace
