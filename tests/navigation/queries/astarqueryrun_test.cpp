// The path finder run stage by stage: first-call outcomes, the straight way, ends moved inside,
// failures that give every buffer back, database changes, cancelling, slicing and the refiner.
#include "navigation/queries/raymesh.h"
#include "navigation/support/astarsearch.h"
#include "navigation/support/testnavgraph.h"

#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"
#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/queries/utils/computepath.h"
#include "wendralruntime/queries/utils/pathrefinercontext.h"

using namespace Ostra;
using navtest::At;

namespace {

// Nodes at the given positions, destination end first, each in the triangle under it, costed at
// their lengths; the middle ones stand for nodes on navmesh edges.
void FillRefiner(PathRefinerContext &refiner, Database &database, const std::vector<Vec3f> &at) {
    // Destination first means m_previous leads towards the destination and m_next towards the
    // start. A node's m_cost belongs to the stretch from it to m_next. The ASSERTs leave only this
    // helper, so a failure here is recorded while the calling test runs on.
    WorkingMemory &memory = database.m_workingMemory;
    ASSERT_TRUE(refiner.m_nodes.Init(&memory));
    ASSERT_TRUE(refiner.m_triangles.Init(&memory));
    ASSERT_TRUE(refiner.m_graphVertices.Init(&memory));
    ASSERT_TRUE(refiner.m_heap.Init(&memory));
    QueryUtils utils(&database, &memory, nullptr);
    const u32 n = u32(at.size());
    for (u32 i = 0; i < n; ++i) {
        RefinerNode node;
        node.m_position = at[i];
        const bool end = i == 0 || i + 1 == n;
        // The index part is the node's own number. It fits m_triangles because the loop pushes
        // exactly one triangle per node, so entry i of one array matches entry i of the other.
        node.m_typeAndIndex =
            AStarNode::MakeTypeAndIndex(end ? AstarNodeType_InTriangle : AstarNodeType_OnNavHalfEdge, i);
        NavTrianglePtr triangle;
        // The result of the lookup is ignored and its pointer is pushed either way. Skipping the
        // push for a position without a triangle would shift the later entries and break the
        // pairing with the node indices.
        utils.FindTriangleFromPositionIfNotValid(triangle, at[i], 1.0f, 1.0f);
        refiner.m_triangles.PushBack(triangle.GetRawPtr());
        node.m_previous = i > 0 ? u16(i - 1) : RefinerNode::None;
        node.m_next = i + 1 < n ? u16(i + 1) : RefinerNode::None;
        // The last node, the path's start, has no stretch after it, so its cost stays at the
        // RefinerNode default.
        if (i + 1 < n) {
            const float dx = at[i + 1].x - at[i].x, dy = at[i + 1].y - at[i].y;
            node.m_cost = std::sqrt(dx * dx + dy * dy);
        }
        ASSERT_TRUE(refiner.m_nodes.PushBack(node));
    }
    // The list begins at the destination node, and the cursor marks how far the set-up has come.
    // RefineNodesStep moves it on from here.
    refiner.m_first = 0;
    refiner.m_cursor = 0;
}

// The cosine is filled in by hand from the angle in degrees; 0.017453292 is pi / 180. A test that
// passes a config straight to RefineOneNode needs both fields to agree.
PathRefinerConfig DefaultRefinerConfig() {
    PathRefinerConfig config;
    config.m_cosMaxAngle = std::cos(config.m_maxAngleDegrees * 0.017453292f);
    return config;
}

class AStarQueryRunTest : public navtest::RayMeshTest {
protected:
    template <typename TL = DefaultTraverseLogic>
    Ptr<AStarQuery<TL>> NewQuery(const Vec3f &start, const Vec3f &dest) {
        // The traverse logic is a template parameter so that a test can price or refuse triangles
        // by its own rules, as the negative multiplier test does with RuleTraverseLogic.
        Ptr<AStarQuery<TL>> q;
        q.Adopt(new AStarQuery<TL>());
        q->BindToDatabase(database.get());
        q->Initialize(start, dest);
        return q;
    }
    // Calls until done; the number of calls.
    u32 Run(IQuery &q) {
        // The cap turns a query that never finishes into a failed expectation in the test instead
        // of a hang. A query that is already done gives 0 calls.
        u32 calls = 0;
        while (q.GetProcessStatus() != QueryProcessStatus_Done && calls < 100000) {
            q.ProcessAPI(nullptr);
            ++calls;
        }
        return calls;
    }
    CellBox WholeBox() const { return database->m_activeNavFloorGrid->GetCellBox(); }
    // Three squares of 8 pixels in an L: the inner corner at (8, 8).
    void ElbowMesh() {
        // The quarter from (8, 8) to (16, 16) is left without navmesh and acts as the obstacle. In
        // world units its corner lies at (10.24, 10.24), a pixel being 1.28 wide.
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(0, 0);
        f.AddSquare(0, 0, 8, 8);
        f.AddSquare(8, 0, 16, 8);
        f.AddSquare(0, 8, 8, 16);
        Activate(mesh);
    }
    // Refines the one corner of P-C-N (destination N first); the work it counted.
    u32 RefineCorner(PathRefinerContext &refiner, const Vec3f &p, const Vec3f &c, const Vec3f &n,
                     float cheaperBy = 0.0f) {
        // The order {n, c, p} makes N node 0, C node 1 and P node 2. Node 0 then carries the cost
        // of the leg N-C and node 1 that of C-P, so cheaperBy comes off twice: 0.02 lowers the
        // whole way by 0.04.
        FillRefiner(refiner, *database, {n, c, p});
        refiner.m_nodes[0].m_cost -= cheaperBy;
        refiner.m_nodes[1].m_cost -= cheaperBy;
        // One step is enough to set up three nodes, and it queues the middle one alone, since the
        // two ends have no corner to refine. EXPECT is used because ASSERT cannot appear in a
        // function that returns a value.
        EXPECT_TRUE(refiner.RefineNodesStep(database->m_genMetrics));
        EXPECT_EQ(refiner.m_heap.GetCount(), 1u);
        PathFinderQueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
        u32 work = 0;
        EXPECT_EQ(
            RefineOneNode<DefaultTraverseLogic>(utils, refiner, WholeBox(), DefaultRefinerConfig(), work),
            1u);
        return work;
    }
    // Looks at the in-use flag of each working memory buffer, so one buffer still held by a
    // finished query is enough to give false. Tests call it after the query is done, while the
    // query object still exists.
    bool AllBuffersBack() const {
        for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
            if (database->m_workingMemory.GetBuffer(i).m_inUse) return false;
        return true;
    }
    void Row(i32 n) {
        navtest::TestMesh mesh;
        for (i32 x = 0; x < n; ++x)
            SquareCell(mesh, x, 0);
        Activate(mesh);
    }
    // One cell of 8-pixel squares, a 4 x 4 grid whose two middle squares are missing: a way round.
    void Ring() {
        // Rows 1 and 2 keep only columns 0 and 3, which leaves a hole from 8 to 24 pixels on both
        // axes with 12 squares around it. A line from (4, 16) to (28, 16) runs into the hole, so
        // those ends need a real search.
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(0, 0);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                if (!(j == 1 || j == 2) || (i == 0 || i == 3))
                    f.AddSquare(8 * i, 8 * j, 8 * i + 8, 8 * j + 8);
        Activate(mesh);
    }
};

TEST_F(AStarQueryRunTest, FirstCallOutcomes) {
    Row(1);
    const struct {
        Vec3f start, dest;
        bool channel;
        u32 result;
    } cases[] = {
        {At(4, 4), At(4, 4), false, AStarQueryResult_StartEqualsDest},
        {At(4, 4), At(28, 20), true, AStarQueryResult_ChannelConfigError},
        {At(-40, 4), At(28, 20), false, AStarQueryResult_StartOutside},
        {At(4, 4), At(80, 20), false, AStarQueryResult_EndOutside},
    };
    for (const auto &c : cases) {
        Ptr<AStarQuery<>> q = NewQuery(c.start, c.dest);
        q->m_channelComputationMode = c.channel ? 1 : 0;
        // The assignment is made in all four cases on purpose. Only the case that switches the
        // channel on may report the config error, while the others must reach their own outcome in
        // spite of it.
        q->m_channelConfig[3] = q->m_channelConfig[4]; // tolerance = max step: read only for a channel
        q->ProcessAPI(nullptr);
        EXPECT_EQ(q->GetResult(), c.result);
        EXPECT_EQ(q->GetProcessStatus(), QueryProcessStatus_Done);
        EXPECT_EQ(q->GetPath(), nullptr);
        EXPECT_TRUE(AllBuffersBack());
    }
    // A database without any navmesh.
    Database empty;
    // Declared after the database, so the query is destroyed before the database it is bound to.
    Ptr<AStarQuery<>> q;
    q.Adopt(new AStarQuery<>());
    q->BindToDatabase(&empty);
    // Start and destination are equal here too, yet the answer is StartOutside and not
    // StartEqualsDest. Finding the start on the navmesh therefore takes precedence over comparing
    // the two ends.
    q->Initialize(At(4, 4), At(4, 4));
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_StartOutside);
}

