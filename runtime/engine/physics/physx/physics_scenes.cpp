// Compiled physics scenes in a physics world: instances of a unit's scene data, their actors as
// engine records, velocities and joint breaking.
#include "engine/physics/actor.h"
#include "engine/physics/physics_properties.h"
#include "engine/physics/physics_scene.h"
#include "engine/physics/physics_scene_shape_flags.h"
#include "engine/physics/physx/physics_filter.h"
#include "engine/physics/physx/physics_scaling.h"
#include "engine/physics/physx/physics_scene_registry.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

using namespace physx;
using memory_globals::NewDeleteTrapOff;

namespace {

// Gives null both for an id the collection lacks and for an object of another type, so one test
// covers both.
template <typename T> T *found_as(const PxCollection &c, u32 id) {
    PxBase *b = c.find(id);
    return b ? b->is<T>() : nullptr;
}

// Looks for a dynamic body first and then a static one; any other kind of object gives null.
PxRigidActor *rigid_actor(const PxCollection &c, u32 id) {
    if (PxRigidDynamic *d = found_as<PxRigidDynamic>(c, id)) return d;
    return found_as<PxRigidStatic>(c, id);
}

PxJoint *joint_of(const PxCollection &c, u32 id) {
    PxBase *b = c.find(id);
    // PxJoint is a base of several concrete types, so the type is tested as a range from the
    // spherical to the D6 joint before the cast.
    return b && b->getConcreteType() >= PxConcreteType::eSPHERICAL_JOINT &&
                   b->getConcreteType() <= PxConcreteType::eD6_JOINT
               ? static_cast<PxJoint *>(b)
               : nullptr;
}

// Gives the byte offset of a joint's entry in the scene data. The entry starts with the joint's
// frame matrix and holds the serial id at JOINT_SERIAL_ID.
u32 joint_entry(const PhysicsScene &s, u32 index) {
    return s.trailer(physics_scene::JOINT_TABLE) + index * physics_scene::JOINT_BYTES;
}

// The instance must hold every object its tables name, with the right type, before anything is used.
void check_serial_ids(const PhysicsScene &s, IdString64 unit_resource) {
    const PxCollection &c = *s.collection;
    // The error is fatal, which lets scene_actor, create_scene_actor and the shape override loop
    // dereference their lookups without testing for null.
    const auto missing = [&](const char *what, u32 id) {
        TW_ERROR("The physics scene of `%s` names %s %u, which its instance part does not hold",
                 unit_resource.to_string(), what, id);
    };
    for (u32 i = 0; i < s.actor_count(); ++i)
        if (!rigid_actor(c, s.actor_word(i, physics_scene::ACTOR_SERIAL_ID)))
            missing("actor", s.actor_word(i, physics_scene::ACTOR_SERIAL_ID));
    for (u32 i = 0; i < s.trailer(physics_scene::JOINT_COUNT); ++i)
        if (!joint_of(c, s.word(joint_entry(s, i) + physics_scene::JOINT_SERIAL_ID)))
            missing("joint", s.word(joint_entry(s, i) + physics_scene::JOINT_SERIAL_ID));
    const u32 overrides = s.trailer(physics_scene::SHAPE_OVERRIDES);
    for (u32 i = 0; i < s.trailer(physics_scene::SHAPE_OVERRIDE_COUNT); ++i)
        if (!found_as<PxShape>(c, s.word(overrides + i * physics_scene::OVERRIDE_BYTES)))
            missing("shape", s.word(overrides + i * physics_scene::OVERRIDE_BYTES));
}

// Retargets a scene shape to a shape template of the current physics properties. The template's
// trigger flag never applies.
void override_shape(PxShape &shape, IdString32 template_id, IdString64 unit_resource) {
    const PhysicsProperties *properties = physics_properties::current();
    // Without loaded physics properties the built-in default shape stands in, so the filters below
    // are still set.
    const ShapeTemplate t =
        properties ? properties->shape_template(template_id) : physics_properties::DEFAULT_SHAPE;
    if (t.flags & SHAPE_FLAG_TRIGGER)
        logging::log(LOG_WARNING, "Physics",
                     temp_printf("Shape template `%s` used as physics scene shape override in `%s` specifies "
                                 "the trigger flag. Ignored.",
                                 template_id.to_string(), unit_resource.to_string()));
    shape.setQueryFilterData(filter_data(t.a, t.b));
    shape.setSimulationFilterData(simulation_filter(t));
    // Continuous collision is a flag of the body, not of the shape, so one such shape turns it on
    // for its whole actor. Shapes on static actors, or with no actor, skip this. The flags only
    // work one way: a template without them leaves the scene's own settings alone.
    if (t.flags & SHAPE_FLAG_CCD)
        if (PxRigidDynamic *body = shape.getActor() ? shape.getActor()->is<PxRigidDynamic>() : nullptr)
            body->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, true);
    if (t.flags & SHAPE_FLAG_NO_SIMULATION) shape.setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
    if (t.flags & SHAPE_FLAG_NO_SCENE_QUERY) shape.setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
}

