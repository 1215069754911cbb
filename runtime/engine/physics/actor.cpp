/*
 * Reads and changes one PhysX rigid actor through its engine record. The shape methods walk the
 * shapes by index and pass the same index to shape_flags to learn what a shape was made with, so
 * both must keep the same order. The collision and scene-query switches remember their last value
 * in the record and return early when it matches. Both height-field replacements end in one shared
 * writer. Methods that rewrite shape flags or height samples hold the world lock while they do it.
 */
#include "engine/physics/actor.h"

#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"

#include <math.h>

namespace tarrowen {

using memory_globals::NewDeleteTrapOff;

namespace {

// Asks for one pointer starting at index i. Past the last shape nothing is written and the result
// stays null, so callers keep i below getNbShapes().
physx::PxShape *shape_at(physx::PxRigidActor &actor, u32 i) {
    physx::PxShape *shape = nullptr;
    actor.getShapes(&shape, 1, i);
    return shape;
}

} // namespace

void Actor::set_collision_enabled(bool enabled) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (collision_enabled == u8(enabled)) return;
    ScopedLock guard(world->world_lock);
    const u32 n = px_actor->getNbShapes();
    for (u32 i = 0; i < n; ++i) {
        physx::PxShape *shape = shape_at(*px_actor, i);
        // Both flags change in one call: a shape may not be a trigger and simulate at once.
        const bool simulates = enabled && shape_flags->is_simulation_enabled(i);
        // Turning collision on restores each shape's own setup instead of setting every flag: a
        // trigger shape comes back with trigger on and simulation off, and a shape made without
        // simulation stays without it.
        const bool trigger = enabled && shape_flags->is_trigger(i);
        physx::PxShapeFlags flags = shape->getFlags();
        flags = flags.with(physx::PxShapeFlag::eSIMULATION_SHAPE, simulates);
        flags = flags.with(physx::PxShapeFlag::eTRIGGER_SHAPE, trigger);
        shape->setFlags(flags);
    }
    // The next call's early return decides by this value alone, so it must match what was just
    // written to the shapes.
    collision_enabled = enabled;
}

// Independent of the collision switch: an actor can be found by queries while its collision is
// off, and the reverse. Only one flag changes, so setFlag is enough and leaves the simulation and
// trigger flags as they are.
void Actor::set_scene_query_enabled(bool enabled) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (scene_query_enabled == u8(enabled)) return;
    ScopedLock guard(world->world_lock);
    const u32 n = px_actor->getNbShapes();
    for (u32 i = 0; i < n; ++i)
        shape_at(*px_actor, i)
            ->setFlag(physx::PxShapeFlag::eSCENE_QUERY_SHAPE,
                      enabled && shape_flags->is_scene_query_enabled(i));
    scene_query_enabled = enabled;
}

void Actor::disable_contact_response() {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    if (!contact_response_enabled) return;
    const u32 n = px_actor->getNbShapes();
    for (u32 i = 0; i < n; ++i) {
        physx::PxShape *shape = shape_at(*px_actor, i);
        physx::PxFilterData data = shape->getSimulationFilterData();
        // Only bit 30 is cleared and the rest of the filter word survives: 0xC0000001 becomes
        // 0x80000001.
        data.word1 &= ~(1u << 30);
        shape->setSimulationFilterData(data);
    }
    contact_response_enabled = 0;
}

// Reads the live flags, not the ones the shapes were made with, so the answer follows
// set_collision_enabled: with collision off, even a triangle mesh gives false.
bool Actor::has_simulated_mesh_shapes() const {
    const u32 n = px_actor->getNbShapes();
    for (u32 i = 0; i < n; ++i) {
        const physx::PxShape *shape = shape_at(*px_actor, i);
        const physx::PxGeometryType::Enum type = shape->getGeometryType();
        if ((shape->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE) &&
            (type == physx::PxGeometryType::ePLANE || type == physx::PxGeometryType::eTRIANGLEMESH ||
             type == physx::PxGeometryType::eHEIGHTFIELD))
            return true;
    }
    return false;
}

namespace {

physx::PxShape *first_height_field(physx::PxRigidActor &actor) {
    const u32 n = actor.getNbShapes();
    for (u32 i = 0; i < n; ++i) {
        physx::PxShape *shape = shape_at(actor, i);
        if (shape->getGeometryType() == physx::PxGeometryType::eHEIGHTFIELD) return shape;
    }
    return nullptr;
}

// The geometry is a copy that points at the shape's own height field, so the samples change in
// place and no new field is made. Both replace methods call this with the world lock already held.
void write_height_field(physx::PxShape &shape, const void *samples) {
    const physx::PxHeightFieldGeometry geometry = shape.getGeometry().heightField();
    physx::PxHeightField &field = *geometry.heightField;
    physx::PxHeightFieldDesc desc;
    desc.nbRows = field.getNbRows();
    desc.nbColumns = field.getNbColumns();
    desc.samples.data = samples;
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    // A field of 3 rows and 4 columns takes 12 samples of 4 bytes, 48 bytes, and the caller's
    // buffer must hold that much.
    desc.samplesByteSize = desc.nbRows * desc.nbColumns * u32(sizeof(physx::PxHeightFieldSample));
    desc.thickness = field.getThickness();
    // Offsets 0, 0 and a description of full size overwrite the whole field. The last argument
    // lets the bounds shrink, so lowering the highest peak also lowers the field's height range.
    field.modifySamples(0, 0, desc, true);
    shape.setGeometry(geometry); // the shape takes the new heights in only when set again
}

} // namespace

