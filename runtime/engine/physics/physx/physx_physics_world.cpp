/*
 * Builds and tears down the PhysX scene of one game world and looks after what sits beside it,
 * such as cached materials, movers, hit box sets and debug lines. The constructor makes the
 * callback objects before the scene, because the scene description points at them, and the
 * destructor deletes them after the scene is released. The callbacks, the scratch block and the
 * scene registry come from world_allocator and go back to it in the destructor.
 */
#include "engine/physics/physx/physx_physics_world.h"

#include "engine/physics/actor.h"
#include "engine/physics/line_object_owner.h"
#include "engine/physics/physics_joint_desc.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/pending_query.h"
#include "engine/physics/physx/physics_filter.h"
#include "engine/physics/physx/physics_scene_registry.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/startup_option_flag.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

bool PhysicsMaterialTemplateLess::operator()(const PhysicsMaterialTemplate &a,
                                             const PhysicsMaterialTemplate &b) const {
    const float fa[4] = {a.dynamic_friction, a.static_friction, a.restitution, a.density};
    const float fb[4] = {b.dynamic_friction, b.static_friction, b.restitution, b.density};
    for (int i = 0; i < 4; ++i) {
        if (fa[i] < fb[i]) return true;
        if (fb[i] < fa[i]) return false;
    }
    if (i32(a.friction_combine_mode) != i32(b.friction_combine_mode))
        return i32(a.friction_combine_mode) < i32(b.friction_combine_mode);
    return i32(a.restitution_combine_mode) < i32(b.restitution_combine_mode);
}

PhysxPhysicsWorld::PhysxPhysicsWorld(PhysicsSdk &sdk, LineObjectOwner &line_owner, JobManager *jobs,
                                     PhysxContext &context, const PhysicsStepSettings &settings)
    : sdk(&sdk), world_allocator("physics_world", memory_globals::default_allocator()),
      actors(world_allocator), awake_dynamic(world_allocator), kinematic_actors(world_allocator),
      line_owner(&line_owner), lines{}, debug_draw_enabled(0), debug_view{}, events(world_allocator),
      static_geometry_changes(0), actor_removals(0), queued_forces(world_allocator), world_lock(4000),
      proximity_shapes(world_allocator), proximity_first(nullptr), proximity_last(nullptr), simulating(0),
      pending_step(0.0f), job_manager(jobs), step_accumulator(0.0f), scene(nullptr),
      materials(world_allocator), script_actors(world_allocator), thread_locked(0), scratch(nullptr),
      scratch_size(SCRATCH_SIZE), out_of_world(world_allocator), filter_callback(nullptr),
      simulation_events(nullptr), broadphase_events(*this), step_settings(settings), pose_owner(nullptr),
      contact_points(world_allocator), joints(world_allocator), pending_queries(world_allocator),
      broadphase_regions(0), moving(world_allocator), mover_slots(world_allocator),
      hit_box_sets(world_allocator), template_materials_made(0), vehicle_shared(world_allocator),
      vehicle_slots(world_allocator), scene_registry(nullptr) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // The loop variable is a reference to the pointer, so each new line object is stored in the
    // array itself.
    for (LineObject *&l : lines)
        l = line_owner.create_line_object();
    filter_callback = make_new<PhysicsFilterCallback>(world_allocator);
    simulation_events = make_new<PhysicsSimulationEvents>(world_allocator, *this);

    physx::PxSceneDesc desc(context.physics->getTolerancesScale());
    // The z axis points up. This is a starting value that set_gravity replaces.
    desc.gravity = physx::PxVec3(0.0f, 0.0f, -9.82f);
    desc.simulationEventCallback = simulation_events;
    desc.filterShader = physics_filter_shader;
    desc.filterCallback = filter_callback;
    if (settings.swept_integration) desc.flags |= physx::PxSceneFlag::eENABLE_CCD;
    desc.cpuDispatcher = context.dispatcher;
    // The start-up option keeps the layer's default broad phase, which has no regions.
    if (!startup_option_flag) {
        // With eMBP, PhysX finds pairs only inside regions given to the scene, and none are given
        // here. broadphase_events is told of actors outside them.
        desc.broadPhaseType = physx::PxBroadPhaseType::eMBP;
        desc.broadPhaseCallback = &broadphase_events;
    }
    scene = context.physics->createScene(desc);
    TW_ASSERT(scene, "The physics scene could not be created");
    // This is 512 KiB at 16-byte alignment, which fits PhysX's rule that scratch memory be 16-byte
    // aligned and a multiple of 16 KiB. Keep to both if SCRATCH_SIZE changes.
    scratch = world_allocator.allocate(SCRATCH_SIZE, 16).pointer;
    scene_registry = make_new<PhysicsSceneRegistry>(world_allocator, world_allocator, *context.physics);
}

