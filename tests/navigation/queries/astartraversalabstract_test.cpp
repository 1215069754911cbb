// The path search across abstract graphs: onto a graph from the mesh, through it, and back onto
// the mesh in the destination's cell.
#include "navigation/support/astarsearch.h"
#include "navigation/support/databasetest.h"
#include "navigation/support/navdataupdatesteps.h"
#include "navigation/support/testabstractgraph.h"

#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/queries/multidestinationpathfinderquery.h"

#include <cmath>
#include <list>
#include <vector>

using namespace Ostra;
using navtest::TestAbstractGraph;

namespace {

Vec3f AtPixel(i32 cellX, float px, float py) {
    return Vec3f{(float(cellX) * 32.0f + px) * 1.28f, py * 1.28f, 0.0f};
}

// Three square cells in a row, (0, 0) to (2, 0), each under a graph of its own:
// - A, cell 0: one east node (A0);
// - B, cell 1: east (B0), north (B1, faces nothing) and west (B2) nodes; B2-B0 costs 50, B2-B1
//   and B1-B0 cost 1, so that a search that opened unpaired nodes would go through B1;
// - C, cell 2: one west node (C0).
// A0 faces B2 and B0 faces C0. The search runs from the north-west triangle of cell 0 to the
// south-east one of cell 2; its boxes are cells 0 and 2 only, so it has to cross cell 1 on B.
class AStarAbstractTest : public navtest::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database->m_updateProgress = &progress;
        navtest::TestMesh mesh;
        for (i32 x = 0; x < 2; ++x)
            mesh.AddFloor(x, 0).AddSquare(0, 0, 32, 32);
        navtest::TestFloor &last = mesh.AddFloor(2, 0);
        if (splitLastCell) {
            last.AddSquare(0, 0, 32, 16);
            last.AddSquare(0, 16, 32, 32);
        } else {
            last.AddSquare(0, 0, 32, 32);
        }
        TestAbstractGraph a, b, c;
        a.AddCell(0, 0).sides[0] = {{32, 16, 0.0f}};
        auto &middle = b.AddCell(1, 0);
        middle.sides[0] = {{32, u8(splitLastCell ? 24 : 16), 0.0f}};
        middle.sides[1] = {{16, 32, 0.0f}};
        middle.sides[2] = {{0, 16, 0.0f}};
        b.costs = {1.0f, 50.0f, 1.0f}; // (B0, B1), (B0, B2), (B1, B2)
        c.AddCell(2, 0).sides[2] = {{0, u8(splitLastCell ? 24 : 16), 0.0f}};
        const navtest::BlobImage element = mesh.Build();
        images.push_back(navtest::AggregateImageWithGraphs({a.Build(), b.Build(), c.Build()}, &element));
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        ASSERT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        ASSERT_TRUE(navData->Init(database.get()));
        ASSERT_TRUE(navData->AddToDatabase());
        loaded.emplace_back(navData);
        navtest::RunNavDataUpdateSteps(*database, progress);
        AbstractGraphCellGrid &grid = *database->m_abstractGraphCellGrid;
        ASSERT_EQ(grid.GetAbstractGraphCount(), 3u);
        graphA = grid.GetAbstractCell({0, 0});
        graphB = grid.GetAbstractCell({1, 0});
        graphC = grid.GetAbstractCell({2, 0});
        ASSERT_TRUE(graphA && graphB && graphC);
        ASSERT_TRUE(graphA->IsNodeLinked(0) && graphB->IsNodeLinked(0) && graphB->IsNodeLinked(2));
        ASSERT_FALSE(graphB->IsNodeLinked(1));
        ASSERT_EQ(graphC->m_links[0].m_meshPresent, 1u);
    }
    void TearDown() override {
        loaded.clear();
        DatabaseTest::TearDown();
        images.clear();
    }
    NavFloor *FloorAt(i32 x) { return database->m_activeNavFloorGrid->GetCollection(CellPos{x, 0})->Get(0); }
    void Aim(navtest::AStarSearch &search) {
        search.Set(AtPixel(0, 4, 28), NavTriangleRawPtr{FloorAt(0), 1}, AtPixel(2, 28, 4),
                   NavTriangleRawPtr{FloorAt(2), 0});
    }
    static u32 Slot(navtest::AStarSearch &search, AbstractGraph *graph, u32 node) {
        u32 *block = nullptr;
        EXPECT_TRUE(search.Context().m_nodeIndexGrid.GetOrCreateAbstractGraphSlot(graph, block));
        return block ? block[node] : NodeIndexInGrid::None;
    }

    bool splitLastCell = false; // two squares, so two edges on its west side
    DatabaseUpdateProgress progress;
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
    AbstractGraph *graphA = nullptr, *graphB = nullptr, *graphC = nullptr;
};

