/*
 * Removes actors from the physics world, switches them between kinematic and simulated, makes and
 * breaks joints, and divides the broad phase into regions. An actor lives twice, as a record in
 * `actors` and as an object of the physics layer whose userData points back to it. Removal takes
 * the object out of the scene, cuts that link, drops the record from the awake and kinematic lists
 * and frees it, all before the object is released.
 */
#include "engine/physics/actor.h"
#include "engine/physics/physics_event_records.h"
#include "engine/physics/physics_joint_desc.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <float.h>

namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

namespace {

// A joint frame: rows x, y, z = x cross y; the rotation is taken from the axes as they are.
physx::PxTransform joint_frame(const float *x, const float *y, const float *position) {
    // For x = (1, 0, 0) and y = (0, 1, 0) the third row comes out as (0, 0, 1). Nothing is
    // normalised here, so callers need to give unit axes at right angles.
    const float axes[3][3] = {
        {x[0], x[1], x[2]},
        {y[0], y[1], y[2]},
        {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]}};
    return physx::PxTransform(physx::PxVec3(position[0], position[1], position[2]), axes_to_quaternion(axes));
}

} // namespace

void PhysxPhysicsWorld::leave_lists(Actor &actor) {
    leave_actor_list(awake_dynamic, actor, &Actor::awake_index);
    leave_actor_list(kinematic_actors, actor, &Actor::kinematic_index);
}

// Frees the engine record but hands back the layer's actor unreleased; the caller owns it from
// then on.
physx::PxRigidActor *PhysxPhysicsWorld::remove_actor_record(Actor *actor) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // Results of a step in flight are taken in first, because the scene may not lose actors while
    // it simulates.
    fetch_results();
    physx::PxRigidActor *px = actor->px_actor;
    ++actor_removals;
    if (px->getType() == physx::PxActorType::eRIGID_STATIC) ++static_geometry_changes;
    // True wakes the bodies that were touching the actor, so that a stack resting on it falls
    // instead of sleeping in the air.
    if (px->getScene()) scene->removeActor(*px, true);
    px->userData = nullptr;
    leave_lists(*actor);
    actors.free(actor);
    return px;
}

// Works in two passes: the first gathers the layer's actors so that they leave the scene in one
// batch, the second frees the records. Null entries are skipped in both. With `release` false the
// layer's actors outlive their records, so the caller needs its own pointers to them.
void PhysxPhysicsWorld::remove_actor_records(Actor *const *records, u32 count, bool release) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (count == 0) return;
    fetch_results();
    actor_removals += count;
    Array<physx::PxActor *> removed(world_allocator);
    removed.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        if (!records[i]) continue;
        physx::PxRigidActor *px = records[i]->px_actor;
        if (px->getType() == physx::PxActorType::eRIGID_STATIC) ++static_geometry_changes;
        removed.push_back(px);
    }
    // The first actor answers for the batch: its actors must be all in the scene or all out of it.
    if (removed.size() && removed[0]->getScene()) scene->removeActors(removed.data(), removed.size(), true);
    for (u32 i = 0; i < count; ++i) {
        Actor *actor = records[i];
        if (!actor) continue;
        physx::PxRigidActor *px = actor->px_actor;
        px->userData = nullptr;
        leave_lists(*actor);
        actors.free(actor);
        if (release) px->release();
    }
}

void PhysxPhysicsWorld::destroy_actor(Actor *actor) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    remove_actor_record(actor)->release();
}

void PhysxPhysicsWorld::destroy_actors(Actor *const *records, u32 count) {
    remove_actor_records(records, count, true);
}

void PhysxPhysicsWorld::set_kinematic(Actor *actor, bool kinematic) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // Only simulated bodies switch; statics stay as they are.
    physx::PxRigidDynamic *body = actor->px_actor->is<physx::PxRigidDynamic>();
    if (!body) return;
    // No change means no second list entry and no repeated awake event.
    if (body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC) == kinematic) return;
    if (kinematic) {
        leave_actor_list(awake_dynamic, *actor, &Actor::awake_index);
        join_actor_list(kinematic_actors, *actor, &Actor::kinematic_index);
    } else {
        leave_actor_list(kinematic_actors, *actor, &Actor::kinematic_index);
        join_actor_list(awake_dynamic, *actor, &Actor::awake_index);
        // A body that becomes simulated counts as awake at once. The event stream takes a copy of
        // the payload, so a local is enough.
        const ActorReference awake = actors.reference(actor);
        post_event(&awake, IdString32(PHYSICS_ACTOR_AWAKE_EVENT), sizeof awake);
    }
    body->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
}

void PhysxPhysicsWorld::add_script_actor(Actor *actor) {
    script_actors.push_back(actor);
}

void PhysxPhysicsWorld::remove_script_actor(Actor *actor) {
    for (Actor **it = script_actors.begin(); it != script_actors.end(); ++it)
        if (*it == actor) {
            script_actors.erase(it);
            return;
        }
}