TEST_F(AStarQueryRunTest, AFreeStraightLineGoesToClampingAtOnceAndGivesATwoNodePath) {
    Row(1);
    Ptr<AStarQuery<>> q = NewQuery(At(4, 4), At(28, 20));
    // Asks for the direct walk before any search. The single square has nothing in the way, so the
    // first call can skip propagation and refining and land in the clamping stage.
    q->m_tryCanGoFirst = 1;
    q->m_pathTag = 77;
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_Clamping);
    // Neither the search nor the refiner took anything.
    EXPECT_FALSE(database->m_workingMemory.GetAStarTraversalContext()->m_nodes.IsInitialized());
    // The refiner context exists at this point but holds no buffers. Together with the check
    // before it, this shows that the shortcut bypasses both stages and does not merely run through
    // them quickly.
    EXPECT_FALSE(database->m_workingMemory.GetPathRefinerContext()->m_nodes.IsInitialized());
    Run(*q);
    ASSERT_EQ(q->GetResult(), AStarQueryResult_PathFound);
    Path &path = *q->GetPath();
    ASSERT_EQ(path.GetNodeCount(), 2u);
    EXPECT_EQ(path.GetEdgeType(0), PathEdgeType_OnNavMesh);
    EXPECT_EQ(path.m_tag, 77u);
    // 24 and 16 pixels are 30.72 and 20.48 units, which gives a length of about 36.92. Under the
    // default traverse logic the cost of the path equals that length.
    const float dx = (28 - 4) * navtest::Px, dy = (20 - 4) * navtest::Px;
    EXPECT_NEAR(path.m_pathCost, std::sqrt(dx * dx + dy * dy), 1e-3f);
    EXPECT_TRUE(AllBuffersBack());
}