TEST_F(AStarAbstractTest, CrossesTheGraphsAndReentersTheMeshInTheDestinationCell) {
    navtest::AStarSearch search(*database);
    Aim(search);
    ASSERT_TRUE(search.Run());
    ASSERT_EQ(search.traversal.m_config->m_boundedByAbstractGraphs, 1u);
    ASSERT_TRUE(search.Reached());
    AStarTraversalContext &context = search.Context();

    // Only nodes that lead into another graph are laid, each under both of its names.
    ASSERT_EQ(context.m_abstractNodes.GetCount(), 2u);
    const u32 onA = Slot(search, graphA, 0), onB = Slot(search, graphB, 0);
    EXPECT_EQ(Slot(search, graphB, 2), onA);
    EXPECT_EQ(Slot(search, graphC, 0), onB);
    EXPECT_EQ(Slot(search, graphB, 1), NodeIndexInGrid::None);

    const std::vector<AstarNodeIndex> chain = search.ParentChain();
    ASSERT_EQ(chain.back(), AstarNodeIndex_StartNode);
    std::vector<AstarNodeIndex> abstract;
    for (AstarNodeIndex i : chain)
        if (search.Node(i).GetType() == AstarNodeType_OnAbstractGraphNode) abstract.push_back(i);
    ASSERT_EQ(abstract, (std::vector<AstarNodeIndex>{onB, onA}));

    // Stepping from the mesh onto a graph is free; across the graph it costs the graph's cost.
    const AStarNode &a0 = search.Node(onA);
    ASSERT_NE(a0.m_parent, AstarNodeIndex_StartNode);
    EXPECT_EQ(search.Node(a0.m_parent).GetType(), AstarNodeType_OnNavHalfEdge);
    EXPECT_FLOAT_EQ(a0.m_cost, search.Node(a0.m_parent).m_cost);
    EXPECT_EQ(search.Node(onB).m_parent, onA);
    EXPECT_FLOAT_EQ(search.Node(onB).m_cost, a0.m_cost + 50.0f);

    // Back on the mesh in cell 2, and never on the mesh of cell 1.
    for (auto it = chain.begin(); *it != onB; ++it) {
        const AStarNode &node = search.Node(*it);
        if (node.GetType() == AstarNodeType_OnNavHalfEdge) {
            EXPECT_EQ(context.m_halfEdges[node.GetElementIndex()].m_navFloor, FloorAt(2));
        }
    }
    for (u32 i = 0; i < context.m_halfEdges.GetCount(); ++i)
        EXPECT_NE(context.m_halfEdges[i].m_navFloor, FloorAt(1)) << i;
}

