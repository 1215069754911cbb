// The path clamper: a straight walk's two ends as its nodes, nodes inserted where the mesh leaves
// a segment by more than the altitude tolerance, the segments it does not walk, a failing walk,
// the node limit, and when a path end needs an extra node.
#include "navigation/queries/raymesh.h"
#include "navigation/support/testnavgraph.h"

#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"
#include "wendralruntime/channel/channel.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/pathclampercontext.h"
#include "wendralruntime/queries/utils/pathfinderqueryutils.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

class PathClamperTest : public navtest::RayMeshTest {
protected:
    // A strip 32 pixels long and 8 wide; the vertices at x = 16 raised to `ridge`, and the square
    // from 8 to 16 left out when `hole`.
    void Strip(float ridge, bool hole = false) {
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(0, 0);
        for (int x = 0; x <= 32; x += 8)
            for (int y : {0, 8})
                f.AddVertex(x, y, x == 16 ? ridge : 0.0f);
        for (int x = 0; x < 32; x += 8)
            if (!hole || x != 8) f.AddSquare(x, 0, x + 8, 8);
        Activate(mesh);
    }
    PathClamperContext &Clamper() {
        database->m_workingMemory.CreatePathFinderContexts();
        return *database->m_workingMemory.GetPathClamperContext();
    }
    // Fills the clamper from a walk along the strip's middle; the walk's result.
    u32 InitAlongStrip(u32 flags, float startZ = 0.0f) {
        RayCanGoQuery<> canGo;
        canGo.BindToDatabase(database.get());
        canGo.Initialize(At(2, 4, startZ), At(30, 4));
        canGo.PerformQuery();
        EXPECT_TRUE(Clamper().InitFromCanGo(&database->m_workingMemory, canGo, flags));
        return canGo.GetResult();
    }
    // Runs the clamping to its end; the positions from the destination end to the start end.
    std::vector<Vec3f> Clamp(u32 *work = nullptr) {
        QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
        u32 spent = 0;
        for (int calls = 0; Clamper().m_currentNode != 0 && calls < 100; ++calls)
            EXPECT_EQ(Clamper().ClampNextSection(utils, spent), PathClamperContext::Clamp_GoOn);
        if (work) *work = spent;
        std::vector<Vec3f> path;
        for (u16 i = 0; i != ClampNode::None && path.size() < 100; i = Clamper().m_nodes[i].m_next)
            path.push_back(Clamper().m_nodes[i].m_position);
        return path;
    }
    void TearDown() override {
        if (database) Clamper().ReleaseWorkingMemory();
        RayMeshTest::TearDown();
    }
};

TEST_F(PathClamperTest, AStraightWalkGivesTheTwoEndsInTheirTriangles) {
    Strip(0.0f);
    for (u32 flags : {0u, 2u}) {
        ASSERT_EQ(InitAlongStrip(flags, 0.3f), u32(RayCanGoQueryResult_Success));
        const PathClamperContext &c = Clamper();
        ASSERT_EQ(c.m_nodes.GetCount(), 2u);
        EXPECT_EQ(c.m_nodes[0].m_position.x, At(30, 4).x); // node 0: the destination
        EXPECT_EQ(c.m_nodes[1].m_position.x, At(2, 4).x);
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_EQ(c.m_nodes[i].GetType(), AstarNodeType_InTriangle);
            EXPECT_EQ(c.m_nodes[i].GetIndex(), i);
        }
        EXPECT_EQ(c.m_nodes[0].m_next, 1u);
        EXPECT_EQ(c.m_nodes[1].m_previous, 0u);
        EXPECT_EQ(c.m_nodes[1].m_next, ClampNode::None);
        EXPECT_EQ(c.m_currentNode, 1u);
        // Flag bit 1 puts the ends on their triangles; without it the walk's altitudes stay.
        EXPECT_EQ(c.m_nodes[1].m_position.z, flags ? 0.0f : 0.3f) << flags;
        EXPECT_TRUE(c.m_triangles[1].IsValid());
    }
    // The cells the walk spans are recorded with their stamps.
    const AbstractGraphCellFilter &cells = *database->m_workingMemory.GetPathCellFilter();
    EXPECT_EQ(cells.m_cellBox.m_countX, 1);
    ASSERT_EQ(cells.m_cellStamps.GetCount(), 1u);
    EXPECT_EQ(cells.m_cellStamps[0], database->m_activeNavFloorGrid->GetCollection(CellPos{0, 0})->m_stamp);
}

