/*
 * Checks how a world is built and torn down, which broad phase it picks, how it caches materials
 * and how it steps on worker threads. The world tests use the shared fixture without a job
 * manager, while the dispatcher test builds its own threads, jobs and SDK, whose scopes set the
 * order of destruction.
 */
#include "physics_test_world.h"

#include "engine/physics/actor.h"
#include "engine/physics/physx/engine_cpu_dispatcher.h"
#include "engine/startup_option_flag.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "foundation/os/thread.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/locked_test_allocator.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"

#include <atomic>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;

namespace {

class PhysicsWorldTest : public PhysicsTest {};

TEST_F(PhysicsWorldTest, WorldMakesAndDestroysItsSceneLinesAndBlocks) {
    // Taken before the world exists, so the comparison after its destruction covers everything the
    // world took from the SDK, the cached material included.
    const u64 before = sdk.total_size();
    PhysxPhysicsWorld &w = make_world();
    EXPECT_EQ(w.scene->getGravity(), physx::PxVec3(0, 0, -9.82f));
    EXPECT_TRUE(w.scene->getFlags() & physx::PxSceneFlag::eENABLE_CCD);
    EXPECT_EQ(w.scene->getBroadPhaseType(), physx::PxBroadPhaseType::eMBP);
    w.render_debug_lines(nullptr);
    // A cached material goes with the world.
    w.material({0.5f, 0.5f, 0.1f, 1000, 0, 0});
    // Destruction in the middle of a step fetches its results first.
    ASSERT_TRUE(w.scene->simulate(1.0f / 60, nullptr, w.scratch, w.scratch_size));
    // The step was started on the scene directly, so the world has to be told by hand that one is
    // running.
    w.simulating = 1;
    destroy_world();
    EXPECT_EQ(sdk.total_size(), before);
    EXPECT_THAT(lines.calls, ElementsAre("create 1", "create 2", "create 3", "dispatch 1", "dispatch 2",
                                         "dispatch 3", "destroy 1", "destroy 2", "destroy 3"));
}

TEST_F(PhysicsWorldTest, StartupOptionKeepsTheBroadPhaseWithoutRegions) {
    // The option is global, so it is set only while the world is made and later tests get the
    // default again.
    startup_option_flag = 1;
    PhysxPhysicsWorld &w = make_world();
    startup_option_flag = 0;
    EXPECT_EQ(w.scene->getBroadPhaseType(), physx::PxBroadPhaseType::eSAP);
    physx::PxBroadPhaseCaps caps;
    w.scene->getBroadPhaseCaps(caps);
    EXPECT_EQ(caps.maxNbRegions, 0u);
}

TEST_F(PhysicsWorldTest, EqualMaterialTemplatesShareOneMaterial) {
    PhysxPhysicsWorld &w = make_world();
    // In order: dynamic friction, static friction, restitution, density and the two combine modes,
    // where 1 comes out as eMIN and 3 as eMAX.
    const PhysicsMaterialTemplate a = {0.5f, 0.6f, 0.1f, 1000, 1, 3};
    PhysicsMaterialTemplate denser = a;
    denser.density = 2000;
    physx::PxMaterial *m = w.material(a);
    EXPECT_EQ(w.material(a), m);
    // A PxMaterial holds no density, yet a template that differs only there gets a material of its
    // own.
    EXPECT_NE(w.material(denser), m);
    EXPECT_EQ(m->getStaticFriction(), 0.6f);
    EXPECT_EQ(m->getDynamicFriction(), 0.5f);
    EXPECT_EQ(m->getFrictionCombineMode(), physx::PxCombineMode::eMIN);
    EXPECT_EQ(m->getRestitutionCombineMode(), physx::PxCombineMode::eMAX);
}

// A task of the physics layer that notes where it ran.
struct NotingTask : physx::PxBaseTask {
    void run() override { thread = os::current_thread_id(); }
    const char *getName() const override { return "noting"; }
    // The store comes after run has written thread, so whoever sees released as 1 can read thread
    // without a race.
    void release() override { released.store(1); }
    u32 thread = 0;
    std::atomic<u32> released{0};
};

class EngineDispatcherTest : public WithGlobalAllocators {};

TEST_F(EngineDispatcherTest, EachTaskRunsAsOneWorkerJobAndWorldsStepThroughIt) {
    // Created before the inner block and destroyed after it, so the arena outlives the threads and
    // jobs made inside.
    memory_globals::create_thread_arena();
    {
        LockedTestAllocator a;
        ThreadManager threads(a, "main");
        ThreadPool pool(2, threads);
        JobManager jobs(pool);
        EngineCpuDispatcher dispatcher(jobs);
        EXPECT_EQ(dispatcher.getWorkerCount(), 2u);
        NotingTask task;
        dispatcher.submitTask(task);
        while (!task.released.load())
            os::sleep_milliseconds(1);
        // The field starts at 0, so any other value shows that run was called.
        EXPECT_NE(task.thread, 0u);
        EXPECT_NE(task.thread, os::current_thread_id());

        TestAllocator backing;
        RecordingLineObjects lines;
        PhysicsSdk sdk(backing, &jobs, PhysicsSdkParams{});
        ASSERT_EQ(sdk.context->dispatcher, sdk.context->engine_dispatcher);
        PhysxPhysicsWorld *world =
            make_new<PhysxPhysicsWorld>(sdk, sdk, lines, &jobs, *sdk.context, PhysicsStepSettings{});
        ASSERT_TRUE(world->scene->simulate(1.0f / 60, nullptr, world->scratch, world->scratch_size));
        // Waits for the workers to finish; the world's simulating flag was never set here, so the
        // step must be fetched before the world is deleted.
        EXPECT_TRUE(world->scene->fetchResults(true));
        make_delete(sdk, world);
    }
    memory_globals::destroy_thread_arena();
}

} // namespace
