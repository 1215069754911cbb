// The A* search's working data: the buffers the context takes and its messages, the open list's
// order, the node index grid over cell boxes, and the raw path pass of the path finder.
#include "navigation/queries/raymesh.h"
#include "navigation/support/testastarquery.h"

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/querysystem/queryqueue.h"

#include <algorithm>
#include <random>

using namespace Ostra;

namespace {

class AStarContextTest : public navtest::RayMeshTest {
protected:
    AStarTraversalContext &Context() {
        database->m_workingMemory.CreatePathFinderContexts();
        return *database->m_workingMemory.GetAStarTraversalContext();
    }
    PathFinderConfig WholeGrid() {
        PathFinderConfig config;
        config.Reset(database.get());
        return config;
    }
    // A floor per cell over cells [0, n) x [0, 1), each one square.
    void Row(i32 n) {
        navtest::TestMesh mesh;
        for (i32 x = 0; x < n; ++x)
            SquareCell(mesh, x, 0);
        Activate(mesh);
    }
};

TEST_F(AStarContextTest, MissingBuffersAreReportedInCheckOrder) {
    Row(1);
    const struct {
        u32 free;
        const char *message;
    } cases[] = {
        {0, "Not enough working memory for storing AstarNodeIndex for each edge or vertex [%s:%u]\n"},
        {1, "Not enough working memory for storing AstarNodeIndex for each edge or vertex [%s:%u]\n"},
        {2, "Not enough working memory for the binaryHeap of astar [%s:%u]\n"},
        {5, "Not enough working memory for storing the AbstractGraphNodeRawPtr associated to an AstarNode "
            "[%s:%u]\n"},
    };
    WorkingMemory &memory = database->m_workingMemory;
    for (const auto &c : cases) {
        std::vector<u32> held;
        for (u32 i = 0; i < WorkingMemory::BufferCount - c.free; ++i)
            held.push_back(memory.TakeFreeBuffer());
        log.seen.clear();
        EXPECT_FALSE(Context().InitWorkingMemory(database.get(), &memory, WholeGrid())) << c.free;
        ASSERT_FALSE(log.seen.empty()) << c.free;
        // The text logged is the format with the file and line filled in.
        const std::string format = c.message;
        EXPECT_TRUE(log.Saw(format.substr(0, format.size() - 9))) << c.free << " " << log.seen.back().second;
        Context().ReleaseWorkingMemory();
        for (u32 index : held)
            memory.GiveBackBuffer(index);
    }
    EXPECT_TRUE(Context().InitWorkingMemory(database.get(), &memory, WholeGrid()));
    EXPECT_EQ(Context().m_binaryHeap.m_nodesForCompare, &Context().m_nodes);
    EXPECT_EQ(Context().m_binaryHeap.m_nodesForIndex, &Context().m_nodes);

    // Releasing twice gives back nothing the second time: a buffer taken in between stays taken.
    Context().ReleaseWorkingMemory();
    const u32 taken = memory.TakeFreeBuffer();
    Context().ReleaseWorkingMemory();
    EXPECT_TRUE(memory.GetBuffer(taken).m_inUse);
    memory.GiveBackBuffer(taken);
}

TEST_F(AStarContextTest, OpenListTakesNodesByKeyAndKeepsTheOlderOfEqualKeys) {
    Row(1);
    AStarTraversalContext &c = Context();
    ASSERT_TRUE(c.InitWorkingMemory(database.get(), &database->m_workingMemory, WholeGrid()));
    auto add = [&](float key) {
        AStarNode node;
        node.m_cost = key;
        c.m_nodes.PushBack(node);
        const u32 index = c.m_nodes.GetCount() - 1;
        EXPECT_TRUE(c.m_binaryHeap.MakeRoomForOne());
        c.m_binaryHeap.Insert(index);
        return index;
    };
    // A tie with the parent leaves the new node below.
    const u32 older = add(5.0f);
    const u32 newer = add(5.0f);
    EXPECT_EQ(c.m_binaryHeap[0], older);
    EXPECT_EQ(c.m_nodes[newer].m_heapIndex, 1u);
    EXPECT_EQ(c.m_binaryHeap.ExtractFirst(), older);
    EXPECT_EQ(c.m_nodes[older].m_heapIndex, AStarNode::HeapIndex_Closed);
    EXPECT_EQ(c.m_binaryHeap.ExtractFirst(), newer);

    // Many keys, some lowered while open: taken in non-decreasing order, places always right.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> key(0.0f, 100.0f);
    std::vector<u32> open;
    for (int i = 0; i < 3000; ++i) {
        open.push_back(add(float(int(key(random)))));
        if (i % 3 == 0) {
            const u32 n = open[random() % open.size()];
            if (c.m_nodes[n].m_heapIndex < AStarNode::HeapIndex_Closed) {
                c.m_nodes[n].m_cost *= 0.5f;
                c.m_binaryHeap.UpdateAt(c.m_nodes[n].m_heapIndex);
            }
        }
    }
    for (u32 i = 0; i < c.m_binaryHeap.GetCount(); ++i)
        ASSERT_EQ(c.m_nodes[c.m_binaryHeap[i]].m_heapIndex, i);
    float last = -1.0f;
    while (!c.m_binaryHeap.IsEmpty()) {
        const u32 n = c.m_binaryHeap.ExtractFirst();
        ASSERT_GE(c.m_nodes[n].GetKey(), last);
        last = c.m_nodes[n].GetKey();
    }
    c.ReleaseWorkingMemory();
}

TEST_F(AStarContextTest, NodeIndexGridMakesBlocksOnlyInsideItsBoxes) {
    Row(4);
    WorkingMemory &memory = database->m_workingMemory;
    PathFinderConfig config = WholeGrid();
    config.m_propagationCellBox = CellBox(0, 0, 1, 0);
    NodeIndexInGrid grid;
    ASSERT_TRUE(grid.InitWorkingMemory(&memory, database.get(), config));
    EXPECT_EQ(grid.GetExtraCellBoxCount(), 0u); // destination boxes only bound abstract-graph searches
    u32 *block = nullptr;
    EXPECT_FALSE(grid.GetOrCreateTriangleSlot(navtest::ActiveFloor(*database, CellPos{2, 0}), block));
    EXPECT_EQ(block, nullptr);

    // Both triangles of a floor share its block of one word per half-edge.
    NavFloor *floor = navtest::ActiveFloor(*database, CellPos{1, 0});
    ASSERT_TRUE(grid.GetOrCreateTriangleSlot(floor, block));
    const u32 used = grid.GetUsedBytes();
    for (u32 h = 0; h < 6; ++h)
        EXPECT_EQ(block[h], NodeIndexInGrid::None);
    block[4] = 17;
    u32 *again = nullptr;
    ASSERT_TRUE(grid.GetOrCreateTriangleSlot(floor, again));
    EXPECT_EQ(again, block);
    EXPECT_EQ(grid.GetUsedBytes(), used);
    EXPECT_EQ(grid.FindFloorBlock(navtest::ActiveFloor(*database, CellPos{0, 0})), nullptr);

    // With abstract graphs bounding the search, the destination's boxes hold cells too.
    config.m_destinationCellBoxes.PushBack(CellBox(5, 5, 6, 6));
    config.m_destinationCellBoxes.PushBack(CellBox(3, 0, 3, 0));
    ASSERT_TRUE(grid.InitWorkingMemory(&memory, database.get(), config));
    EXPECT_EQ(grid.GetExtraCellBoxCount(), 2u);
    EXPECT_TRUE(grid.GetOrCreateTriangleSlot(navtest::ActiveFloor(*database, CellPos{3, 0}), block));
    EXPECT_FALSE(grid.GetOrCreateTriangleSlot(navtest::ActiveFloor(*database, CellPos{2, 0}), block));
    grid.ReleaseWorkingMemoryBuffer();
}

TEST_F(AStarContextTest, NodeIndexGridGrowthKeepsEveryBlock) {
    navtest::TestMesh mesh;
    for (i32 x = 0; x < 12; ++x) {
        navtest::TestFloor &f = mesh.AddFloor(x, 0);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
                f.AddSquare(2 * i, 2 * j, 2 * i + 2, 2 * j + 2); // 512 triangles: 6 KiB of words
    }
    Activate(mesh);
    NodeIndexInGrid grid;
    ASSERT_TRUE(grid.InitWorkingMemory(&database->m_workingMemory, database.get(), WholeGrid()));
    for (i32 x = 0; x < 12; ++x) {
        u32 *block = nullptr;
        ASSERT_TRUE(grid.GetOrCreateTriangleSlot(navtest::ActiveFloor(*database, CellPos{x, 0}), block));
        block[0] = u32(x);
        block[1535] = u32(100 + x);
    }
    EXPECT_GT(grid.GetUsedBytes(), 12u * 6144u);
    for (i32 x = 0; x < 12; ++x) {
        const u32 *block = grid.FindFloorBlock(navtest::ActiveFloor(*database, CellPos{x, 0}));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], u32(x));
        EXPECT_EQ(block[1535], u32(100 + x));
    }
    grid.ReleaseWorkingMemoryBuffer();
}

