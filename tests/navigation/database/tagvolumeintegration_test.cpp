/*
 * Checks how tag volumes and NavData enter and leave a database through its update manager, and
 * what happens when the two compete. The blocking calls do everything at once, while repeated
 * Update calls move through steps: 2 for a NavData update, 7 while rebuild queries wait, 9 while
 * stitch queries wait, 0 at rest. Queued queries do not run by themselves, so a test runs queue 2,
 * by hand or from a pump thread, and calls Update again to collect the results. A rebuilt cell has
 * a current floor other than its static one until its volume is taken out. The fake query factory
 * supplies the rebuilds, counts them and can force a result for a cell.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/fakedynamicnavmesh.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testtagvolume.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/database/activedatablob.h"
#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/dynamicnavmesh/makenavfloorstitchquery.h"
#include "wendralruntime/navmesh/dynamicfloorsatcellposblob.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/tagvolume.h"

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

using namespace Ostra;

namespace {

// A world of one database, its update manager, and tag volumes over cell (0, 0).
class TagVolumeIntegrationTest : public navtest::BaseSystemTest {
protected:
    // The database joins the world before the manager is created over that world, and the fake is
    // installed before any test can start a rebuild.
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = std::make_unique<navtest::TestWorld>();
        database = std::make_unique<Database>(&world->world, 0);
        world->world.AddDatabase(database.get());
        manager = std::make_unique<DatabaseUpdateManager>(&world->world);
        world->world.SetDatabaseUpdateManager(manager.get());
        manager->SetDynamicNavMeshQueryFactory(&fake);
    }
    // Releases in the reverse direction: first the references to volumes and NavData, then the
    // manager, the database and the world. The images go last, so the bytes given to
    // LoadFromMemory outlive everything loaded from them.
    void TearDown() override {
        volumes.clear();
        loaded.clear();
        manager.reset();
        database.reset();
        world.reset();
        images.clear();
        BaseSystemTest::TearDown();
    }
    // Adding to the world just queues the volume: it stays ToBeIntegrated until an update or
    // IntegrateTagVolumesImmediate takes it up. The fixture holds a reference, which keeps the
    // returned raw pointer usable for the whole test.
    TagVolume *Volume(const Box3f &box = Box3f{{10, 10, 0}, {12, 12, 2}}) {
        Ptr<TagVolume> volume = navtest::MakeTagVolume(&world->world, box);
        volume->AddToWorld();
        volumes.push_back(volume);
        return volume.Get();
    }
    // Leaves the NavData as a request. Its cell appears in the grid once an update has run, so
    // CellAt and ActiveFloor must not be used for a new cell before that.
    NavData *Requested(i32 cellX = 0, i32 cellY = 0) {
        navtest::TestMesh mesh;
        mesh.AddFloor(cellX, cellY).AddSquare(0, 0, 32, 32);
        images.push_back(mesh.BuildAggregateImage());
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        EXPECT_TRUE(navData->Init(database.get()));
        EXPECT_TRUE(navData->AddToDatabase());
        loaded.push_back(navData);
        return navData.Get();
    }
    // The tag volumes registered in a grid cell.
    NavCell &CellAt(CellPos pos) { return *database->m_navCellGrid->GetNavCellAtCellPos(pos); }
    // Looks at the first floor alone and asks for two things: the current floor is another object
    // than the static one, and its blob carries the rebuilt mark. After a failed rebuild or a
    // de-integration the static floor is current again, and this is false.
    static bool Rebuilt(const NavCell &cell) {
        return cell.m_floors[0].m_currentFloor != cell.m_floors[0].m_staticFloor &&
               cell.m_floors[0].m_currentFloor->m_navFloorBlob->m_rebuilt == 1;
    }
    // The floor the cell's active collection lists.
    NavFloor *ActiveFloor(CellPos pos) {
        ActiveNavFloorCollection *collection = database->m_activeNavFloorGrid->GetCollection(pos);
        // Null also when two or more floors are listed, so a rebuilt floor added beside the
        // generated one, instead of replacing it, would fail the comparisons.
        return collection->GetCount() == 1 ? collection->m_floors[0] : nullptr;
    }
    std::vector<TagVolume *> InCell(CellPos pos) {
        std::vector<TagVolume *> found;
        NavCellGridEntry *entry = database->m_navCellGrid->GetEntry(pos);
        // A position outside the grid has no entry, and an entry may have no list; both give an
        // empty result.
        const PooledList<TagVolume *> *list =
            entry ? database->m_navCellGrid->GetTagVolumes(*entry, false) : nullptr;
        for (uptr i = 0; list && i < list->GetSize(); ++i)
            found.push_back((*list)[i]);
        return found;
    }

    std::unique_ptr<navtest::TestWorld> world;
    std::unique_ptr<Database> database;
    std::unique_ptr<DatabaseUpdateManager> manager;
    // A list, so that adding an image does not move the earlier ones.
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
    std::vector<Ptr<TagVolume>> volumes;
    navtest::FakeDynamicNavMesh fake;
};

TEST_F(TagVolumeIntegrationTest, AVolumeIntegratedWithoutMeshWaitsUntilTheFirstNavDataArrives) {
    TagVolume *volume = Volume();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
    manager->IntegrateTagVolumesImmediate();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
    EXPECT_EQ(world->world.m_integratedTagVolumes.GetSize(), 1u);
    EXPECT_TRUE(world->world.m_tagVolumesToIntegrate.IsEmpty());
    // With no navmesh in the database there is no grid to register the volume in, so the manager
    // keeps it pending for database 0. Index 1 gives null because the world has a single database.
    ASSERT_EQ(manager->GetPendingTagVolumes(0)->GetSize(), 1u);
    EXPECT_EQ(manager->GetPendingTagVolumes(1), nullptr);

    Requested(5); // elsewhere first: the update resets the manager, the volume stays pending
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    EXPECT_TRUE(manager->GetPendingTagVolumes(0)->IsEmpty()); // the database now has navmesh
    // The volume is registered in cell (0, 0) although the mesh that arrived lies in cell (5, 0):
    // any first navmesh ends the wait.
    EXPECT_EQ(InCell({0, 0}), std::vector<TagVolume *>{volume});
    EXPECT_FALSE(volume->GetDatabaseFootprint(0)->m_cellBox.IsEmpty());

    // Removed again: de-integrated out of its cells and out of the world.
    volume->RemoveFromWorld();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeDeIntegrated);
    manager->IntegrateTagVolumesImmediate();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_NotIntegrated);
    EXPECT_TRUE(InCell({0, 0}).empty());
    EXPECT_EQ(volume->GetWorldStatus(), TagVolumeWorldStatus_NotAddedToWorld);
    EXPECT_TRUE(world->world.m_tagVolumesToDeIntegrate.IsEmpty());
}

TEST_F(TagVolumeIntegrationTest, NavDataUpdatesGoBeforeIntegrationsThatStillRebuild) {
    // Navmesh first, otherwise the volume would just be set aside as pending and there would be no
    // rebuild to interrupt.
    Requested(0);
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    TagVolume *volume = Volume();

    // Requests and queued volumes together: the NavData update starts.
    NavData *first = Requested(1);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 2u);
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
    manager->ProcessCurrentStep();
    EXPECT_EQ(first->GetStatus(), NavDataStatus_InDatabase);

    // Requests while the integration waits for its rebuild: cancelled, the NavData update starts.
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 7u);
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_IntegrationInProcess);
    ASSERT_EQ(navtest::QueuedQueries(world->world, 2), 1u); // the rebuild of cell (0, 0)
    NavData *second = Requested(2);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 2u);
    // Back in the queue, not lost: once the NavData update is through, a later Update starts the
    // integration afresh.
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
    EXPECT_EQ(navtest::QueuedQueries(world->world, 2), 0u); // cancelled in the queue
    EXPECT_EQ(database->m_navCellGrid->GetNavCellAtCellPos({0, 0})->m_dynamicNavMeshQuery, nullptr);
    EXPECT_EQ(second->GetStatus(), NavDataStatus_BeingAdded);
    manager->ProcessCurrentStep();

    // Requests while it waits for its stitching: the integration completes first.
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 7u);
    // The rebuild has not run yet, so this call finds nothing to collect and the step stays at 7.
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 7u);
    EXPECT_EQ(navtest::RunQueuedQueries(world->world, 2), 1u);
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 9u);
    NavData *third = Requested(3);
    manager->Update();
    // A request in step 7 cancels the integration, but one in step 9 does not: the rebuilt floors
    // are ready and just the stitching is outstanding. The third NavData therefore stays
    // AddRequested until the step is back at 0.
    EXPECT_EQ(manager->GetStep(), 9u);
    EXPECT_EQ(navtest::RunQueuedQueries(world->world, 2), 1u); // its stitch query
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 0u);
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
    EXPECT_EQ(InCell({0, 0}), std::vector<TagVolume *>{volume});
    EXPECT_EQ(third->GetStatus(), NavDataStatus_AddRequested);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 2u);
    manager->ProcessCurrentStep();
}

TEST_F(TagVolumeIntegrationTest, ImmediateIntegrationIsRefusedDuringAnAsynchronousUpdate) {
    Requested(0);
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 2u);
    // Queuing a volume is allowed while the update runs; it is the blocking integration that is
    // refused, and the volume stays queued for the next try.
    TagVolume *volume = Volume();
    manager->IntegrateTagVolumesImmediate();
    EXPECT_TRUE(log.Saw("This function cannot be called when an update is in process"));
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
    manager->ProcessCurrentStep();
    // The same call now succeeds, since ProcessCurrentStep has brought the NavData update to its
    // end.
    manager->IntegrateTagVolumesImmediate();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
    EXPECT_EQ(manager->GetStep(), 0u);
}

} // namespace

// Over cell (0, 0) only, its margin reaching into cells -1.
const Box3f OverCell0{{0.05f, 0.05f, -1.0f}, {0.1f, 0.1f, 1.0f}};

TEST_F(TagVolumeIntegrationTest, AnIntegrationRebuildsTheCellsItCoversThroughTheDynamicNavMeshQueue) {
    Requested(0);
    Requested(1);
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    navtest::RecordingDisplayListManager lists;
    world->world.SetDisplayListManager(&lists);
    // Switched on before the integration starts, because the rebuild query created by the next
    // Update is expected to carry its display lists already.
    manager->SetMergerVisualDebug(true);
    TagVolume *volume = Volume(OverCell0);
    NavCell &covered = CellAt({0, 0});
    // Remembered to show that the very same floor object is active again once the volume is out.
    NavFloor *generated = covered.m_floors[0].m_staticFloor;

    manager->Update();
    ASSERT_EQ(manager->GetStep(), 7u);
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_IntegrationInProcess);
    ASSERT_EQ(manager->GetDynamicQueries(0)->GetSize(), 1u); // the cell (1, 0) is not covered
    DynamicNavMeshQuery *rebuild = (*manager->GetDynamicQueries(0))[0].Get();
    EXPECT_EQ(rebuild->GetNavCell(), &covered);
    EXPECT_EQ(covered.m_dynamicNavMeshQuery, rebuild);
    EXPECT_EQ(rebuild->m_mergerDisplayLists.GetSize(), 6u);
    EXPECT_EQ(navtest::QueuedQueries(world->world, 2), 1u);
    // Marks the cell whose floors are being replaced. The mark goes back to 0 when the integration
    // completes, and the neighbour is not marked at all.
    EXPECT_EQ(database->m_navCellGrid->GetEntry({0, 0})->m_toUpdate, 1u);
    EXPECT_EQ(database->m_navCellGrid->GetEntry({1, 0})->m_toUpdate, 0u);
    manager->Update(); // not processed yet
    EXPECT_EQ(manager->GetStep(), 7u);

    EXPECT_EQ(navtest::RunQueuedQueries(world->world, 2), 1u);
    EXPECT_EQ(rebuild->GetResult(), DynamicNavMeshQueryResult_Success);
    EXPECT_EQ(covered.GetNavFloorBlob(0)->m_rebuilt, 1u); // readable before it is put in place
    // The rebuilt floor exists but is not yet stitched to its neighbours, so the active grid keeps
    // listing the generated one until step 9 is over.
    EXPECT_EQ(ActiveFloor({0, 0}), generated);
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 9u);
    EXPECT_TRUE(manager->GetDynamicQueries(0)->IsEmpty());
    ASSERT_EQ(manager->GetStitchQueries(0)->GetSize(), 1u);
    EXPECT_EQ((*manager->GetStitchQueries(0))[0]->GetNavCell(), &covered);

    EXPECT_EQ(navtest::RunQueuedQueries(world->world, 2), 1u);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 0u);
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
    EXPECT_TRUE(Rebuilt(covered));
    EXPECT_EQ(ActiveFloor({0, 0}), covered.GetCurrentFloor(0));
    EXPECT_FALSE(Rebuilt(CellAt({1, 0})));
    EXPECT_EQ(covered.m_dynamicNavMeshQuery, nullptr);
    EXPECT_EQ(database->m_navCellGrid->GetEntry({0, 0})->m_toUpdate, 0u);
    EXPECT_FALSE(manager->GetProgress().HasRunningQueries());

    // Taken out again: the rebuild skips the volume being de-integrated, the generated floor returns.
    volume->RemoveFromWorld();
    manager->IntegrateTagVolumesImmediate();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_NotIntegrated);
    EXPECT_FALSE(Rebuilt(covered));
    EXPECT_EQ(ActiveFloor({0, 0}), generated);
    EXPECT_EQ(navtest::QueuedQueries(world->world, 2), 0u);
    EXPECT_FALSE(log.Saw("Error"));
    manager->SetMergerVisualDebug(false);
    // The display list manager is a local of this test while the world lives until TearDown, so
    // the world must let go of it here.
    world->world.SetDisplayListManager(nullptr);
}

TEST_F(TagVolumeIntegrationTest, AFailedRebuildIsReportedWithItsCellAndLeavesTheFloorsAsTheyWere) {
    Requested(3, -2);
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    // Results 18 to 23 are each logged with a name and the cell. Result 26 has no text and counts
    // as a success: its floors are put in place.
    const struct {
        u32 result;
        const char *text; // null: silent
    } cases[] = {
        {18, "Dynamic Mesh computation failed: LACK_OF_WORKING_MEMORY at cell (3, -2)"},
        {19, "Dynamic Mesh computation failed: INTERSECTION_COMPUTATION_ERROR at cell (3, -2)"},
        {20, "Dynamic Mesh computation failed: SWEEPLINE_COMPUTATION_ERROR at cell (3, -2)"},
        {21, "Dynamic Mesh computation failed: POLYGON_COMPUTATION_ERROR at cell (3, -2)"},
        {22, "Dynamic Mesh computation failed: TRIANGULATION_COMPUTATION_ERROR at cell (3, -2)"},
        {23, "Dynamic Mesh computation failed: ALTITUDE_COMPUTATION_ERROR at cell (3, -2)"},
        {26, nullptr},
    };
    NavCell &cell = CellAt({3, -2});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        fake.results[{3, -2}] = c.result;
        log.seen.clear();
        // Cells are 40.96 units wide, so x = 140 gives 140 / 40.96 = 3.4, cell 3, and y = -60
        // gives -1.5, which rounds down to cell -2.
        TagVolume *volume = Volume(Box3f{{140.0f, -60.0f, -1.0f}, {141.0f, -59.0f, 1.0f}});
        manager->IntegrateTagVolumesImmediate();
        // A failed rebuild does not hold the volume back: it is integrated and registered in its
        // cell, and just the floors stay as generated.
        EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
        EXPECT_EQ(InCell({3, -2}), std::vector<TagVolume *>{volume});
        if (c.text) {
            EXPECT_TRUE(log.Saw(c.text));
            EXPECT_FALSE(Rebuilt(cell)); // its partial floors were dropped
        } else {
            EXPECT_FALSE(log.Saw("Dynamic Mesh computation failed"));
            EXPECT_TRUE(Rebuilt(cell));
        }
        EXPECT_EQ(ActiveFloor({3, -2}), cell.GetCurrentFloor(0));
        // Lifts the forced result so that the removal below is not affected by it. Each round then
        // starts from a cell without volumes.
        fake.results.clear();
        volume->RemoveFromWorld();
        manager->IntegrateTagVolumesImmediate();
        EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_NotIntegrated);
        EXPECT_FALSE(Rebuilt(cell));
    }
}

TEST_F(TagVolumeIntegrationTest, ProcessCurrentStepRunsTheQueuedRebuildOfANewCellAtOnce) {
    TagVolume *volume = Volume(OverCell0);
    manager->IntegrateTagVolumesImmediate(); // no mesh yet: pending
    ASSERT_EQ(manager->GetPendingTagVolumes(0)->GetSize(), 1u);

    NavData *navData = Requested(0);
    manager->Update(); // the new NavCell lands in a cell holding the volume
    ASSERT_EQ(manager->GetStep(), 2u);
    // The rebuild belongs to the NavData update here: the manager stays in step 2 and counts the
    // query as running instead of passing through step 7.
    EXPECT_EQ(manager->GetProgress().m_runningDynamicNavMeshQueries.load(), 1);
    ASSERT_EQ(navtest::QueuedQueries(world->world, 2), 1u);
    // Holds a reference so that the query can still be examined after the manager has dropped it.
    Ptr<DynamicNavMeshQuery> queued = (*manager->GetDynamicQueries(0))[0];

    manager->ProcessCurrentStep();
    EXPECT_EQ(manager->GetStep(), 0u);
    EXPECT_EQ(manager->GetProgress().m_runningDynamicNavMeshQueries.load(), 0);
    EXPECT_EQ(manager->GetProgress().m_runningRuntimeStitchQueries.load(), 0);
    EXPECT_EQ(navtest::QueuedQueries(world->world, 2), 0u); // withdrawn, and replaced by a blocking one
    EXPECT_EQ(queued->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(queued->GetNavCell(), nullptr);
    // Without cell and observer, the withdrawn query can neither touch the floors nor report to
    // the manager later.
    EXPECT_EQ(queued->GetObserver(), nullptr);
    // One computation, not two: the withdrawn query had not started, and the blocking one did the
    // work.
    EXPECT_EQ(fake.computed.load(), 1);
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_InDatabase);
    EXPECT_EQ(InCell({0, 0}), std::vector<TagVolume *>{volume});
    EXPECT_TRUE(Rebuilt(CellAt({0, 0})));
    EXPECT_EQ(ActiveFloor({0, 0}), CellAt({0, 0}).GetCurrentFloor(0));
}

// A rebuild that a worker finished but whose observer has not run yet (the flush comes with the
// next update) is finished business for the manager: its late report must not count below zero.
TEST_F(TagVolumeIntegrationTest, ARebuildDoneButNotYetFlushedDoesNotReportAfterTheStepIsFinished) {
    Volume(OverCell0);
    manager->IntegrateTagVolumesImmediate();
    Requested(0);
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 2u);
    QueryQueue &queue = navtest::FlushedQueue(world->world, 2);
    ASSERT_EQ(navtest::QueuedQueries(world->world, 2), 1u);
    // Processes without flushing, so the query reaches Done while its observer has not been told.
    // RunQueuedQueries would not leave it in this state.
    while (queue.GetQuery(0)->GetProcessStatus() != QueryProcessStatus_Done)
        queue.ProcessQueries();

    manager->ProcessCurrentStep();
    EXPECT_EQ(manager->GetStep(), 0u);
    // The late flush. Had the finished query still been tied to the manager, the running count
    // would drop from 0 to -1.
    queue.FlushQueries();
    EXPECT_EQ(manager->GetProgress().m_runningDynamicNavMeshQueries.load(), 0);

    // The next update still comes to its end.
    NavData *next = Requested(1);
    // Bounded, so that an update which never ends fails the test instead of hanging it.
    for (int i = 0; i < 8 && next->GetStatus() != NavDataStatus_InDatabase; ++i) {
        navtest::RunQueuedQueries(world->world, 2);
        manager->Update();
    }
    EXPECT_EQ(next->GetStatus(), NavDataStatus_InDatabase);
    EXPECT_EQ(manager->GetStep(), 0u);
    EXPECT_FALSE(log.Saw("should have been set to 0"));
}

// Emptying the world's queues under a waiting update leaves no query that would report back: the
// update is finished first instead of waiting for ever.
TEST_F(TagVolumeIntegrationTest, ClearingTheQueuesDuringANavDataUpdateDoesNotLeaveItWaitingForEver) {
    Volume(OverCell0);
    manager->IntegrateTagVolumesImmediate();
    NavData *navData = Requested(0);
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 2u);
    ASSERT_EQ(navtest::QueuedQueries(world->world, 2), 1u);

    // Drops the queued rebuild while the manager, in step 2, still waits for its report.
    world->world.ReleaseQueryResources();
    for (int i = 0; i < 8 && manager->GetStep() != 0; ++i) {
        navtest::RunQueuedQueries(world->world, 2);
        manager->Update();
    }
    EXPECT_EQ(manager->GetStep(), 0u);
    // The update was carried through rather than thrown away: the NavData is in the database.
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_InDatabase);
    EXPECT_FALSE(manager->GetProgress().HasRunningQueries());
    EXPECT_EQ(world->world.GetPendingQueryCount(), 0u);
}

TEST_F(TagVolumeIntegrationTest, AQueueServedByAnotherThreadCarriesIntegrationsAndNavDataUpdatesThrough) {
    Requested(0);
    Requested(1);
    Requested(2);
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    // Over cells 0 to 2 (40.96 units wide): one rebuild and one stitch query each.
    TagVolume *volume = Volume(Box3f{{10.0f, 10.0f, -1.0f}, {110.0f, 11.0f, 1.0f}});
    {
        navtest::QueuePump pump(world->world, 2);
        // Takes the lock anew for each Update, which leaves it free between two calls for the
        // pump's thread. Update comes before the test of the step because the step is still 0 when
        // a request has just been queued.
        const auto updateUntilRest = [&] {
            for (;;) {
                std::lock_guard<std::mutex> guard(pump.lock);
                manager->Update();
                if (manager->GetStep() == 0) return;
            }
        };
        updateUntilRest();
        EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
        NavData *added = Requested(3);
        updateUntilRest();
        EXPECT_EQ(added->GetStatus(), NavDataStatus_InDatabase);
        volume->RemoveFromWorld();
        updateUntilRest();
    }
    // Checked after the pump's scope has closed, so its thread is no longer at work on the queue.
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_NotIntegrated);
    // Cells 0, 1 and 2 are rebuilt once when the volume goes in and once when it comes out, 3 + 3.
    // The added cell 3 lies beyond the volume, which ends at x = 110, and needs none.
    EXPECT_EQ(fake.computed.load(), 6);
    for (i32 x = 0; x < 4; ++x) {
        EXPECT_FALSE(Rebuilt(CellAt({x, 0})));
        EXPECT_EQ(ActiveFloor({x, 0}), CellAt({x, 0}).GetCurrentFloor(0));
    }
    EXPECT_FALSE(manager->GetProgress().HasRunningQueries());
    EXPECT_FALSE(log.Saw("Error"));
}

TEST_F(TagVolumeIntegrationTest, CancellingWhileEitherKindOfQueryWaitsReleasesThemAndKeepsTheFloors) {
    Requested(0);
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    TagVolume *volume = Volume(OverCell0);
    NavCell &covered = CellAt({0, 0});
    // The second round relies on the first: cancelling puts the volume back to ToBeIntegrated, so
    // the next Update starts the same integration again.
    for (const u32 waitingIn : {7u, 9u}) {
        SCOPED_TRACE(waitingIn);
        manager->Update();
        if (waitingIn == 9) {
            // Runs the rebuild so that the following Update moves on from step 7 to 9, where the
            // stitch query waits.
            navtest::RunQueuedQueries(world->world, 2);
            manager->Update();
        }
        ASSERT_EQ(manager->GetStep(), waitingIn);
        ASSERT_EQ(navtest::QueuedQueries(world->world, 2), 1u);
        ASSERT_NE(covered.m_dynamicNavMeshQuery, nullptr);
        // In step 2 this call finishes the update, but in steps 7 and 9 it abandons the
        // integration and returns to rest.
        manager->ProcessCurrentStep();
        EXPECT_EQ(manager->GetStep(), 0u);
        EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
        EXPECT_EQ(navtest::QueuedQueries(world->world, 2), 0u);
        EXPECT_EQ(covered.m_dynamicNavMeshQuery, nullptr);
        EXPECT_EQ(database->m_navCellGrid->GetEntry({0, 0})->m_toUpdate, 0u);
        // This matters most in the round of step 9, where the rebuilt floor had already been
        // computed and is dropped with the cancellation.
        EXPECT_FALSE(Rebuilt(covered));
        EXPECT_FALSE(manager->GetProgress().HasRunningQueries());
    }
    EXPECT_FALSE(log.Saw("Error"));
}

TEST_F(TagVolumeIntegrationTest, RebuiltCellsGoToTheViewerQueuedOrAllAtOnce) {
    navtest::RecordingVisualDebugServer server;
    for (i32 x : {0, 1})
        for (i32 y : {0, 1})
            Requested(x, y);
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    EXPECT_TRUE(database->m_resendActiveData);
    database->DoSendVisualDebug(&server, WorldElement::SendKind_Changes);
    ASSERT_EQ(server.sent.size(), 1u);
    // Type 7 is the list of active data, read as ActiveDataBlob further down; type 267 is the
    // floors of one cell.
    EXPECT_EQ(server.sent[0].typeId, 7u);
    database->DoSendVisualDebug(&server, WorldElement::SendKind_Changes); // nothing changed since
    EXPECT_EQ(server.sent.size(), 1u);

    const float cell =
        float(database->m_genMetrics.cellSizeInCoord) * database->m_genMetrics.integerPrecision;
    // A small box just inside the low corner of cell (x, y), placed like OverCell0, so that its
    // margin reaches into the cells before it.
    auto over = [&](float x, float y) {
        return Box3f{{x * cell + 0.05f, y * cell + 0.05f, -1.0f}, {x * cell + 0.1f, y * cell + 0.1f, 1.0f}};
    };
    world->world.SetVisualDebugServer(&server);
    // Detaches the server on every way out, including the early return of a failed ASSERT. Being
    // declared after the server, it is destroyed first, so the world does not keep a pointer to a
    // dead local.
    struct Detach {
        World &world;
        ~Detach() { world.SetVisualDebugServer(nullptr); }
    } detach{world->world};
    server.SetConnected(false); // a rebuild while nobody watches queues nothing
    Volume(over(0, 1));
    manager->IntegrateTagVolumesImmediate();
    EXPECT_TRUE(Rebuilt(CellAt({0, 1})));
    EXPECT_TRUE(database->m_pendingDynamicFloorBlobs.IsEmpty());
    server.SetConnected(true);
    Volume(over(1, 0));
    manager->IntegrateTagVolumesImmediate();
    // The new volume's cell and its neighbour (0, 0), which the first volume rebuilt too, in
    // the order the grid met them.
    const size_t pending = database->m_pendingDynamicFloorBlobs.GetSize();
    // The exact count is left open; the sends below are compared with whatever was pending.
    ASSERT_GE(pending, 1u);

    server.sent.clear();
    database->DoSendVisualDebug(&server, WorldElement::SendKind_Changes);
    ASSERT_EQ(server.sent.size(), pending);
    EXPECT_EQ(server.OfType(267).size(), pending);
    // Cell (0, 0) comes before (1, 0) in the grid, so the new volume's own cell is sent last.
    EXPECT_EQ(server.sent.back().As<DynamicFloorsAtCellPosBlob>().m_cellPos, (CellPos{1, 0}));
    EXPECT_TRUE(database->m_pendingDynamicFloorBlobs.IsEmpty());

    // Everything: the list, then each cell holding tag volumes, columns first.
    server.sent.clear();
    database->DoSendVisualDebug(&server, WorldElement::SendKind_Everything);
    // The list plus at least the two cells the volumes were placed in.
    ASSERT_GE(server.sent.size(), 3u);
    EXPECT_EQ(server.sent[0].typeId, 7u);
    EXPECT_EQ(server.sent[0].As<ActiveDataBlob>().m_entries.GetCount(), 0u); // no sector names
    std::vector<std::pair<i32, i32>> cells;
    for (size_t i = 1; i < server.sent.size(); ++i) {
        const CellPos pos = server.sent[i].As<DynamicFloorsAtCellPosBlob>().m_cellPos;
        cells.emplace_back(pos.x, pos.y);
        EXPECT_FALSE(InCell(pos).empty());
    }
    // Pairs compare x first and then y, so sorted means column by column, for example (0, 0), (0,
    // 1), (1, 0).
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
    // This cell was rebuilt while nobody was connected and was not queued; sending everything
    // makes up for that.
    EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(0, 1)), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(1, 0)), cells.end());
    EXPECT_TRUE(InCell({1, 1}).empty());
    EXPECT_TRUE(database->m_pendingDynamicFloorBlobs.IsEmpty());
    // A full send also settles what was outstanding: neither queued cells nor the request to
    // resend the list remain.
    EXPECT_FALSE(database->m_resendActiveData);
}
