#pragma once

#include "application/flow/flow_context.h"
#include "application/unit/unit_reference.h"
#include "engine/physics/physics_scene.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/dynamic_data_store.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Actor;
class AnimationBlender;
class AnimationStateMachine;
struct ProximityGroup;
class Camera;
class Level;
class Light;
class LODObject;
class TerrainObject;
class Mover;
struct Vehicle;
struct VehicleDesc;
class MaterialManager;
class RenderWorldProxy;
class ResourceManager;
class World;
struct ActorResource;
struct JointDesc;
struct JointHandle;
struct UnitHitBoxSet;
struct UnitResource;

enum : u32 {
    UNIT_NOT_LISTED = 0xFFFFFFFF,
    UNIT_NEEDS_SCENE_UPDATE = 1,
    UNIT_NEEDS_PHYSICS_UPDATE = 2,
    UNIT_TRANSFORM_CHANGED_EVENT = 0x208003A5,
    UNIT_SPAWNED_EVENT = 0xC72F6848,
    UNIT_UNSPAWNED_EVENT = 0xEF55A45B,
    UNIT_EVENT_KIND = 0xE0A48D0B,
    UNIT_NO_ACTOR = 0xFFFFFFFF,
    UNIT_ALL_CONTEXTS = 255,
};

// A pose override of a spawn: the node of that name gets this local transform.
struct UnitPoseOverride {
    float position[3];
    u32 node_name; // IdString32
    float rotation[4];
    float scale[3];
    u32 padding;
};
static_assert(sizeof(UnitPoseOverride) == 48);

// The unit's bounding box in the frame of its root node.
struct UnitBox {
    Matrix4x4 pose;
    Vector3 min, max;
};

// One instance of a unit resource in a world: its scene graph, render objects, physics objects,
// Flow instance, script data and reference.
// A box of a unit that volumetrics renders, placed by a node of the unit's scene graph. The compiled
// unit carries none yet: the list stays empty unless filled by hand.
struct UnitVolume {
    u32 node;
    Vector3 min, max; // local box
    u32 parameter;
};

class Unit {
public:
    Unit(Allocator &allocator, u64 id, ResourceManager *resource_manager, const UnitResource *resource,
         const void *material, const FlowEnvironment *flow_environment, World *world, const Matrix4x4 &pose,
         u32 override_count, const void *overrides, u64 level_id, bool level_placement);
    ~Unit();
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    // The first half of the destructor: runs the unit's unspawned Flow, ends its links and lets go of
    // its references, so nothing reaches it any more while its memory stays for the engine frames
    // that still hold it. The destructor runs it unless it ran already.
    void retire();
    // Out of play without being destroyed (unit pools); respawn brings it back at a pose.
    void recycle();
    void respawn(const Matrix4x4 &pose, const IdString64 *name);

    // UNIT_NEEDS_SCENE_UPDATE (moving) and UNIT_NEEDS_PHYSICS_UPDATE (simulating) bits.
    u32 needs_update() const;
    u32 activity() const { return needs_update(); }
    bool has_physics_driven_actors() const { return !simulated_actors.empty(); }
    // Writes the poses of the simulated actors that moved into their nodes and updates from the
    // lowest of them.
    void apply_actor_poses(BitArray &changed);
    void update_from_physics(BitArray &changed) { apply_actor_poses(changed); }
    // Unhooks from the old parent's children and goes to the front of the new parent's; null only
    // unhooks.
    void set_link_parent(Unit *parent);
    void set_parent(Unit *parent) { set_link_parent(parent); }
    u32 link_depth() const;

    // Fires the Flow's external event, then the world's queued Flow events.
    void trigger_flow_event(u32 event);
    void trigger_spawned_event();
    void trigger_changed_event();
    // Hands the physics record to the event node of `entry` and fires it.
    void trigger_flow_physics_event(u32 entry, const void *record);
    // Starts the unit's Flow again from the resource's initial instance data.
    void reload_flow();
    // Links the unit's Flow to the node of `entry` in the spawning flow, so that its returns reach
    // that node; a unit-owned parent is followed only while its data stays registered.
    void set_flow_spawner(const flow::FlowData *parent_data, u8 *parent_instance,
                          FlowEnvironment *parent_environment, u32 entry, const Unit *parent_unit);

    bool is_static() const { return static_unit; }
    // The first node of the name; -1 when none.
    i32 find_node(u32 node_name) const;
    u32 occlusion_id(u32 object_name) const;
    // Along the segment's direction, the nearest triangle of the unit's position-keeping meshes;
    // for each key of `ids` appends the value its material slot's table gives it (0 when the table
    // lacks the key). Nothing when no triangle is hit (unit_query_material.cpp).
    void query_material(const Vector3 &from, const Vector3 &to, const Array<u32> &ids, Array<u32> &out) const;

    // Render objects and materials.
    void set_visibility(u32 group, bool visible);
    bool has_visibility_group(u32 group) const;
    void set_unit_visibility(bool visible, u8 context, bool recurse);
    void set_culling(bool enabled);
    void set_shader_pass_flag_for_meshes(u32 bit, bool set, bool recurse);
    void set_material(u32 slot, const void *material_resource);
    void set_all_materials(const void *material_resource);
    void set_material_variation(MaterialManager *variation);
    void set_light_material(Light &light, u64 material_name);
    UnitBox box() const;

