#pragma once

#include "application/entity/entity.h"
#include "application/particle/particle_world.h"
#include "application/world/flow_event_queues.h"
#include "application/world/world_config.h"
#include "application/world/world_physics_owner.h"
#include "engine/animation/animation_blender_manager.h"
#include "engine/animation/animation_player.h"
#include "engine/animation/animation_state_machine_manager.h"
#include "engine/animation/simple_animation_player.h"
#include "engine/physics/navigation_mesh.h"
#include "engine/physics/physics_step_settings.h"
#include "engine/renderer/line_object.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/thread/job_kernel.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/dynamic_data_store.h"

namespace tarrowen {

class ActorComponent;
class Application;
class AnimationBlenderComponent;
class AnimationStateMachineComponent;
class DataComponentManager;
class DebugNameComponent;
class EntityManager;
class EntitySpawner;
class FlowInputNodeRegistry;
class GuiWorld;
class InputManager;
class JobManager;
class LuaEnvironment;
class MeshComponent;
class PhysicsSdk;
class PhysxPhysicsWorld;
class ResourceManager;
class SceneGraphComponent;
class ScatterSystem;
class TagComponent;
class TransformComponent;
class RenderWorldProxy;
class ShadingEnvironment;
class StateReflectionStream;
class Storyteller;
class VolumetricWorld;
class UmbraCuller;
class VectorFieldTable;
struct ObjectSetNames;
class Viewport;
struct ViewportTemplate;
class UnitLookup;
struct UnitResource;

// A function and its data, run on the main thread while the physics or animation jobs run.
struct UpdateCallback {
    void (*function)(void *data);
    void *data;
};

// One simulated game world: its units and the lists the per-frame update walks, its parts, and
// the queues of deferred Flow events. Driven from the main thread; only `set_moving` and
// `add_awake_unit` may be called from jobs.
class World {
public:
    enum : u32 { SPLIT_MAX_JOBS = 20, REFLECTION_MIN_ITEMS = 10 };

    World(ResourceManager *resource_manager, JobManager *job_manager, RenderWorldProxy *render_proxy,
          Application *application, PhysicsSdk *physics_system, InputManager *input_manager,
          LuaEnvironment *lua_environment, const WorldConfig &config, EntityManager &entity_manager,
          DebugNameComponent *first_registry, DataComponentManager *second_registry, bool occlusion_enabled);
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    void set_name(const char *text) { name = text; }
    ResourceManager *resource_manager() const { return resources; }
    RenderWorldProxy *render_proxy() const { return proxy; }
    // The buffer the world writes its render objects' changes into; null without one.
    StateReflectionStream *render_buffer() const;
    bool is_thread_locked() const { return thread_locked; }
    bool has_physics() const { return physics_world != nullptr; }
    // The occlusion culling of the world's render world, found once it has occlusion data; null
    // with occlusion off (without asking the render interface) or while it has none.
    UmbraCuller *umbra();
    bool has_level(const Level *level) const;
    u32 frame_counter() const { return frame; }
    float world_time() const { return time; }

    // Units.
    Unit *spawn_unit(u64 unit_id, IdString64 resource_name, IdString64 material_name, const Matrix4x4 &pose,
                     u32 override_count = 0, const void *overrides = nullptr, bool run_spawn_flow = true,
                     u64 level_id = 0, bool level_placement = false);
    Unit *spawn_unit_from_resource(u64 unit_id, const UnitResource *resource, IdString64 material_name,
                                   const Matrix4x4 &pose, u32 override_count = 0,
                                   const void *overrides = nullptr, bool run_spawn_flow = true,
                                   u64 level_id = 0, bool level_placement = false);
    void destroy_unit(Unit *unit);
    // Ends a script call; the outermost frees the units destroyed meanwhile. True when a release of
    // the world was asked for meanwhile and it is now due.
    bool end_script_call();
    // Out of the world's lists and lookup, alive for a unit pool; attach brings a respawned one back.
    void detach_unit(Unit *unit);
    void attach_unit(Unit *unit);
    void set_moving(Unit *unit, u32 frames);
    void add_awake_unit(Unit *unit);
    void link_unit(Unit *child, i32 child_node, Unit *parent, u16 parent_node);
    // True when linking the child below the parent would close a loop of links (the parent is the
    // child or linked below it): the update would follow such a chain for ever.
    static bool link_makes_loop(const Unit *child, const Unit *parent);
    void unlink_unit(Unit *child);
    void update_unit(Unit *unit);
    // Spawns the "entity" resource with this world as owner; a first entity with a transform is
    // placed at the pose. Returns the first entity, 0 for a resource without entities.
    Entity spawn_entity(IdString64 resource_name, const Matrix4x4 &pose);
    // A machine of the resource driving the unit's blender over the unit's scene graph and bones;
    // null when the machine does not fit the bones (logged).
    AnimationStateMachine *create_animation_state_machine(const AnimationStateMachineResource &resource,
                                                          IdString64 resource_name, AnimationBlender &blender,
                                                          Unit &unit);