// Fetches the constraints one by one and matches the pair in either order. Lowering a break force
// removes no constraint, so the count read at the start stays valid through the loop.
void break_constraints_between(physx::PxRigidActor &a, physx::PxRigidActor &b) {
    const u32 n = a.getNbConstraints();
    for (u32 i = 0; i < n; ++i) {
        physx::PxConstraint *c = nullptr;
        a.getConstraints(&c, 1, i);
        physx::PxRigidActor *c0, *c1;
        c->getActors(c0, c1);
        // Zero break forces: the physics layer breaks the joint during the next step.
        if ((c0 == &a && c1 == &b) || (c0 == &b && c1 == &a)) c->setBreakForce(0.0f, 0.0f);
    }
}

void PhysxPhysicsWorld::break_joints(Actor *a, Actor *b) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    break_constraints_between(*a->px_actor, *b->px_actor);
}

JointHandle *PhysxPhysicsWorld::create_joint(const PhysicsJointDesc &desc, Actor *a, Actor *b) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (desc.kind != PhysicsJointDesc::SPHERICAL) {
        logging::log(LOG_WARNING, "Physics",
                     temp_printf("Joint kind %u is not supported; no joint was made.", desc.kind));
        return nullptr;
    }
    // A null actor stands for the world, and its frame is then in world space.
    physx::PxRigidActor *pa = a ? a->px_actor : nullptr;
    physx::PxRigidActor *pb = b ? b->px_actor : nullptr;
    physx::PxSphericalJoint *joint = physx::PxSphericalJointCreate(
        *sdk->context->physics, pa, joint_frame(desc.first_x_axis, desc.first_y_axis, desc.first_position),
        pb, joint_frame(desc.second_x_axis, desc.second_y_axis, desc.second_position));
    if (!joint) return nullptr; // the physics layer said why
    // -FLT_MAX means no limit. Otherwise one angle serves both swing axes, giving a round cone,
    // and the limit works only once its flag is set too.
    if (desc.cone_limit > -FLT_MAX) {
        physx::PxJointLimitCone limit(desc.cone_limit, desc.cone_limit, 0.01f);
        limit.bounceThreshold = 0.5f;
        joint->setLimitCone(limit);
        joint->setSphericalJointFlag(physx::PxSphericalJointFlag::eLIMIT_ENABLED, true);
    }
    JointHandle *handle = make_new<JointHandle>(world_allocator, JointHandle{joint});
    joint->userData = handle;
    joints[handle];
    return handle;
}

bool JointHandle::broken() const {
    // After break_joints this stays false until a step has run, since that is when the joint
    // breaks.
    return joint->getConstraint()->getFlags().isSet(physx::PxConstraintFlag::eBROKEN);
}

void PhysxPhysicsWorld::destroy_joint(JointHandle *handle) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    handle->joint->release();
    joints.remove(handle);
    make_delete(world_allocator, handle);
}

u32 PhysxPhysicsWorld::add_broadphase_regions(const Vector3 &min, const Vector3 &max) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    physx::PxBroadPhaseCaps caps;
    scene->getBroadPhaseCaps(caps);
    if (caps.maxNbRegions == 0) return 0xFFFFFFFF;
    const physx::PxVec3 lo(min.x - 1.0f, min.y - 1.0f, min.z - 1.0f);
    const physx::PxVec3 hi(max.x + 1.0f, max.y + 1.0f, max.z + 1.0f);
    // A 16 by 16 grid over x and z, each cell as tall as the whole box. With min.x = -79 and max.x
    // = 79 the grown box runs from -80 to 80, so dx is 10 and the first column covers -80 to -70.
    const float dx = (hi.x - lo.x) / 16.0f, dz = (hi.z - lo.z) / 16.0f;
    u32 first = 0xFFFFFFFF;
    for (u32 i = 0; i < 16; ++i)
        for (u32 k = 0; k < 16; ++k) {
            physx::PxBroadPhaseRegion region;
            region.bounds.minimum = physx::PxVec3(lo.x + dx * float(i), lo.y, lo.z + dz * float(k));
            region.bounds.maximum = physx::PxVec3(lo.x + dx * float(i + 1), hi.y, lo.z + dz * float(k + 1));
            const u32 handle = scene->addBroadPhaseRegion(region, false);
            // Removal counts up from this handle, so it relies on the 256 handles being
            // consecutive.
            if (first == 0xFFFFFFFF) first = handle;
        }
    broadphase_regions = 256;
    return first;
}

void PhysxPhysicsWorld::remove_broadphase_regions(u32 first) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    for (u32 i = 0; i < broadphase_regions; ++i)
        scene->removeBroadPhaseRegion(first + i);
    broadphase_regions = 0;
}

} // namespace tarrowen