TEST_F(AStarQueryRunTest, EndsOutsideAreMovedInsideAndJoinedByEdgesOfTheirOwn) {
    // The navmesh spans 0 to 40.96 along x, so the ends stand at x = -1 and x = 41.96. Both are
    // near enough to be moved onto the mesh instead of being reported as outside.
    Row(1);
    // 1.0 beside the west border and 1.0 beyond the east one.
    const Vec3f start{-1.0f, 10.0f, 0.0f}, dest{32 * navtest::Px + 1.0f, 30.0f, 0.0f};
    Ptr<AStarQuery<>> q = NewQuery(start, dest);
    q->m_tryCanGoFirst = 1;
    q->ProcessAPI(nullptr);
    // The straight way is not tried from a moved start.
    EXPECT_NE(q->GetResult(), AStarQueryResult_Clamping);
    EXPECT_TRUE(q->WasStartMovedInside());
    Run(*q);
    ASSERT_EQ(q->GetResult(), AStarQueryResult_PathFound);
    Path &path = *q->GetPath();
    // The least possible path is the start, the start moved inside, the destination moved inside
    // and the destination. With one edge fewer than nodes, the last edge has the index last - 1.
    ASSERT_GE(path.GetNodeCount(), 4u);
    const u32 last = path.GetNodeCount() - 1;
    EXPECT_EQ(path.GetEdgeType(0), PathEdgeType_FromOutsideToNavMesh);
    EXPECT_EQ(path.GetEdgeType(last - 1), PathEdgeType_FromNavMeshToOutside);
    EXPECT_EQ(path.GetNodePosition(0).x, start.x);
    EXPECT_EQ(path.GetNodePosition(last).x, dest.x);
    // The moved start lands about 0.1 inside the border and not on it. The original positions
    // remain the outer nodes of the path, as the two exact comparisons above require.
    EXPECT_NEAR(path.GetNodePosition(1).x, 0.1f, 0.05f);
}

TEST_F(AStarQueryRunTest, NoPathEndsWithEveryBufferBack) {
    // Cell 1 is left out between cells 0 and 2. Both ends stand on navmesh, at 4 and 84 pixels, so
    // neither is refused up front and the search has to run dry to give its answer.
    navtest::TestMesh mesh;
    SquareCell(mesh, 0, 0);
    SquareCell(mesh, 2, 0);
    Activate(mesh);
    Ptr<AStarQuery<>> q = NewQuery(At(4, 4), At(64 + 20, 20));
    Run(*q);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_PathNotFound);
    EXPECT_TRUE(AllBuffersBack());
}

TEST_F(AStarQueryRunTest, AChangeInAVisitedCellStopsTheSearchAndOneElsewhereDoesNot) {
    Row(3);
    Ptr<AStarQuery<>> q = NewQuery(At(2, 16), At(96 - 2, 16));
    // The smallest budget keeps the search in the propagating stage near the start. With a larger
    // one it could reach the third cell, and the first change would then count as one in a visited
    // cell.
    q->GetPathFinderConfig().m_propagationBudget = 1;
    q->ProcessAPI(nullptr);
    ASSERT_EQ(q->GetResult(), AStarQueryResult_Propagating);
    ActiveNavFloorGrid &floors = *database->m_activeNavFloorGrid;
    // The search has not reached the third cell yet.
    ++floors.GetCollection(CellPos{2, 0})->m_stamp;
    // A published change is imitated in two parts: the stamp of the cell concerned and the counter
    // of the database. The tests move both together before the next call.
    ++database->m_publishedCounters[0];
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_Propagating);
    ++floors.GetCollection(CellPos{0, 0})->m_stamp;
    ++database->m_publishedCounters[0];
    // The first cell holds the start and has been visited, so the same kind of change now ends the
    // query in one call. The detailed result maps to the category of the same name.
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_NavDataChanged);
    EXPECT_EQ(q->GetResultCategory(), PathFinderResult_NavDataChanged);
    EXPECT_TRUE(AllBuffersBack());
}

