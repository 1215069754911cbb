#pragma once

#include "application/entity/component_manager.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderWorldProxy;
class SceneGraph;
class SceneGraphComponent;

// A local transform in a 64-byte slot; the last word travels with it unread.
struct TransformSlot {
    LocalTransform transform;
    u32 unused;
};
static_assert(sizeof(TransformSlot) == 64);

// Places entities in the world: a local transform, a world pose and a hierarchy in which an
// instance follows its parent's world pose or a node of the parent entity's scene graph. Mesh
// instances of entities without a scene graph hang on a one-node graph kept here per instance.
class TransformComponent : public ComponentManager {
public:
    enum : u32 { NO_NODE = 0xFFFFFFFF, SPAWN_RECORD_BYTES = 68, INSTANCE_BYTES = 152 };

    TransformComponent(Allocator &backing, EntityManager &entities, RenderWorldProxy *render_world);
    ~TransformComponent() override;

    void register_types(EntitySpawner &spawner) override;
    void on_create(u32 instance) override;
    void on_destroy(u32 instance) override;
    void before_move(u32 destination, u32 source) override;
    void move(u32 destination, u32 source) override;
    u32 instance_size() override { return INSTANCE_BYTES; }
    void relocate_data(void *data, u32 new_capacity, u32 old_capacity) override;

    // The world poses of the instance and its whole subtree, breadth first.
    void update(u32 instance);
    // Makes the instance a child of `parent`, keeping its local transform. False, with an error and
    // nothing changed, when the instance would become its own ancestor.
    bool link(u32 instance, u32 parent, u32 parent_node);
    void set_local_linked(u32 instance, u32 parent, u32 parent_node, const LocalTransform &local);
    void unlink(u32 instance);
    // The frame the instance's local transform is in: its parent's world pose or a node of the
    // parent entity's scene graph (the parent's pose when that entity has no such node).
    Matrix4x4 parent_world(u32 instance) const;
    const Matrix4x4 *world_pose(Entity entity) const;
    // Physics writes a body's pose back: the rotation is replaced, the axis scales stay.
    void set_world_rotation_position(u32 instance, const Quaternion &rotation, const Vector3 &position);
    SceneGraph &render_scene_graph(u32 instance);
    void refresh_render_scene_graphs();

    RenderWorldProxy *render_world;
    SceneGraphComponent *scene_graphs; // set by the world after construction
    TransformSlot *local;
    Matrix4x4 *world;
    u32 *parent;
    u32 *parent_node;
    u32 *first_child;
    u32 *next_sibling;
    SceneGraph **scene_graph;
    Array<u32> dirty;

private:
    void release_scene_graph(u32 instance);
};

} // namespace tarrowen