TEST_F(PathClamperTest, ARidgeAboveTheToleranceGetsANodeAtItsTop) {
    // The segment's worst departure is the ridge itself, 1.0 exactly: equal to the tolerance it
    // stays one segment, just above it the ridge gets a node.
    Strip(1.0f);
    database->m_genMetrics.altitudeTolerance = 1.0f;
    InitAlongStrip(0);
    u32 work = 0;
    EXPECT_EQ(Clamp(&work).size(), 2u);
    EXPECT_EQ(work, 7u + 7u); // the seven crossings collected by the walk, then each examined

    database->m_genMetrics.altitudeTolerance = 0.99f;
    InitAlongStrip(0);
    const std::vector<Vec3f> path = Clamp();
    ASSERT_EQ(path.size(), 3u);
    EXPECT_NEAR(path[1].x, At(16, 4).x, 0.02f);
    EXPECT_NEAR(path[1].z, 1.0f, 0.02f);
    EXPECT_EQ(Clamper().m_currentNode, 0u);
    EXPECT_EQ(Clamper().m_nodes[2].GetType(), AstarNodeType_OnNavHalfEdge);
}

TEST_F(PathClamperTest, WalksShareTheWorkingMemorysCachedBlock) {
    Strip(1.0f);
    WorkingMemory &memory = database->m_workingMemory;
    QueryDynamicOutputCounts counts;
    counts.halfEdges = 16;
    Ptr<QueryDynamicOutput> cached;
    cached.Adopt(QueryDynamicOutput::Create(counts));
    memory.SetCachedQueryOutput(cached.Get());

    RayCanGoQuery<> canGo;
    canGo.BindToDatabase(database.get());
    canGo.Initialize(At(2, 4), At(30, 4));
    canGo.SetDynamicOutputMode(QueryDynamicOutputMode_HalfEdges);
    canGo.PerformQuery();
    Ptr<QueryDynamicOutput> own = canGo.GetDynamicOutput();
    ASSERT_TRUE(own && own != cached);
    ASSERT_EQ(own->GetRefCount(), 2u);

    // Integer positions the caller gives are the walk's, not recomputed from the floats.
    WorldIntegerPos start, dest;
    database->m_genMetrics.GetWorldIntegerPosFromVec3f(At(2, 4), start);
    database->m_genMetrics.GetWorldIntegerPosFromVec3f(At(30, 4), dest);
    start.m_posInCell.y += 1;
    PathFinderQueryUtils(database.get(), &memory, nullptr)
        .InitRayCanGo(canGo, At(2, 4), NavTrianglePtr(), At(30, 4), start, dest);
    EXPECT_EQ(own->GetRefCount(), 1u);
    EXPECT_EQ(canGo.GetDynamicOutput(), cached.Get());
    EXPECT_EQ(cached->GetRefCount(), 3u);
    canGo.SetDynamicOutputMode(QueryDynamicOutputMode_HalfEdges);
    canGo.PerformQuery();
    ASSERT_EQ(canGo.GetResult(), u32(RayCanGoQueryResult_Success));
    EXPECT_EQ(canGo.GetStartIntegerPos(), start);
    EXPECT_EQ(canGo.GetDynamicOutput(), cached.Get()); // refilled in place
    EXPECT_EQ(cached->m_halfEdges.GetCount(), 7u);

    // The clamper's walks use it too: no block of their own.
    InitAlongStrip(0);
    EXPECT_EQ(Clamp().size(), 3u);
    EXPECT_EQ(memory.GetCachedQueryOutput(), cached.Get());
}

TEST_F(PathClamperTest, StepsAndGraphEdgeEndsAreNotWalked) {
    Strip(1.0f, true); // a walk along the strip would fail at the hole
    QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
    for (int variant = 0; variant < 2; ++variant) {
        InitAlongStrip(0);
        PathClamperContext &c = Clamper();
        if (variant == 0)
            c.m_nodes[0].m_position = Vec3f{c.m_nodes[1].m_position.x, c.m_nodes[1].m_position.y, 3.0f};
        else
            c.m_nodes[0].m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavGraphEdge, 0);
        u32 work = 0;
        EXPECT_EQ(c.ClampNextSection(utils, work), PathClamperContext::Clamp_GoOn) << variant;
        EXPECT_EQ(c.m_currentNode, 0u) << variant;
        EXPECT_EQ(work, 0u) << variant;
    }

    // Walked, the hole stops it: the query's computation error.
    InitAlongStrip(0);
    u32 work = 0;
    EXPECT_EQ(Clamper().ClampNextSection(utils, work), PathClamperContext::Clamp_WalkFailed);
    EXPECT_TRUE(log.Saw("CanGo failed from [2.56, 5.12, 0.00] to [38.40, 5.12, 0.00] ["));
}