PxRigidActor &scene_actor(const PhysicsScene &s, u32 index) {
    TW_ASSERT(s.collection && index < s.actor_count(), "Physics scene actor %u out of range", index);
    return *rigid_actor(*s.collection, s.actor_word(index, physics_scene::ACTOR_SERIAL_ID));
}

// Row vector times the rotation (upper 3x3) of the pose.
PxVec3 rotated(const Vector3 &v, const Matrix4x4 &m) {
    float r[3];
    for (u32 c = 0; c < 3; ++c)
        r[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c];
    return PxVec3(r[0], r[1], r[2]);
}

} // namespace

PhysicsScene &PhysxPhysicsWorld::create_physics_scene(PhysicsScene &s, const void *data, u32 size,
                                                      IdString64 unit_resource) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // Comes before any change to PhysX objects, which must not be written while a step is running.
    // The other entry points below do the same.
    fetch_results();
    // Only the pointer is kept. The data must stay in place until destroy_physics_scene, because
    // its address is the registry's key and the actor tables are read from it later.
    s.data = static_cast<const u8 *>(data);
    s.size = size;
    // The shared part has to exist first: the instance part refers to objects in it, and PhysX
    // resolves those references through this collection while reading.
    PxCollection &shared = scene_registry->acquire(s, unit_resource);
    s.collection = scene_registry->read(s.data + s.trailer(physics_scene::INSTANCE_OFFSET),
                                        s.trailer(physics_scene::INSTANCE_SIZE), &shared, s.block);
    if (!s.collection)
        TW_ERROR("The physics layer refused the instance part of the physics scene of `%s`",
                 unit_resource.to_string());
    // Must run before the override loop, which dereferences the shapes it looks up.
    check_serial_ids(s, unit_resource);
    const u32 overrides = s.trailer(physics_scene::SHAPE_OVERRIDES);
    for (u32 i = 0; i < s.trailer(physics_scene::SHAPE_OVERRIDE_COUNT); ++i) {
        const u32 at = overrides + i * physics_scene::OVERRIDE_BYTES;
        // A template name of 0 is no override (as the scene's shape-flag source reads it).
        if (s.word(at + 4))
            override_shape(*found_as<PxShape>(*s.collection, s.word(at)), IdString32(s.word(at + 4)),
                           unit_resource);
    }
    return s;
}

void PhysxPhysicsWorld::destroy_physics_scene(PhysicsScene &s) {
    // A scene that was not created, or is already destroyed, has no data and is left alone.
    if (!s.data) return;
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    fetch_results();
    // The instance goes before the shared part because its objects still refer to that part's
    // objects. Actor records made from this scene point at PhysX actors in this block, so they
    // must be removed earlier.
    scene_registry->free(s.collection, s.block);
    scene_registry->release(s);
    // The reset comes last, since release still needs the data pointer to find its key.
    s = PhysicsScene();
}

