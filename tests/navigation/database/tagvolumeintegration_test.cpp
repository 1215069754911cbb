#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/tagvolume.h"

#include <list>
#include <memory>
#include <vector>

using namespace Ostra;

namespace {

// A world of one database, its update manager, and tag volumes over cell (0, 0).
class TagVolumeIntegrationTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = std::make_unique<navtest::TestWorld>();
        database = std::make_unique<Database>(&world->world, 0);
        world->world.AddDatabase(database.get());
        manager = std::make_unique<DatabaseUpdateManager>(&world->world);
        world->world.SetDatabaseUpdateManager(manager.get());
    }
    void TearDown() override {
        volumes.clear();
        loaded.clear();
        manager.reset();
        database.reset();
        world.reset();
        images.clear();
        BaseSystemTest::TearDown();
    }
    TagVolume *Volume() {
        Ptr<TagVolume> volume;
        volume.Adopt(new TagVolume(Box3f{{10, 10, 0}, {12, 12, 2}}, 0));
        volume->AddToWorld(&world->world);
        volumes.push_back(volume);
        return volume.Get();
    }
    NavData *Requested(i32 cellX = 0) {
        navtest::TestMesh mesh;
        mesh.AddFloor(cellX, 0).AddSquare(0, 0, 32, 32);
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
    std::vector<TagVolume *> InCell(CellPos pos) {
        std::vector<TagVolume *> found;
        NavCellGridEntry *entry = database->m_navCellGrid->GetEntry(pos);
        const PooledList<TagVolume *> *list =
            entry ? database->m_navCellGrid->GetTagVolumes(*entry, false) : nullptr;
        for (uptr i = 0; list && i < list->GetSize(); ++i)
            found.push_back((*list)[i]);
        return found;
    }

    std::unique_ptr<navtest::TestWorld> world;
    std::unique_ptr<Database> database;
    std::unique_ptr<DatabaseUpdateManager> manager;
    std::list<std::vector<u8>> images;
    std::vector<Ptr<NavData>> loaded;
    std::vector<Ptr<TagVolume>> volumes;
};

TEST_F(TagVolumeIntegrationTest, AVolumeIntegratedWithoutMeshWaitsUntilTheFirstNavDataArrives) {
    TagVolume *volume = Volume();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
    manager->IntegrateTagVolumesImmediate();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
    EXPECT_EQ(world->world.m_integratedTagVolumes.GetSize(), 1u);
    EXPECT_TRUE(world->world.m_tagVolumesToIntegrate.IsEmpty());
    ASSERT_EQ(manager->GetPendingTagVolumes(0)->GetSize(), 1u);
    EXPECT_EQ(manager->GetPendingTagVolumes(1), nullptr);

    Requested(5); // elsewhere first: the update resets the manager, the volume stays pending
    manager->UpdateNavDataImmediate(0xFFFFFFFF);
    EXPECT_TRUE(manager->GetPendingTagVolumes(0)->IsEmpty()); // the database now has navmesh
    EXPECT_EQ(InCell({0, 0}), std::vector<TagVolume *>{volume});
    EXPECT_FALSE(volume->m_dbData.GetExtents()[0].m_cellBox.IsEmpty());

    // Removed again: de-integrated out of its cells and out of the world.
    volume->RequestRemoval();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeDeIntegrated);
    manager->IntegrateTagVolumesImmediate();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_NotIntegrated);
    EXPECT_TRUE(InCell({0, 0}).empty());
    EXPECT_EQ(volume->GetWorld(), nullptr);
    EXPECT_TRUE(world->world.m_tagVolumesToDeIntegrate.IsEmpty());
}

TEST_F(TagVolumeIntegrationTest, NavDataUpdatesGoBeforeIntegrationsThatStillRebuild) {
    WorkingMemory queueMemory;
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
    ASSERT_EQ(world->world.GetAsyncQueryCount(2), 1u); // the rebuild of cell (0, 0)
    NavData *second = Requested(2);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 2u);
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
    EXPECT_EQ(world->world.GetAsyncQueryCount(2), 0u); // cancelled in the queue
    EXPECT_EQ(database->m_navCellGrid->GetNavCellAtCellPos({0, 0})->m_dynamicNavMeshQuery, nullptr);
    EXPECT_EQ(second->GetStatus(), NavDataStatus_BeingAdded);
    manager->ProcessCurrentStep();

    // Requests while it waits for its stitching: the integration completes first.
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 7u);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 7u);
    EXPECT_EQ(world->world.ProcessAsyncQueries(2, &queueMemory), 1u);
    manager->Update();
    ASSERT_EQ(manager->GetStep(), 9u);
    NavData *third = Requested(3);
    manager->Update();
    EXPECT_EQ(manager->GetStep(), 9u);
    EXPECT_EQ(world->world.ProcessAsyncQueries(2, &queueMemory), 1u); // its stitch query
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
    TagVolume *volume = Volume();
    manager->IntegrateTagVolumesImmediate();
    EXPECT_TRUE(log.Saw("This function cannot be called when an update is in process"));
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_ToBeIntegrated);
    manager->ProcessCurrentStep();
    manager->IntegrateTagVolumesImmediate();
    EXPECT_EQ(volume->GetStatus(), TagVolumeStatus_Integrated);
    EXPECT_EQ(manager->GetStep(), 0u);
}

} // namespace