PhysxPhysicsWorld::~PhysxPhysicsWorld() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // A running step has to end before anything it uses is destroyed. Its events also arrive here,
    // while the world's lists are still whole.
    fetch_results();
    for (Actor *actor : script_actors)
        destroy_actor(actor);
    script_actors.clear();
    // Vehicles hold their actors and the scene's batch query.
    vehicle_slots.destroy();
    vehicle_shared::release(vehicle_shared);
    // Joints the game did not destroy go with the scene, so nothing of theirs outlives it.
    for (auto &entry : joints) {
        entry.key->joint->release();
        make_delete(world_allocator, entry.key);
    }
    // Once the scene is gone nothing in it can call the filter or event objects, so their deletion
    // has to stay below this line.
    scene->release();
    world_allocator.deallocate(scratch);
    for (LineObject *l : lines)
        line_owner->destroy_line_object(l);
    for (auto it = materials.begin(); it != materials.end(); ++it)
        (*it).value->release();
    materials.clear();
    for (PendingQuery *q : pending_queries)
        make_delete(world_allocator, q);
    pending_queries.clear();
    make_delete(world_allocator, scene_registry);
    make_delete(world_allocator, filter_callback);
    make_delete(world_allocator, simulation_events);
}

// A null value in the map entry marks first use. Density is part of the key but is not passed to
// PhysX, so two templates that differ only in density get a material each. The map keeps the
// reference until the destructor releases it, and callers must not release the pointer they get.
physx::PxMaterial *PhysxPhysicsWorld::material(const PhysicsMaterialTemplate &values) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    auto it = materials.find_or_insert(values);
    if (!(*it).value) {
        physx::PxMaterial *m = sdk->context->physics->createMaterial(
            values.static_friction, values.dynamic_friction, values.restitution);
        m->setFrictionCombineMode(pxcombinemode(values.friction_combine_mode));
        m->setRestitutionCombineMode(pxcombinemode(values.restitution_combine_mode));
        (*it).value = m;
    }
    return (*it).value;
}

void PhysxPhysicsWorld::set_gravity(const Vector3 &g) {
    scene->setGravity(physx::PxVec3(g.x, g.y, g.z));
}

void PhysxPhysicsWorld::render_debug_lines(void *render_context) {
    for (LineObject *l : lines)
        line_owner->dispatch_line_object(render_context, l);
}

// Removes one entry at most and returns at once, because the erase changes the array being walked.
// A set registered twice needs two calls, and an unknown set changes nothing.
void PhysxPhysicsWorld::unregister_hit_box_set(UnitHitBoxSet *set) {
    for (u32 i = 0; i < hit_box_sets.size(); ++i)
        if (hit_box_sets[i] == set) {
            hit_box_sets.erase(&hit_box_sets[i]);
            return;
        }
}

// The mover is built in place in a pool slot, so it must end through destroy_mover and not through
// delete.
Mover *PhysxPhysicsWorld::create_mover(const MoverDesc &desc, const Vector3 &position, void *owner) {
    return new (mover_slots.allocate()) Mover(*this, *scene, desc, position, owner);
}

// The mover leaves the active list first, so update_mover_interactions cannot meet a dead pointer.
// The destructor is called by hand because the pool slot only holds the memory, and the slot is
// released last.
void PhysxPhysicsWorld::destroy_mover(Mover *mover) {
    for (u32 i = 0; i < moving.size(); ++i)
        if (moving[i] == mover) {
            moving.erase(&moving[i]);
            break;
        }
    mover->~Mover();
    mover_slots.release(mover);
}

void PhysxPhysicsWorld::update_mover_interactions(float dt) {
    if (moving.size()) mover_interactions::resolve(moving.data(), moving.size(), dt);
}

} // namespace tarrowen
