/*
 * Builds a unit from its resource, keeps its links to other units, copies simulated actor poses
 * into its scene graph and passes Flow events to the hooks. The constructor goes from reference to
 * scene graph to Flow and may stop early, so the destructor tests what was reached before undoing
 * it. Links form an intrusive tree: each unit holds its first child, and siblings chain through
 * the units themselves.
 */
#include "application/application/unit_seam.h"

#include "application/unit/unit_resource.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"

#include <cstring>

namespace tarrowen {

Unit::Unit(Allocator &allocator, u64 id, ResourceManager *, const UnitResource *resource,
           const void *material, FlowOwner *flow_owner, World *world, const Matrix4x4 &pose, u32,
           const void *, u64, bool)
    : world(world), level(flow_owner ? flow_owner->level : nullptr), reference(0), id(id), resource(resource),
      material(material), scene_graph(allocator, resource ? resource->scene_graph.node_count : 0), flow{},
      actors(nullptr), actor_count(0), has_animation(resource ? resource->has_animation : 0), active(1),
      moving_index(UNIT_NOT_LISTED), awake_index(UNIT_NOT_LISTED), linked_index(UNIT_NOT_LISTED),
      moving_until_frame(0), link_parent(nullptr), first_child(nullptr), next_sibling(nullptr) {
    // Comes before the resource check because the destructor releases the reference
    // unconditionally, also for a unit made without a resource.
    reference = unit_reference::allocate(this);
    if (!resource) return;
    scene_graph.copy_from(resource->scene_graph);
    // The roots take the spawn pose into their local transforms; children follow their parents.
    scene_graph.update_all_transforms(&pose);
    for (u32 i = 0; i < scene_graph.node_count; ++i)
        if (scene_graph.link_kind(i) != SCENE_GRAPH_CHILD)
            scene_graph.local[i] = LocalTransform::from_matrix4x4(scene_graph.world[i]);

    const FlowData *graph = flow::compiled_graph(resource->flow_data.data(), resource->flow_data.size());
    // `flow` stays zeroed here, and a null `flow.flow` is what the triggers and the destructor
    // test.
    if (!graph) return;
    void *instance = nullptr;
    if (const u32 size = resource->flow_instance_data.size()) {
        instance = scene_graph.allocator.allocate(size, 16).pointer;
        memcpy(instance, resource->flow_instance_data.data(), size);
    }
    flow = {graph, instance, flow_owner, this};
    if (world) world->flow_input_registry->register_flow(flow);
}

Unit::~Unit() {
    // Children keep their place in the world's linked list; the next scene update unlinks them.
    set_link_parent(nullptr);
    // `next` is read before the child's link is cleared. Clearing both links leaves no child
    // pointing at the destroyed parent or at old siblings.
    for (Unit *child = first_child; child;) {
        Unit *next = child->next_sibling;
        child->link_parent = nullptr;
        child->next_sibling = nullptr;
        child = next;
    }
    // Unregisters while the context still points at a live instance block; the block is freed
    // after that.
    if (flow.flow && world) world->flow_input_registry->unregister_flow(flow);
    if (flow.instance) scene_graph.allocator.deallocate(flow.instance);
    unit_reference::release(reference);
}

u32 Unit::needs_update() const {
    u32 bits = 0;
    // A parent passes on its scene bit but not its physics bit, and the recursion carries it down
    // from the topmost parent. The frame limit is inclusive: with `moving_until_frame` 10, frame
    // 10 still counts as moving and frame 11 does not.
    if ((link_parent && (link_parent->needs_update() & UNIT_NEEDS_SCENE_UPDATE)) ||
        moving_until_frame >= world->frame_counter() || has_animation)
        bits |= UNIT_NEEDS_SCENE_UPDATE;
    for (u32 i = 0; i < actor_count; ++i)
        if (actors[i]->is_simulated() && actors[i]->awake_index != Actor::NONE)
            bits |= UNIT_NEEDS_PHYSICS_UPDATE;
    return bits;
}

bool Unit::has_physics_driven_actors() const {
    for (u32 i = 0; i < actor_count; ++i)
        if (actors[i]->is_simulated()) return true;
    return false;
}

void Unit::apply_actor_poses(BitArray &changed) {
    bool any = false;
    for (u32 i = 0; i < actor_count; ++i) {
        const Actor &a = *actors[i];
        if (!a.is_simulated() || a.node >= scene_graph.node_count) continue;
        Quaternion rotation;
        Vector3 position;
        a.world_pose(rotation, position);
        scene_graph.set_world_pose_from_actor(a.node, rotation, position);
        any = true;
    }
    // One update after all poses are written, so descendants are computed from the final poses.
    // Without a simulated actor on a valid node, `changed` is left alone.
    if (any) scene_graph.update_transforms(&changed);
}

void Unit::set_link_parent(Unit *parent) {
    if (link_parent) {
        // `p` addresses the pointer that leads to a unit, so the first child needs no special
        // case: removing B from A, B, C makes A's `next_sibling` C.
        for (Unit **p = &link_parent->first_child; *p; p = &(*p)->next_sibling) {
            if (*p != this) continue;
            *p = next_sibling;
            break;
        }
    }
    next_sibling = nullptr;
    link_parent = parent;
    if (!parent) return;
    next_sibling = parent->first_child;
    parent->first_child = this;
}

u32 Unit::link_depth() const {
    u32 depth = 0;
    for (const Unit *u = link_parent; u; u = u->link_parent)
        ++depth;
    return depth;
}

void Unit::trigger_flow_event(u32 event) {
    if (unit_flow_hooks.flow_event) unit_flow_hooks.flow_event(this, event);
    // The flush runs even when no hook is set, and it needs a unit that has a world.
    world->flush_flow_events();
}

void Unit::trigger_spawned_event() {
    if (flow.flow) trigger_flow_event(IdString32("unit_spawned").id());
}

void Unit::trigger_transform_changed_event() {
    if (flow.flow) trigger_flow_event(UNIT_TRANSFORM_CHANGED_EVENT);
}

void Unit::trigger_physics_flow_event(u32 flow_index, const void *record) {
    if (unit_flow_hooks.physics_flow_event) unit_flow_hooks.physics_flow_event(this, flow_index, record);
    world->flush_flow_events();
}

} // namespace tarrowen