TEST_F(AStarQueryRunTest, OnceThePathIsBuiltOnlyAChangeUnderItStopsTheQuery) {
    Row(3);
    ActiveNavFloorGrid &floors = *database->m_activeNavFloorGrid;
    // A loaded cell's stamp is the change count that made it, never 0 (0 stands for no look).
    for (i32 x = 0; x < 3; ++x)
        floors.GetCollection(CellPos{x, 0})->m_stamp = 1;
    // The path from 2 to 62 pixels lies in cells 0 and 1. Changing cell 2 must leave the query
    // alone, while changing cell 1 must stop it. A new query is made for each round, so the filter
    // takes the stamps as they are by then.
    for (const i32 changed : {2, 1}) {
        Ptr<AStarQuery<>> q = NewQuery(At(2, 16), At(64 - 2, 16));
        // The comparison relies on the result values of the running stages growing in the order
        // the stages are run. The ASSERT below catches a query that ended early or stepped past
        // the wanted stage.
        for (u32 calls = 0; q->GetResult() < AStarQueryResult_StartingRefiner && calls < 1000; ++calls)
            q->ProcessAPI(nullptr);
        ASSERT_EQ(q->GetResult(), AStarQueryResult_StartingRefiner);
        // The filter spans the cells of the path's navmesh nodes, with the stamps the search saw.
        const AbstractGraphCellFilter &filter = *database->m_workingMemory.GetPathCellFilter();
        EXPECT_EQ(filter.m_cellBox.m_minX, 0);
        EXPECT_EQ(filter.m_cellBox.m_maxX, 1);
        // The box covers 2 x 1 cells, hence two stamps, with entry 1 belonging to cell (1, 0).
        // They are compared before the stamp is raised, because afterwards the filter must differ
        // from the grid for the change to be noticed.
        ASSERT_EQ(filter.m_cellStamps.GetCount(), 2u);
        EXPECT_EQ(filter.m_cellStamps[1], floors.GetCollection(CellPos{1, 0})->m_stamp);
        ++floors.GetCollection(CellPos{changed, 0})->m_stamp;
        ++database->m_publishedCounters[0];
        Run(*q);
        EXPECT_EQ(q->GetResult(), changed == 2 ? AStarQueryResult_PathFound : AStarQueryResult_NavDataChanged)
            << changed;
        EXPECT_TRUE(AllBuffersBack());
    }
}

TEST_F(AStarQueryRunTest, CancellingInProcessGivesBackTheRefinerAndClamperBuffersToo) {
    // The hole makes the query go through the search and the refiner. On a free line a stage could
    // be over before the test has a chance to cancel in it.
    Ring();
    for (u32 stopAt : {u32(AStarQueryResult_Propagating), u32(AStarQueryResult_RefiningFirstPass),
                       u32(AStarQueryResult_Clamping)}) {
        Ptr<AStarQuery<>> q = NewQuery(At(4, 16), At(28, 16));
        // A budget of 1 stretches propagation and clamping over several calls, so that the query
        // can be caught between two calls with the buffers of that stage in use.
        q->GetPathFinderConfig().m_propagationBudget = 1;
        q->GetPathFinderConfig().m_clampingBudget = 1;
        for (u32 calls = 0; q->GetResult() < stopAt && calls < 1000; ++calls)
            q->ProcessAPI(nullptr);
        ASSERT_EQ(q->GetResult(), stopAt);
        // Cancelling must finish the query at once, without another ProcessAPI call, and give back
        // whatever the stages up to this one have taken.
        q->CancelProcessing(nullptr);
        EXPECT_EQ(q->GetResult(), AStarQueryResult_Canceled) << stopAt;
        EXPECT_EQ(q->GetProcessStatus(), QueryProcessStatus_Done);
        EXPECT_TRUE(AllBuffersBack()) << stopAt;
    }
}

TEST_F(AStarQueryRunTest, ZeroBudgetsStillEndTheSearch) {
    Ring();
    Ptr<AStarQuery<>> sliced = NewQuery(At(4, 16), At(28, 16));
    PathFinderConfig &config = sliced->GetPathFinderConfig();
    // With a budget of 0 a call must still make some progress. If it did none, Run would stop at
    // its cap of 100000 calls and the result would not be PathFound.
    config.m_propagationBudget = config.m_refiningBudget = config.m_clampingBudget = 0;
    const u32 slicedCalls = Run(*sliced);
    ASSERT_EQ(sliced->GetResult(), AStarQueryResult_PathFound);
    Ptr<AStarQuery<>> whole = NewQuery(At(4, 16), At(28, 16));
    const u32 wholeCalls = Run(*whole);
    ASSERT_EQ(whole->GetResult(), AStarQueryResult_PathFound);
    // More calls prove that the budgets do slice the work. The equal node counts then show that
    // slicing does not change the shape of the route found.
    EXPECT_GT(slicedCalls, wholeCalls);
    EXPECT_EQ(sliced->GetPath()->GetNodeCount(), whole->GetPath()->GetNodeCount());
}