TEST_F(AStarContextTest, NodeIndexGridIsOutdatedOnlyByChangesItReached) {
    Row(3);
    NodeIndexInGrid grid;
    ASSERT_TRUE(grid.InitWorkingMemory(&database->m_workingMemory, database.get(), WholeGrid()));
    u32 *block = nullptr;
    ASSERT_TRUE(grid.GetOrCreateTriangleSlot(navtest::ActiveFloor(*database, CellPos{0, 0}), block));
    EXPECT_FALSE(grid.IsOutdated(*database));
    // A change in a cell the search never reached.
    ActiveNavFloorGrid &floors = *database->m_activeNavFloorGrid;
    ++floors.GetCollection(CellPos{2, 0})->m_stamp;
    EXPECT_FALSE(grid.IsOutdated(*database));
    ++floors.GetCollection(CellPos{0, 0})->m_stamp;
    EXPECT_TRUE(grid.IsOutdated(*database));
    // Nor can a block be made any more over the changed cell's old floor table.
    EXPECT_FALSE(grid.GetOrCreateTriangleSlot(navtest::ActiveFloor(*database, CellPos{0, 0}), block));
    --floors.GetCollection(CellPos{0, 0})->m_stamp;
    EXPECT_FALSE(grid.IsOutdated(*database));
    ++database->m_publishedCounters[1]; // the nav graphs changed
    EXPECT_TRUE(grid.IsOutdated(*database));
    --database->m_publishedCounters[1];
    ++database->m_publishedCounters[2]; // abstract graphs do not bound this search
    EXPECT_FALSE(grid.IsOutdated(*database));
    grid.ReleaseWorkingMemoryBuffer();
}

