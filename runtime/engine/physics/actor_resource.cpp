/*
 * Turns an actor of a unit resource into the description a physics actor is created from,
 * resolving its template names through the current physics properties. Shapes are appended in
 * resource order, and ResourceActorShapeFlags later uses a shape's index to find its template
 * again. The pose helper builds a frame for plane shapes from the normal alone.
 */
#include "engine/physics/actor_resource.h"

#include "engine/physics/actor_desc.h"
#include "engine/physics/physics_mesh_factory.h"
#include "foundation/utility/error_handler.h"
#include "pxl/pxl.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// Fatal texts name this source, whatever the build's paths are.
const char *const SOURCE = "runtime/engine/physics/actor_resource";

// Null passes through, so a shape whose physics object has not been made gets a null mesh in its
// description.
physx::PxBase *px_object(PhysicsMesh *object) {
    return object ? object->px_mesh() : nullptr;
}

} // namespace

ActorDesc::ActorDesc(Allocator &a) : resource_word(1), shapes(a), actor(physics_properties::DEFAULT_ACTOR) {
    for (u32 &id : ids)
        id = 0xFFFFFFFF;
}

void ActorResource::make_actor_desc(ActorDesc &desc) const {
    const PhysicsProperties &properties = physics_properties::required();
    desc.actor = properties.actor_template(IdString32(actor_template));
    desc.shapes.reserve(desc.shapes.size() + shapes.size());
    for (const Shape &shape : shapes) {
        ShapeDesc s;
        // Clears the whole union, so the bytes that the shape's type does not use are zero.
        memset(static_cast<void *>(&s), 0, sizeof s);
        s.type = shape.type;
        s.material = properties.material_template(IdString32(shape.material_template));
        s.shape = properties.shape_template(IdString32(shape.shape_template));
        s.resource_word = shape.value;
        memcpy(&s.local_pose, shape.local_pose, sizeof s.local_pose);
        switch (s.type) {
        case SHAPE_SPHERE:
            s.radius = shape.geometry.radius;
            break;
        case SHAPE_BOX:
            memcpy(s.half_extents, shape.geometry.half_extents, sizeof s.half_extents);
            break;
        case SHAPE_CAPSULE:
            // The stored second value goes over as it is, as the description's cylinder length.
            s.capsule.radius = shape.geometry.capsule.radius;
            s.capsule.length = shape.geometry.capsule.half_height;
            break;
        case SHAPE_TRIANGLE_MESH:
        case SHAPE_CONVEX_MESH:
            s.mesh = px_object(shape.physics_object);
            break;
        case SHAPE_HEIGHT_FIELD: {
            const HeightField &h = shape.geometry.height_field;
            physx::PxBase *field = px_object(shape.physics_object);
            // is<> gives null when the object is of another type, so the description never carries
            // a wrongly cast pointer.
            s.height_field.height_field = field ? field->is<physx::PxHeightField>() : nullptr;
            // The two words before the scales (rows, then columns) travel with the description.
            s.height_field.extra = u64(h.rows) | u64(h.columns) << 32;
            s.height_field.height_scale = h.height_scale;
            s.height_field.row_scale = h.row_scale;
            s.height_field.column_scale = h.column_scale;
            s.height_field.multi_material = h.flags;
            break;
        }
        default:
            // Planes come only from scripts; anything else here is damaged data.
            error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__,
                                 "tarrowen::ActorResource::make_actor_desc",
                                 "Unsupported shape type %u in an actor description", s.type);
        }
        desc.shapes.push_back(s);
    }
    for (u32 i = 0; i < 6; ++i)
        desc.ids[i] = values[i];
    desc.resource_word = flag;
    // Must follow the template copy above, which would overwrite it. With a template mass of 10,
    // an override of 2.5 gives 2.5 and an override of 0 leaves 10.
    if (template_override != 0.0f) desc.actor.mass = template_override;
}

// PhysX planes face along their local X axis, so the normal becomes the first row. It is copied
// unscaled and must have unit length. Normal (1, 0, 0) gives the identity.
Matrix4x4 plane_pose(const float n[3]) {
    float y[3];
    // Both candidates are perpendicular to the normal. Choosing by the size of its Z part keeps
    // the candidate at least 0.5 long for a unit normal, so the division below is well
    // conditioned. Normal (0, 0, 1) takes this branch and gives Y = (0, 1, 0).
    if (fabsf(n[2]) >= 0.5f) {
        y[0] = 0.0f, y[1] = n[2], y[2] = -n[1];
    } else {
        y[0] = -n[1], y[1] = n[0], y[2] = 0.0f;
    }
    const float l = sqrtf(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    // A zero normal would divide by zero here; it gives zero axes instead.
    for (float &c : y)
        c = l < 0.0001f ? 0.0f : c / l;
    // Z is X cross Y, which keeps the frame right-handed: normal (0, 0, 1) gives Z = (-1, 0, 0).
    const float z[3] = {n[1] * y[2] - n[2] * y[1], n[2] * y[0] - n[0] * y[2], n[0] * y[1] - n[1] * y[0]};
    return {{{n[0], n[1], n[2], 0.0f},
             {y[0], y[1], y[2], 0.0f},
             {z[0], z[1], z[2], 0.0f},
             {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// Nothing is cached, so a later call sees properties that have changed since the actor was made.
// The resource must outlive this object, and the index must be below its shape count.
u32 ResourceActorShapeFlags::flags(u32 shape) const {
    return physics_properties::required()
        .shape_template(IdString32(resource->shapes[shape].shape_template))
        .flags;
}

} // namespace tarrowen
