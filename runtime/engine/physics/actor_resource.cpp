#include "engine/physics/actor_resource.h"

#include "engine/physics/actor_desc.h"
#include "engine/physics/physics_mesh_factory.h"
#include "foundation/utility/error_handler.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// Fatal texts name this source, whatever the build's paths are.
const char *const SOURCE = "runtime/engine/physics/actor_resource";

template <typename T> T read(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

ActorDesc::ActorDesc(Allocator &a) : resource_word(1), shapes(a), actor(physics_properties::DEFAULT_ACTOR) {
    for (u32 &id : ids)
        id = 0xFFFFFFFF;
}

u32 ActorResource::word(u32 offset) const {
    return read<u32>(data + offset);
}

float ActorResource::mass_override() const {
    return read<float>(data + 4);
}

u32 ActorResource::shape_word(u32 i, u32 offset) const {
    return read<u32>(shape(i) + offset);
}

void ActorResource::make_actor_desc(ActorDesc &desc) const {
    const PhysicsProperties &properties = *physics_properties::current();
    desc.actor = properties.actor_template(IdString32(actor_template()));
    const u32 n = shape_count();
    desc.shapes.reserve(desc.shapes.size() + n);
    for (u32 i = 0; i < n; ++i) {
        const u8 *record = shape(i);
        ShapeDesc s;
        memset(static_cast<void *>(&s), 0, sizeof s);
        s.type = read<u32>(record + SHAPE_TYPE);
        s.material = properties.material_template(IdString32(read<u32>(record + SHAPE_MATERIAL)));
        s.shape = properties.shape_template(IdString32(read<u32>(record + SHAPE_TEMPLATE)));
        s.resource_word = read<u32>(record + SHAPE_RESOURCE_WORD);
        memcpy(&s.local_pose, record + SHAPE_POSE, sizeof s.local_pose);
        const u8 *g = record + SHAPE_GEOMETRY;
        switch (s.type) {
        case SHAPE_SPHERE:
            s.radius = read<float>(g);
            break;
        case SHAPE_BOX:
            memcpy(s.half_extents, g, sizeof s.half_extents);
            break;
        case SHAPE_CAPSULE:
            s.capsule.radius = read<float>(g);
            s.capsule.length = read<float>(g + 4);
            break;
        case SHAPE_TRIANGLE_MESH:
        case SHAPE_CONVEX_MESH: {
            PhysicsMesh *mesh = read<PhysicsMesh *>(g);
            s.mesh = mesh ? mesh->px_mesh() : nullptr;
            break;
        }
        case SHAPE_HEIGHT_FIELD:
            s.height_field.height_field = read<physx::PxHeightField *>(g);
            s.height_field.extra = read<u64>(g + 8);
            s.height_field.height_scale = read<float>(g + 16);
            s.height_field.row_scale = read<float>(g + 20);
            s.height_field.column_scale = read<float>(g + 24);
            s.height_field.multi_material = g[28];
            break;
        default:
            // Planes come only from scripts; anything else here is damaged data.
            error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__,
                                 "tarrowen::ActorResource::make_actor_desc",
                                 "Unsupported shape type %u in an actor description", s.type);
        }
        desc.shapes.push_back(s);
    }
    for (u32 i = 0; i < 6; ++i)
        desc.ids[i] = id(i);
    desc.resource_word = resource_word();
    if (mass_override() != 0.0f) desc.actor.mass = mass_override();
}

Matrix4x4 plane_pose(const float n[3]) {
    float y[3];
    if (fabsf(n[2]) >= 0.5f) {
        y[0] = 0.0f, y[1] = n[2], y[2] = -n[1];
    } else {
        y[0] = -n[1], y[1] = n[0], y[2] = 0.0f;
    }
    const float l = sqrtf(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    for (float &c : y)
        c = l < 0.0001f ? 0.0f : c / l;
    const float z[3] = {n[1] * y[2] - n[2] * y[1], n[2] * y[0] - n[0] * y[2], n[0] * y[1] - n[1] * y[0]};
    return {{{n[0], n[1], n[2], 0.0f},
             {y[0], y[1], y[2], 0.0f},
             {z[0], z[1], z[2], 0.0f},
             {0.0f, 0.0f, 0.0f, 1.0f}}};
}

u32 ResourceActorShapeFlags::flags(u32 shape) const {
    return physics_properties::current()
        ->shape_template(IdString32(resource.shape_word(shape, ActorResource::SHAPE_TEMPLATE)))
        .flags;
}

} // namespace tarrowen
