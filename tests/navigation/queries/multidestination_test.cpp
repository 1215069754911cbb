// The search from one start to many destinations: settings, the first-call outcomes, costs, raw
// and built paths, destinations lost with their graph, cancelling and the working memory.
#include "wendralruntime/queries/multidestinationpathfinderquery.h"

#if defined(WENDRAL_DEV)

#include "navigation/queries/raymesh.h"
#include "navigation/support/testnavgraph.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/querysystem/workingmemory.h"

#include <cfloat>
#include <cmath>

using namespace Ostra;
using navtest::At;

namespace {

// Shared steps of the tests below: build the mesh, make a query with NewQuery, change its
// settings, drive it with Run or single ProcessAPI calls, then check results and that no working
// buffer is still held. Settings are changed after NewQuery because the binding inside it restores
// most of them.
class MultiDestinationTest : public navtest::RayMeshTest {
protected:
    // Cells 0 .. n - 1 in a row, and an island at cell 5 that nothing joins.
    void RowAndIsland(i32 n) {
        navtest::TestMesh mesh;
        // Keep n at 4 or less: a fifth cell, at x = 4, would touch the island's cell and the
        // destinations expected to be out of reach would no longer be cut off.
        for (i32 x = 0; x < n; ++x)
            SquareCell(mesh, x, 0);
        SquareCell(mesh, 5, 0);
        Activate(mesh);
    }
    // Returns the query initialised but not yet run. Destinations get their index from the order
    // in dests, which is how the tests later ask for status, cost and path.
    Ptr<MultiDestinationPathFinderQuery> NewQuery(const Vec3f &start, const std::vector<Vec3f> &dests,
                                                  u32 mode) {
        Ptr<MultiDestinationPathFinderQuery> q;
        q.Adopt(new MultiDestinationPathFinderQuery());
        q->BindToDatabase(database.get());
        q->Initialize(MultiDestinationPathFinderEnd(start));
        q->m_computationMode = mode;
        for (const Vec3f &d : dests)
            q->AddDestination(MultiDestinationPathFinderEnd(d));
        return q;
    }
    u32 Run(IQuery &q) {
        u32 calls = 0;
        // The cap turns a query that does not finish into failed expectations instead of a hanging
        // test. A query that is already done gets no call, so Run may follow a first ProcessAPI
        // whatever its outcome.
        while (q.GetProcessStatus() != QueryProcessStatus_Done && calls < 100000) {
            q.ProcessAPI(nullptr);
            ++calls;
        }
        return calls;
    }
    // Holds once a query is done or cancelled; in the middle of a search a buffer may rightly be
    // in use.
    bool AllBuffersBack() const {
        for (u32 i = 0; i < WorkingMemory::BufferCount; ++i)
            if (database->m_workingMemory.GetBuffer(i).m_inUse) return false;
        return true;
    }
    static float Length(const Path &path) {
        float sum = 0.0f;
        // Edge e joins nodes e and e + 1, so a path without edges has length 0.
        for (u32 e = 0; e < path.GetEdgeCount(); ++e) {
            const Vec3f &a = path.GetNodePosition(e), &b = path.GetNodePosition(e + 1);
            sum +=
                std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        }
        return sum;
    }
};

TEST_F(MultiDestinationTest, TypeAndTheSettingsBindingRestores) {
    Ptr<MultiDestinationPathFinderQuery> q;
    q.Adopt(new MultiDestinationPathFinderQuery());
    EXPECT_EQ(q->GetType(), 26u);
    EXPECT_STREQ(GetQueryTypeName(q->GetType()), "MultiDestinationPathFinder");
    Ptr<BlobHandler> handler;
    EXPECT_EQ(q->CreateQueryBlobHandler(handler).Get(), nullptr);
    const float channel[6] = {4.0f, 30.0f, 30.0f, 0.5f, 10.0f, 0.01f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(q->m_channelConfig[i], channel[i]) << i;
    // Each setting is moved away from its default first, for example channel value 4 from 10 to 2,
    // so that a binding which forgot one would show up below.
    q->m_computationMode = 5;
    q->m_abstractGraphTraversalMode = 0;
    q->m_channelComputationMode = 1;
    q->m_channelConfig[4] = 2.0f;
    q->m_propagationVisitsPerStep = 1;
    q->m_refiningStepsPerStep = 2;
    q->m_clampingStepsPerStep = 3;
    q->m_startInsidePosDistance = 0.0f;
    q->m_destInsidePosDistance = 0.0f;
    q->m_debugDisplay = 1;
    int data = 0;
    q->SetTraverseLogicUserData(&data);
    q->BindToDatabase(database.get());
    EXPECT_EQ(q->GetResult(), 0u);
    EXPECT_EQ(q->m_computationMode, 5u); // the caller's, never the binding's
    EXPECT_EQ(q->m_abstractGraphTraversalMode, 1u);
    EXPECT_EQ(q->m_channelComputationMode, 0u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(q->m_channelConfig[i], channel[i]) << i;
    EXPECT_EQ(q->m_propagationVisitsPerStep, 30u);
    EXPECT_EQ(q->m_refiningStepsPerStep, 15u);
    EXPECT_EQ(q->m_clampingStepsPerStep, 100u);
    EXPECT_EQ(q->m_startInsidePosDistance, 1.5f);
    EXPECT_EQ(q->m_destInsidePosDistance, 1.5f);
    EXPECT_EQ(q->m_debugDisplay, 0u);
    EXPECT_EQ(q->GetTraverseLogicUserData(), nullptr);
    EXPECT_EQ(q->m_tryStraightLinesFirst, 0u);
    // A default-made end marks its positions as unset with FLT_MAX and refers to no graph vertex.
    const MultiDestinationPathFinderEnd reset;
    EXPECT_EQ(reset.m_inputPos.x, FLT_MAX);
    EXPECT_EQ(reset.m_usedPos.z, FLT_MAX);
    EXPECT_FALSE(reset.m_navGraphVertexPtr.IsValid());
}

TEST_F(MultiDestinationTest, FirstCallOutcomes) {
    RowAndIsland(2);
    const Vec3f start = At(4, 16);
    // The cells are 32 px wide and the row spans y from 0 to 32, so y = 200 lies well off the
    // mesh.
    const Vec3f outside = At(16, 200);
    const struct {
        const char *name;
        std::vector<Vec3f> dests;
        u32 result;
        std::vector<u32> statuses;
    } cases[] = {
        {"none", {}, 18, {}},
        {"all at the start", {start, start}, 18, {32, 32}},
        {"all outside", {outside, outside}, 17, {29, 29}},
        {"one at the start, one reached", {start, At(40, 16)}, 26, {32, 33}},
    };
    for (const auto &c : cases) {
        Ptr<MultiDestinationPathFinderQuery> q = NewQuery(start, c.dests, MultiDestinationMode_Costs);
        q->ProcessAPI(nullptr);
        // Of these cases, the one with a destination to walk to is alone in needing more calls;
        // the others must be done after the first.
        const bool firstCallEnds = c.result != 26;
        EXPECT_EQ(q->GetProcessStatus() == QueryProcessStatus_Done, firstCallEnds) << c.name;
        Run(*q);
        EXPECT_EQ(q->GetResult(), c.result) << c.name;
        for (u32 d = 0; d < c.statuses.size(); ++d) {
            EXPECT_EQ(q->GetDestinationStatus(d), c.statuses[d]) << c.name << " " << d;
            // A destination at the start is not given cost 0: it keeps FLT_MAX like one off the
            // mesh, and its status has to be read to tell them apart.
            if (c.statuses[d] != 33) EXPECT_EQ(q->GetDestinationCost(d), FLT_MAX) << c.name << " " << d;
        }
        // Nothing propagated: the search took no node.
        if (firstCallEnds)
            EXPECT_EQ(database->m_workingMemory.GetAStarTraversalContext()->m_nodes.GetCount(), 0u);
        EXPECT_TRUE(AllBuffersBack()) << c.name;
    }
}

TEST_F(MultiDestinationTest, CostsOnlyFillsReachedCostsAndMarksTheOthers) {
    RowAndIsland(3);
    const Vec3f start = At(4, 16);
    const std::vector<Vec3f> reached = {At(80, 16), At(28, 28), At(60, 4)};
    const Vec3f island = At(5 * 32 + 16, 16);
    // The island goes in at index 1, between reachable destinations, so that a mix-up of indices
    // shows. That shifts the others: reached[1] is destination 2 and reached[2] is destination 3.
    Ptr<MultiDestinationPathFinderQuery> q =
        NewQuery(start, {reached[0], island, reached[1], reached[2]}, MultiDestinationMode_Costs);
    Run(*q);
    ASSERT_EQ(q->GetResult(), 26u);
    const u32 reachedIndex[3] = {0, 2, 3};
    for (u32 i = 0; i < 3; ++i) {
        const u32 d = reachedIndex[i];
        EXPECT_EQ(q->GetDestinationStatus(d), 33u) << d;
        // At least the straight line, and not far above it on an open floor.
        const Vec3f &p = reached[i];
        const float straight =
            std::sqrt((p.x - start.x) * (p.x - start.x) + (p.y - start.y) * (p.y - start.y));
        // The first destination is 76 px away, 97.28 units at 1.28 per px, so its cost must lie
        // between that and about 116.7. The small factor below 1 allows for float rounding in the
        // sum of the legs.
        EXPECT_GE(q->GetDestinationCost(d), straight * (1.0f - 1e-5f)) << d;
        EXPECT_LT(q->GetDestinationCost(d), straight * 1.2f) << d;
        EXPECT_EQ(q->GetPath(d), nullptr);
        EXPECT_EQ(q->GetRawPath(d), nullptr);
    }
    EXPECT_EQ(q->GetDestinationStatus(1), 31u);
    EXPECT_EQ(q->GetDestinationCost(1), FLT_MAX);
    EXPECT_TRUE(AllBuffersBack());

    // None reached: 19, the pending ones 31 and no cost filled.
    q = NewQuery(start, {island, At(5 * 32 + 4, 4)}, MultiDestinationMode_Costs);
    Run(*q);
    EXPECT_EQ(q->GetResult(), 19u);
    for (u32 d = 0; d < 2; ++d) {
        EXPECT_EQ(q->GetDestinationStatus(d), 31u);
        EXPECT_EQ(q->GetDestinationCost(d), FLT_MAX);
    }
    EXPECT_TRUE(AllBuffersBack());
}

TEST_F(MultiDestinationTest, PathsByComputationMode) {
    RowAndIsland(3);
    const Vec3f start = At(4, 16);
    // From the start the distances are 76 px, about 16.5 px, unreachable, and about 38.6 px, which
    // makes index 1 the nearest.
    const std::vector<Vec3f> dests = {At(80, 16), At(20, 20), At(5 * 32 + 16, 16), At(40, 30)};
    const struct {
        u32 mode;
        std::vector<bool> built, raw;
    } cases[] = {
        {MultiDestinationMode_NearestPath, {false, true, false, false}, {false, false, false, false}},
        {MultiDestinationMode_RawPaths, {false, false, false, false}, {true, true, false, true}},
        {MultiDestinationMode_FullPaths | MultiDestinationMode_Costs,
         {true, true, false, true},
         {false, false, false, false}},
        {MultiDestinationMode_FullPaths | MultiDestinationMode_RawPaths,
         {true, true, false, true},
         {true, true, false, true}},
    };
    for (const auto &c : cases) {
        Ptr<MultiDestinationPathFinderQuery> q = NewQuery(start, dests, c.mode);
        Run(*q);
        ASSERT_EQ(q->GetResult(), 26u) << c.mode;
        for (u32 d = 0; d < dests.size(); ++d) {
            // Destination 1 is the nearest, 2 lies on the island.
            EXPECT_EQ(q->GetRawPath(d) != nullptr, c.raw[d]) << c.mode << " " << d;
            EXPECT_EQ(q->GetPath(d) != nullptr, c.built[d]) << c.mode << " " << d;
            // Either pointer may be null, depending on the mode. The ends are compared exactly
            // because a path has to begin and finish at the given points, not at ones moved or
            // rounded on the way.
            for (const Path *path : {q->GetRawPath(d), q->GetPath(d)}) {
                if (!path) continue;
                const Vec3f &first = path->GetNodePosition(0),
                            &last = path->GetNodePosition(path->GetNodeCount() - 1);
                EXPECT_EQ(first.x, start.x);
                EXPECT_EQ(first.y, start.y);
                EXPECT_EQ(last.x, dests[d].x) << c.mode << " " << d;
                EXPECT_EQ(last.y, dests[d].y) << c.mode << " " << d;
            }
            // Both paths exist together in the last case alone. Building may shorten a raw path
            // but must not lengthen it, apart from rounding.
            if (c.built[d] && q->GetRawPath(d))
                EXPECT_LE(Length(*q->GetPath(d)), Length(*q->GetRawPath(d)) + 1e-3f);
        }
        EXPECT_EQ(q->GetDestinationStatus(2), 31u) << c.mode;
        EXPECT_TRUE(AllBuffersBack()) << c.mode;
    }
}

TEST_F(MultiDestinationTest, StraightLinesFirst) {
    RowAndIsland(3);
    const Vec3f start = At(4, 16);
    const Vec3f near = At(40, 20), far = At(90, 10), island = At(5 * 32 + 16, 16);
    const struct {
        const char *name;
        u32 mode;
        std::vector<Vec3f> dests;
        bool propagates;
        std::vector<u32> statuses;
    } cases[] = {
        {"all in sight, costs", MultiDestinationMode_Costs, {near, far}, false, {33, 33}},
        {"all in sight, paths", MultiDestinationMode_FullPaths, {near, far}, false, {33, 33}},
        {"nearest path", MultiDestinationMode_NearestPath, {far, near}, false, {33, 33}},
        {"one out of sight", MultiDestinationMode_Costs, {near, island}, true, {33, 31}},
    };
    for (const auto &c : cases) {
        Ptr<MultiDestinationPathFinderQuery> q = NewQuery(start, c.dests, c.mode);
        // Set after NewQuery, since binding leaves this at 0.
        q->m_tryStraightLinesFirst = 1;
        q->ProcessAPI(nullptr);
        // One destination out of sight is enough to start the propagation. When all are in sight,
        // the first call must not leave the query in that state.
        EXPECT_EQ(q->GetResult() == MultiDestinationPathFinderResult_Propagating, c.propagates) << c.name;
        Run(*q);
        ASSERT_EQ(q->GetResult(), 26u) << c.name;
        for (u32 d = 0; d < c.dests.size(); ++d) {
            EXPECT_EQ(q->GetDestinationStatus(d), c.statuses[d]) << c.name << " " << d;
            const Vec3f &p = c.dests[d];
            const float straight =
                std::sqrt((p.x - start.x) * (p.x - start.x) + (p.y - start.y) * (p.y - start.y));
            // A destination in sight costs its straight distance, also when another one forces a
            // search: near is about 36.2 px away, so about 46.4 units. The full paths case is left
            // out of this cost check.
            if (c.mode != MultiDestinationMode_FullPaths && c.statuses[d] == 33)
                EXPECT_NEAR(q->GetDestinationCost(d), straight, 1e-3f) << c.name << " " << d;
            // In the nearest path case far is listed first and near second, so the path belongs to
            // index 1 and not to the first destination tried. A straight line has two nodes, the
            // start and the destination.
            const bool built = c.mode == MultiDestinationMode_FullPaths || (c.mode == 0 && d == 1);
            EXPECT_EQ(q->GetPath(d) != nullptr, built) << c.name << " " << d;
            if (built && q->GetPath(d)) EXPECT_EQ(q->GetPath(d)->GetNodeCount(), 2u) << c.name << " " << d;
        }
        EXPECT_TRUE(AllBuffersBack()) << c.name;
    }
}

TEST_F(MultiDestinationTest, LateDestinationsCancellingAndLackOfMemory) {
    RowAndIsland(3);
    Ptr<MultiDestinationPathFinderQuery> q = NewQuery(At(4, 16), {At(90, 16)}, MultiDestinationMode_Costs);
    // One visit per step keeps the search unfinished after the first call, which the late
    // destination and the cancelling both depend on.
    q->m_propagationVisitsPerStep = 1;
    q->ProcessAPI(nullptr);
    ASSERT_EQ(q->GetResult(), 2u);
    q->AddDestination(MultiDestinationPathFinderEnd(At(40, 16)));
    EXPECT_TRUE(log.Saw("Query is being processed, destination won't be added"));
    EXPECT_EQ(q->GetDestinationCount(), 1u);
    q->ProcessAPI(nullptr);
    EXPECT_FALSE(AllBuffersBack());
    q->Cancel(nullptr);
    EXPECT_EQ(q->GetResult(), 25u);
    EXPECT_EQ(q->GetProcessStatus(), QueryProcessStatus_Done);
    EXPECT_TRUE(AllBuffersBack());

    // Paths half built when cancelled give their buffers back too.
    for (u32 calls = 1; calls < 40; calls += 3) {
        q = NewQuery(At(4, 16), {At(90, 16), At(40, 30)}, MultiDestinationMode_FullPaths);
        for (u32 i = 0; i < calls && q->GetProcessStatus() != QueryProcessStatus_Done; ++i)
            q->ProcessAPI(nullptr);
        q->Cancel(nullptr);
        EXPECT_TRUE(AllBuffersBack()) << calls;
    }

    // From too little to locate the start, through too little to propagate, to enough.
    WorkingMemory &memory = database->m_workingMemory;
    u32 lacks = 0, done = 0;
    // Doubles the limit from 1 byte to 4 MiB, 23 rounds. The query is made after the limit is set,
    // so it binds and runs wholly under that limit.
    for (u32 limit = 1; limit <= (4u << 20); limit *= 2) {
        memory.ReleaseAllBuffers();
        memory.SetMemoryLimit(limit);
        q = NewQuery(At(4, 16), {At(90, 16), At(40, 30)}, MultiDestinationMode_FullPaths);
        Run(*q);
        const u32 r = q->GetResult();
        EXPECT_TRUE(r == 15 || r == 21 || r == 26) << limit << " " << r;
        lacks += r == 21;
        done += r == 26;
        EXPECT_TRUE(AllBuffersBack()) << limit;
    }
    // Without these two counts the sweep could pass while giving one result throughout; they make
    // sure it crossed from too little memory to enough.
    EXPECT_GT(lacks, 0u);
    EXPECT_GT(done, 0u);
    memory.SetMemoryLimit(WorkingMemory::DefaultMemoryLimit);
}

TEST_F(MultiDestinationTest, AChangeInAVisitedCellEndsTheSearchAndOneElsewhereDoesNot) {
    RowAndIsland(3);
    Ptr<MultiDestinationPathFinderQuery> q =
        NewQuery(At(2, 16), {At(96 - 2, 16)}, MultiDestinationMode_Costs);
    q->m_propagationVisitsPerStep = 1;
    q->ProcessAPI(nullptr);
    ASSERT_EQ(q->GetResult(), 2u);
    ActiveNavFloorGrid &floors = *database->m_activeNavFloorGrid;
    // The island's cell was never entered.
    ++floors.GetCollection(CellPos{5, 0})->m_stamp;
    ++database->m_publishedCounters[0];
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), 2u);
    // Cell 0 holds the start, so the search has visited it from the beginning.
    ++floors.GetCollection(CellPos{0, 0})->m_stamp;
    ++database->m_publishedCounters[0];
    q->ProcessAPI(nullptr);
    EXPECT_EQ(q->GetResult(), 20u);
    EXPECT_EQ(q->GetProcessStatus(), QueryProcessStatus_Done);
    EXPECT_TRUE(AllBuffersBack());
}

TEST_F(MultiDestinationTest, InvalidChannelSettingsEndFirstAndTakeNoBuffer) {
    RowAndIsland(2);
    const struct {
        int index;
        // Each row spoils one value and leaves the rest at their defaults. Index 3, which defaults
        // to 0.5, is tried on both sides, with 0 and with 10.
        float value;
    } invalid[] = {{0, 0.0f}, {1, -1.0f}, {3, 0.0f}, {3, 10.0f}, {5, -0.5f}};
    for (const auto &c : invalid) {
        Ptr<MultiDestinationPathFinderQuery> q =
            NewQuery(At(4, 16), {At(40, 16)}, MultiDestinationMode_FullPaths);
        q->m_channelComputationMode = 1;
        q->m_channelConfig[c.index] = c.value;
        q->ProcessAPI(nullptr);
        EXPECT_EQ(q->GetResult(), 23u) << c.index;
        // No context exists yet because the settings are checked before any buffer is taken. This
        // holds only while no query on this database has searched, so the successful run must stay
        // after the loop.
        EXPECT_EQ(database->m_workingMemory.GetAStarTraversalContext(), nullptr) << c.index;
        EXPECT_TRUE(AllBuffersBack()) << c.index;
    }
    // The same settings without the channel mode are not looked at.
    Ptr<MultiDestinationPathFinderQuery> q =
        NewQuery(At(4, 16), {At(40, 16)}, MultiDestinationMode_FullPaths);
    q->m_channelConfig[0] = 0.0f;
    Run(*q);
    EXPECT_EQ(q->GetResult(), 26u);
}

TEST_F(MultiDestinationTest, ADestinationOnAnUnloadedGraphIsOffTheMesh) {
    RowAndIsland(2);
    navtest::TestNavGraph graph({{1}, {0}});
    Ptr<MultiDestinationPathFinderQuery> q = NewQuery(At(4, 16), {At(40, 16)}, MultiDestinationMode_Costs);
    // The position (20, 20) lies on the mesh in cell 0 and could be reached by itself; it is the
    // vertex of the unloaded graph that makes this destination fail.
    MultiDestinationPathFinderEnd onGraph(At(20, 20));
    onGraph.m_navGraphVertexPtr.m_navGraph.Set(graph.graph);
    onGraph.m_navGraphVertexPtr.m_vertexIndex = 1;
    q->AddDestination(onGraph);
    // Unloaded after the destination was added and before the run, so the loss is met during the
    // query. It costs that destination alone: the other is still reached and the query ends with
    // 26.
    graph.Unload();
    Run(*q);
    EXPECT_EQ(q->GetResult(), 26u);
    EXPECT_EQ(q->GetDestinationStatus(0), 33u);
    EXPECT_EQ(q->GetDestinationStatus(1), 29u);
    EXPECT_EQ(q->GetDestinationCost(1), FLT_MAX);
    EXPECT_TRUE(log.Saw("You Cannot call this function if graph has been unloaded"));
}

} // namespace

#endif