TEST_F(AStarQueryRunTest, ANegativeMultiplierIsReportedAndTheSearchEnds) {
    Ring();
    // The query is handed the address of the rules, so they must outlive it. Declared first, they
    // are destroyed last.
    navtest::TraversalRules rules;
    rules.triangleMultiplier = -1.0f;
    Ptr<AStarQuery<navtest::RuleTraverseLogic>> q =
        NewQuery<navtest::RuleTraverseLogic>(At(4, 16), At(28, 16));
    q->SetTraverseLogicUserData(&rules);
    // The bound is far below the cap of Run. Costs that fall with every step could keep reopening
    // nodes for ever, so a low number of calls is the sign that the search does end.
    EXPECT_LT(Run(*q), 1000u);
    EXPECT_TRUE(log.Saw("negative cost are not supported"));
    EXPECT_EQ(q->GetResult(), AStarQueryResult_PathFound);
}

TEST_F(AStarQueryRunTest, TheRefinerSetUpConvertsAtMost300NodesPerCall) {
    Row(1);
    PathRefinerContext refiner;
    std::vector<Vec3f> at;
    // The points fill rows of 30, one pixel apart: number 31 goes to (2, 2) and number 300 to (1,
    // 11). All of them stay within the one cell, and 301 is one more than a single call takes.
    for (u32 i = 0; i < 301; ++i)
        at.push_back(At(1 + float(i % 30), 1 + float(i / 30)));
    FillRefiner(refiner, *database, at);
    ASSERT_TRUE(refiner.RefineNodesStep(database->m_genMetrics));
    EXPECT_EQ(refiner.m_cursor, 300u);
    EXPECT_FALSE(refiner.IsSetUpDone());
    ASSERT_TRUE(refiner.RefineNodesStep(database->m_genMetrics));
    EXPECT_TRUE(refiner.IsSetUpDone());
    // Every corner on an edge is in the open list, the sharpest first.
    EXPECT_EQ(refiner.m_heap.GetCount(), 299u);
    // The heap hands out the smallest m_cornerPriority first, so a lower value stands for a
    // sharper corner. Starting at -1 also requires that the first value is not below that.
    float previous = -1.0f;
    while (refiner.m_heap.GetCount()) {
        const u16 node = refiner.PopFirst();
        EXPECT_GE(refiner.m_nodes[node].m_cornerPriority, previous);
        previous = refiner.m_nodes[node].m_cornerPriority;
    }
    // The context is a local of the test, but its buffers come from the working memory of the
    // database, so they are handed back before it goes out of scope.
    refiner.ReleaseWorkingMemory();
}

TEST_F(AStarQueryRunTest, TheMiddleOfThreeAlignedNodesIsDropped) {
    Row(1);
    PathRefinerContext refiner;
    FillRefiner(refiner, *database, {At(28, 16), At(16, 16), At(4, 16)});
    ASSERT_TRUE(refiner.RefineNodesStep(database->m_genMetrics));
    ASSERT_EQ(refiner.m_heap.GetCount(), 1u);
    PathFinderQueryUtils utils(database.get(), &database->m_workingMemory, nullptr);
    u32 work = 0;
    EXPECT_EQ(RefineOneNode<DefaultTraverseLogic>(utils, refiner, WholeBox(), DefaultRefinerConfig(), work),
              1u);
    // One unit of work means that the drop test settled the matter and no corner cut was tried.
    EXPECT_EQ(work, 1u);
    // Dropping works by relinking: nodes 0 and 2 now point at each other past node 1. Node 0 takes
    // over the cost of the whole stretch, 24 pixels or 30.72, in place of its former 12 pixels.
    EXPECT_EQ(refiner.m_nodes[0].m_next, 2u);
    EXPECT_EQ(refiner.m_nodes[2].m_previous, 0u);
    EXPECT_NEAR(refiner.m_nodes[0].m_cost, 24 * navtest::Px, 1e-3f);
    EXPECT_EQ(refiner.m_heap.GetCount(), 0u);
    refiner.ReleaseWorkingMemory();
}

// The straight way costs its length; the two legs are priced below it by `cheaper` in all. The
// middle node goes while the straight way costs at most 0.05 more than the legs.
TEST_F(AStarQueryRunTest, TheDropToleranceOnACostedPath) {
    Row(1);
    const struct {
        float cheaper;
        bool dropped;
    } cases[] = {{0.0f, true}, {0.04f, true}, {0.06f, false}, {1.0f, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cheaper);
        PathRefinerContext refiner;
        // RefineCorner takes its amount off both legs, hence the half. For 0.04 the legs sum to
        // 30.68, and 30.72 is within 30.73, so the node goes. For 0.06 they sum to 30.66, and
        // 30.72 exceeds 30.71, so it stays. The work is 1 in both cases.
        EXPECT_EQ(RefineCorner(refiner, At(4, 16), At(16, 16), At(28, 16), c.cheaper / 2), 1u);
        EXPECT_EQ(refiner.m_nodes[0].m_next, c.dropped ? 2u : 1u);
        EXPECT_EQ(refiner.m_nodes[2].m_previous, c.dropped ? 0u : 1u);
        // The merged stretch is priced afresh at 30.72 and does not inherit the lowered sum of the
        // legs. The tolerance of 0.001 is fine enough to tell it from 30.68.
        if (c.dropped) EXPECT_NEAR(refiner.m_nodes[0].m_cost, 24 * navtest::Px, 1e-3f);
        refiner.ReleaseWorkingMemory();
    }
}

