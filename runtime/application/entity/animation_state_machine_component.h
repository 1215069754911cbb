#pragma once

#include "application/entity/component_manager.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class AnimationBlenderComponent;
class AnimationStateMachine;
class ResourceManager;
class SceneGraphComponent;
struct AnimationStateMachineResource;

// Gives entities an animation state machine driving their animation blender, updated on the
// calling thread with events that go nowhere.
class AnimationStateMachineComponent : public ComponentManager {
public:
    enum : u32 { SPAWN_RECORD_BYTES = 16 };

    AnimationStateMachineComponent(const char *allocator_name, Allocator &backing, EntityManager &entities,
                                   ResourceManager *resources, SceneGraphComponent *scene_graphs,
                                   AnimationBlenderComponent *blenders);
    ~AnimationStateMachineComponent() override;

    void register_types(EntitySpawner &spawner) override;
    void on_create(u32) override {}
    void on_destroy(u32 instance) override;
    void before_move(u32, u32) override {}
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return sizeof(void *); }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // Replaces the entity's machine; the entity gets a blender over `bones` when it has none. The
    // instance holds no machine when the entity can have no blender or the machine's bone weights
    // do not fit the bones (logged).
    u32 create_state_machine(Entity entity, const AnimationStateMachineResource &resource, IdString64 name,
                             const void *bones);
    void update(float dt);

    ResourceManager *resources;
    SceneGraphComponent *scene_graphs;
    AnimationBlenderComponent *blenders;
    AnimationStateMachine **state_machines;
};

} // namespace tarrowen
