#pragma once

#include "application/entity/component_manager.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderWorldProxy;
class ResourceManager;
class SceneGraph;
class TransformComponent;

// Gives entities a scene graph copied from a "scene" resource, parented to the entity's transform,
// recomputed when either changes and sent to the render world once per frame.
class SceneGraphComponent : public ComponentManager {
public:
    enum : u32 { NAME_RECORD_BYTES = 8 };

    SceneGraphComponent(Allocator &backing, EntityManager &entities, RenderWorldProxy *render_world,
                        ResourceManager *resources, TransformComponent *transforms);
    ~SceneGraphComponent() override;

    void register_types(EntitySpawner &spawner) override;
    void on_create(u32) override {}
    void on_destroy(u32 instance) override { release(instance); }
    void before_move(u32, u32) override {}
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return sizeof(SceneGraph *); }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // Gives the instance a copy of the scene resource's graph, replacing the one it has.
    void set_scene(u32 instance, const SceneGraph &source);
    // The world poses from the local transforms under the entity's transform; the transforms on
    // the graph's nodes follow.
    void update_instance(u32 instance);
    void set_local_pose(u32 instance, u32 node, const LocalTransform &local);
    // One stream of the render world's next batch, with the poses of every graph updated since.
    void flush();

    // The entity's graph, null without an instance.
    SceneGraph *scene_graph(Entity entity) const;
    // The node's world pose, null for an entity without a graph or a node outside it.
    const Matrix4x4 *world_pose(Entity entity, u32 node) const;
    // The transform component moved the entity.
    void transform_changed(Entity entity);

    RenderWorldProxy *render_world;
    ResourceManager *resources;
    TransformComponent *transforms;
    SceneGraph **graphs;
    Array<u32> dirty;

private:
    void release(u32 instance);
};

} // namespace tarrowen