TEST_F(AStarQueryRunTest, ACornerIsKeptWhenItBarelyTurnsOrItsLegsAreShort) {
    Row(1);
    // Edges costed too cheap for any straight way: only the rules ahead of the corner cut decide.
    const struct {
        Vec3f p, c, n;
        bool searched; // more than the drop test ran
    } cases[] = {
        {At(4, 15), At(16, 16), At(28, 15), false},          // turns by 9.5 degrees
        {At(16, 16.06f), At(16, 16), At(16.06f, 16), false}, // both legs under 0.1
        {At(4, 28), At(4, 4), At(28, 4), true},              // a right angle: the corner cut was tried
    };
    for (const auto &c : cases) {
        PathRefinerContext refiner;
        // 100 off each leg makes both costs negative, for example 30.72 - 100 = -69.28 for a leg
        // of 24 pixels. No replacement can be cheaper, so even the right angle, where a cut is
        // tried, must keep its node where it was.
        EXPECT_EQ(RefineCorner(refiner, c.p, c.c, c.n, 100.0f) > 1, c.searched);
        EXPECT_EQ(refiner.m_nodes.GetCount(), 3u);
        EXPECT_EQ(refiner.m_nodes[1].m_position.x, c.c.x);
        EXPECT_EQ(refiner.m_nodes[1].m_position.y, c.c.y);
        refiner.ReleaseWorkingMemory();
    }
}

TEST_F(AStarQueryRunTest, ACornerRoundAnObstacleIsCutKeepingItsClearance) {
    ElbowMesh();
    PathRefinerContext refiner;
    // The direct line from (4, 12) to (12, 4) passes exactly through the inner corner at (8, 8)
    // and leaves no clearance. Dropping the node is therefore no option, and more than six units
    // of work go into finding a cut.
    EXPECT_GT(RefineCorner(refiner, At(4, 12), At(4, 4), At(12, 4)), 6u);
    // Split in two, one on each leg, both clear of the inner corner by the margin.
    ASSERT_EQ(refiner.m_nodes.GetCount(), 4u);
    const Vec3f inner = At(8, 8);
    float cost = 0.0f;
    u32 count = 0;
    // Follows the links and not the array, because the position of the added node in the array
    // says nothing about its place in the path. The count confirms that all four nodes are linked
    // in.
    for (u16 i = refiner.m_first; i != RefinerNode::None; i = refiner.m_nodes[i].m_next, ++count) {
        const RefinerNode &node = refiner.m_nodes[i];
        cost += node.m_cost;
        const float dx = node.m_position.x - inner.x, dy = node.m_position.y - inner.y;
        EXPECT_GT(std::sqrt(dx * dx + dy * dy), 0.45f);
    }
    EXPECT_EQ(count, 4u);
    // The original corner costs two legs of 8 pixels, 20.48 in all. The cut has to be shorter than
    // that to be worth its extra node.
    EXPECT_LT(cost, 16 * navtest::Px);
    refiner.ReleaseWorkingMemory();
}

TEST_F(AStarQueryRunTest, ACornerWithAnObstacleWithinTheClearanceIsKept) {
    ElbowMesh();
    // 0.3 from the inner corner along both axes: 0.42 along the bisector, under 0.495.
    const Vec3f c{8 * navtest::Px - 0.3f, 8 * navtest::Px - 0.3f, 0.0f};
    PathRefinerContext refiner;
    // The legs run parallel to the walls, 0.3 away from them. The work stops at exactly 6, where
    // the successful cut of the previous test goes beyond 6, and the corner stays in place.
    EXPECT_EQ(
        RefineCorner(refiner, Vec3f{c.x, 12 * navtest::Px, 0.0f}, c, Vec3f{12 * navtest::Px, c.y, 0.0f}), 6u);
    EXPECT_EQ(refiner.m_nodes.GetCount(), 3u);
    EXPECT_EQ(refiner.m_nodes[1].m_position.x, c.x);
    refiner.ReleaseWorkingMemory();
}

