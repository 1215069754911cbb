#pragma once

#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/config/global_allocators.h"
#include "support/recording_line_objects.h"
#include "support/test_allocator.h"

#include <vector>

namespace tarrowen::test {

// Per-shape switches given by the test.
struct FixedShapeFlags : ActorShapeFlags {
    explicit FixedShapeFlags(std::vector<u32> flags, int *destroyed = nullptr)
        : flags(std::move(flags)), destroyed(destroyed) {}
    ~FixedShapeFlags() override {
        if (destroyed) ++*destroyed;
    }
    bool is_trigger(u32 s) const override { return flags[s] & SHAPE_FLAG_TRIGGER; }
    bool is_simulation_enabled(u32 s) const override {
        return !(flags[s] & (SHAPE_FLAG_NO_SIMULATION | SHAPE_FLAG_TRIGGER));
    }
    bool is_scene_query_enabled(u32 s) const override { return !(flags[s] & SHAPE_FLAG_NO_SCENE_QUERY); }
    bool solves_contacts(u32 s) const override { return !(flags[s] & SHAPE_FLAG_NO_CONTACT_SOLVING); }
    std::vector<u32> flags;
    int *destroyed;
};

// A physics system whose steps run on the calling thread, and one world in it.
class PhysicsTest : public WithGlobalAllocators {
protected:
    explicit PhysicsTest(JobManager *jobs = nullptr) : sdk(backing, jobs, no_threads()) {}
    ~PhysicsTest() override { destroy_world(); }

    static PhysicsSdkParams no_threads() {
        PhysicsSdkParams p;
        p.cpu_dispatcher_threads = 0;
        return p;
    }
    PhysxPhysicsWorld &make_world() {
        world = make_new<PhysxPhysicsWorld>(sdk, sdk, lines, sdk.job_manager, *sdk.context,
                                            PhysicsStepSettings{});
        return *world;
    }
    void destroy_world() {
        make_delete(sdk, world);
        world = nullptr;
    }
    physx::PxPhysics &physics() { return *sdk.context->physics; }

    TestAllocator backing;
    PhysicsSdk sdk;
    RecordingLineObjects lines;
    PhysxPhysicsWorld *world = nullptr;
};

} // namespace tarrowen::test
