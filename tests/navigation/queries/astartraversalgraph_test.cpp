// The path search on nav graphs: start and destination handles on graph vertices and edges.
#include "navigation/support/astarsearch.h"
#include "navigation/support/databasetest.h"
#include "navigation/support/navdataupdatesteps.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"

#include <list>
#include <vector>

using namespace Ostra;

namespace {

// Test positions are given in pixels of 1.28 world units, so (4, 4) becomes (5.12, 5.12) and the
// 32-pixel square is 40.96 wide. Vertices and query positions both go through this conversion, so
// a query placed on a vertex gets exactly that vertex's position.
Vec3f AtGraphPixel(float px, float py) {
    return Vec3f{px * 1.28f, py * 1.28f, 0.0f};
}

// One square cell and one graph over it: vertices 0 (4, 4), 1 (20, 4), 2 (28, 28); edges 0 <-> 1
// and 1 -> 2.
class AStarGraphTest : public navtest::DatabaseTest {
protected:
    // Both the mesh data and the graph data have to be in the database before the update steps
    // run, and the graph and floor pointers are read only after those steps. A derived fixture
    // changes the scene through BuildScene alone and keeps this order.
    void SetUp() override {
        DatabaseTest::SetUp();
        database->m_updateProgress = &progress;
        navtest::TestMesh mesh;
        NavGraphBlobBuilder builder;
        BuildScene(mesh, builder);
        // LoadFromMemory receives a pointer into this buffer, so the bytes are kept in a member
        // instead of a local. Appending to a std::list does not move the elements already in it.
        images.push_back(mesh.BuildAggregateImage());
        Ptr<NavData> meshData;
        meshData.Adopt(new NavData());
        ASSERT_TRUE(meshData->LoadFromMemory(images.back().data(), images.back().size()));
        Add(meshData.Get());
        Ptr<NavData> graphData;
        graphData.Adopt(new NavData());
        ASSERT_TRUE(graphData->AddNavGraph(builder));
        Add(graphData.Get());
        navtest::RunNavDataUpdateSteps(*database, progress);
        graph = graphData->m_navGraphs[0];
        ASSERT_TRUE(graph->IsLoaded());
        floor = database->m_activeNavFloorGrid->GetCollection(CellPos{0, 0})->Get(0);
    }
    // Edges are directed, so 0 <-> 1 takes two AddEdge calls. Nothing leaves vertex 2, which the
    // destination edge test uses as a start that cannot walk the graph by itself.
    virtual void BuildScene(navtest::TestMesh &mesh, NavGraphBlobBuilder &builder) {
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        for (const Vec3f &p : {AtGraphPixel(4, 4), AtGraphPixel(20, 4), AtGraphPixel(28, 28)})
            builder.AddVertex(p);
        builder.AddEdge(0, 1);
        builder.AddEdge(1, 0);
        builder.AddEdge(1, 2);
    }
    // The references to the nav data go first, then the database, and the image bytes last, so the
    // memory handed to LoadFromMemory outlives both of its possible readers.
    void TearDown() override {
        loaded.clear();
        DatabaseTest::TearDown();
        images.clear();
    }
    // The Ptr stored in loaded keeps the data alive once the local Ptr in SetUp goes out of scope;
    // the raw graph and floor pointers depend on that.
    void Add(NavData *navData) {
        ASSERT_TRUE(navData->Init(database.get()));
        ASSERT_TRUE(navData->AddToDatabase());
        loaded.emplace_back(navData);
    }
    // An edge is named by its start vertex and a place in that vertex's neighbour list, not by its
    // end vertex: (0, 0) means 0 -> 1, the first edge added from vertex 0.
    static void SetEdge(NavGraphEdgePtr &ptr, NavGraph *graph, u16 start, u16 neighbour) {
        ptr.m_navGraph.Set(graph);
        ptr.m_startVertexIndex = start;
        ptr.m_neighborNumber = neighbour;
    }
    static void SetVertex(NavGraphVertexPtr &ptr, NavGraph *graph, u16 vertex) {
        ptr.m_navGraph.Set(graph);
        ptr.m_vertexIndex = vertex;
    }
    // Gives the search node index recorded for a vertex, or None if the search has not opened that
    // vertex. If the grid cannot supply a block, the expectation fails and None is returned
    // instead of reading through a null block.
    u32 Slot(navtest::AStarSearch &search, u32 vertex) {
        u32 *block = nullptr;
        EXPECT_TRUE(search.Context().m_nodeIndexGrid.GetOrCreateNavGraphVertexSlot(graph, block));
        return block ? block[vertex] : NodeIndexInGrid::None;
    }
    NavTriangleRawPtr Triangle(u32 t) const { return NavTriangleRawPtr{floor, t}; }