TEST_F(PathClamperTest, GraphVerticesWalkFromTheTrianglesTheyAreLinkedTo) {
    Strip(0.0f);
    navtest::TestNavGraph graph({{1}, {0}, {}}); // vertices 0 and 1 joined by an edge
    QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
    InitAlongStrip(0);
    const NavTriangleRawPtr startTriangle = Clamper().m_triangles[1], destTriangle = Clamper().m_triangles[0];
    NavGraphLink links[2];
    auto link = [&](u32 i, u16 vertex, const NavTriangleRawPtr *triangle) {
        links[i].m_indexInCollection = triangle ? 0 : 0xFFFF;
        links[i].m_navFloor = triangle ? triangle->m_navFloor : nullptr;
        links[i].m_triangleIdx = triangle ? u16(triangle->m_triangleIndex) : 0xFFFF;
        graph.graph->GetVertexData(vertex).m_link = &links[i];
    };
    // The start node (C) and the destination node (W) as graph vertices.
    const struct {
        u16 c, w;
        const NavTriangleRawPtr *cTriangle, *wTriangle;
        bool walked;
        u32 work;
    } cases[] = {
        {2, 0, &startTriangle, &destTriangle, true, 7},  // no edge between them: walked
        {1, 0, &startTriangle, &destTriangle, false, 0}, // a graph edge
        {2, 0, nullptr, &destTriangle, false, 0},        // C is off the mesh
        {2, 0, &startTriangle, nullptr, false, 0},
        // Walked from C's linked triangle, not from its place: already there, nothing crossed.
        {2, 0, &destTriangle, &destTriangle, true, 0},
    };
    for (const auto &k : cases) {
        InitAlongStrip(0);
        PathClamperContext &c = Clamper();
        c.m_graphVertices.PushBack(NavGraphVertexRawPtr{graph.graph, k.c});
        c.m_graphVertices.PushBack(NavGraphVertexRawPtr{graph.graph, k.w});
        c.m_nodes[1].m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavGraphVertex, 0);
        c.m_nodes[0].m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavGraphVertex, 1);
        link(0, k.c, k.cTriangle);
        link(1, k.w, k.wTriangle);
        u32 work = 0;
        EXPECT_EQ(c.ClampNextSection(utils, work), PathClamperContext::Clamp_GoOn) << k.c << " " << k.work;
        EXPECT_EQ(work, k.work) << k.c << " " << k.work;
        EXPECT_EQ(c.m_currentNode, k.walked ? 1u : 0u) << k.c << " " << k.work;
    }

    // Flag bit 0 puts a refined vertex node on the triangle its vertex is linked to.
    Clamper().ReleaseWorkingMemory();
    WorkingMemory *memory = &database->m_workingMemory;
    WorkingMemArray<RefinerNode> nodes(memory);
    WorkingMemArray<NavTriangleRawPtr> triangles(memory);
    WorkingMemArray<NavGraphVertexRawPtr> vertices(memory);
    vertices.PushBack(NavGraphVertexRawPtr{graph.graph, 2});
    vertices.PushBack(NavGraphVertexRawPtr{graph.graph, 1});
    link(0, 2, &startTriangle);
    link(1, 1, nullptr);
    for (u16 i = 0; i < 2; ++i) {
        RefinerNode node;
        node.m_position = At(20, 4, 0.25f);
        node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavGraphVertex, i);
        node.m_next = i == 0 ? 1 : RefinerNode::None;
        nodes.PushBack(node);
    }
    PathClamperContext::RefinerNodes refiner{&nodes, 0, &triangles, &vertices};
    ASSERT_TRUE(Clamper().InitFromRefinerNodes(memory, refiner, 1));
    EXPECT_EQ(Clamper().m_nodes[0].m_position.z, 0.0f);
    EXPECT_EQ(Clamper().m_nodes[1].m_position.z, 0.25f); // not linked: kept
    for (u16 v = 0; v < 3; ++v)
        graph.graph->GetVertexData(v).m_link = nullptr;
}