TEST_F(AStarAbstractTest, AQueryOverTheGraphsGivesACoarsePathAndAMeshPathToItsFirstNode) {
    Ptr<AStarQuery<>> q;
    q.Adopt(new AStarQuery<>());
    q->BindToDatabase(database.get());
    const Vec3f start = AtPixel(0, 4, 28), dest = AtPixel(2, 28, 4);
    q->Initialize(start, dest);
    q->PerformQueryBlocking(nullptr);
    ASSERT_EQ(q->GetResult(), AStarQueryResult_PathFound);
    database->m_workingMemory.CheckAllBuffersReleased();

    // Start, A0, B0, destination, every edge through the graphs; the node nearest the start is
    // pulled back towards its parent by 45 integer units.
    const Path *coarse = q->GetAbstractPath();
    ASSERT_NE(coarse, nullptr);
    ASSERT_EQ(coarse->GetNodeCount(), 4u);
    for (u32 e = 0; e < coarse->GetEdgeCount(); ++e)
        EXPECT_EQ(coarse->GetEdgeType(e), PathEdgeType_AbstractGraph) << e;
    EXPECT_EQ(coarse->GetNodePosition(0).x, start.x);
    EXPECT_EQ(coarse->GetNodePosition(3).x, dest.x);
    const Vec3f a0 = graphA->GetNodePosition(0), pulled = coarse->GetNodePosition(1);
    const float precision = database->m_genMetrics.integerPrecision;
    EXPECT_NEAR(std::hypot(a0.x - pulled.x, a0.y - pulled.y, a0.z - pulled.z), 45.0f * precision, 1e-4f);

    // The clamped mesh part runs from the start to the pulled-back A0, where the coarse path
    // takes over.
    const Path *path = q->GetPath();
    ASSERT_NE(path, nullptr);
    ASSERT_GE(path->GetNodeCount(), 2u);
    EXPECT_EQ(path->GetNodePosition(0).x, start.x);
    EXPECT_EQ(path->GetNodePosition(0).y, start.y);
    const Vec3f end = path->GetNodePosition(path->GetNodeCount() - 1);
    EXPECT_NEAR(end.x, pulled.x, 1e-3f);
    EXPECT_NEAR(end.y, pulled.y, 1e-3f);
    for (u32 e = 0; e < path->GetEdgeCount(); ++e)
        EXPECT_NE(path->GetEdgeType(e), PathEdgeType_AbstractGraph) << e;
}

TEST_F(AStarAbstractTest, FullAbstractNodeArrayStopsTheSearch) {
    WorkingMemory &memory = database->m_workingMemory;
    navtest::AStarSearch search(*database);
    Aim(search);
    ASSERT_TRUE(search.Seed());
    ASSERT_EQ(search.Context().m_abstractNodes.GetCount(), 0u);
    memory.SetMemoryLimit(memory.GetTotalBufferSize());
    while (search.Context().m_abstractNodes.PushBack(AbstractGraphNodeRawPtr{})) {
    }
    EXPECT_FALSE(search.Drain());
    EXPECT_TRUE(log.Saw("This traversal has reached its maximum working memory size for storing astarNodes "
                        "and corresponding AbstractGraphNodeRawPtr"));
    memory.SetMemoryLimit(WorkingMemory::DefaultMemoryLimit);
}

// The last cell is two squares, y 0-16 and 16-32, and the graphs meet at y 24: the search
// comes back onto the mesh through the upper square's west edge only.
class AStarAbstractSplitTest : public AStarAbstractTest {
protected:
    AStarAbstractSplitTest() { splitLastCell = true; }
};

TEST_F(AStarAbstractSplitTest, ReentersThroughTheBorderEdgeUnderTheNode) {
    navtest::AStarSearch search(*database);
    Aim(search);
    ASSERT_TRUE(search.Run());
    ASSERT_TRUE(search.Reached());
    const AStarTraversalContext &context = search.Context();
    const u32 onB = Slot(search, graphB, 0);
    ASSERT_NE(onB, NodeIndexInGrid::None);
    // The upper square's west edge belongs to its second triangle, triangle 3.
    u32 reentered = 0;
    for (u32 i = 0; i < search.NodeCount(); ++i) {
        const AStarNode &node = search.Node(i);
        if (i < 2 || node.m_parent != onB || node.GetType() != AstarNodeType_OnNavHalfEdge) continue;
        const NavHalfEdgeRawPtr &h = context.m_halfEdges[node.GetElementIndex()];
        EXPECT_EQ(h.m_navFloor, FloorAt(2));
        EXPECT_EQ(NavHalfEdgeTriangle(h.GetHalfEdgeIndex()), 3u) << h.GetHalfEdgeIndex();
        ++reentered;
    }
    EXPECT_GT(reentered, 0u);
}