    // Per-frame update.
    void update_animations(float dt, const UpdateCallback &callback);
    void update_scene(float dt, float gui_time, const UpdateCallback &callback);
    void dispatch_animation_events();
    // The (event id, unit reference) pairs of the animation events in the state machine stream,
    // which it empties; the units are looked up by reference when the events fire.
    void take_animation_events(Array<u32> &pairs);
    void trigger_animation_events(const Array<u32> &pairs);

    // Levels, in load order. The resource is the loaded "level" block; `resource_name` its name id.
    // A callback name makes unit spawning run the application's forced render update with it.
    Level *load_level(void *resource, u64 resource_name, const Matrix4x4 &pose, u64 level_id,
                      const char *callback_name = nullptr);
    // Spawns only what the object sets admit; holds the watchdog off and logs "Spawning level.".
    Level *load_level_with_object_sets(void *resource, u64 resource_name, const Matrix4x4 &pose, u64 level_id,
                                       const ObjectSetNames *requested, const ObjectSetNames *ignored,
                                       const char *callback_name = nullptr);
    void destroy_level(Level *level);

    // Flow event queues.
    void queue_flow_event(float delay, const flow::FlowContext &context, u32 entry);
    void update_flow_events() { flow_events.update(time); }
    void flush_flow_events() { flow_events.flush(); }
    void remove_unit_flow_events(const Unit *unit) { flow_events.remove_unit_events(unit); }
    void remove_level_flow_events(const Level *level) { flow_events.remove_level_events(level); }

    // Line objects (world_line_objects.cpp). Destroying an object not in the drawer does nothing;
    // one of a registered drawer first gets an empty dispatch, so its lines stop being drawn.
    LineObject *create_line_object(LineObjectDrawer &drawer);
    void destroy_line_object(LineObjectDrawer &drawer, LineObject *object);
    // Sends the object's lines to its drawer's twin; nothing for an object the world did not make.
    void dispatch_line_object(LineObject *object);
    // The three drawers, registered with the render world, and the world's own four objects.
    void make_line_drawers();
    void destroy_line_drawers();
    // At the end of every update. An own object that was and stays empty is skipped: its twin has
    // nothing of it to change.
    void dispatch_own_line_objects();

    // Viewports (world_viewports.cpp), registered with the render world while they live.
    Viewport *create_viewport(const ViewportTemplate &t, IdString32 template_name);
    // False, and nothing changes, when the viewport is not this world's.
    bool destroy_viewport(Viewport *viewport);
    // Sends every viewport to its render-side twin again, in creation order.
    void reflect_viewports();

    // Shading environments (world_shading_environments.cpp), bound to a loaded "shading_environment"
    // resource and registered with the render world while they live.
    ShadingEnvironment *create_shading_environment(IdString64 resource_name);
    // An environment that is not this world's is fatal, naming the world.
    void destroy_shading_environment(ShadingEnvironment *environment);

    // Navigation meshes (world_lists.cpp), each owning its data block from the world allocator. One
    // that is not this world's is fatal.
    void destroy_navigation_mesh(navigation::Mesh *mesh);
    // Appends the entities of the world, then those of each level in load order.
    void entities(Array<Entity> &out) const;

    // The reflection split for n merged units: items per job and jobs.
    static void reflection_split(u32 n, u32 &items_per_job, u32 &jobs);

