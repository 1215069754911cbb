#pragma once

// The engine's physics world as the physics benchmarks set it up: an SDK without worker threads
// (the step runs on the caller, as the peers' do), default physics properties made current with
// the collision filters a benchmark names, and debug lines recorded, never drawn. Made after the
// memory globals and gone before them; what a benchmark made in the world goes first.
#include "support/recording_line_objects.h"

#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"

#include <initializer_list>

struct EnginePhysicsWorld {
    explicit EnginePhysicsWorld(tarrowen::Allocator &a,
                                std::initializer_list<tarrowen::NamedTemplate<tarrowen::CollisionFilter>> filters = {})
        : sdk(a, nullptr, without_workers()), properties(a) {
        for (const auto &f : filters)
            properties.collision_filters.push_back(f);
        tarrowen::physics_properties::set_current(&properties);
        world = tarrowen::make_new<tarrowen::PhysxPhysicsWorld>(sdk, sdk, lines, nullptr, *sdk.context,
                                                                tarrowen::PhysicsStepSettings{});
    }
    ~EnginePhysicsWorld() {
        tarrowen::make_delete(sdk, world);
        tarrowen::physics_properties::set_current(nullptr);
    }
    EnginePhysicsWorld(const EnginePhysicsWorld &) = delete;
    EnginePhysicsWorld &operator=(const EnginePhysicsWorld &) = delete;

    static tarrowen::PhysicsSdkParams without_workers() {
        tarrowen::PhysicsSdkParams params;
        params.cpu_dispatcher_threads = 0;
        return params;
    }

    tarrowen::PhysicsSdk sdk;
    tarrowen::PhysicsProperties properties;
    tarrowen::test::RecordingLineObjects lines;
    tarrowen::PhysxPhysicsWorld *world;
};