TEST_F(PathClamperTest, AChannelGivesANodePerGateFromTheLastOne) {
    Strip(1.0f, true); // squares 0-8, 16-32: a wall between x = 8 and 16
    Ptr<Channel> channel;
    channel.Adopt(new Channel());
    auto gate = [](float px, float z) {
        Gate g;
        g.m_pathPos = At(px, 4, z);
        return g;
    };
    WorkingMemory *memory = &database->m_workingMemory;
    EXPECT_FALSE(Clamper().InitFromChannel(memory, database.get(), *channel, 0)); // no gate: nothing read

    for (const Gate &g : {gate(18, 0.4f), gate(22, 0.2f), gate(30, 0.0f)})
        channel->m_gates.PushBack(g);
    ASSERT_TRUE(Clamper().InitFromChannel(memory, database.get(), *channel, 2));
    const PathClamperContext &c = Clamper();
    ASSERT_EQ(c.m_nodes.GetCount(), 3u);
    EXPECT_EQ(c.m_currentNode, 2u);
    const float expectedX[3] = {At(30, 4).x, At(22, 4).x, At(18, 4).x};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(c.m_nodes[i].m_position.x, expectedX[i]) << i;
        EXPECT_EQ(c.m_nodes[i].GetType(), AstarNodeType_InTriangle);
        EXPECT_EQ(c.m_nodes[i].m_next, i < 2 ? u16(i + 1) : ClampNode::None);
        EXPECT_EQ(c.m_nodes[i].m_previous, i > 0 ? u16(i - 1) : ClampNode::None);
        EXPECT_TRUE(c.m_triangles[i].IsValid());
    }
    EXPECT_NEAR(c.m_nodes[2].m_position.z, 0.75f, 1e-5f); // flag bit 1: on the ramp down from the ridge

    const struct {
        Gate first;
        const char *message;
    } failures[] = {
        {gate(40, 0.0f),
         "All the Gate position should be in the NavMesh. Still a TriangleFromPosQuery failed. ["},
        {gate(2, 0.0f), "we failed to go from a Gate to the next Gate of a Channel. ["},
    };
    for (const auto &f : failures) {
        channel->m_gates[2] = f.first; // the walk starts at the last gate
        log.seen.clear();
        EXPECT_FALSE(Clamper().InitFromChannel(memory, database.get(), *channel, 0)) << f.message;
        EXPECT_TRUE(log.Saw(f.message)) << f.message;
    }
}

TEST_F(PathClamperTest, RefinedNodesAreTakenInListOrderWithTheirOwnSideEntries) {
    Strip(0.0f);
    WorkingMemory *memory = &database->m_workingMemory;
    NavFloor *floor = navtest::ActiveFloor(*database, CellPos{0, 0});
    WorkingMemArray<RefinerNode> nodes(memory);
    WorkingMemArray<NavTriangleRawPtr> triangles(memory);
    WorkingMemArray<NavGraphVertexRawPtr> vertices(memory);
    for (u32 t : {5u, 2u, 7u})
        triangles.PushBack(NavTriangleRawPtr{floor, t});
    vertices.PushBack(NavGraphVertexRawPtr{nullptr, 4});
    // List 3 -> 0 -> 2 -> 1: an end in triangle 2, a half-edge node, a graph vertex, an end in 7.
    const struct {
        AstarNodeType type;
        u32 index;
        u16 next;
        float px;
    } refined[4] = {{AstarNodeType_OnNavHalfEdge, 0, 2, 10},
                    {AstarNodeType_InTriangle, 2, RefinerNode::None, 30},
                    {AstarNodeType_OnNavGraphVertex, 0, 1, 20},
                    {AstarNodeType_InTriangle, 1, 0, 2}};
    for (const auto &r : refined) {
        RefinerNode node;
        node.m_position = At(r.px, 4, 0.25f);
        node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(r.type, r.index);
        node.m_next = r.next;
        nodes.PushBack(node);
    }
    PathClamperContext::RefinerNodes refiner{&nodes, 3, &triangles, &vertices};
    ASSERT_TRUE(Clamper().InitFromRefinerNodes(memory, refiner, 2));
    const PathClamperContext &c = Clamper();
    ASSERT_EQ(c.m_nodes.GetCount(), 4u);
    const AstarNodeType types[4] = {AstarNodeType_InTriangle, AstarNodeType_OnNavHalfEdge,
                                    AstarNodeType_OnNavGraphVertex, AstarNodeType_InTriangle};
    const u32 indices[4] = {0, 1, 0, 2};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(c.m_nodes[k].GetType(), types[k]) << k;
        EXPECT_EQ(c.m_nodes[k].GetIndex(), indices[k]) << k;
        EXPECT_EQ(c.m_nodes[k].m_next, k < 3 ? u16(k + 1) : ClampNode::None);
    }
    ASSERT_EQ(c.m_triangles.GetCount(), 3u);
    EXPECT_EQ(c.m_triangles[0].m_triangleIndex, 2u);
    EXPECT_EQ(c.m_triangles[1].m_triangleIndex, 5u);
    EXPECT_EQ(c.m_triangles[2].m_triangleIndex, 7u);
    EXPECT_EQ(c.m_graphVertices[0].m_vertexIdx, 4u);
    EXPECT_EQ(c.m_currentNode, 3u);
    EXPECT_EQ(c.m_nodes[0].m_position.z, 0.0f); // the ends on their (flat) triangles
    EXPECT_EQ(c.m_nodes[1].m_position.z, 0.25f);
    EXPECT_FALSE(nodes.IsInitialized()); // the refiner's buffers are given back
    EXPECT_FALSE(triangles.IsInitialized());

    // Without a buffer for the clamp nodes.
    Clamper().ReleaseWorkingMemory();
    WorkingMemArray<RefinerNode> abstractOnly(memory);
    RefinerNode node;
    node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_OnAbstractGraphNode, 0);
    abstractOnly.PushBack(node);
    WorkingMemArray<NavTriangleRawPtr> noTriangles;
    WorkingMemArray<NavGraphVertexRawPtr> noVertices;
    std::vector<u32> held;
    while (held.size() + 3 < WorkingMemory::BufferCount)
        held.push_back(memory->TakeFreeBuffer());
    PathClamperContext::RefinerNodes short_{&abstractOnly, 0, &noTriangles, &noVertices};
    EXPECT_FALSE(Clamper().InitFromRefinerNodes(memory, short_, 0));
    EXPECT_TRUE(log.Saw("Not enough working memory for storing ClampNodes ["));
    for (u32 index : held)
        memory->GiveBackBuffer(index);
}