TEST_F(AStarContextTest, AHugeScriptedBoxFailsAsLackOfWorkingMemory) {
    Row(1);
    PathFinderConfig config = WholeGrid();
    // 70000 x 70000 cells of 8 bytes wrap 32 bits; 20000 x 20000 fit them but not the memory.
    for (i32 side : {70000, 20000}) {
        config.m_propagationCellBox = CellBox(-side / 2, -side / 2, side / 2, side / 2);
        log.seen.clear();
        EXPECT_FALSE(Context().InitWorkingMemory(database.get(), &database->m_workingMemory, config));
        EXPECT_TRUE(log.Saw("Not enough working memory for storing AstarNodeIndex for each edge or vertex"));
        EXPECT_FALSE(Context().m_nodeIndexGrid.HasBuffer());
        Context().ReleaseWorkingMemory();
    }
}

TEST_F(AStarContextTest, RawPathPositionsAdvanceTwoHundredNodesPerCall) {
    Row(1);
    NavFloor *floor = navtest::ActiveFloor(*database, CellPos{0, 0});
    const Vec3f middle = NavHalfEdgeRawPtr(floor, 2).ComputeMiddlePosition();
    for (const auto &[chain, calls] : {std::pair<u32, u32>{399, 2}, std::pair<u32, u32>{400, 3}}) {
        AStarTraversalContext &c = Context();
        ASSERT_TRUE(c.InitWorkingMemory(database.get(), &database->m_workingMemory, WholeGrid()));
        c.m_halfEdges.PushBack(NavHalfEdgeRawPtr(floor, 0));
        c.m_halfEdges.PushBack(NavHalfEdgeRawPtr(floor, 2));
        // 1 -> 2 -> ... -> chain - 1 -> 0, every inner node on half-edge 2.
        c.m_nodes.PushBack(AStarNode(Vec3f{}, AstarNodeType_InTriangle, 0, AstarNodeIndex_Invalid));
        c.m_nodes.PushBack(AStarNode(Vec3f{}, AstarNodeType_InTriangle, 0, chain > 2 ? 2 : 0));
        for (u32 i = 2; i < chain; ++i)
            c.m_nodes.PushBack(AStarNode(Vec3f{}, AstarNodeType_OnNavHalfEdge, 1, i + 1 < chain ? i + 1 : 0));
        c.m_rawPathCursor = AstarNodeIndex_DestNode;
        Ptr<navtest::TestAStarQuery> q;
        q.Adopt(new navtest::TestAStarQuery());
        q->BindToDatabase(database.get());
        u32 made = 0;
        while (c.m_rawPathCursor != AstarNodeIndex_StartNode && made < 10) {
            q->ComputeRawPathPositions(nullptr);
            ++made;
            if (c.m_rawPathCursor != 0) {
                EXPECT_EQ(c.m_rawPathCursor, 199u * made + 1u) << chain;
            }
        }
        EXPECT_EQ(made, calls) << chain;
        for (u32 i = 2; i < chain; ++i)
            ASSERT_EQ(c.m_nodes[i].m_position.x, middle.x) << i;
        EXPECT_EQ(c.m_nodes[0].m_position.x, 0.0f); // nodes in triangles keep theirs
        c.ReleaseWorkingMemory();
    }
}

} // namespace

