/*
 * Builds worlds, shapes and actors for physics tests and takes them down in the order their
 * ownership needs. PhysicsTest holds an allocator, an SDK made from it and one world pointer;
 * ActorTest adds current physics properties and a list of the actors it made. A test goes from a
 * shape helper through desc_of into create, and release_actors empties the list before the world
 * goes. A test that destroys an actor itself must therefore take it off the list first.
 */
#pragma once

#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "support/pxl_mesh_writer.h"
#include "support/recording_line_objects.h"
#include "support/test_allocator.h"

#include <string.h>
#include <vector>

namespace tarrowen::test {

// The bits of an actor description's flags that desc_of takes.
enum : u32 { DYNAMIC = 1, KINEMATIC = 2, NO_COLLISION = 4, NO_GRAVITY = 16 };

// Per-shape switches given by the test.
struct FixedShapeFlags : ActorShapeFlags {
    // The vector needs an entry for every shape index asked about, as the lookups check no range.
    // A counter passed as destroyed must outlive this object; it tells a test when the owner let
    // go.
    explicit FixedShapeFlags(std::vector<u32> flags, int *destroyed = nullptr)
        : flags(std::move(flags)), destroyed(destroyed) {}
    ~FixedShapeFlags() override {
        if (destroyed) ++*destroyed;
    }
    bool is_trigger(u32 s) const override { return flags[s] & SHAPE_FLAG_TRIGGER; }
    // A trigger counts as not simulated even when its own no-simulation bit is clear.
    bool is_simulation_enabled(u32 s) const override {
        return !(flags[s] & (SHAPE_FLAG_NO_SIMULATION | SHAPE_FLAG_TRIGGER));
    }
    bool is_scene_query_enabled(u32 s) const override { return !(flags[s] & SHAPE_FLAG_NO_SCENE_QUERY); }
    bool solves_contacts(u32 s) const override { return !(flags[s] & SHAPE_FLAG_NO_CONTACT_SOLVING); }
    std::vector<u32> flags;
    int *destroyed;
};

inline const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

inline Matrix4x4 scaled(float x, float y, float z) {
    return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}};
}
// The offset sits in the last row, so translated(0, 0, 5) ends in 0, 0, 5, 1. Poses written out by
// hand must keep this layout.
inline Matrix4x4 translated(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// Fields that no helper sets, such as the radius of a box, stay zero. The two ones after the flags
// are the group and mask that a query filter with ones in both places meets.
inline ShapeDesc shape_of(u32 type, u32 flags = 0) {
    ShapeDesc s;
    memset(static_cast<void *>(&s), 0, sizeof s);
    s.type = type;
    s.material = physics_properties::DEFAULT_MATERIAL;
    s.shape = {flags, 1, 1};
    s.local_pose = IDENTITY;
    return s;
}
inline ShapeDesc sphere(float r, u32 flags = 0) {
    ShapeDesc s = shape_of(SHAPE_SPHERE, flags);
    s.radius = r;
    return s;
}
inline ShapeDesc box(float x, float y, float z, u32 flags = 0) {
    ShapeDesc s = shape_of(SHAPE_BOX, flags);
    s.half_extents[0] = x, s.half_extents[1] = y, s.half_extents[2] = z;
    return s;
}

// A physics system whose steps run on the calling thread, and one world in it.
class PhysicsTest : public WithGlobalAllocators {
protected:
    explicit PhysicsTest(JobManager *jobs = nullptr) : sdk(backing, jobs, no_threads()) {}
    // The world has to go here, in the body, because the SDK and the line objects it was made with
    // are members and end only afterwards.
    ~PhysicsTest() override { destroy_world(); }

    static PhysicsSdkParams no_threads() {
        PhysicsSdkParams p;
        p.cpu_dispatcher_threads = 0;
        return p;
    }
    // The pointer is simply overwritten, so an earlier world has to go through destroy_world
    // first.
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
        // The size is fixed, so exactly four heights are expected: four samples of 4 bytes, 16 in
        // all.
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

    // Declared ahead of the SDK, which is constructed from it and, as members end in reverse
    // order, destroyed before it.
    TestAllocator backing;
    PhysicsSdk sdk;
    RecordingLineObjects lines;
    PhysxPhysicsWorld *world = nullptr;
};

// A world with physics properties of its own; makes actors and takes them apart again.
class ActorTest : public PhysicsTest {
protected:
    // The properties become current before the world is made and stay so until it is gone.
    explicit ActorTest(JobManager *jobs = nullptr) : PhysicsTest(jobs), properties(backing), log() {
        physics_properties::set_current(&properties);
        make_world();
    }
    ~ActorTest() override {
        release_actors();
        physics_properties::set_current(nullptr);
    }
    // Derived fixtures may call this early, to drop actors before the resources they use; the next
    // call finds an empty list.
    void release_actors() {
        for (Actor *a : made) {
            // Read before the record is freed, since the PhysX actor is released last.
            physx::PxRigidActor *px = a->px_actor;
            world->scene->removeActor(*px);
            world->actors.free(a);
            px->release();
        }
        made.clear();
        destroy_world();
    }

    Actor *create(const ActorDesc &desc, const Matrix4x4 &pose = IDENTITY, u32 template_flags = 0) {
        const u32 name = 0x1234;
        const IdString64 unit("units/crate");
        Actor *a = world->create_actor(desc, make_new<TemplateShapeFlags>(world->allocator(), template_flags),
                                       pose, nullptr, nullptr, &name, &unit);
        // A null result is handed back but not listed, so release_actors can follow every entry.
        if (a) made.push_back(a);
        return a;
    }
    ActorDesc desc_of(std::initializer_list<ShapeDesc> shapes, u32 actor_flags = 0) {
        ActorDesc d(backing);
        for (const ShapeDesc &s : shapes)
            d.shapes.push_back(s);
        d.actor.flags = actor_flags;
        return d;
    }
    // Asks for one pointer starting at index i; the result stays null when the actor has no such
    // shape.
    physx::PxShape *shape(Actor *a, u32 i) {
        physx::PxShape *s = nullptr;
        a->px_actor->getShapes(&s, 1, i);
        return s;
    }

    PhysicsProperties properties;
    LogCapture log;
    std::vector<Actor *> made;
};

} // namespace tarrowen::test
