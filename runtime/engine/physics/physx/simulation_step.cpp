#include "engine/physics/actor.h"
#include "engine/physics/actor_pose_owner.h"
#include "engine/physics/line_object_owner.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/thread.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_context.h"

#include <math.h>

namespace tarrowen {

namespace {

// A source pose is applied only when it moved this far in some component; smaller changes would
// keep sleeping bodies around the actor awake for nothing.
const float POSE_TOLERANCE = 0.005f;

bool pose_changed(const physx::PxTransform &a, const physx::PxTransform &b) {
    const float da[7] = {a.p.x, a.p.y, a.p.z, a.q.x, a.q.y, a.q.z, a.q.w};
    const float db[7] = {b.p.x, b.p.y, b.p.z, b.q.x, b.q.y, b.q.z, b.q.w};
    for (int i = 0; i < 7; ++i)
        if (!(fabsf(da[i] - db[i]) < POSE_TOLERANCE)) return true;
    return false;
}

// The global new/delete trap is off while the physics layer runs: it allocates through its own
// callbacks but its containers may use the global heap.
using memory_globals::NewDeleteTrapOff;

struct UpdateJob {
    PhysxPhysicsWorld *world;
    float dt;
};

void update_job(JobKernel *job) {
    auto *u = reinterpret_cast<UpdateJob *>(job->user_data);
    u->world->run_fixed_steps(u->dt);
}

// The parallel mirror's output per actor of a batch.
struct MirrorSlot {
    u8 index; // the actor's position in its batch, MIRROR_UNCHANGED when its pose stays
    physx::PxTransform pose;
};
enum : u32 { MIRROR_BATCH = 255 };
enum : u8 { MIRROR_UNCHANGED = 255 };

bool mirrors(const Actor &a) {
    return !a.collision_enabled && a.proximity_queries_enabled;
}

struct MirrorJobData {
    Actor **actors;
    MirrorSlot *slots;
    ActorPoseOwner *owner;
};

void mirror_kernel(JobKernel *job) {
    const auto &d = *reinterpret_cast<const MirrorJobData *>(job->user_data);
    for (u32 i = job->first_item, end = job->first_item + job->item_count; i < end; ++i) {
        MirrorSlot &slot = d.slots[i];
        slot.index = MIRROR_UNCHANGED;
        Actor &a = *d.actors[i];
        Matrix4x4 m;
        if (!mirrors(a) || !d.owner || !d.owner->source_pose(a, m)) continue;
        const physx::PxTransform pose = matrix_to_transform(m);
        if (!pose_changed(pose, a.px_actor->getGlobalPose())) continue;
        slot.index = u8(i % MIRROR_BATCH);
        slot.pose = pose;
    }
}

} // namespace

void PhysxPhysicsWorld::update(float dt, const PhysicsUpdateCallback *callback) {
    line_owner->reset_line_object(lines[0]);
    if (step_settings.async_timestep) {
        NewDeleteTrapOff trap;
        fetch_results();
        kinematic_sync();
        step_accumulator += dt;
        const float step = fminf(1.0f / float(step_settings.step_frequency), step_accumulator);
        pending_step = step;
        i32 n = 0;
        if (step > 0.0f) {
            while (step <= step_accumulator && n < step_settings.max_substeps) {
                apply_queued_forces();
                const bool last = step_accumulator - step < step || n + 1 >= step_settings.max_substeps;
                update_vehicles(step);
                // Catch-up steps run here; the last one is left for start_simulation.
                if (!last && step_settings.sync_on_low_framerate) {
                    simulate(step);
                    fetch_results();
                    pending_step = 0.0f;
                }
                step_accumulator -= step;
                ++n;
            }
        }
        queued_forces.clear();
        if (n == step_settings.max_substeps) step_accumulator = fmodf(step_accumulator, step);
    } else if (callback && callback->function) {
        thread_locked = 1;
        UpdateJob data = {this, dt};
        if (job_manager) {
            JobKernel kernel;
            kernel.item_count = 1;
            kernel.user_data = u64(uintptr_t(&data));
            kernel.function = update_job;
            kernel.name = "physics_update::job";
            const u32 batch = job_manager->run_kernel(kernel, {1, 1, 1}, true);
            callback->function(callback->data);
            job_manager->wait(batch);
        } else {
            run_fixed_steps(dt);
            callback->function(callback->data);
        }
        thread_locked = 0;
        return;
    } else {
        run_fixed_steps(dt);
        return;
    }
    update_mover_interactions(dt);
}

void PhysxPhysicsWorld::run_fixed_steps(float dt) {
    {
        NewDeleteTrapOff trap;
        kinematic_sync();
        step_accumulator += dt;
        const float step = fminf(1.0f / float(step_settings.step_frequency), step_accumulator);
        i32 n = 0;
        if (step > 0.0f) {
            while (step <= step_accumulator && n < step_settings.max_substeps) {
                apply_queued_forces();
                update_vehicles(step);
                simulate(step);
                fetch_results();
                step_accumulator -= step;
                ++n;
            }
        }
        queued_forces.clear();
        // Time beyond the last step an update may take is dropped, so a slow frame does not make
        // every later one catch up.
        if (n == step_settings.max_substeps) step_accumulator = fmodf(step_accumulator, step);
    }
    update_mover_interactions(dt);
}

void PhysxPhysicsWorld::start_simulation() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (!step_settings.async_timestep || pending_step == 0.0f) return;
    simulate(pending_step);
}