TEST_F(PathClamperTest, ANodeArrayAtTheLinkLimitRefusesToGrow) {
    Strip(1.0f);
    database->m_genMetrics.altitudeTolerance = 0.5f;
    InitAlongStrip(0);
    PathClamperContext &c = Clamper();
    ASSERT_TRUE(c.m_nodes.Reserve(ClampNode::None));
    while (c.m_nodes.GetCount() < ClampNode::None)
        ASSERT_TRUE(c.m_nodes.PushBack(ClampNode()));
    QueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
    u32 work = 0;
    PathClamperContext::ClampResult result = PathClamperContext::Clamp_GoOn;
    for (int calls = 0; result == PathClamperContext::Clamp_GoOn && c.m_currentNode != 0 && calls < 10;
         ++calls)
        result = c.ClampNextSection(utils, work);
    EXPECT_EQ(result, PathClamperContext::Clamp_LackOfWorkingMemory);
    EXPECT_TRUE(log.Saw("Memory limit reached. ["));
    EXPECT_EQ(c.m_nodes.GetCount(), u32(ClampNode::None));
}

TEST_F(PathClamperTest, WhetherAPathEndNeedsAnExtraNode) {
    PathClamperContext &c = Clamper();
    const Vec3f at{1.0f, 2.0f, 3.0f}, above{1.0f, 2.0f, 4.0f}, beside{1.5f, 2.0f, 3.0f};
    const struct {
        AstarNodeType type;
        u32 flags;
        bool atEnd;
        bool differsAt, differsAbove, differsBeside;
    } cases[] = {
        {AstarNodeType_OnNavHalfEdge, 3, true, false, false, false},
        {AstarNodeType_OnAbstractGraphNode, 3, true, false, false, false},
        {AstarNodeType_OnNavGraphVertex, 0, true, false, true, true},
        {AstarNodeType_InTriangle, 0, true, false, true, true},
        {AstarNodeType_InTriangle, 2, true, false, false, true}, // put on its triangle: 2D
        {AstarNodeType_InTriangle, 2, false, false, true, true}, // a gate inside the path
        {AstarNodeType_OnNavGraphEdge, 3, true, false, true, true},
    };
    for (const auto &k : cases) {
        c.m_flags = k.flags;
        ClampNode node;
        node.m_position = at;
        node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(k.type, 0);
        node.m_previous = 0;
        node.m_next = k.atEnd ? ClampNode::None : 2;
        EXPECT_EQ(c.DiffersFromPosition(node, at), k.differsAt) << k.type << " " << k.flags;
        EXPECT_EQ(c.DiffersFromPosition(node, above), k.differsAbove) << k.type << " " << k.flags;
        EXPECT_EQ(c.DiffersFromPosition(node, beside), k.differsBeside) << k.type << " " << k.flags;
    }
}

} // namespace