    // Members in the order the world lays them out.
    UmbraCuller *occlusion_cache;
    u8 occlusion_queries_enabled;
    ChildAllocator allocator;      // "world": everything but units
    HeapAllocator units_heap;      // "units_heap"
    ChildAllocator unit_allocator; // "units"
    Application *application;
    LuaEnvironment *lua_environment;
    i32 flow_callback_reference; // -2: none
    ResourceManager *resources;
    JobManager *job_manager;
    RenderWorldProxy *proxy;
    // Where units register their render objects: the world's proxy.
    RenderWorldProxy *render_objects;
    Storyteller *storyteller;
    WorldConfig config;
    Mutex unit_list_lock;
    Array<Unit *> moving_units;
    u32 moving_cursor;
    Array<Unit *> awake_units;
    u32 awake_cursor;
    Array<Unit *> linked_units;
    Array<Level *> levels;
    Array<Unit *> units;
    JobKernel reflection_kernel;
    // Depth-tested world lines, world lines over everything, screen-space lines.
    LineObjectDrawer *line_drawers[3];
    LineObject *line_objects[4]; // A and B (permanent) in drawer 1, C in 3, D in 2
    u8 own_lines_sent[4];        // the last dispatch of line_objects[i] carried lines
    HashMap<LineObject *, LineObjectDrawer *> line_object_owners;
    AnimationPlayer animation_player;
    SimpleAnimationPlayer *simple_animation_player;
    AnimationBlenderManager *animation_blenders;
    AnimationStateMachineManager *state_machines;
    float animation_dt;
    float time;
    float render_delta;
    float last_render_time;
    PhysicsSdk *physics_system;
    PhysxPhysicsWorld *physics_world; // null when the world has no physics
    WorldPhysicsOwner physics_owner;
    u32 frame;
    u8 thread_locked;
    ParticleWorld *particle_world;
    GuiWorld *gui_world;
    VolumetricWorld *volumetrics; // null unless the world was made with volumetrics
    ScatterSystem *scatter_system;
    VectorFieldTable *vector_fields;
    Matrix4x4 debug_camera_pose;
    // The camera pose and the application's time since launch of the last `render_world`.
    Matrix4x4 last_render_camera_pose;
    double last_render_camera_time;
    DynamicDataStore *data;
    FlowEventQueues flow_events;
    FlowInputNodeRegistry *flow_input_registry;
    FlowEnvironment flow_environment; // the world's own; units spawned outside levels copy it
    InputManager *input_manager;
    float scene_dt;
    EntityManager *entity_manager; // the application's
    TransformComponent *transform_component;
    MeshComponent *mesh_component;
    ActorComponent *actor_component; // null without a physics world
    SceneGraphComponent *scene_graph_component;
    AnimationBlenderComponent *blender_component;
    AnimationStateMachineComponent *state_machine_component;
    TagComponent *tag_component;
    EntitySpawner *entity_spawner;
    UnitLookup *unit_lookup;
    DynamicString name;
    Mutex particle_lock;
    // The particle updates asked of the render thread: the frame's pacing has finished all but
    // the last, so the requests of those alone are answered (the same ones on every run).
    u32 particle_updates;
    // The particle world's requests of the frame, copied out by its update.
    Array<u8> particle_requests;
    Array<u32> particle_request_offsets;
    Array<Viewport *> viewports;                      // creation order; removal swaps the last into the hole
    Array<ShadingEnvironment *> shading_environments; // the same
    Array<navigation::Mesh *> navigation_meshes;      // removal keeps the order
    // Script calls into the world that may run scripts before they return (updates and their
    // callbacks, Flow, spawns, level loads), and what was asked for during one: the engine frames
    // under them still use the world and its units, so a release and the freeing of destroyed units
    // wait for the outermost of them to end (`end_script_call`).
    u32 script_calls = 0;
    u8 release_requested = 0;
    Array<Unit *> retired_units; // destroyed during a script call: out of every list, memory kept

private:
    Level *spawn_level(void *resource, u64 resource_name, const Matrix4x4 &pose, u64 level_id,
                       const ObjectSetNames *requested, const ObjectSetNames *ignored,
                       const char *callback_name, bool with_object_sets);
    void remove_level_tree_flow_events(const Level *level);
    void remove_from_lists(Unit *unit);
    void dispatch_physics_events();
    void process_particle_events();
    void prune(Array<Unit *> &list, u32 &cursor, u32 Unit::*index, u32 need_bit);
};

} // namespace tarrowen