    DatabaseUpdateProgress progress;
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
    NavGraph *graph = nullptr;
    NavFloor *floor = nullptr;
};

// The start lies 8 pixels, or 10.24 units, before vertex 1, so the expected cost of that vertex is
// 10.24 with multiplier 1 and 20.48 with multiplier 2.
TEST_F(AStarGraphTest, AStartEdgeOpensItsEndAndBothWaysAlsoItsStart) {
    for (u32 both : {0u, 1u}) {
        for (float multiplier : {1.0f, 2.0f}) {
            navtest::AStarSearch search(*database);
            search.rules.edgeMultiplier = multiplier;
            const Vec3f start = AtGraphPixel(12, 4);
            // With an empty start triangle, the edge handle is the only start. The destination is
            // on the mesh, so the drained search also has to get from the graph to triangle 0.
            search.Set(start, NavTriangleRawPtr{}, AtGraphPixel(28, 20), Triangle(0));
            SetEdge(search.query->GetStartNavGraphEdgePtr(), graph, 0, 0);
            search.query->SetStartEdgeBothDirections(both);
            ASSERT_TRUE(search.Seed());
            EXPECT_EQ(search.Node(0).GetType(), AstarNodeType_OnNavGraphEdge);
            // The slots are read between Seed and Drain. Later, expanding vertex 1 could follow 1
            // -> 0 and open vertex 0 in the one-way case too.
            const u32 end = Slot(search, 1);
            ASSERT_NE(end, NodeIndexInGrid::None);
            EXPECT_FLOAT_EQ(search.Node(end).m_cost,
                            AStarTraversalMath::Distance(start, AtGraphPixel(20, 4)) * multiplier);
            EXPECT_EQ(Slot(search, 0) != NodeIndexInGrid::None, both == 1) << both;
            ASSERT_TRUE(search.Drain());
            EXPECT_TRUE(search.Reached());
        }
    }
}

TEST_F(AStarGraphTest, TheStartEdgeWinsOverTheOtherHandlesWithWarnings) {
    struct Case {
        bool edge, vertex;
        AstarNodeType type;
        bool overTriangle, overVertex;
    };
    // With all three handles set, the edge wins and both warnings appear. With vertex and triangle
    // only, the vertex wins, yet the triangle warning is the same text that names the edge.
    for (const Case &c : {Case{true, true, AstarNodeType_OnNavGraphEdge, true, true},
                          Case{false, true, AstarNodeType_OnNavGraphVertex, true, false}}) {
        // Messages of the previous case would otherwise satisfy Saw in this one.
        log.seen.clear();
        navtest::AStarSearch search(*database);
        // Pixel (4, 4) is vertex 0, the beginning of edge 0 -> 1 and a point on triangle 0's
        // diagonal, so one position suits every handle set here.
        search.Set(AtGraphPixel(4, 4), Triangle(0), AtGraphPixel(28, 20), Triangle(0));
        if (c.edge) SetEdge(search.query->GetStartNavGraphEdgePtr(), graph, 0, 0);
        if (c.vertex) SetVertex(search.query->GetStartNavGraphVertexPtr(), graph, 0);
        ASSERT_TRUE(search.Seed());
        EXPECT_EQ(search.Node(0).GetType(), c.type);
        EXPECT_EQ(log.Saw("The start NavGraph Edge ptr will override the start Triangle ptr!"),
                  c.overTriangle);
        EXPECT_EQ(log.Saw("The start NavGraph Edge ptr will override the start NavGraphEdge ptr!"),
                  c.overVertex);
    }
}

TEST_F(AStarGraphTest, StartVertexRules) {
    {
        // The destination vertex itself: found at once, nothing opened.
        navtest::AStarSearch search(*database);
        search.Set(AtGraphPixel(20, 4), NavTriangleRawPtr{}, AtGraphPixel(20, 4), NavTriangleRawPtr{});
        SetVertex(search.query->GetStartNavGraphVertexPtr(), graph, 1);
        SetVertex(search.query->GetDestNavGraphVertexPtr(), graph, 1);
        ASSERT_TRUE(search.Seed());
        EXPECT_EQ(search.Node(AstarNodeIndex_DestNode).m_parent, AstarNodeIndex_StartNode);
        EXPECT_TRUE(search.Heap().IsEmpty());
        // This must be checked before the next block, which provokes the same message into the
        // same log.
        EXPECT_FALSE(log.Saw("Error, the input position is not the NavGraphVertex Position"));
    }
    {
        // Off the vertex: reported, node 0 stays where the query put it; the path goes along the graph.
        navtest::AStarSearch search(*database);
        const Vec3f start{AtGraphPixel(4, 4).x + 0.01f, AtGraphPixel(4, 4).y, 0.0f};
        search.Set(start, NavTriangleRawPtr{}, AtGraphPixel(28, 28), NavTriangleRawPtr{});
        SetVertex(search.query->GetStartNavGraphVertexPtr(), graph, 0);
        SetVertex(search.query->GetDestNavGraphVertexPtr(), graph, 2);
        ASSERT_TRUE(search.Run());
        EXPECT_TRUE(log.Saw("Error, the input position is not the NavGraphVertex Position"));
        EXPECT_EQ(search.Node(0).m_position.x, start.x);
        ASSERT_TRUE(search.Reached());
        // The chain is followed from the destination through the parents, so its last entry is the
        // start node.
        EXPECT_EQ(search.ParentChain().back(), AstarNodeIndex_StartNode);
    }
}

TEST_F(AStarGraphTest, ADestinationEdgeTakesTheEndVertexOfTheDirectionThatReachedIt) {
    navtest::AStarSearch search(*database);
    search.Set(AtGraphPixel(28, 28), NavTriangleRawPtr{}, AtGraphPixel(16, 4), NavTriangleRawPtr{});
    SetVertex(search.query->GetStartNavGraphVertexPtr(), graph, 2);
    SetEdge(search.query->GetDestNavGraphEdgePtr(), graph, 0, 0);
    // Seed is replaced by its two initialisations here, so that vertex nodes with chosen costs can
    // be put in by hand before the destination is tried.
    ASSERT_TRUE(search.traversal.InitStartNode(&database->m_workingMemory));
    ASSERT_TRUE(search.traversal.InitDestNode());
    // The opposite edge is found because 1 -> 0 exists beside 0 -> 1; the second attempt below
    // arrives through it.
    ASSERT_TRUE(search.traversal.m_oppositeDestEdge.IsValid());
    // Vertex 0 dear, vertex 1 cheap.
    ASSERT_TRUE(search.traversal.CreateNavGraphVertexNode({graph, 0}, AstarNodeIndex_StartNode, 50.0f, 1.0f));
    ASSERT_TRUE(search.traversal.CreateNavGraphVertexNode({graph, 1}, AstarNodeIndex_StartNode, 1.0f, 1.0f));
    const AstarNodeIndex viaZero = Slot(search, 0), viaOne = Slot(search, 1);
    // A lambda, because the destination node's element is read again after each attempt and has to
    // show the change. Node 1 is the destination node, as node 0 is the start.
    auto element = [&] {
        return search.Context().m_graphVertices[search.Node(1).GetElementIndex()].m_vertexIdx;
    };
    // From vertex 0 the destination is 12 pixels (15.36 units) away on top of a cost of 50. This
    // first arrival is accepted, and the element becomes vertex 1, the end of 0 -> 1.
    ASSERT_TRUE(search.traversal.TryReachDestOnNavGraphEdge(NavGraphEdgeRawPtr{graph, 0, 0}, viaZero));
    EXPECT_EQ(search.Node(1).m_parent, viaZero);
    EXPECT_EQ(element(), 1u);
    // Vertex 1 is only 4 pixels (5.12 units) away and costs 1, so this arrival is cheaper and
    // replaces the parent. The direction is now 1 -> 0, which makes the element vertex 0.
    ASSERT_TRUE(search.traversal.TryReachDestOnNavGraphEdge(search.traversal.m_oppositeDestEdge, viaOne));
    EXPECT_EQ(search.Node(1).m_parent, viaOne);
    EXPECT_EQ(search.Node(1).GetType(), AstarNodeType_OnNavGraphEdge);
    EXPECT_EQ(element(), 0u);
}

TEST_F(AStarGraphTest, GraphShortagesRefuseTheDestinationVertex) {
    for (bool vertexArrayFull : {true, false}) {
        log.seen.clear();
        WorkingMemory &memory = database->m_workingMemory;
        // The previous round left the limit at the amount then in use, so it is raised again
        // before a new search needs memory.
        memory.SetMemoryLimit(WorkingMemory::DefaultMemoryLimit);
        navtest::AStarSearch search(*database);
        search.Set(AtGraphPixel(4, 20), Triangle(0), AtGraphPixel(28, 28), NavTriangleRawPtr{});
        SetVertex(search.query->GetDestNavGraphVertexPtr(), graph, 2);
        search.traversal.ComputePropagationLimits();
        ASSERT_TRUE(search.traversal.InitStartNode(&memory));
        // Capping the limit at what is already held stops further growth, so the loops below come
        // to an end. It has to follow InitStartNode, which still needs memory of its own.
        memory.SetMemoryLimit(memory.GetTotalBufferSize());
        AStarTraversalContext &context = search.Context();
        // Each round exhausts one of the two stores that a destination vertex needs, and the log
        // message tells which of them refused.
        if (vertexArrayFull)
            while (context.m_graphVertices.PushBack(NavGraphVertexRawPtr{})) {
            }
        else
            while (context.m_nodeIndexGrid.Allocate(4)) {
            }
        EXPECT_FALSE(search.traversal.InitDestNode());
        EXPECT_TRUE(log.Saw(vertexArrayFull
                                ? "corresponding NavGraphVertexRawPtr"
                                : "No more memory to store the AstarNodeIndex of a new encountered NavGraph"))
            << vertexArrayFull;
    }
    // The limit belongs to the fixture's database, so it is restored before tear-down.
    database->m_workingMemory.SetMemoryLimit(WorkingMemory::DefaultMemoryLimit);
}

// Three squares in a row away from the cell's borders; the north-west triangle of the first one
// has two walls, and a graph lies inside it.
class AStarGraphDeadEndTest : public AStarGraphTest {
protected:
    // The first square spans pixels (4, 8) to (12, 16). Vertices (6, 13) and (7, 14) lie above its
    // diagonal, in the triangle whose left and top sides are walls.
    void BuildScene(navtest::TestMesh &mesh, NavGraphBlobBuilder &builder) override {
        navtest::TestFloor &f = mesh.AddFloor(0, 0);
        for (int i = 0; i < 3; ++i)
            f.AddSquare(4 + 8 * i, 8, 12 + 8 * i, 16);
        builder.AddVertex(AtGraphPixel(6, 13));
        builder.AddVertex(AtGraphPixel(7, 14));
        builder.AddEdge(0, 1);
    }
};

TEST_F(AStarGraphDeadEndTest, AnEdgeIntoADeadEndHoldingAGraphLinkGetsANode) {
    const NavGraphLink *link = graph->GetVertexData(0).m_link;
    ASSERT_TRUE(link && link->IsConnected() && link->m_navFloor == floor);
    const u32 deadEnd = link->m_triangleIdx;
    u32 entry = 0xFFFFFFFF, walls = 0;
    // Triangle t owns half-edges 3t to 3t + 2, so this visits the dead end's three sides. With two
    // walls counted, entry is the one remaining side.
    for (u32 h = 3 * deadEnd; h < 3 * deadEnd + 3; ++h) {
        if (NavHalfEdgeWord::GetType(floor->m_navFloorBlob->GetHalfEdgeWord(h)) == NavHalfEdgeType_Obstacle)
            ++walls;
        else
            entry = h;
    }
    ASSERT_EQ(walls, 2u);
    // The destination is the dead end's neighbour, so only the graph link can open the entry.
    const NavTriangleRawPtr dest{
        floor, NavHalfEdgeRawPtr(floor, entry).GetPairHalfEdgeRawPtr().GetHalfEdgeIndex() / 3};
    navtest::AStarSearch search(*database);
    // The search comes from the third square and can reach the destination triangle through the
    // side at x = 12, without ever entering the dead end.
    search.Set(AtGraphPixel(22, 14), NavTriangleRawPtr{floor, 5}, AtGraphPixel(10, 10), dest);
    ASSERT_TRUE(search.Run());
    EXPECT_TRUE(search.Reached());
    // The floor block is indexed by half-edge, and entry is the dead end's own side of the
    // diagonal, not its pair in the destination triangle.
    EXPECT_NE(search.Context().m_nodeIndexGrid.FindFloorBlock(floor)[entry], NodeIndexInGrid::None);
}

} // namespace
