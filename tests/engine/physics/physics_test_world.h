#pragma once

#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/config/global_allocators.h"
#include "support/pxl_mesh_writer.h"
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
    // A 2 x 2 height field of the four heights, row by row; the caller releases it.
    physx::PxHeightField *height_field_of(std::vector<int16_t> heights) {
        const std::vector<u8> samples = pxl_mesh_writer::height_samples(heights);
        physx::PxHeightFieldDesc d;
        d.nbRows = d.nbColumns = 2;
        d.samples.data = samples.data();
        d.samples.stride = 4;
        d.samplesByteSize = u32(samples.size());
        return physics().createHeightField(d);
    }
    // The triangle (0,0,0), (1,0,0), (0,1,0); the caller releases it.
    physx::PxTriangleMesh *triangle_of(bool small_indices = false) {
        const std::vector<u8> bytes =
            pxl_mesh_writer::triangle_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {}, small_indices);
        physx::PxDefaultMemoryInputData in(bytes.data(), u32(bytes.size()));
        return physics().createTriangleMesh(in);
    }

    TestAllocator backing;
    PhysicsSdk sdk;
    RecordingLineObjects lines;
    PhysxPhysicsWorld *world = nullptr;
};

} // namespace tarrowen::test
