/*
 * Builds a world with all its parts, tears it down again, and holds a few small entry points for
 * entities, state machines and delayed Flow events. The constructor makes the parts in dependency
 * order, since later ones are handed pointers to earlier ones, and registers the component types
 * with the entity spawner last but one, before the unit lookup. The destructor has its own order:
 * levels first, then components and entities, then units, and only then the systems that the
 * units' destruction may still use. Parts come from `allocator`, units from `unit_allocator`, and
 * each must be deleted through the one it came from.
 */
#include "application/world/world.h"
#include "application/level/level.h"

#include "application/application/application.h"
#include "application/entity/actor_component.h"
#include "application/entity/animation_blender_component.h"
#include "application/entity/animation_state_machine_component.h"
#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/entity/entity_manager.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/mesh_component.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/tag_component.h"
#include "application/entity/transform_component.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/volumetric_world.h"
#include "application/story/storyteller_impl.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/gui_world.h"
#include "application/world/scatter_system_impl.h"
#include "application/world/unit_lookup.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physics_world_factory.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/vector_field_table.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"

namespace tarrowen {

namespace {

// 1 GiB, given to `units_heap`, from which `unit_allocator` takes the memory of the units.
const u64 UNITS_HEAP_RESERVE = 0x40000000;

// Ragdoll states hand the unit's named actors to the simulation and take them back.
void activate_ragdoll(void *unit, const u32 *dynamic_actors, u32 dynamic_count, const u32 *kinematic_actors,
                      u32 kinematic_count) {
    // A cast from `void *` checks nothing, so the pointer must have started out as a `Unit *`.
    // `create_animation_state_machine` passes the unit's address for this.
    static_cast<Unit *>(unit)->create_actors_by_name(dynamic_actors, dynamic_count, kinematic_actors,
                                                     kinematic_count);
}

void deactivate_ragdoll(void *unit, const u32 *dynamic_actors, u32 dynamic_count, const u32 *kinematic_actors,
                        u32 kinematic_count) {
    static_cast<Unit *>(unit)->destroy_actors_by_name(dynamic_actors, dynamic_count, kinematic_actors,
                                                      kinematic_count);
}

// The constraints of the unit's state machine skip the kinds the unit switched off.
const u8 *constraint_switches(void *unit) {
    // Points into the unit itself, so it is valid only while the unit lives, and later changes to
    // the switches show through it.
    return static_cast<Unit *>(unit)->constraint_switches;
}

Matrix4x4 identity_matrix() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order of this list.
// `allocator` has to precede the arrays that use it, and `units_heap` has to precede
// `unit_allocator`. In the body, `config` is the caller's parameter; the world's own copy is
// `this->config`.
World::World(ResourceManager *resource_manager, JobManager *job_manager, RenderWorldProxy *render_proxy,
             Application *application, PhysicsSdk *physics_system, InputManager *input_manager,
             LuaEnvironment *lua_environment, const WorldConfig &config, EntityManager &entity_manager,
             DebugNameComponent *first_registry, DataComponentManager *second_registry, bool occlusion)
    : occlusion_cache(nullptr), occlusion_queries_enabled(occlusion),
      allocator("world", memory_globals::default_allocator()),
      units_heap("units_heap", memory_globals::page_allocator(), 1, UNITS_HEAP_RESERVE, 0),
      unit_allocator("units", units_heap), application(application), lua_environment(lua_environment),
      flow_callback_reference(-2), resources(resource_manager), job_manager(job_manager), proxy(render_proxy),
      render_objects(nullptr), storyteller(nullptr), config(config), unit_list_lock(4000),
      moving_units(allocator), moving_cursor(0), awake_units(allocator), awake_cursor(0),
      linked_units(allocator), levels(allocator), units(allocator), line_drawers{}, line_objects{},
      line_object_owners(allocator), animation_player(allocator, job_manager),
      simple_animation_player(nullptr), animation_blenders(nullptr), state_machines(nullptr),
      animation_dt(0.0f), time(0.0f), render_delta(0.0f), last_render_time(0.0f),
      physics_system(physics_system), physics_world(nullptr), physics_owner(*this), frame(1),
      thread_locked(0), particle_world(nullptr), gui_world(nullptr), volumetrics(nullptr),
      scatter_system(nullptr), vector_fields(nullptr), debug_camera_pose(identity_matrix()),
      last_render_camera_pose(identity_matrix()), last_render_camera_time(0.0), data(nullptr),
      flow_events(allocator), flow_input_registry(nullptr),
      flow_environment(allocator, application, this, nullptr), input_manager(input_manager), scene_dt(0.0f),
      entity_manager(&entity_manager), transform_component(nullptr), mesh_component(nullptr),
      actor_component(nullptr), scene_graph_component(nullptr), blender_component(nullptr),
      state_machine_component(nullptr), tag_component(nullptr), entity_spawner(nullptr), unit_lookup(nullptr),
      name(allocator), particle_lock(4000), particle_updates(0), particle_requests(allocator),
      particle_request_offsets(allocator), viewports(allocator), shading_environments(allocator),
      navigation_meshes(allocator), retired_units(allocator) {
    reflection_kernel.name = "world_reflection_job";
    data = make_new<DynamicDataStore>(allocator, allocator);

    // Has to come before the blender component is made, which is given `line_objects[0]`.
    make_line_drawers();

    // Physics needs both the setting and an SDK. Without either, `physics_world` stays null, and
    // so does `actor_component` further down.
    if (!config.physics_disabled && physics_system) {
        physics_world = physics::make_physics_world(*physics_system, physics_owner, job_manager,
                                                    this->config.physics_step());
        physics_world->set_pose_owner(&physics_owner);
    }

    // This player and the blender manager below share the one `animation_player`, a member, which
    // therefore outlives them both.
    simple_animation_player = make_new<SimpleAnimationPlayer>(allocator, animation_player);
    animation_blenders = make_new<AnimationBlenderManager>(allocator, animation_player, job_manager);
    // The state machine manager reaches units only through these three functions and an untyped
    // pointer.
    const AnimationStateMachineHooks hooks = {activate_ragdoll, deactivate_ragdoll, constraint_switches};
    state_machines = make_new<AnimationStateMachineManager>(allocator, resources, hooks);
    // A world that is not drawn registers nothing: its records would be dropped with the twins.
    particle_world =
        make_particle_world(allocator, resources, job_manager, config.rendering_disabled ? nullptr : proxy);
    // A world may be made without an application; the GUI world then gets null for both the render
    // interface and the thread manager.
    gui_world =
        make_new<GuiWorld>(allocator, proxy, resources, application ? application->render_interface : nullptr,
                           application ? application->thread_manager : nullptr);
    storyteller = make_new<StorytellerImpl>(allocator, allocator, resources);
    flow_input_registry = make_new<FlowInputNodeRegistry>(allocator, allocator, input_manager);
    if (config.volumetrics_enabled) volumetrics = make_new<VolumetricWorld>(allocator, allocator, proxy);
    scatter_system = make_new<ScatterSystemImpl>(allocator, allocator, *this);
    vector_fields = make_new<VectorFieldTable>(allocator, allocator);

    // The transform component comes first, because the scene graph, mesh, actor and blender
    // components are all handed it.
    transform_component = make_new<TransformComponent>(allocator, allocator, entity_manager, proxy);
    scene_graph_component = make_new<SceneGraphComponent>(allocator, allocator, entity_manager, proxy,
                                                          resources, transform_component);
    // The two components refer to each other. The transform component exists before the scene
    // graphs do, so its pointer back can be set only now.
    transform_component->scene_graphs = scene_graph_component;
    mesh_component = make_new<MeshComponent>(allocator, allocator, entity_manager, proxy, resources,
                                             transform_component, scene_graph_component);
    // The actor component takes the physics world by reference, so it can be made only when there
    // is one.
    if (physics_world)
        actor_component =
            make_new<ActorComponent>(allocator, allocator, entity_manager, resources, *physics_world,
                                     transform_component, scene_graph_component);
    blender_component = make_new<AnimationBlenderComponent>(allocator, allocator, entity_manager, resources,
                                                            animation_player, line_objects[0], vector_fields,
                                                            transform_component, scene_graph_component);
    // Takes the scene graph and blender components, so it is made after both.
    state_machine_component = make_new<AnimationStateMachineComponent>(
        allocator, "entity_state_machines", allocator, entity_manager, resources, scene_graph_component,
        blender_component);
    tag_component = make_new<TagComponent>(allocator, allocator, entity_manager);
    entity_spawner = make_new<EntitySpawner>(allocator, allocator, entity_manager);

    // Registration needs the finished spawner and components. The two registries come from the
    // caller, may each be null, and are not deleted by the world.
    if (first_registry) first_registry->register_types(*entity_spawner);
    tag_component->register_types(*entity_spawner);
    mesh_component->register_types(*entity_spawner);
    transform_component->register_types(*entity_spawner);
    if (actor_component) actor_component->register_types(*entity_spawner);
    scene_graph_component->register_types(*entity_spawner);
    blender_component->register_types(*entity_spawner);
    state_machine_component->register_types(*entity_spawner);
    if (second_registry) second_registry->register_types(*entity_spawner);

    // `unit_lookup` is null up to this point, so nothing above may rely on it.
    unit_lookup = make_new<UnitLookup>(allocator, allocator);
}

World::~World() {
    // The loop ends only because each call takes its mesh out of the array. Going from the back
    // spares the order-keeping removal any shifting.
    while (!navigation_meshes.empty())
        destroy_navigation_mesh(navigation_meshes.back());
    // Levels, first to last, while the unit lists they destroy their units through still exist.
    for (Level *level : levels)
        make_delete(allocator, level);
    // The array still holds pointers to the deleted levels. Clearing it keeps the rest of the
    // teardown from following them.
    levels.clear();
    while (!viewports.empty())
        destroy_viewport(viewports.back());
    while (!shading_environments.empty())
        destroy_shading_environment(shading_environments.back());
    // The units left in the world are deleted directly further down, not through `destroy_unit`,
    // so their entries need not be taken out one by one.
    make_delete(allocator, unit_lookup);
    make_delete(allocator, tag_component);
    make_delete(allocator, entity_spawner);
    make_delete(allocator, state_machine_component);
    make_delete(allocator, blender_component);
    make_delete(allocator, scene_graph_component);
    make_delete(allocator, mesh_component);
    make_delete(allocator, actor_component);
    // Goes after the components that were handed a pointer to it.
    make_delete(allocator, transform_component);
    // The entity manager belongs to the application and stays alive. Only entities with this world
    // as owner go, which is what `spawn_entity` makes them.
    entity_manager->destroy_owned(this);
    // A unit's destruction walks the list (its Flow's children): the gone ones are cleared first.
    for (Unit *&unit : units) {
        // The loop variable is a reference, so the null is written into the array itself. Whatever
        // walks `units` during this loop has to expect null entries.
        Unit *gone = unit;
        unit = nullptr;
        make_delete(unit_allocator, gone);
    }
    // These were destroyed during a script call and left every list, so the loop above did not
    // meet them. Their memory would otherwise wait for an `end_script_call` that no longer comes.
    for (Unit *unit : retired_units)
        make_delete(unit_allocator, unit);
    // Its parked units are no longer in the list; their destruction still needs the Flow registry.
    make_delete(allocator, scatter_system);
    make_delete(allocator, volumetrics);
    make_delete(allocator, gui_world);
    make_delete(allocator, storyteller);
    make_delete(allocator, flow_input_registry);
    make_delete(allocator, vector_fields);
    destroy_particle_world(allocator, particle_world);
    // The check guards the dereference of `physics_system`, which may itself be null in a world
    // without physics.
    if (physics_world) make_delete(*physics_system, physics_world);
    // By now the blender component, which was given one of the line objects, is gone.
    destroy_line_drawers();
    make_delete(allocator, simple_animation_player);
    make_delete(allocator, animation_blenders);
    make_delete(allocator, state_machines);
    // The members follow in reverse order of declaration, so the arrays release their memory
    // before `allocator` goes, and `unit_allocator` goes before `units_heap`.
    make_delete(allocator, data);
}

// Spawns the resource and moves only the first entity to the pose; the others the resource may
// contain are not touched here.
Entity World::spawn_entity(IdString64 resource_name, const Matrix4x4 &pose) {
    ErrorContextScope context("While spawning entity:", resource_name);
    static const IdString64 ENTITY("entity");
    const Entity entity = entity_spawner->spawn(resources->get_void_ptr(ENTITY, resource_name), this);
    // Index 0 stands for no transform. Such an entity is still returned, and the pose is simply
    // not used.
    if (const u32 t = transform_component->lookup(entity)) {
        // The pose replaces the local transform the entity was spawned with. `update` has to
        // follow the write so that it works from the new value.
        transform_component->local[t].transform = LocalTransform::from_matrix4x4(pose);
        transform_component->update(t);
    }
    return entity;
}

// The skeleton is not a parameter: its name comes from the unit's own resource, so the machine is
// matched against the bones of this very unit. The unit's address goes along as the owner that the
// ragdoll and constraint hooks are called with.
AnimationStateMachine *World::create_animation_state_machine(const AnimationStateMachineResource &resource,
                                                             IdString64 resource_name,
                                                             AnimationBlender &blender, Unit &unit) {
    static const IdString64 BONES("bones");
    const IdString64 bones_name(unit.resource->bones);
    const void *bones = resources->get_void_ptr(BONES, bones_name);
    return state_machines->create(resource, resource_name, blender, &unit, unit.scene_graph, bones,
                                  bones_name);
}

// Looks up the proxy's current buffer on each call instead of keeping it in the world, so the
// result follows the proxy when that switches buffers.
StateReflectionStream *World::render_buffer() const {
    return proxy ? proxy->current : nullptr;
}

// `delay` counts from the world's `time`, the same clock `update_flow_events` passes when it looks
// for due events. It has to be in the units of that clock.
void World::queue_flow_event(float delay, const flow::FlowContext &context, u32 entry) {
    flow_events.queue(delay, time, context, entry);
}

} // namespace tarrowen