void PhysxPhysicsWorld::simulate(float step) {
    simulating = 1;
    scene->simulate(step, nullptr, scratch, scratch_size, true);
}

void PhysxPhysicsWorld::fetch_results() {
    if (!simulating) return;
    simulating = 0;
    if (job_manager) {
        const bool render = !is_main_thread() && is_render_thread();
        while (!scene->checkResults(false))
            if (!job_manager->pool->run_one_job(render)) os::yield_thread(); // the step runs elsewhere
    }
    scene->fetchResults(true);
}

void PhysxPhysicsWorld::kinematic_sync() {
    for (Actor *a : kinematic_actors)
        if (a->collision_enabled) sync_kinematic(*a);
}

void PhysxPhysicsWorld::sync_kinematic(Actor &actor) {
    Matrix4x4 m;
    if (!pose_owner || !pose_owner->source_pose(actor, m)) return;
    const physx::PxTransform pose = matrix_to_transform(m);
    physx::PxRigidActor &px = *actor.px_actor;
    physx::PxRigidDynamic *body = px.is<physx::PxRigidDynamic>();
    const bool changed = pose_changed(pose, px.getGlobalPose());
    if (!actor.teleport_pending && body &&
        body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC)) {
        if (changed) body->setKinematicTarget(pose);
        return;
    }
    // The actor is where it must be either way: from now on it is driven.
    if (changed) px.setGlobalPose(pose, false);
    actor.teleport_pending = 0;
}

void PhysxPhysicsWorld::place_at_source(Actor &actor, const physx::PxTransform &pose) {
    if (pose_changed(pose, actor.px_actor->getGlobalPose())) {
        actor.px_actor->setGlobalPose(pose, false);
        actor.teleport_pending = 0;
    }
}

void PhysxPhysicsWorld::apply_queued_forces() {
    for (const QueuedForce &f : queued_forces) {
        if (f.actor->sequence != f.sequence) continue;
        physx::PxRigidDynamic *body = f.actor->px_actor->is<physx::PxRigidDynamic>();
        if (!body || body->isSleeping()) continue;
        physx::PxRigidBodyExt::addForceAtPos(*body, physx::PxVec3(f.force[0], f.force[1], f.force[2]),
                                             physx::PxVec3(f.position[0], f.position[1], f.position[2]),
                                             physx::PxForceMode::Enum(f.mode), false);
    }
}

void PhysxPhysicsWorld::mirror_non_colliding_kinematics() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    for (Actor *a : kinematic_actors) {
        if (!mirrors(*a)) continue;
        ErrorContextScope context("Actor:", IdString32(a->name_id));
        Matrix4x4 m;
        if (pose_owner && pose_owner->source_pose(*a, m)) place_at_source(*a, matrix_to_transform(m));
    }
}

void PhysxPhysicsWorld::mirror_non_colliding_kinematics_parallel() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    const u32 n = kinematic_actors.size();
    if (!job_manager || n == 0) {
        mirror_non_colliding_kinematics();
        return;
    }
    Array<MirrorSlot> slots(world_allocator);
    slots.resize(n);
    MirrorJobData data = {kinematic_actors.data(), slots.data(), pose_owner};
    JobKernel kernel;
    kernel.item_count = n;
    kernel.user_data = u64(uintptr_t(&data));
    kernel.function = mirror_kernel;
    kernel.name = "mirror_none_colliding_kinematics_kernel";
    // Batches of at most 255 actors, so a position in the batch fits a byte beside "unchanged".
    job_manager->wait(job_manager->run_kernel(kernel, {0, MIRROR_BATCH, MIRROR_BATCH}));
    // Only this thread writes to the physics layer, in list order.
    for (u32 i = 0; i < n; ++i) {
        if (slots[i].index == MIRROR_UNCHANGED) continue;
        Actor &a = *kinematic_actors[i];
        a.px_actor->setGlobalPose(slots[i].pose, false);
        a.teleport_pending = 0;
    }
}

void PhysxPhysicsWorld::write_back_entity_poses() {
    if (!pose_owner) return;
    for (Actor *a : awake_dynamic) {
        if (!a->entity_transforms && !a->entity_scene_graphs) continue;
        Quaternion rotation;
        Vector3 position;
        a->world_pose(rotation, position);
        pose_owner->set_entity_pose(*a, rotation, position);
    }
}

} // namespace tarrowen