namespace {

// A search that takes the context's buffers on its first call and then never ends.
class EndlessAStarQuery final : public BaseAStarQuery {
public:
    void ProcessAPI(WorkingMemory *memory) override {
        if (m_processStatus == QueryProcessStatus_InProgress) return;
        m_processStatus = QueryProcessStatus_InProgress;
        memory->CreatePathFinderContexts();
        PathFinderConfig config;
        config.Reset(m_database);
        taken = memory->GetAStarTraversalContext()->InitWorkingMemory(m_database, memory, config);
    }
    bool taken = false;
};

} // namespace

// A queue cancelling a search in progress gives its working buffers back and marks it cancelled;
// left alone they would stay taken in the queue's memory for every later query.
TEST_F(AStarContextTest, ASearchCancelledByItsQueueWhileRunningGivesItsBuffersBack) {
    Row(1);
    QueryQueue queue;
    Ptr<EndlessAStarQuery> query;
    query.Adopt(new EndlessAStarQuery());
    query->BindToDatabase(database.get());
    query->Initialize(Vec3f{0.5f, 0.5f, 0.0f}, Vec3f{0.7f, 0.7f, 0.0f});
    queue.PushQuery(query.Get());
    queue.FlushCommands();
    queue.ProcessQueries();
    ASSERT_TRUE(query->taken);
    ASSERT_EQ(query->GetProcessStatus(), QueryProcessStatus_InProgress);

    queue.Cancel(query.Get());
    queue.FlushCommands();
    EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(query->GetResult(), u32(AStarQueryResult_Canceled));
    log.seen.clear();
    queue.GetWorkingMemory().CheckAllBuffersReleased();
    EXPECT_FALSE(log.Saw("all the queries must has realeased their working memory"));
}
