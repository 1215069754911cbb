/*
 * Drives the step machine of DatabaseUpdateManager over a world with two databases. An
 * asynchronous update advances with calls to Update and rests in step 2 and then step 4, where it
 * waits for counters of running queries to fall to zero before it goes on; an immediate update
 * does the work in one call and is refused while an asynchronous one is under way. Requested
 * supplies the work by loading a small nav mesh and asking for its addition, which is not applied
 * until the manager runs.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/visualsystem/displaylist.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <list>
#include <memory>
#include <thread>
#include <vector>

using namespace Ostra;

namespace {

// A world of two databases and its update manager.
class UpdateManagerTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = std::make_unique<navtest::TestWorld>();
        for (u32 i = 0; i < 2; ++i) {
            databases.push_back(std::make_unique<Database>(&world->world, i));
            world->world.AddDatabase(databases.back().get());
        }
        manager = std::make_unique<DatabaseUpdateManager>(&world->world);
        world->world.SetDatabaseUpdateManager(manager.get());
    }
    void TearDown() override {
        // Users go before what they use: nav data, manager, databases, world. The images come
        // last, so the bytes passed to LoadFromMemory stay in place as long as anything could read
        // them.
        loaded.clear();
        manager.reset();
        databases.clear();
        world.reset();
        images.clear();
        BaseSystemTest::TearDown();
    }
    // Builds one floor in cell (cellX, 0) and leaves its nav data in AddRequested. The returned
    // pointer is borrowed; loaded holds a reference until TearDown.
    NavData *Requested(u32 database, i32 cellX = 0) {
        navtest::TestMesh mesh;
        mesh.AddFloor(cellX, 0).AddSquare(0, 0, 32, 32);
        images.push_back(mesh.BuildAggregateImage());
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        EXPECT_TRUE(navData->Init(databases[database].get()));
        EXPECT_TRUE(navData->AddToDatabase());
        loaded.push_back(navData);
        return navData.Get();
    }

    std::unique_ptr<navtest::TestWorld> world;
    std::vector<std::unique_ptr<Database>> databases;
    std::unique_ptr<DatabaseUpdateManager> manager;
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
};

TEST_F(UpdateManagerTest, AnAsynchronousAddTakesThreeUpdatesRestingInSteps2And4) {
    NavData *navData = Requested(1);
    world->world.SetUpdateStamp(41);
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_AddRequested);
    // The first call stops at step 2, the second at step 4, and the third completes the add and
    // returns to the idle step 0; the status stays BeingAdded until then.
    const struct {
        u32 step;
        i32 status;
    } after[] = {{2, NavDataStatus_BeingAdded}, {4, NavDataStatus_BeingAdded}, {0, NavDataStatus_InDatabase}};
    for (const auto &expected : after) {
        manager->Update();
        EXPECT_EQ(manager->GetStep(), expected.step);
        EXPECT_EQ(navData->GetStatus(), expected.status);
    }
    EXPECT_EQ(databases[1]->m_updateStamp, 41u);
    // Database 0 had no request, yet it takes the world's stamp too.
    EXPECT_EQ(databases[0]->m_updateStamp, 41u);
    EXPECT_EQ(databases[1]->m_activeNavFloorGrid->GetCollection({0, 0})->GetCount(), 1u);
    manager->Update(); // nothing to do
    EXPECT_EQ(manager->GetStep(), 0u);
}

TEST_F(UpdateManagerTest, ImmediateUpdatesRunInOneCallAndAreRefusedDuringAnAsynchronousOne) {
    NavData *first = Requested(0);
    NavData *second = Requested(1);
    manager->UpdateNavDataImmediate(2); // past the databases
    EXPECT_EQ(first->GetStatus(), NavDataStatus_AddRequested);
    manager->UpdateNavDataImmediate(1);
    EXPECT_EQ(second->GetStatus(), NavDataStatus_InDatabase);
    EXPECT_EQ(first->GetStatus(), NavDataStatus_AddRequested);

    manager->Update(); // the first one's update starts
    ASSERT_EQ(manager->GetStep(), 2u);
    // Cell (1, 0) keeps this mesh apart from the one already added to database 1 at (0, 0).
    NavData *third = Requested(1, 1);
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    EXPECT_TRUE(log.Saw("This function cannot be called when an update is in process"));
    EXPECT_EQ(third->GetStatus(), NavDataStatus_AddRequested);
    EXPECT_EQ(manager->GetStep(), 2u);

    // One call takes the pending update from step 2 to its end, without the stop at step 4 that
    // Update makes.
    manager->ProcessCurrentStep();
    EXPECT_EQ(manager->GetStep(), 0u);
    EXPECT_EQ(first->GetStatus(), NavDataStatus_InDatabase);
    // 0xFFFFFFFF is no index of a database here, yet the request waiting in database 1 is applied.
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    EXPECT_EQ(third->GetStatus(), NavDataStatus_InDatabase);

    // The database's own immediate update goes through the manager.
    third->RemoveFromDatabase();
    databases[1]->UpdateNavDataImmediate();
    EXPECT_EQ(third->GetStatus(), NavDataStatus_NotInDatabase);
}

TEST_F(UpdateManagerTest, StepsWaitWhileTheirQueriesAreInFlightAndStitchingNeverStartsOverRunningOnes) {
    NavData *navData = Requested(0);
    DatabaseUpdateProgress &progress = manager->GetProgress();
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 2u);
    progress.m_runningDynamicNavMeshQueries = 1;
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 2u);
    // OnDone lowers the counter by one, here from 1 to 0, which lets the next Update get past the
    // wait for dynamic queries.
    manager->GetDynamicQueryCallback()->OnDone();
    progress.m_runningRuntimeStitchQueries = 1; // left over: the stitch pass must not start
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 2u);
    EXPECT_TRUE(log.Saw("Error, there must not be any runtime-stitch queries running yet"));
    manager->GetStitchQueryCallback()->OnDone();
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 4u);
    progress.m_runningRuntimeStitchQueries = 1;
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 4u);
    // The nav data does not become InDatabase while a stitch query is still running.
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_BeingAdded);
    manager->GetStitchQueryCallback()->OnDone();
    manager->Update();
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_InDatabase);

    Ptr<DatabaseUpdateManager::QueryDoneCounter> orphan;
    // With no counter to lower, OnDone must report an error instead of touching a null pointer.
    orphan.Adopt(new DatabaseUpdateManager::QueryDoneCounter(nullptr));
    orphan->OnDone();
    EXPECT_TRUE(log.Saw("Error in query counting !"));
}

TEST_F(UpdateManagerTest, QueriesReportingFromAnotherThreadLetTheUpdateMoveOn) {
    Requested(0);
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 2u);
    constexpr int Queries = 1000;
    // The full count is set before the thread starts, so no report can arrive before it is
    // expected.
    manager->GetProgress().m_runningDynamicNavMeshQueries = Queries;
    DatabaseUpdateManager::QueryDoneCounter *done = manager->GetDynamicQueryCallback();
    std::thread queue([done] {
        for (int i = 0; i < Queries; ++i)
            done->OnDone();
    });
    // Update keeps returning in step 2 until the count reaches 0. A lost decrement would leave it
    // above 0 and this loop would never end, so the counter has to be atomic.
    while (manager->GetStep() == 2)
        manager->Update();
    queue.join();
    EXPECT_EQ(manager->GetStep(), 4u);
    EXPECT_EQ(manager->GetProgress().m_runningDynamicNavMeshQueries.load(), 0);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 0u);
}

TEST_F(UpdateManagerTest, MergerVisualDebugKeepsSixNamedListsSentAtEveryUpdate) {
    navtest::RecordingDisplayListManager lists;
    world->world.SetDisplayListManager(&lists);
    manager->SetMergerVisualDebug(true);
    ASSERT_EQ(manager->GetMergerDisplayListCount(), 6u);
    // The order is fixed by index: list 5, drawn into below, is MERGER_TRIANGULATION.
    const char *names[6] = {"MERGER_INPUT_TAGVOLUMES",    "MERGER_ROUND_SNAPPING",
                            "MERGER_EDGE_CULLING",        "MERGER_POLYGON_SCAN_INPUT",
                            "MERGER_POLYGON_SCAN_OUTPUT", "MERGER_TRIANGULATION"};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_STREQ(manager->GetMergerDisplayList(i)->GetDisplayList()->m_name, names[i]);
        EXPECT_STREQ(manager->GetMergerDisplayList(i)->GetDisplayList()->m_group, "DatabaseUpdateManager");
    }
    manager->GetMergerDisplayList(5)->PushLine({0, 0, 0}, {1, 0, 0}, VisualColor{1, 2, 3});
    manager->Update();
    ASSERT_EQ(lists.Named("MERGER_TRIANGULATION").size(), 1u);
    EXPECT_EQ(lists.Named("MERGER_TRIANGULATION")[0]->group, "DatabaseUpdateManager");
    manager->SetMergerVisualDebug(false);
    EXPECT_EQ(manager->GetMergerDisplayListCount(), 0u);
    // lists is local while the world lives until TearDown, so the world must let go of it here.
    world->world.SetDisplayListManager(nullptr);
}

} // namespace
