/*
 * Drives NavData carrying graphs or mesh through the database's update steps and checks what the
 * NavGraphManager and the active floor grid hold afterwards. Effects are read after Update(),
 * which runs those steps. A graph that finds no mesh is parked in the manager's waiting list; once
 * there is mesh it takes a slot in the grid's linked array and its vertices are connected one by
 * one. The fixture holds the NavData references and the mesh bytes, so the raw pointers its
 * helpers return stay usable until TearDown.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/navdataupdatesteps.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/database/navgraphmanager.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"
#include "wendralruntime/navgraph/navgraph.h"

#include <list>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// A pixel is 1.28 world units; a cell 32 pixels.
Vec3f WorldAtPixel(float px, float py) {
    // Pixel (34, 1) becomes (43.52, 1.28), and 34 / 32 puts it in cell column 1.
    return Vec3f{px * 1.28f, py * 1.28f, 0.0f};
}

// Graphs brought by NavData through the database's update steps, beside a mesh over cell (0, 0).
class NavGraphManagerTest : public navtest::DatabaseTest {
protected:
    // The base SetUp must run first, since the next step dereferences the database. The database
    // and Update() share one progress object.
    void SetUp() override {
        DatabaseTest::SetUp();
        database->m_updateProgress = &progress;
    }
    // The NavData references go first, then the base fixture, and the mesh bytes last, so nothing
    // torn down earlier can find its bytes already freed.
    void TearDown() override {
        loaded.clear();
        DatabaseTest::TearDown();
        images.clear();
    }
    NavData *Add(NavData *navData) {
        EXPECT_TRUE(navData->Init(database.get()));
        EXPECT_TRUE(navData->AddToDatabase());
        // This second reference outlives the caller's local Ptr, which is what keeps the returned
        // raw pointer valid.
        loaded.emplace_back(navData);
        return navData;
    }
    NavData *AddMesh() {
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        images.push_back(mesh.BuildAggregateImage());
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        return Add(navData.Get());
    }
    // One NavData with one graph of linkable vertices at these pixels of cell (0, 0).
    NavData *AddGraph(std::vector<std::pair<float, float>> pixels) {
        NavGraphBlobBuilder builder;
        for (const auto &p : pixels)
            builder.AddVertex(WorldAtPixel(p.first, p.second));
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->AddNavGraph(builder));
        return Add(navData.Get());
    }
    void Update() { navtest::RunNavDataUpdateSteps(*database, progress); }
    NavGraph *GraphOf(NavData *navData) { return navData->m_navGraphs[0]; }
    bool Connected(NavGraph *graph, u32 v) { return graph->GetVertexData(v).m_link->IsConnected(); }
    NavGraphManager &Manager() { return *database->m_navGraphManager; }
    Array<NavGraph *> &Linked() { return database->m_activeNavFloorGrid->m_linkedNavGraphs; }
    // Counts the logged messages that contain the text, so a test can tell one report from a
    // repeated one.
    size_t Count(const std::string &part) const {
        size_t n = 0;
        for (const auto &s : log.seen)
            n += s.second.find(part) != std::string::npos;
        return n;
    }

    DatabaseUpdateProgress progress;
    // A list does not move its elements when it grows, so bytes already given to LoadFromMemory
    // stay where they are.
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
};

TEST_F(NavGraphManagerTest, AGraphWithoutMeshWaitsAndIsLinkedWhenTheMeshArrives) {
    NavData *graphs = AddGraph({{2, 1}});
    Update();
    EXPECT_EQ(graphs->GetStatus(), NavDataStatus_InDatabase);
    NavGraph *graph = GraphOf(graphs);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->m_navData, graphs);
    EXPECT_EQ(graph->m_indexInManager, 0);
    // The manager owns a slot for the graph already, but without mesh it has no place in the
    // linked array.
    EXPECT_EQ(Manager().m_waitingGraphs.GetSize(), 1u);
    EXPECT_EQ(graph->m_linkedIndex, NavGraph::NotLinked);

    AddMesh();
    Update();
    EXPECT_FALSE(Manager().HasWaitingGraphs());
    EXPECT_EQ(graph->m_linkedIndex, 0u);
    EXPECT_TRUE(Connected(graph, 0));
    EXPECT_EQ(database->m_accumulatedChangeSet.m_boxes[DatabaseChangeSet::Box_NavGraph].m_minX, 0);

    graphs->RemoveFromDatabase();
    Update();
    EXPECT_EQ(graphs->GetStatus(), NavDataStatus_NotInDatabase);
    EXPECT_EQ(Manager().m_graphs.GetSize(), 0u);
    EXPECT_EQ(Linked().GetSize(), 0u);
    EXPECT_TRUE(graphs->m_navGraphs.IsEmpty());
}

TEST_F(NavGraphManagerTest, GraphsLinkInAddOrderAndRemovalKeepsTheArraysPacked) {
    AddMesh();
    Update();
    NavData *a = AddGraph({{2, 1}});
    // Pixel 40 lies in cell 40 / 32 = 1 on both axes, outside the mesh of cell (0, 0), so this
    // vertex alone causes the one failure message counted below.
    NavData *b = AddGraph({{3, 1}, {40, 40}}); // the second vertex lies over no mesh
    NavData *c = AddGraph({{4, 1}});
    Update();
    NavGraph *ga = GraphOf(a);
    NavGraph *gb = GraphOf(b);
    NavGraph *gc = GraphOf(c);
    ASSERT_TRUE(ga && gb && gc);
    EXPECT_EQ(Manager().m_pendingCount, 0u);
    // Linked in the order the manager took them in (the update's order of the NavData).
    ASSERT_EQ(Manager().m_graphs.GetSize(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(Manager().m_graphs[i]->m_indexInManager, i32(i));
        EXPECT_EQ(Manager().m_graphs[i]->m_linkedIndex, i);
    }
    ASSERT_EQ(Manager().m_graphs[0], ga);
    // Taken from the array and not assumed to be gc, because the update decides the order of the
    // later graphs.
    NavGraph *last = Manager().m_graphs[2];
    EXPECT_EQ(Count("Failed to connect a NavGraphVertex at position"), 1u);
    EXPECT_FALSE(Connected(gb, 1));

    // A handle keeps the removed graph's block alive and sees it unloaded.
    ga->AddRef();
    // Removing slot 0 of three moves the graph of slot 2 into it. Both its manager index and its
    // linked index must follow, or later removals would address the wrong slot.
    a->RemoveFromDatabase();
    Update();
    EXPECT_EQ(ga->m_navGraphBlob, nullptr);
    EXPECT_EQ(ga->m_indexInManager, -1);
    EXPECT_FALSE(Connected(ga, 0));
    EXPECT_EQ(Manager().m_graphs[0], last); // the last moved into the freed slot
    EXPECT_EQ(last->m_indexInManager, 0);
    EXPECT_EQ(Linked()[0], last);
    EXPECT_EQ(last->m_linkedIndex, 0u);

    Manager().RemoveNavGraph(ga); // already removed: reported, nothing else
    EXPECT_EQ(Count("You are removing a NavGraph that has not been added yet or has been already removed"),
              1u);
    EXPECT_EQ(Manager().m_graphs.GetSize(), 2u);
    // Balances the AddRef above; ga must not be used after this.
    ga->Release();
}

TEST_F(NavGraphManagerTest, RemovingTheMeshDisconnectsTheLinksAndAsksForTheirResend) {
    NavData *mesh = AddMesh();
    NavData *graphs = AddGraph({{2, 1}});
    Update();
    NavGraph *graph = GraphOf(graphs);
    ASSERT_TRUE(Connected(graph, 0));
    // A fresh graph still has state 1, which a link change leaves as it is. Starting from 0 is
    // what lets the change to 2 show.
    graphs->m_visualDebugSendState = 0; // as after its send
    mesh->RemoveFromDatabase();
    Update();
    EXPECT_FALSE(Connected(graph, 0));
    EXPECT_EQ(graphs->m_visualDebugSendState, 2);
    graphs->RemoveFromDatabase(); // nothing left to disconnect
    Update();
    EXPECT_EQ(Manager().m_graphs.GetSize(), 0u);
}

// Neither graph ever had mesh, so removal has to shorten the waiting list without touching the
// linked array. The graph that stays must still be linked when mesh comes.
TEST_F(NavGraphManagerTest, RemovingAWaitingGraphSkipsTheLinker) {
    NavData *first = AddGraph({{2, 1}});
    NavData *second = AddGraph({{3, 1}});
    Update();
    NavGraph *kept = GraphOf(second);
    first->RemoveFromDatabase();
    Update();
    ASSERT_EQ(Manager().m_waitingGraphs.GetSize(), 1u);
    EXPECT_EQ(Manager().m_waitingGraphs[0], kept);
    EXPECT_EQ(Linked().GetSize(), 0u);
    AddMesh();
    Update();
    EXPECT_TRUE(Connected(kept, 0));
}

TEST_F(NavGraphManagerTest, AVertexOverAHoleIsConnectedWhenMeshComesToItsCell) {
    NavData *mesh = AddMesh();
    Update();
    NavData *graphs = AddGraph({{2, 1}, {34, 1}}); // the second in cell (1, 0), which has no mesh
    Update();
    NavGraph *graph = GraphOf(graphs);
    EXPECT_FALSE(Connected(graph, 1));
    navtest::TestMesh more;
    // The square's pixels count from the floor's own cell, so this fills cell (1, 0), and the
    // vertex at pixel 34 lies 2 pixels into it.
    more.AddFloor(1, 0).AddSquare(0, 0, 32, 32);
    images.push_back(more.BuildAggregateImage());
    Ptr<NavData> second;
    second.Adopt(new NavData());
    ASSERT_TRUE(second->LoadFromMemory(images.back().data(), images.back().size()));
    Add(second.Get());
    Update();
    EXPECT_TRUE(Connected(graph, 1));
    EXPECT_EQ(graphs->m_visualDebugSendState, 1); // still the full send of its addition
    (void)mesh;
}

} // namespace
