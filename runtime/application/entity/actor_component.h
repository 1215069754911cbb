#pragma once

#include "application/entity/multi_component_manager.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Actor;
class ActorShapeFlags;
class PhysxPhysicsWorld;
class ResourceManager;
class SceneGraphComponent;
class TransformComponent;
struct ActorDesc;

// Physics actors of entities, several per entity, in the world's physics world. An actor follows
// its entity's transform or a node of the entity's scene graph; the simulation writes the poses of
// simulated ones back into the transforms.
class ActorComponent : public MultiComponentManager {
public:
    enum : u32 { RECORD_BYTES = 84, SHAPE_RECORD_BYTES = 96 };

    ActorComponent(Allocator &backing, EntityManager &entities, ResourceManager *resources,
                   PhysxPhysicsWorld &physics_world, TransformComponent *transforms,
                   SceneGraphComponent *scene_graphs);
    ~ActorComponent() override;

    void register_types(EntitySpawner &spawner) override;
    void on_create(u32) override {}
    void on_destroy(u32 instance) override;
    void before_move(u32, u32) override {}
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return sizeof(Actor *); }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // The actor at `local_pose` in the entity's transform; it follows the named node of the entity's
    // scene graph (node 0 when the graph lacks the name) or, with name 0 or no graph, the transform.
    // Returns {instance, id} packed, 0 when the physics world made no actor. `shape_flags` goes to
    // the actor, which owns it.
    u64 create_actor(Entity entity, u32 node_name, const ActorDesc &desc, const Matrix4x4 &local_pose,
                     ActorShapeFlags *shape_flags);
    // Fills the description from an actor record (header and shape records) of entity data.
    void fill_actor_desc(const u8 *record, ActorDesc &desc) const;

    ResourceManager *resources;
    PhysxPhysicsWorld *physics_world;
    TransformComponent *transforms;
    SceneGraphComponent *scene_graphs;
    u32 listener_key;
    Actor **actors;
};

} // namespace tarrowen
