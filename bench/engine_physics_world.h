#pragma once

// The engine's physics world as the physics benchmarks set it up: a physics system without worker
// threads, the current physics properties (empty: a benchmark adds what it needs) and a world whose
// debug lines are recorded, torn down in the reverse order. Made after memory_globals::init().
#include "support/recording_line_objects.h"

#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physics_filter.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"

#include <cstring>

namespace physics_bench {

using namespace tarrowen;

inline PhysicsSdkParams single_threaded() {
    PhysicsSdkParams params;
    params.cpu_dispatcher_threads = 0;
    return params;
}

struct EnginePhysicsWorld {
    explicit EnginePhysicsWorld(Allocator &a) : sdk(a, nullptr, single_threaded()), properties(a) {
        physics_properties::set_current(&properties);
        world = make_new<PhysxPhysicsWorld>(sdk, sdk, lines, nullptr, *sdk.context, PhysicsStepSettings{});
    }
    ~EnginePhysicsWorld() {
        make_delete(sdk, world);
        physics_properties::set_current(nullptr);
    }
    EnginePhysicsWorld(const EnginePhysicsWorld &) = delete;
    EnginePhysicsWorld &operator=(const EnginePhysicsWorld &) = delete;

    PhysicsSdk sdk;
    PhysicsProperties properties;
    test::RecordingLineObjects lines;
    PhysxPhysicsWorld *world;
};

// A 1 m box of the default material, its body `actor`, its shape's flags and groups `shape`,
// standing at `at`.
inline Actor *create_box(PhysxPhysicsWorld &world, Allocator &a, const Vector3 &at,
                         const ActorTemplate &actor, const ShapeTemplate &shape) {
    ActorDesc desc(a);
    ShapeDesc s;
    memset(static_cast<void *>(&s), 0, sizeof s);
    s.type = SHAPE_BOX;
    s.half_extents[0] = s.half_extents[1] = s.half_extents[2] = 0.5f;
    s.material = physics_properties::DEFAULT_MATERIAL;
    s.shape = shape;
    s.local_pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    desc.shapes.push_back(s);
    desc.actor = actor;
    const Matrix4x4 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at.x, at.y, at.z, 1}}};
    const u32 name = 1;
    const IdString64 unit("box");
    return world.create_actor(desc, make_new<TemplateShapeFlags>(world.allocator(), 0u), pose, nullptr,
                              nullptr, &name, &unit);
}

} // namespace physics_bench