    // Physics.
    void enable_physics();
    void disable_physics();
    u32 find_actor(u32 name) const;
    Actor *create_actor(u32 index, float velocity_scale);
    void destroy_actor(u32 index);
    void update_simulated_actors();
    void create_actors_by_name(const u32 *dynamic_names, u32 dynamic_count, const u32 *kinematic_names,
                               u32 kinematic_count);
    void destroy_actors_by_name(const u32 *first, u32 first_count, const u32 *second, u32 second_count);
    bool actor_node_is_degenerate(u32 index) const;
    // The stored velocities of the physics scene's created actors, turned by the scene's reference
    // transform on the root pose.
    void apply_initial_actor_velocities(bool wake);
    bool has_physics_objects() const;
    // Rewrites the height field of each created actor with the samples (one for every point of the
    // field, in the physics layer's sample format): terrain edits.
    void set_height_field_samples(const void *samples);
    JointHandle *create_joint(u32 index);
    // A joint of the description between the two actors (null: the world, the record's frame then
    // being relative to the root node); not kept in the unit's joint list.
    JointHandle *create_joint(const JointDesc &desc, Actor *first, Actor *second);
    // The physics world's vehicle for the description, on the unit's actor that it names as chassis;
    // null without a physics world or that actor.
    Vehicle *create_vehicle(const VehicleDesc &desc);
    // Destroys the unit's vehicle; nothing without one.
    void destroy_vehicle();
    void destroy_joint(u32 index);
    void set_mover(Mover *mover);
    // Hands the unit's actors to its physics world's proximity tracking, hidden from scene queries
    // until something comes near; a second call does nothing. Disabling shows them again.
    void enable_proximity();
    void disable_proximity();

    Allocator *allocator;
    World *world;
    Level *level;
    ResourceManager *resource_manager;
    const UnitResource *resource;
    MaterialManager *material_set;
    const void *material;
    SceneGraph scene_graph;
    Array<MeshObject *> meshes;
    Array<Camera *> cameras;
    Array<Light *> lights;
    Array<u64> light_materials; // the material resource name bound to each light, 0 for none
    Array<LODObject *> lod_objects;
    Array<TerrainObject *> terrains;
    Array<UnitVolume> volumes;
    Array<Actor *> actors;
    Array<Actor *> simulated_actors;
    Array<JointHandle *> joints;
    Array<Mover *> movers;
    Mover *active_mover;
    Vehicle *vehicle;
    UnitHitBoxSet *hit_box_set;
    ProximityGroup *proximity; // while proximity tracking is on
    u8 hit_box_set_registered;
    PhysicsScene
        physics_scene; // the resource's physics scene, instantiated; its actors follow the resource's
    u32 extra_actor_count;
    DynamicDataStore script_data;
    u32 moving_index, awake_index, linked_index;
    u32 moving_until_frame;
    IdString64 name;
    u64 id;       // spawn id
    u64 level_id; // the name it is filed under in its world's unit index; 0 for none
    Unit *link_parent, *first_child, *next_sibling;
    UnitReference reference;
    flow::FlowContext flow; // data null: no Flow; its instance block copies the resource's image
    u32 flow_instance_size;
    FlowEnvironment flow_environment; // a copy of its spawner's
    u8 destroying;
    u16 flow_running; // events of its Flow on the stack
    u8 static_unit;
    u8 has_animation;
    u8 active;
    u8 frozen; // set by scripts; a frozen unit counts as not alive
    float hit_box_radius;
    u8 constraint_switches[7];
    // Animation state machines: a unit with a blender gets its resource's machine at spawn. Each
    // call first destroys the current machine and clears the blender; the new one plays from its
    // initial states. Null while the unit has none.
    void enable_animation_state_machine();
    void set_animation_state_machine(IdString64 name);
    void disable_animation_state_machine();

    AnimationBlender *animation_blender; // null unless the resource names a loaded "bones" resource
    AnimationStateMachine *animation_state_machine;
    float max_start_time, max_drift, clock_fidelity; // merge options of the unit's animations

private:
    // A life-cycle event: its event nodes get the unit as data, then it fires.
    void trigger_life_cycle_event(u32 event);
    // Flows this unit's Flow spawned keep a link into its instance; cut before it is reused or freed.
    void cut_child_flow_links();
    void create_animation();
    void destroy_animation();
    void init(const Matrix4x4 &pose, u32 override_count, const UnitPoseOverride *overrides,
              bool static_default);
    bool decide_static(bool static_default) const;
    void create_render_objects();
    void destroy_render_objects();
    void end_links();
    void destroy_physics_objects();
    Actor *make_actor(u32 index);
    // Whether the current physics properties make the actor's template dynamic.
    static bool has_dynamic_template(const ActorResource &actor);
    RenderWorldProxy *render_objects() const;
};

} // namespace tarrowen