// Path construction from two clamped nodes in their triangles, across the ring's hole: the
// stretch's walk fails, so it costs its length and says so; ends off the nodes get edges of their own.
TEST_F(AStarQueryRunTest, PathFromClampedNodes) {
    Ring();
    WorkingMemory &memory = database->m_workingMemory;
    // ComputePath takes its input from the clamper context in the working memory, so the test
    // fills that context by hand and needs no search. The contexts have to be created before they
    // can be fetched.
    ASSERT_TRUE(memory.CreatePathFinderContexts());
    PathClamperContext &clamper = *memory.GetPathClamperContext();
    QueryUtils utils(database.get(), &memory, nullptr);
    const Vec3f from = At(4, 16), to = At(28, 16);
    const struct {
        Vec3f start, dest;
        std::vector<PathEdgeType> types;
    } cases[] = {
        {from, to, {PathEdgeType_OnNavMesh}},
        {At(4, 14),
         At(28, 18),
         {PathEdgeType_FromOutsideToNavMesh, PathEdgeType_OnNavMesh, PathEdgeType_FromNavMeshToOutside}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(clamper.m_nodes.Init(&memory));
        ASSERT_TRUE(clamper.m_triangles.Init(&memory));
        // The same context serves both cases, so its flags are reset along with the buffers, or
        // the second case would start from what the first one left.
        clamper.m_flags = 0;
        for (u32 i = 0; i < 2; ++i) {
            ClampNode node;
            // Node 0 is the destination side and node 1 the start side, the order the refiner uses
            // as well. The integer position is derived from the same point, so the two forms of a
            // node's position agree.
            node.m_position = i == 0 ? to : from;
            database->m_genMetrics.GetWorldIntegerPosFromVec3f(node.m_position, node.m_integerPos);
            node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_InTriangle, i);
            node.m_next = i == 0 ? 1 : ClampNode::None;
            node.m_previous = i == 0 ? ClampNode::None : 0;
            clamper.m_nodes.PushBack(node);
            NavTrianglePtr triangle;
            ASSERT_TRUE(utils.FindTriangleFromPositionIfNotValid(triangle, node.m_position, 1.0f, 1.0f));
            clamper.m_triangles.PushBack(triangle.GetRawPtr());
        }
        // Emptied so that the message looked for below must come from this case and not from the
        // one before.
        log.seen.clear();
        Ptr<Path> path;
        ASSERT_TRUE(ComputePath<DefaultTraverseLogic>(utils, path, c.start, c.dest, 1.0f, 1.0f));
        // An ASSERT, because the loop below indexes the expected types by edge number and must not
        // run past them.
        ASSERT_EQ(path->GetEdgeCount(), c.types.size());
        float distance = 0.0f;
        for (u32 e = 0; e < path->GetEdgeCount(); ++e) {
            EXPECT_EQ(path->GetEdgeType(e), c.types[e]) << e;
            const Vec3f &a = path->GetNodePosition(e), &b = path->GetNodePosition(e + 1);
            distance += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        }
        EXPECT_EQ(path->GetNodePosition(0).y, c.start.y);
        // In the first case the distance is 24 pixels, 30.72. In the second, two end edges of 2
        // pixels each add up to 35.84. Cost and distance are equal because the default logic adds
        // no multiplier.
        EXPECT_NEAR(path->m_pathCost, distance, 1e-3f);
        EXPECT_NEAR(path->m_pathDistance, distance, 1e-3f);
        EXPECT_TRUE(log.Saw("the canGo along the edge must be successful"));
        clamper.ReleaseWorkingMemory();
    }
}

TEST_F(AStarQueryRunTest, APathThatCannotBeAllocatedEndsForLackOfMemoryWithEveryBufferBack) {
    Ring();
    Ptr<AStarQuery<>> q = NewQuery(At(4, 16), At(28, 16));
    // The query is stopped just before the stage that creates the path, so that the exhausted heap
    // affects this one call and none of the earlier stages.
    for (u32 calls = 0; q->GetResult() < AStarQueryResult_BuildingPath && calls < 1000; ++calls)
        q->ProcessAPI(nullptr);
    ASSERT_EQ(q->GetResult(), AStarQueryResult_BuildingPath);
    // Paths come from the global heap: for the last stage it is a heap already at its limit, whose
    // limit handler refuses to grow it.
    struct Refuse final : HeapLimitHandler {
        bool OnLimitExceeded(MemoryHeap *, uptr) override { return false; }
    } refuse;
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    MemoryHeap::HeapDesc desc;
    desc.flags = MemoryHeap::HeapFixedGranularity;
    desc.reserve = 0;
    MemoryHeap *full = global->CreateHeap("Full", desc);
    ASSERT_NE(full, nullptr);
    // Some memory is taken before the limit is set, so the limit equals a footprint that is
    // already in use and further growth has to go through the handler.
    void *filler = full->Alloc(20000);
    ASSERT_NE(filler, nullptr);
    full->SetLimitHandler(&refuse);
    full->SetLimit(full->GetLocalFootprint());
    // The global heap is swapped for a single call and put back straight after it. By the time the
    // full heap is emptied and released, it is no longer the global one.
    MemoryHeap::SetGlobalHeap(full);
    q->ProcessAPI(nullptr);
    MemoryHeap::SetGlobalHeap(global);
    full->Free(filler);
    full->Release();
    EXPECT_EQ(q->GetResult(), AStarQueryResult_LackOfWorkingMemory);
    EXPECT_EQ(q->GetPath(), nullptr);
    EXPECT_TRUE(AllBuffersBack());
    database->m_workingMemory.CheckAllBuffersReleased();
}