Actor *PhysxPhysicsWorld::create_scene_actor(PhysicsScene &s, u32 index, SceneGraph &graph, void *owner,
                                             Unit *unit) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    fetch_results();
    PxRigidActor &px = scene_actor(s, index);
    const u32 node_name = s.actor_word(index, physics_scene::ACTOR_NODE);
    u32 node = 0;
    // Takes the first node with the actor's name. Running off the end means that the graph has no
    // such node, which the assertion reports.
    while (node < graph.node_count && graph.names[node] != node_name)
        ++node;
    TW_ASSERT(node < graph.node_count, "Physics scene actor %u has no node", index);
    const Matrix4x4 &pose = graph.world[node];
    // The actor is not in the scene yet, so it is placed without waking it. The transform takes
    // rotation and position only; the scale in the pose is applied to the shapes further down.
    px.setGlobalPose(matrix_to_transform(pose), false);

    // Joints to the world take their world side from the unit's root pose now.
    const u32 list = s.actor_word(index, physics_scene::ACTOR_JOINT_LIST);
    // Matrices here act on row vectors, so the left factor applies first: a joint's own frame,
    // then the scene's reference matrix, then the root node's world pose.
    const Matrix4x4 reference = math::multiply(s.reference_matrix(), graph.world[0]);
    for (u32 i = 0; i < s.actor_word(index, physics_scene::ACTOR_JOINT_COUNT); ++i) {
        const u32 entry = joint_entry(s, s.word(list + 4 * i));
        PxJoint &joint = *joint_of(*s.collection, s.word(entry + physics_scene::JOINT_SERIAL_ID));
        PxRigidActor *a0, *a1;
        joint.getActors(a0, a1);
        if (a0 && a1) continue; // both frames are the actors' own
        // The missing actor is the world side: with a0 present the frame of side 1 is set,
        // otherwise that of side 0.
        joint.setLocalPose(a0 ? 1 : 0, matrix_to_transform(math::multiply(s.matrix(entry), reference)));
    }

    ActorShapeFlags *flags = make_new<PhysicsSceneShapeFlags>(world_allocator, s.data, s.size, index);
    Actor *actor =
        actors.allocate({this, &px, owner, unit, s.actor_word(index, physics_scene::ACTOR_NAME), flags});
    // The way back from the PhysX actor to its record; apply_scene_actor_velocities uses it to
    // find the record of a body that wakes.
    px.userData = actor;
    actor->scene_graph = &graph;
    actor->node = node;
    // The record keeps the scale as measured, before clamping. unscale_scene_actor needs it to
    // work out the reciprocal.
    pose_scale(pose, actor->scale);
    scale_actor(px, {actor->scale[0], actor->scale[1], actor->scale[2]});
    px.setActorFlag(PxActorFlag::eSEND_SLEEP_NOTIFIES, true); // the awake list follows sleep reports
    scene->addActor(px);
    // A dynamic body joins just one of the two lists, chosen by its kinematic flag; a static actor
    // joins neither.
    if (PxRigidDynamic *body = px.is<PxRigidDynamic>()) {
        if (body->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC))
            join_actor_list(kinematic_actors, *actor, &Actor::kinematic_index);
        else
            join_actor_list(awake_dynamic, *actor, &Actor::awake_index);
    }
    // The five event ids are consecutive 4-byte words in the actor's entry.
    for (u32 i = 0; i < 5; ++i)
        actor->event_ids[i] = s.actor_word(index, physics_scene::ACTOR_EVENTS + 4 * i);
    return actor;
}

void PhysxPhysicsWorld::unscale_scene_actor(Actor &actor) {
    // The reciprocal of what scaling applied, so that a clamped axis comes back too.
    const float *s = actor.scale;
    // For a node scale of (2, 0, 1) scaling used (2, 1e-5, 1), so the reciprocals passed here are
    // (0.5, 1e5, 1).
    scale_actor(*actor.px_actor,
                {1.0f / scale_floor(s[0]), 1.0f / scale_floor(s[1]), 1.0f / scale_floor(s[2])});
    // With the scale back at 1, a second call passes (1, 1, 1), on which scale_actor returns at
    // once.
    actor.scale[0] = actor.scale[1] = actor.scale[2] = 1.0f;
}

PxRigidActor *PhysxPhysicsWorld::destroy_scene_actor(Actor *actor) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    fetch_results();
    // The scale is read from the record, so this must come before the record is removed. The
    // geometry is changed in place: without this step, creating the same scene actor again would
    // scale a sphere's radius a second time.
    unscale_scene_actor(*actor);
    return remove_actor_record(actor);
}

void PhysxPhysicsWorld::destroy_scene_actors(Actor *const *records, u32 count) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    fetch_results();
    // Null entries are skipped. All actors are unscaled before the first record goes, as the
    // scales are kept in the records.
    for (u32 i = 0; i < count; ++i)
        if (records[i]) unscale_scene_actor(*records[i]);
    remove_actor_records(records, count, false);
}

void PhysxPhysicsWorld::apply_scene_actor_velocities(const PhysicsScene &s, u32 index, const Matrix4x4 &pose,
                                                     bool wake) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    fetch_results();
    PxRigidDynamic *body = scene_actor(s, index).is<PxRigidDynamic>();
    // Static actors have no velocity and kinematic ones move by their targets, so both are left
    // out.
    if (!body || body->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC)) return;
    // Read before the velocities are set, since setting them may wake the body. Only a change from
    // asleep to awake adds the actor to the awake list.
    const bool slept = body->isSleeping();
    body->setLinearVelocity(rotated(s.actor_vector(index, physics_scene::ACTOR_LINEAR_VELOCITY), pose), wake);
    body->setAngularVelocity(rotated(s.actor_vector(index, physics_scene::ACTOR_ANGULAR_VELOCITY), pose),
                             wake);
    if (slept && !body->isSleeping())
        if (Actor *actor = static_cast<Actor *>(body->userData))
            join_actor_list(awake_dynamic, *actor, &Actor::awake_index);
}

void PhysxPhysicsWorld::break_scene_joints(const PhysicsScene &a, u32 index_a, const PhysicsScene &b,
                                           u32 index_b) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    // Each index is looked up in its own scene, so the two actors may belong to different
    // instances.
    break_constraints_between(scene_actor(a, index_a), scene_actor(b, index_b));
}

} // namespace tarrowen