#if defined(WENDRAL_DEV)
// Towards many destinations: over the graphs when they cover the start and every destination, on
// the mesh alone once a destination lies on a nav graph.
TEST_F(AStarAbstractTest, MultiDestinationSearchCrossesTheGraphsUnlessADestinationIsOnANavGraph) {
    // A graph over cell 0: vertices 0 and 1 joined both ways.
    NavGraphBlobBuilder builder;
    builder.AddVertex(AtPixel(0, 8, 8));
    builder.AddVertex(AtPixel(0, 24, 8));
    builder.AddEdge(0, 1);
    builder.AddEdge(1, 0);
    Ptr<NavData> graphData;
    graphData.Adopt(new NavData());
    ASSERT_TRUE(graphData->AddNavGraph(builder));
    ASSERT_TRUE(graphData->Init(database.get()));
    ASSERT_TRUE(graphData->AddToDatabase());
    loaded.emplace_back(graphData);
    navtest::RunNavDataUpdateSteps(*database, progress);
    NavGraph *navGraph = graphData->m_navGraphs[0];
    ASSERT_TRUE(navGraph->IsLoaded());
    for (const bool withGraphDestination : {false, true}) {
        log.seen.clear();
        Ptr<MultiDestinationPathFinderQuery> q;
        q.Adopt(new MultiDestinationPathFinderQuery());
        q->BindToDatabase(database.get());
        MultiDestinationPathFinderEnd start(AtPixel(0, 4, 28));
        start.m_trianglePtr.Set(NavTriangleRawPtr{FloorAt(0), 1});
        q->Initialize(start);
        q->m_computationMode = MultiDestinationMode_FullPaths;
        for (const float py : {4.0f, 12.0f}) {
            MultiDestinationPathFinderEnd dest(AtPixel(2, 28, py));
            dest.m_trianglePtr.Set(NavTriangleRawPtr{FloorAt(2), 0});
            q->AddDestination(dest);
        }
        if (withGraphDestination) {
            MultiDestinationPathFinderEnd onGraph(AtPixel(0, 24, 8));
            onGraph.m_navGraphVertexPtr.m_navGraph.Set(navGraph);
            onGraph.m_navGraphVertexPtr.m_vertexIndex = 1;
            q->AddDestination(onGraph);
        }
        q->PerformQueryBlocking();
        ASSERT_EQ(q->GetResult(), 26u) << withGraphDestination;
        EXPECT_EQ(
            log.Saw("Propagation over AbstractGraphs is currently supported only when starting and ending "
                    "on a NavMesh"),
            withGraphDestination);
        for (u32 d = 0; d < 2; ++d) {
            EXPECT_EQ(q->GetDestinationStatus(d), 33u) << withGraphDestination << " " << d;
            ASSERT_NE(q->GetPath(d), nullptr);
            // Over the graphs the path comes with its coarse path through them.
            EXPECT_EQ(q->GetAbstractPath(d) != nullptr, !withGraphDestination) << d;
        }
        if (withGraphDestination) {
            // Reached over the graph's link to the mesh, its path ending on the vertex.
            EXPECT_EQ(q->GetDestinationStatus(2), 33u);
            ASSERT_NE(q->GetPath(2), nullptr);
            const Path &path = *q->GetPath(2);
            EXPECT_EQ(path.GetNodePosition(path.GetNodeCount() - 1).x, AtPixel(0, 24, 8).x);
        }
        EXPECT_TRUE(database->m_workingMemory.GetAStarTraversalContext()->m_nodes.GetCount() == 0);
    }
}
#endif

} // namespace