TEST_F(AStarQueryRunTest, PropagationAndEdgePositionsAreSlicedPerCall) {
    navtest::TestMesh mesh;
    StripCells(mesh, 4);
    Activate(mesh);
    // The ends sit in the first and the last of the 128 one-pixel squares, so the route crosses
    // the whole strip and outlasts a single call in both stages looked at here.
    Ptr<AStarQuery<>> q = NewQuery(At(0.5f, 2), At(4 * 32 - 0.5f, 2));
    q->ProcessAPI(nullptr);
    ASSERT_EQ(q->GetResult(), AStarQueryResult_Propagating);
    const AStarTraversalContext &context = *database->m_workingMemory.GetAStarTraversalContext();
    // Counts nodes by their heap index. The test compares two counts because the first call may
    // already have closed some nodes; the second call alone must close exactly 30.
    auto closed = [&] {
        u32 count = 0;
        for (u32 i = 0; i < context.m_nodes.GetCount(); ++i)
            count += context.m_nodes[i].m_heapIndex == AStarNode::HeapIndex_Closed;
        return count;
    };
    const u32 before = closed();
    q->ProcessAPI(nullptr);
    EXPECT_EQ(closed() - before, 30u);
    for (u32 calls = 0; q->GetResult() == AStarQueryResult_Propagating && calls < 1000; ++calls)
        q->ProcessAPI(nullptr);
    ASSERT_EQ(q->GetResult(), AStarQueryResult_ComputingRawPathPositions);
    // A chain of more than 200 nodes takes two calls: the first stops 199 links from the destination.
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_ComputingRawPathPositions);
    u32 links = 0;
    // Walks the parents from the destination to the node where the next call resumes. Parents lead
    // towards the start, so the positions are worked out from the destination backwards.
    for (AstarNodeIndex i = AstarNodeIndex_DestNode; i != context.m_rawPathCursor;
         i = context.m_nodes[i].m_parent)
        ++links;
    EXPECT_EQ(links, 199u);
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_SettingUpRefiner);
    Run(*q);
    EXPECT_EQ(q->GetResult(), AStarQueryResult_PathFound);
}

// A start on a graph edge going to the edge's end vertex: a first edge of type 5, whose handle is
// the edge seen from its end vertex when the start stands on the edge's start vertex.
TEST_F(AStarQueryRunTest, PathFromAStartOnAGraphEdge) {
    Row(1);
    navtest::TestNavGraph graph({{1}, {0}}); // vertex v at (v, 0, 0)
    WorkingMemory &memory = database->m_workingMemory;
    ASSERT_TRUE(memory.CreatePathFinderContexts());
    PathClamperContext &clamper = *memory.GetPathClamperContext();
    QueryUtils utils(database.get(), &memory, nullptr);
    const struct {
        float startX;
        u16 handleStart;
    } cases[] = {{0.0f, 1}, {0.5f, 0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(clamper.m_nodes.Init(&memory));
        ASSERT_TRUE(clamper.m_graphVertices.Init(&memory));
        clamper.m_flags = 0;
        // Entry 0 is vertex 1 of the graph, the one the end node refers to with its index 0. The
        // start node has no such entry: its edge is kept apart in m_startNavGraphEdge, from vertex
        // 0 to its first neighbour.
        clamper.m_graphVertices.PushBack(NavGraphVertexRawPtr{graph.graph, 1});
        ClampNode end, start;
        end.m_position = Vec3f{1.0f, 0.0f, 0.0f};
        end.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavGraphVertex, 0);
        end.m_next = 1;
        start.m_position = Vec3f{c.startX, 0.0f, 0.0f};
        start.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavGraphEdge, 0);
        start.m_previous = 0;
        clamper.m_nodes.PushBack(end);
        clamper.m_nodes.PushBack(start);
        clamper.m_startNavGraphEdge.m_navGraph.Set(graph.graph);
        clamper.m_startNavGraphEdge.m_startVertexIndex = 0;
        clamper.m_startNavGraphEdge.m_neighborNumber = 0;
        Ptr<Path> path;
        ASSERT_TRUE(
            ComputePath<DefaultTraverseLogic>(utils, path, start.m_position, end.m_position, 1.0f, 1.0f));
        ASSERT_EQ(path->GetNodeCount(), 2u);
        EXPECT_EQ(path->GetEdgeType(0), PathEdgeType_FromOutsideToNavGraph);
        // At x = 0 the start coincides with vertex 0, and the handle is turned round to begin at
        // vertex 1. At x = 0.5 it keeps vertex 0. The neighbour number is 0 both ways, since
        // either vertex has a single neighbour.
        EXPECT_EQ(path->GetEdgeNavGraphEdges()[0].m_startVertexIndex, c.handleStart) << c.startX;
        EXPECT_EQ(path->GetEdgeNavGraphEdges()[0].m_neighborNumber, 0u);
        // The cost is the part of the edge that is still ahead: 1.0 from its start vertex and 0.5
        // from its middle.
        EXPECT_FLOAT_EQ(path->m_pathCost, 1.0f - c.startX);
        clamper.ReleaseWorkingMemory();
    }
}

} // namespace
