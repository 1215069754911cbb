#pragma once

#include "application/application/flow_runtime_seam.h"
#include "application/scene_graph/scene_graph.h"
#include "application/unit/unit_reference.h"
#include "foundation/utility/id_string.h"

// Stand-ins for units until they exist: the fields the world keeps in a unit, its scene graph and
// actors, and the Flow triggers the world calls. A unit here is made with its resource's scene
// graph placed at the spawn pose, its compiled Flow and a copy of the Flow instance data, and
// nothing else of the resource.
namespace tarrowen {

class Level;
class ResourceManager;
class Actor;
class World;

struct UnitResource;

// The Flow triggers of units; tests record them here. Unset entries do nothing.
struct UnitFlowHooks {
    void (*flow_event)(Unit *unit, u32 event);
    void (*physics_flow_event)(Unit *unit, u32 flow_index, const void *record);
};
inline UnitFlowHooks unit_flow_hooks = {};

enum : u32 {
    UNIT_NOT_LISTED = 0xFFFFFFFF,
    UNIT_NEEDS_SCENE_UPDATE = 1,
    UNIT_NEEDS_PHYSICS_UPDATE = 2,
    UNIT_TRANSFORM_CHANGED_EVENT = 0x208003A5,
};

class Unit {
public:
    Unit(Allocator &allocator, u64 id, ResourceManager *resource_manager, const UnitResource *resource,
         const void *material, FlowOwner *flow_owner, World *world, const Matrix4x4 &pose, u32 override_count,
         const void *overrides, u64 level_id, bool level_placement);
    ~Unit();
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    // Takes the unit out of service; it keeps its slot and scene graph.
    void deactivate() { active = 0; }
    // UNIT_NEEDS_SCENE_UPDATE and UNIT_NEEDS_PHYSICS_UPDATE bits.
    u32 needs_update() const;
    bool has_physics_driven_actors() const;
    // Writes the poses of the simulated actors into their nodes and updates the descendants.
    void apply_actor_poses(BitArray &changed);
    // Unhooks from the old parent's children and goes to the front of the new parent's; null only
    // unhooks.
    void set_link_parent(Unit *parent);
    // The number of parent links above the unit, walked afresh on every call.
    u32 link_depth() const;

    void trigger_flow_event(u32 event);
    void trigger_spawned_event();
    void trigger_transform_changed_event();
    void trigger_physics_flow_event(u32 flow_index, const void *record);

    World *world;
    Level *level;
    UnitReference reference;
    u64 id;
    const UnitResource *resource;
    const void *material;
    SceneGraph scene_graph;
    FlowContext flow; // its instance block is the unit's copy of the resource's
    Actor **actors;   // not owned
    u32 actor_count;
    u8 has_animation;
    u8 active;

    u32 moving_index, awake_index, linked_index;
    u32 moving_until_frame;
    Unit *link_parent, *first_child, *next_sibling;
};

} // namespace tarrowen
