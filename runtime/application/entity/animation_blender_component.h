#pragma once

#include "application/entity/component_manager.h"

namespace tarrowen {

class AnimationBlender;
class AnimationPlayer;
class BlenderSceneGraphBinding;
class ResourceManager;
class SceneGraphComponent;
class TransformComponent;

// Gives entities a bone blender from a "bones" resource, bound to the nodes of the entity's scene
// graph and advanced once per frame in the world's animation job. Root motion moves the entity's
// transform; other bone poses go through its scene graph.
class AnimationBlenderComponent : public ComponentManager {
public:
    enum : u32 { NAME_RECORD_BYTES = 8 };

    // The player, line object and vector fields are the world's, handed to every blender.
    AnimationBlenderComponent(Allocator &backing, EntityManager &entities, ResourceManager *resources,
                              AnimationPlayer &player, void *line_object, void *vector_fields,
                              TransformComponent *transforms, SceneGraphComponent *scene_graphs);
    ~AnimationBlenderComponent() override;

    void register_types(EntitySpawner &spawner) override;
    void on_create(u32) override {}
    void on_destroy(u32 instance) override { release(instance); }
    void before_move(u32, u32) override {}
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return 2 * sizeof(void *); }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // The entity's blender over `bones`, replacing what it had; false (logged, nothing made) when
    // the entity has no scene graph for the bones to drive.
    bool create_for_entity(u32 &instance, Entity entity, const void *bones);
    // Time, layers, additive records and root motion of every blender, then its poses out.
    void update(float dt);
    AnimationBlender *blender(Entity entity) const;

    ResourceManager *resources;
    AnimationPlayer *player;
    void *line_object;
    void *vector_fields;
    TransformComponent *transforms;
    SceneGraphComponent *scene_graphs;
    AnimationBlender **blenders;
    BlenderSceneGraphBinding **bindings;

private:
    void release(u32 instance);
};

} // namespace tarrowen