void Actor::replace_height_field_samples(const void *samples) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    ScopedLock guard(world->world_lock);
    if (physx::PxShape *shape = first_height_field(*px_actor)) write_height_field(*shape, samples);
}

bool Actor::height_field_size(ActorHeightFieldSize &size) const {
    physx::PxShape *shape = first_height_field(*px_actor);
    if (!shape) return false;
    const physx::PxHeightFieldGeometry geometry = shape->getGeometry().heightField();
    size = {geometry.heightField->getNbRows(), geometry.heightField->getNbColumns(), geometry.heightScale};
    return true;
}

void Actor::replace_height_field_heights(const float *heights) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    ScopedLock guard(world->world_lock);
    physx::PxShape *shape = first_height_field(*px_actor);
    if (!shape) return;
    const physx::PxHeightFieldGeometry geometry = shape->getGeometry().heightField();
    const physx::PxHeightField &field = *geometry.heightField;
    const u32 rows = field.getNbRows(), columns = field.getNbColumns();
    TempAllocator scratch;
    // The size is widened to 64 bits before multiplying so that it cannot wrap. The buffer belongs
    // to scratch and is needed until write_height_field returns.
    physx::PxHeightFieldSample *samples = static_cast<physx::PxHeightFieldSample *>(
        scratch.allocate(u64(rows) * columns * sizeof(physx::PxHeightFieldSample), 4).pointer);
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c) {
            const float steps = roundf(heights[r * columns + c] / geometry.heightScale);
            physx::PxHeightFieldSample &sample = samples[r * columns + c];
            // The old sample is copied whole first, so its materials and the diagonal of its cell
            // stay and only the height is replaced.
            sample = field.getSample(r, c);
            // The clamp comes before the cast because converting an out-of-range float to an
            // integer is undefined. With a height scale of 0.01, 1.234 m gives 123 steps, while
            // 400 m would give 40000 and is stored as 32767. A NaN fails the first comparison and
            // becomes -32768.
            sample.height = i16(steps > -32768.0f ? (steps < 32767.0f ? steps : 32767.0f) : -32768.0f);
        }
    write_height_field(*shape, samples);
}

bool Actor::is_simulated_dynamic() const {
    // is<> gives null for a static actor, so the kinematic flag is read only on a body that has
    // one.
    const physx::PxRigidDynamic *body = px_actor->is<physx::PxRigidDynamic>();
    return body && !body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC);
}

void Actor::set_velocity(const Vector3 &linear, const Vector3 &angular) {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    physx::PxRigidDynamic *body = px_actor->is<physx::PxRigidDynamic>();
    if (!body) return;
    body->setLinearVelocity(physx::PxVec3(linear.x, linear.y, linear.z));
    body->setAngularVelocity(physx::PxVec3(angular.x, angular.y, angular.z));
}

void Actor::world_pose(Quaternion &rotation, Vector3 &position) const {
    const physx::PxTransform t = px_actor->getGlobalPose();
    rotation = {t.q.x, t.q.y, t.q.z, t.q.w};
    position = {t.p.x, t.p.y, t.p.z};
}

Vector3 Actor::center_of_mass() const {
    const physx::PxRigidDynamic *body = px_actor->is<physx::PxRigidDynamic>();
    const physx::PxTransform pose = px_actor->getGlobalPose();
    // PhysX keeps the centre of mass in the actor's own frame, so the pose must turn and move it.
    // An unrotated body at (10, 0, 0) with a local centre of (0, 1, 0) gives (10, 1, 0).
    const physx::PxVec3 c = body ? pose.transform(body->getCMassLocalPose().p) : pose.p;
    return {c.x, c.y, c.z};
}

// The direction must have unit length, as PhysX requires, and distances are then in world units.
// An actor without shapes leaves the result at no hit.
void Actor::raycast(ActorRaycastHit &hit, const Vector3 &from, const Vector3 &direction, float length) const {
    NewDeleteTrapOff trap; // the physics layer calls into Bullet
    hit = {0, length, {0, 0, 0}, NONE};
    const physx::PxVec3 origin(from.x, from.y, from.z);
    const physx::PxVec3 dir(direction.x, direction.y, direction.z);
    const physx::PxHitFlags flags(physx::PxU16(physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eNORMAL));
    const u32 n = px_actor->getNbShapes();
    for (u32 i = 0; i < n; ++i) {
        const physx::PxShape *shape = shape_at(*px_actor, i);
        const physx::PxGeometryHolder geometry = shape->getGeometry();
        physx::PxRaycastHit h;
        // Each shape's ray ends at the nearest hit so far, so a hit is always nearer.
        if (!physx::PxGeometryQuery::raycast(origin, dir, geometry.any(),
                                             shape_global_pose(*shape, *px_actor), hit.distance, flags, 1,
                                             &h))
            continue;
        hit.hit = 1;
        // This becomes the ray length for the remaining shapes. With a length of 50 and a first
        // hit at 20, the next shape is tested only up to 20.
        hit.distance = h.distance;
        hit.normal = {h.normal.x, h.normal.y, h.normal.z};
        switch (geometry.getType()) {
        case physx::PxGeometryType::eTRIANGLEMESH:
            hit.material = geometry.triangleMesh().triangleMesh->getTriangleMaterialIndex(h.faceIndex);
            break;
        case physx::PxGeometryType::eHEIGHTFIELD:
            hit.material = geometry.heightField().heightField->getTriangleMaterialIndex(h.faceIndex);
            break;
        default:
            // Clears the material left by a farther hit: if a mesh was hit at 20 and a sphere then
            // at 12, the mesh's material must not stay with the sphere.
            hit.material = NONE;
        }
    }
}

} // namespace tarrowen
