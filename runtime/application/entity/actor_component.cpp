/*
 * Turns actor records of entity data into physics actors and ties their lifetime to the entity.
 * Spawning walks the records, fills a description from the current physics properties and the
 * record's shapes, and hands it to create_actor, which places the actor relative to the entity's
 * transform and stores its pointer in a new instance. Destroying, moving and relocating instances
 * keep each pointer in a single slot of `actors`. The physics world and the entity manager must
 * outlive the component, whose destructor calls both.
 */
#include "application/entity/actor_component.h"

#include "application/entity/entity_manager.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_mesh_factory.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine/scene_resource/scene_resource.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/math_helpers.h"

#include <cstring>

namespace tarrowen {

namespace {

enum ShapeKind : u32 { SPHERE = 0, BOX = 1, CAPSULE = 2, MESH = 3, CONVEX = 4, PLANE = 6 };

// Copies the bytes because records need not be aligned for T: in a buffer's first record the
// parameters of the first shape start at 84 + 80 = 164, which is no multiple of 8 although a mesh
// shape reads a u64 there.
template <typename T> T read(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Nine floats of rotation rows, three of position and three of scale: row r of the rotation
// scaled by scale r, the position last.
Matrix4x4 pose_of(const u8 *p) {
    float f[15];
    memcpy(f, p, sizeof f);
    return {{{f[0] * f[12], f[1] * f[12], f[2] * f[12], 0},
             {f[3] * f[13], f[4] * f[13], f[5] * f[13], 0},
             {f[6] * f[14], f[7] * f[14], f[8] * f[14], 0},
             {f[9], f[10], f[11], 1}}};
}

u32 shape_count(const u8 *record) {
    return read<u32>(record + 80);
}

// The shape templates of one spawned actor, looked up in the current physics properties each time,
// as unit actors do. Keeps its own copy of the names: the entity data may go before the actor.
class EntityShapeFlags : public ActorShapeFlags {
public:
    EntityShapeFlags(Allocator &a, const u8 *record) : templates(a) {
        const u32 n = shape_count(record);
        templates.resize(n);
        for (u32 s = 0; s < n; ++s)
            templates[s] =
                read<u32>(record + ActorComponent::RECORD_BYTES + s * ActorComponent::SHAPE_RECORD_BYTES + 8);
    }
    bool is_trigger(u32 s) const override { return flags(s) & SHAPE_FLAG_TRIGGER; }
    // A trigger is kept out of the simulation even when its template lacks the no-simulation flag.
    bool is_simulation_enabled(u32 s) const override {
        return !(flags(s) & (SHAPE_FLAG_NO_SIMULATION | SHAPE_FLAG_TRIGGER));
    }
    bool is_scene_query_enabled(u32 s) const override { return !(flags(s) & SHAPE_FLAG_NO_SCENE_QUERY); }
    bool solves_contacts(u32 s) const override { return !(flags(s) & SHAPE_FLAG_NO_CONTACT_SOLVING); }

private:
    // Without loaded properties every template is the default, as in the description.
    u32 flags(u32 s) const {
        const PhysicsProperties *properties = physics_properties::current();
        // An index past the recorded shapes has no flags, which makes it simulated, queried and
        // contact-solving, and no trigger.
        if (s >= templates.size()) return 0;
        return properties ? properties->shape_template(IdString32(templates[s])).flags
                          : physics_properties::DEFAULT_SHAPE.flags;
    }
    Array<u32> templates;
};

// The parameters hold the u64 name of a scene resource, then at byte 8 the u32 name of a mesh in
// it. Names and meshes are parallel arrays, searched up to the end of the shorter one. The first
// match decides; an unknown name or an empty mesh slot gives null.
physx::PxBase *scene_mesh(ResourceManager &resources, const u8 *parameters, bool convex) {
    static const IdString64 SCENE("scene");
    const auto *scene =
        static_cast<const SceneResource *>(resources.get_void_ptr(SCENE, IdString64(read<u64>(parameters))));
    const u32 name = read<u32>(parameters + 8);
    const Array<u32> &ids = convex ? scene->convex_mesh_ids : scene->triangle_mesh_ids;
    const Array<PhysicsMesh *> &meshes = convex ? scene->convex_meshes : scene->triangle_meshes;
    for (u32 i = 0; i < ids.size() && i < meshes.size(); ++i)
        if (ids[i] == name) return meshes[i] ? meshes[i]->px_mesh() : nullptr;
    return nullptr;
}

// Record i belongs to entities[indices[i]]. A record's length depends on its shape count, so
// records can only be reached in order: one with two shapes takes 84 + 2 * 96 = 276 bytes.
void spawn_actors(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                  u32 data_size) {
    auto &self = *static_cast<ActorComponent *>(context);
    const u8 *record = static_cast<const u8 *>(data);
    const u8 *end = record + data_size;
    for (u32 i = 0; i < n; ++i) {
        // The header has to fit before its shape count, at byte 80, may be read; only then can the
        // full length be checked.
        TW_ASSERT(end - record >= ActorComponent::RECORD_BYTES,
                  "Corrupt entity data: actor %u of %u past %u bytes", i, n, data_size);
        // Computed in 64 bits, since 44739243 shapes of 96 bytes would wrap to 32 in 32 bits and
        // pass the size check.
        const u64 bytes =
            ActorComponent::RECORD_BYTES + u64(shape_count(record)) * ActorComponent::SHAPE_RECORD_BYTES;
        TW_ASSERT(u64(end - record) >= bytes, "Corrupt entity data: the shapes of actor %u run past %u bytes",
                  i, data_size);
        TempAllocator scratch;
        ActorDesc desc(scratch);
        self.fill_actor_desc(record, desc);
        // Taken from the physics world's allocator, not from scratch, because the actor keeps the
        // flags beyond this loop.
        auto *flags = make_new<EntityShapeFlags>(self.physics_world->allocator(),
                                                 self.physics_world->allocator(), record);
        self.create_actor(entities[indices[i]], read<u32>(record + 76), desc, pose_of(record + 12), flags);
        record += bytes;
    }
}

void destroy_entity_actors(void *listener, Entity entity) {
    static_cast<ActorComponent *>(listener)->destroy_all(entity);
}

} // namespace

ActorComponent::ActorComponent(Allocator &backing, EntityManager &entities, ResourceManager *resources,
                               PhysxPhysicsWorld &physics_world, TransformComponent *transforms,
                               SceneGraphComponent *scene_graphs)
    : MultiComponentManager("actor_component", backing, entities), resources(resources),
      physics_world(&physics_world), transforms(transforms), scene_graphs(scene_graphs),
      listener_key(entities.add_listener(this)), actors(nullptr) {
    // Called here rather than in a base constructor, where the virtual instance_size and
    // relocate_data would not yet reach this class.
    allocate(256);
}

ActorComponent::~ActorComponent() {
    for (u32 i = 1; i < count; ++i)
        on_destroy(i);
    entities->remove_listener(listener_key);
}

void ActorComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("actor", spawn_actors, nullptr, this);
}

void ActorComponent::on_destroy(u32 i) {
    if (actors[i]) physics_world->destroy_actor(actors[i]);
    actors[i] = nullptr;
}

// Clearing the source leaves one slot owning the actor, so a later on_destroy of the vacated slot
// cannot destroy it again.
void ActorComponent::move(u32 d, u32 s) {
    actors[d] = actors[s];
    actors[s] = nullptr;
}

void ActorComponent::relocate_data(void *data, u32, u32 old_capacity) {
    auto *moved = static_cast<Actor **>(data);
    if (old_capacity) memcpy(static_cast<void *>(moved), actors, sizeof(Actor *) * old_capacity);
    actors = moved;
}

void ActorComponent::fill_actor_desc(const u8 *record, ActorDesc &desc) const {
    // Without loaded properties every template is the default.
    const PhysicsProperties *properties = physics_properties::current();
    desc.actor = properties ? properties->actor_template(IdString32(read<u32>(record + 4)))
                            : physics_properties::DEFAULT_ACTOR;
    const u32 n = shape_count(record);
    for (u32 k = 0; k < n; ++k) {
        const u8 *shape = record + RECORD_BYTES + k * SHAPE_RECORD_BYTES;
        ShapeDesc s;
        // Each shape kind writes only its own parameters below; whatever it does not write stays
        // zero.
        memset(static_cast<void *>(&s), 0, sizeof s);
        s.type = read<u32>(shape);
        s.material = properties ? properties->material_template(IdString32(read<u32>(shape + 4)))
                                : physics_properties::DEFAULT_MATERIAL;
        s.shape = properties ? properties->shape_template(IdString32(read<u32>(shape + 8)))
                             : physics_properties::DEFAULT_SHAPE;
        s.local_pose = pose_of(shape + 12);
        const u8 *parameters = shape + 80;
        switch (s.type) {
        case SPHERE:
            memcpy(&s.radius, parameters, 4);
            break;
        case BOX:
        case PLANE:
            memcpy(s.half_extents, parameters, 12);
            break;
        case CAPSULE:
            memcpy(&s.capsule, parameters, 8);
            break;
        case MESH:
        case CONVEX:
            s.mesh = resources ? scene_mesh(*resources, parameters, s.type == CONVEX) : nullptr;
            break;
        default:
            // Reported under this source's fixed name and line, as crash reports have always shown it.
            error_handler::error(CRASH_KIND_FATAL, "runtime/application/entity/actor_component", 286,
                                 "tarrowen::ActorComponent::Internal::fill_actor_desc", "Unknown shape");
        }
        desc.shapes.push_back(s);
    }
    desc.resource_word = 1;
    // A mass of 0 in the record keeps the template's mass; 2.5 replaces it.
    const float mass = read<float>(record + 8);
    if (mass != 0.0f) desc.actor.mass = mass;
}

u64 ActorComponent::create_actor(Entity entity, u32 node_name, const ActorDesc &desc,
                                 const Matrix4x4 &local_pose, ActorShapeFlags *shape_flags) {
    // Makes a transform when the entity has none, so that there is a world matrix to place the
    // actor in. The local pose is the left factor: one at (1, 0, 0) under an unrotated, unscaled
    // entity at (10, 0, 0) puts the actor at (11, 0, 0).
    const u32 t = transforms->create(entity);
    const Matrix4x4 pose = math::multiply(local_pose, transforms->world[t]);
    Actor *actor = physics_world->create_actor(desc, shape_flags, pose, this, nullptr, nullptr, nullptr);
    // Checked before create_instance, so a failure leaves no instance without an actor.
    if (!actor) return 0;
    actor->entity = entity;
    const SceneGraph *graph = node_name && scene_graphs ? scene_graphs->scene_graph(entity) : nullptr;
    if (graph) {
        u32 node = 0;
        for (u32 k = 0; k < graph->node_count; ++k)
            if (graph->names[k] == node_name) {
                node = k;
                break;
            }
        actor->entity_scene_graphs = scene_graphs;
        actor->node = node;
    } else {
        // Without a graph to name a node in, the actor follows the transform.
        actor->entity_transforms = transforms;
        actor->node = Actor::NONE;
    }
    const u64 made = create_instance(entity);
    // `actors` is indexed only after create_instance, which may have grown the buffer and
    // repointed it. The low 32 bits of the packed result are the instance.
    actors[u32(made)] = actor;
    entities->add_destroy_callback(entity, listener_key, destroy_entity_actors);
    return made;
}

} // namespace tarrowen
