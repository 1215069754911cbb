/*
 * Builds, runs and takes down one unit: its scene graph, render objects, physics, animation and
 * flow instance. The constructor copies script data and flow from the shared resource, then init
 * poses the graph and creates the parts that depend on it. A unit ends through retire and the
 * destructor, or is parked by recycle and brought back by respawn with its render objects and flow
 * memory kept. Units also form a link tree through first_child and next_sibling. World, resource
 * manager and flow may each be missing, so the methods test for them before use.
 */
#include "application/unit/unit.h"

#include "application/flow/flow_nodes.h"
#include "application/flow/flow_parents.h"
#include "application/flow/flow_subroutines.h"
#include "application/flow/runtime.h"

#include "application/rendering/lod_object.h"
#include "application/rendering/render_world_proxy.h"
#include "application/script/lua_environment.h"
#include "application/terrain/terrain_object.h"
#include "application/unit/unit_resource.h"
#include "application/unit/unit_resource_callbacks.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine_manager.h"
#include "engine/physics/actor.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"
#include "foundation/utility/unaligned.h"

#include <cstring>

namespace tarrowen {

namespace {

const u32 UNIT_KEY = IdString32("unit").id();

// The mask 0x13 includes the STATIC_CANDIDATE bit, so a mesh with that bit alone is still
// registered. STATIC_FLAG lies outside the mask, so setting it cannot change the outcome of a test
// against the mask.
enum : u32 { RENDER_OBJECT_FLAGS = 0x13, STATIC_CANDIDATE = 0x2, STATIC_FLAG = 0x40, BOOLEAN = 1 };

// The boolean entry of the key in the root of the script data; false when absent or not a boolean.
bool script_flag(const DynamicDataStore &store, u32 key) {
    const Array<u8> &bytes = const_cast<DynamicDataStore &>(store).data();
    if (bytes.size() < 4) return false;
    u32 at = load_unaligned<u32>(bytes.data(), 0);
    // The first word of the data is the offset of the first entry. An entry holds its key, the
    // offset of the next entry, a type and a size, 4 bytes each, with the value from byte 16. The
    // step limit ends a chain that loops back on itself, and the bounds test ends one that leaves
    // the data.
    for (u32 steps = 0; at != DynamicDataStore::NONE && u64(at) + 16 <= bytes.size() && steps < bytes.size();
         ++steps) {
        const u32 entry_key = load_unaligned<u32>(bytes.data(), at);
        const u32 type = load_unaligned<u32>(bytes.data(), at + 8);
        const u32 size = load_unaligned<u32>(bytes.data(), at + 12);
        // The first entry with the key decides, even when it is not a boolean; later ones are not
        // looked at.
        if (entry_key == key)
            return type == BOOLEAN && size >= 1 && u64(at) + 16 + 1 <= bytes.size() && bytes[at + 16] != 0;
        at = load_unaligned<u32>(bytes.data(), at + 4);
    }
    return false;
}

MeshObjectPrototype prototype_of(const UnitMeshResource &m, SceneGraph &graph) {
    MeshObjectPrototype p = {};
    p.culling_flags = m.flags;
    p.name = m.name;
    p.scene_graph = &graph;
    p.node = m.node;
    memcpy(p.bounding_volume, m.bounds, sizeof p.bounding_volume);
    p.reserved = m.bounds[6];
    p.skin = m.skin;
    return p;
}

LightState light_state(const UnitLightDesc &d) {
    // Starts from all zeros, so a field that is not set below stays zero. The order of the values
    // array is fixed by these indexes.
    LightState s = {};
    const float *v = d.values;
    s.color[0] = v[0];
    s.color[1] = v[1];
    s.color[2] = v[2];
    s.intensity = v[3];
    s.volumetric_intensity = v[4];
    s.falloff_start = v[5];
    s.falloff_end = v[6];
    s.spot_angle_start = v[7];
    s.spot_angle_end = v[8];
    s.box_min_y = v[9];
    s.box_max_z = v[10];
    s.type = d.kind;
    s.flags = d.value;
    return s;
}

CameraProjection camera_projection(const UnitCameraDesc &d) {
    CameraProjection p = {};
    // The ranges and the field of view are copied as raw 4-byte patterns, with no numeric
    // conversion.
    memcpy(&p.near_range, &d.setup[0], 4);
    memcpy(&p.far_range, &d.setup[1], 4);
    memcpy(&p.vertical_fov, &d.setup[2], 4);
    p.projection_type = d.kind;
    return p;
}

} // namespace

Unit::Unit(Allocator &a, u64 spawn_id, ResourceManager *resources, const UnitResource *r,
           const void *material, const FlowEnvironment *flow_environment, World *world, const Matrix4x4 &pose,
           u32 override_count, const void *overrides, u64 level_id, bool level_placement)
    : allocator(&a), world(world), level(flow_environment ? flow_environment->level : nullptr),
      resource_manager(resources), resource(r), material_set(nullptr), material(material), scene_graph(a, 0),
      meshes(a), cameras(a), lights(a), light_materials(a), lod_objects(a), terrains(a), volumes(a),
      actors(a), simulated_actors(a), joints(a), movers(a), active_mover(nullptr), vehicle(nullptr),
      hit_box_set(nullptr), proximity(nullptr), hit_box_set_registered(0), physics_scene(),
      extra_actor_count(0), script_data(a), moving_index(UNIT_NOT_LISTED), awake_index(UNIT_NOT_LISTED),
      linked_index(UNIT_NOT_LISTED), moving_until_frame(0), name(r ? r->name : IdString64()), id(spawn_id),
      level_id(level_id), link_parent(nullptr), first_child(nullptr), next_sibling(nullptr),
      reference(0), flow{}, flow_instance_size(0),
      flow_environment(flow_environment ? FlowEnvironment(a, *flow_environment) : FlowEnvironment(a)),
      destroying(0), flow_running(0), static_unit(0), has_animation(r ? r->has_animation : 0), active(1),
      frozen(0), hit_box_radius(1.0f), constraint_switches{}, animation_blender(nullptr),
      animation_state_machine(nullptr), max_start_time(0.0f), max_drift(0.0f), clock_fidelity(1.0f) {
    // Paired with the unlock in the destructor, which tests the same two pointers.
    if (resource_manager && r)
        resource_manager->lock_resource(reinterpret_cast<u64>(r), u32(r->name.id() >> 32));
    // material_set stays null for a single material; the raw pointer is kept in either case and is
    // what the terrains are given.
    if (material && !material_resource::is_single(material))
        material_set = static_cast<MaterialManager *>(material_resource::object(material));
    reference = unit_reference::allocate(this);
    // The unit gets its own copy, so changes made to it do not reach the resource. This has to
    // come before init, since decide_static reads its flags from here.
    if (r && !r->script_data.empty()) {
        Array<u8> &bytes = script_data.data();
        bytes.resize(r->script_data.size());
        memcpy(bytes.data(), r->script_data.data(), r->script_data.size());
        script_data.free_head = DynamicDataStore::NONE;
    }
    if (r) {
        if (!r->flow_data.empty()) {
            // The resource's image already holds its subroutines' images behind its own.
            const auto *data = reinterpret_cast<const flow::FlowData *>(r->flow_data.data());
            // The flow data is shared with the resource, while the instance is this unit's own
            // writable copy. The member environment is named through this because the parameter of
            // the same name hides it; the parameter may be null and belongs to the caller.
            flow_instance_size = r->flow_instance_data.size();
            u8 *instance = static_cast<u8 *>(scene_graph.allocator.allocate(flow_instance_size, 16).pointer);
            memcpy(instance, r->flow_instance_data.data(), flow_instance_size);
            flow = {data, instance, &this->flow_environment, this};
            flow::init_subroutines(data, instance, &this->flow_environment);
            if (world) world->flow_input_registry->register_flow(flow);
        }
        init(pose, override_count, static_cast<const UnitPoseOverride *>(overrides), level_placement);
    }
    memset(constraint_switches, 1, sizeof constraint_switches);
}

// Needs a resource. The order matters: node overrides are applied in the resource's own space
// before the unit's pose moves the whole graph, and the render objects, physics and animation are
// made only once the poses are in place.
void Unit::init(const Matrix4x4 &pose, u32 override_count, const UnitPoseOverride *overrides,
                bool static_default) {
    ErrorContextScope context("unit", resource->name);
    scene_graph.copy_from(resource->scene_graph);

    bool overridden = false;
    for (u32 i = 0; i < override_count; ++i) {
        const UnitPoseOverride &o = overrides[i];
        const i32 node = find_node(o.node_name);
        // An unknown node name costs only that override; the others still apply.
        if (node < 0) {
            logging::log(LOG_WARNING, "Level",
                         temp_printf("Could not apply orientation override for node `%s` in unit `%s`.",
                                     IdString32(o.node_name).to_string(), name.to_string()));
            continue;
        }
        LocalTransform &t = *reinterpret_cast<LocalTransform *>(&scene_graph.local[node]);
        // The override replaces the node's local rotation, position and scale; it is not combined
        // with the values from the resource.
        math::matrix3x3_from_quaternion(&t.rot, {o.rotation[0], o.rotation[1], o.rotation[2], o.rotation[3]});
        t.pos = {o.position[0], o.position[1], o.position[2]};
        t.scale = {o.scale[0], o.scale[1], o.scale[2]};
        scene_graph.mark_changed(u32(node));
        overridden = true;
    }
    if (overridden) {
        if (scene_graph.previous_world)
            memcpy(static_cast<void *>(scene_graph.previous_world), scene_graph.world,
                   sizeof(Matrix4x4) * scene_graph.node_count);
        // Brings the world poses up to date with the overrides before the unit's pose is applied
        // to them.
        scene_graph.update_transforms_linked();
    }
    scene_graph.transform_by(pose);

    // Previous world poses are kept only for a unit with a physics scene or an actor that has a
    // dynamic template.
    bool needs_velocities = !resource->physics_scene.empty();
    for (const ActorResource *a : resource->actors)
        needs_velocities = needs_velocities || has_dynamic_template(*a);
    if (needs_velocities) scene_graph.keep_previous_world_poses();
    // Before the render objects: their twins find their poses through the graph's render id.
    if (RenderWorldProxy *proxy = render_objects()) proxy->register_scene_graph(scene_graph);

    // Has to be settled before the render objects are made, since they take their static bit from
    // it.
    static_unit = decide_static(static_default);
    create_render_objects();
    enable_physics();
    // Makes previous and current poses equal, so that the new unit does not seem to have travelled
    // to its place.
    if (scene_graph.previous_world)
        memcpy(static_cast<void *>(scene_graph.previous_world), scene_graph.world,
               sizeof(Matrix4x4) * scene_graph.node_count);
    scene_graph.update_transforms_linked();
    create_animation();
}

void Unit::create_animation() {
    // Having no animation is a normal outcome: the blender stays null, and the code that uses it
    // tests for that.
    if (!world || !resource_manager || !resource->has_animation) return;
    static const IdString64 BONES("bones");
    const void *bones = resource_manager->find(BONES, IdString64(resource->bones));
    if (!bones) return;
    animation_blender = world->animation_blenders->create(scene_graph, bones, this, world->line_objects[0],
                                                          world->vector_fields);
    // The options live in the unit, so a blender made again by respawn gets the same ones.
    animation_blender->set_merge_options(max_start_time, max_drift, clock_fidelity);
    if (!resource->state_machine.empty()) enable_animation_state_machine();
}

void Unit::destroy_animation() {
    // The machine holds the blender: it goes first.
    disable_animation_state_machine();
    if (animation_blender) world->animation_blenders->destroy(animation_blender);
    // Cleared so that a second call does nothing, as when a recycled unit is later destroyed.
    animation_blender = nullptr;
}

void Unit::disable_animation_state_machine() {
    if (!animation_state_machine) return;
    world->state_machines->destroy(animation_state_machine);
    animation_state_machine = nullptr;
    // Clears the blender only if a machine was really removed, since the early return comes first.
    if (animation_blender) animation_blender->clear();
}

void Unit::enable_animation_state_machine() {
    set_animation_state_machine(IdString64(resource->state_machine.c_str()));
}

void Unit::set_animation_state_machine(IdString64 name) {
    // The old machine goes before any test, so a unit without a blender, world or resource manager
    // is left with none.
    disable_animation_state_machine();
    if (!animation_blender || !world || !resource_manager) return;
    static const IdString64 STATE_MACHINE("state_machine");
    const auto *machine =
        static_cast<const AnimationStateMachineResource *>(resource_manager->find(STATE_MACHINE, name));
    if (!machine)
        TW_ERROR("Resource not loaded, type: `state_machine`, name: `%s`, for unit `%s`",
                 id_names::text(name), id_names::text(resource->name));
    animation_state_machine =
        world->create_animation_state_machine(*machine, name, *animation_blender, *this);
}

// The first rule that applies wins: is_static, then is_dynamic, then a dynamic actor, then the
// default. A unit with both flags set is static, and one with a dynamic actor and no flags is not
// static even if the default is true.
bool Unit::decide_static(bool static_default) const {
    static const u32 IS_STATIC = IdString32("is_static").id();
    static const u32 IS_DYNAMIC = IdString32("is_dynamic").id();
    if (script_flag(script_data, IS_STATIC)) return true;
    if (script_flag(script_data, IS_DYNAMIC)) return false;
    for (const ActorResource *a : resource->actors)
        if (has_dynamic_template(*a)) return false;
    return static_default;
}

u32 Unit::occlusion_id(u32 object_name) const {
    if (name.id() == 0) return 0;
    // The spawn id is part of the key, so two units of the same name get different keys for the
    // same object. Widening the object name to 64 bits leaves no padding between the three values,
    // and all 24 bytes hashed are defined.
    const u64 key[3] = {u64(object_name), name.id(), id};
    const u32 hash = murmur_hash_32(key, sizeof key, 0);
    UmbraCuller *culler = world ? world->umbra() : nullptr;
    if (!culler) return hash;
    // The occlusion kit's tomes list no objects: with occlusion data no object is found.
    return 0;
}

i32 Unit::find_node(u32 node_name) const {
    // Names are searched in node order, so the first of several nodes with the same name is found.
    for (u32 i = 0; i < scene_graph.node_count; ++i)
        if (scene_graph.names[i] == node_name) return i32(i);
    return -1;
}

RenderWorldProxy *Unit::render_objects() const {
    return world ? world->render_objects : nullptr;
}

// Scripts hold handles of these parts: each dies with its part, so that a handle kept past the
// unit raises instead of reading freed memory, and a part made later at the same address gets
// a handle of its own.
static void forget_render_parts(Unit &unit) {
    // Has to run while the parts are still alive, because the address of a bounding volume is read
    // from its mesh.
    LuaEnvironment *env = unit.world ? unit.world->lua_environment : nullptr;
    if (!env) return;
    for (Camera *c : unit.cameras)
        env->forget_object(c);
    for (Light *l : unit.lights)
        env->forget_object(l);
    for (TerrainObject *t : unit.terrains)
        env->forget_object(t);
    for (MeshObject *m : unit.meshes) {
        env->forget_object(m);
        env->forget_object(m->bounding_volume);
    }
    for (LODObject *lod : unit.lod_objects) {
        env->forget_object(lod);
        env->forget_object(&lod->bounds);
    }
}

// Works with or without a render world: the unit's objects are made in either case, and the proxy,
// if there is one, is told of them. Meshes come first because the LOD objects are registered with
// the finished mesh array.
void Unit::create_render_objects() {
    RenderWorldProxy *proxy = render_objects();
    for (const UnitMeshResource *m : resource->meshes) {
        MeshObject *mesh =
            make_new<MeshObject>(*allocator, *allocator, prototype_of(*m, scene_graph), m->geometry);
        meshes.push_back(mesh);
        // A resource without materials of its own takes them from the unit's material set. One
        // that has some needs the resource manager to find them, and without it the mesh is given
        // none here.
        if (resource->materials.empty())
            mesh->assign_materials(material_set, resource->name.id());
        else if (resource_manager)
            unit_resource::assign_materials(*mesh, *resource, *resource_manager);
        // A mesh with none of these bits exists in the unit but is never registered;
        // destroy_render_objects makes the same test.
        if (!(m->flags & RENDER_OBJECT_FLAGS)) continue;
        // The bit goes on this unit's mesh only: the resource's record is shared by every unit.
        if ((m->flags & STATIC_CANDIDATE) && static_unit) mesh->culling_flags |= STATIC_FLAG;
        if (proxy) proxy->register_mesh(*mesh, occlusion_id(m->name), resource->name.id());
    }
    for (const UnitTerrainDesc *d : resource->terrains) {
        TerrainObject *t =
            make_new<TerrainObject>(*allocator, *allocator, *d, *resource, material, resource_manager);
        t->scene_graph = &scene_graph;
        terrains.push_back(t);
        if (proxy && (d->flags & TerrainObject::VISIBILITY_FLAGS)) proxy->register_terrain(*t);
    }
    for (const UnitCameraDesc *d : resource->cameras) {
        Camera *c = make_new<Camera>(*allocator, *allocator, &scene_graph, d->node, camera_projection(*d));
        c->name = d->name; // scripts and story curves find cameras by it
        cameras.push_back(c);
        if (proxy) proxy->register_camera(*c);
    }
    for (const UnitLightDesc *d : resource->lights) {
        Light *l = make_new<Light>(*allocator, &scene_graph, d->node, light_state(*d), d->name);
        lights.push_back(l);
        // Pushed along with the light and before set_light_material is called, so that a light and
        // its material share an index.
        light_materials.push_back(0);
        if (proxy) proxy->register_light(*l);
        if (d->material) set_light_material(*l, d->material);
    }
    for (const UnitLodObjectDesc *d : resource->lod_objects) {
        // The description's value is the node whose position the screen height is measured from.
        const u32 node = d->value < scene_graph.node_count ? d->value : 0;
        LODObject *lod = make_new<LODObject>(*allocator, *d, &scene_graph, node);
        // As for meshes: the static bit goes on this unit's object, never on the shared description.
        if ((d->flags & STATIC_CANDIDATE) && static_unit) lod->culling_flags |= STATIC_FLAG;
        lod_objects.push_back(lod);
        if (!proxy) continue;
        // After the meshes: the twin names their render ids. Its culling entries come with the
        // visibility record.
        proxy->register_lod_object(*lod, meshes.data(), meshes.size(), occlusion_id(d->name));
        lod->set_visibility(true);
    }
}

// Each part's twin in the render world is removed through its reference before the part itself is
// deleted, as the reference is stored inside the part.
void Unit::destroy_render_objects() {
    forget_render_parts(*this);
    RenderWorldProxy *proxy = render_objects();
    if (proxy) proxy->destroy_scene_graph(scene_graph);
    for (MeshObject *m : meshes) {
        if (proxy && (m->culling_flags & RENDER_OBJECT_FLAGS)) {
            // The materials belong to the mesh's list, so their twins have to be removed before
            // the mesh is deleted.
            for (Material *material : m->materials)
                if (material) proxy->destroy_object(material->reference);
            proxy->destroy_object(m->reference);
        }
        make_delete(*allocator, m);
    }
    meshes.clear();
    for (TerrainObject *t : terrains) {
        if (proxy) proxy->unregister_terrain(*t);
        make_delete(*allocator, t);
    }
    terrains.clear();
    for (Camera *c : cameras) {
        if (proxy) proxy->destroy_object(c->reference);
        make_delete(*allocator, c);
    }
    cameras.clear();
    for (Light *l : lights) {
        // Takes the light's material away while the light still exists.
        set_light_material(*l, 0);
        if (proxy) proxy->destroy_object(l->reference);
        make_delete(*allocator, l);
    }
    lights.clear();
    for (LODObject *lod : lod_objects) {
        if (proxy) proxy->destroy_object(lod->reference);
        make_delete(*allocator, lod);
    }
    lod_objects.clear();
}

// Ends the unit's place in the link tree: out of the parent's children, and every child unlinked
// at once so that no child's linked nodes keep pointing at this unit's poses.
void Unit::end_links() {
    set_link_parent(nullptr);
    // Reads first_child afresh on each pass, since unlinking changes the list.
    while (Unit *child = first_child) {
        if (world)
            world->unlink_unit(child);
        else
            child->set_link_parent(nullptr);
        // If the world's unlink left the child at the head of the list, it is taken out here;
        // otherwise the loop would never end.
        if (first_child == child) child->set_link_parent(nullptr);
    }
}

Unit::~Unit() {
    ErrorContextScope context("Resource", name);
    if (resource_manager && resource) resource_manager->unlock_resource(reinterpret_cast<u64>(resource));
    // A unit that was retired earlier has the flag set, so its unspawn event does not fire a
    // second time.
    if (!destroying) retire();
    if (flow.data) {
        if (world) world->flow_input_registry->unregister_flow(flow);
        // Other units may hold links into this instance, so they are cut before its memory is
        // freed at the end.
        cut_child_flow_links();
    }
    destroy_render_objects();
    disable_physics();
    destroy_animation();
    // Goes back to the scene graph's allocator, the one it came from; as a member, the graph is
    // still alive in the destructor's body.
    if (flow.instance) scene_graph.allocator.deallocate(flow.instance);
}

// The event fires first, while the unit's links and reference still hold, so that flow reacting to
// the unspawn can still reach the unit and its neighbours.
void Unit::retire() {
    destroying = 1;
    if (flow.data) trigger_life_cycle_event(UNIT_UNSPAWNED_EVENT);
    end_links();
    // The unit's own slot and every further reference plug-ins made to it resolve to null from now.
    unit_reference::release_unit(this, reference);
}

// Parks the unit without freeing it: render objects, flow instance and the lock on the resource
// all stay. What ties it to other units, to physics and to animation is removed, and respawn makes
// new physics, animation and a new reference. Links are not restored.
void Unit::recycle() {
    set_unit_visibility(false, UNIT_ALL_CONTEXTS, false);
    destroy_animation();
    disable_physics();
    end_links();
    // Plug-ins' further references go too: the unit comes back as another one.
    unit_reference::release_unit(this, reference);
    reference = UNIT_REFERENCE_NONE;
    active = 0;
}

// Expects a unit that recycle has parked, as it takes a new reference without releasing an old
// one. Poses start again from the resource, so node overrides given at the first spawn are not
// applied again.
void Unit::respawn(const Matrix4x4 &pose, const IdString64 *new_name) {
    reference = unit_reference::allocate(this);
    const SceneGraph &source = resource->scene_graph;
    const LocalTransform pose_transform = LocalTransform::from_matrix4x4(pose);
    for (u32 i = 0; i < scene_graph.node_count && i < source.node_count; ++i) {
        scene_graph.local[i] = source.local[i];
        scene_graph.world[i] = math::multiply(source.world[i], pose);
        // A child's local pose is relative to its parent, so only the other nodes take the unit's
        // pose. With a pose of +10 in x, a root at x = 1 moves to 11, while its child keeps its
        // local offset; changing both would move the child twice.
        if (scene_graph.link_kind(i) != SCENE_GRAPH_CHILD) {
            LocalTransform &t = *reinterpret_cast<LocalTransform *>(&scene_graph.local[i]);
            t = LocalTransform::multiply(t, pose_transform);
        }
    }
    // Without a new name the old one is dropped, not kept.
    name = new_name ? *new_name : IdString64();
    scene_graph.changed.set_all();
    active = 1;
    // Comes after the nodes are posed, so that physics starts from the new place.
    enable_physics();
    create_animation();
    set_unit_visibility(true, UNIT_ALL_CONTEXTS, false);
}

u32 Unit::needs_update() const {
    u32 bits = 0;
    // A linked unit inherits its parent's bits, and through the recursion those of all its
    // ancestors. The frame limit is inclusive: with moving_until_frame at 120 the unit still
    // updates in frame 120 and stops counting as moving in 121.
    if ((link_parent && (link_parent->needs_update() & UNIT_NEEDS_SCENE_UPDATE)) ||
        (world && moving_until_frame >= world->frame_counter()) || has_animation || animation_blender ||
        (world && world->simple_animation_player->plays(scene_graph)))
        bits |= UNIT_NEEDS_SCENE_UPDATE;
    if (link_parent && (link_parent->needs_update() & UNIT_NEEDS_PHYSICS_UPDATE))
        bits |= UNIT_NEEDS_PHYSICS_UPDATE;
    // Only a dynamic body that is listed as awake asks for a physics update; null slots are
    // skipped.
    for (const Actor *a : actors)
        if (a && a->is_simulated_dynamic() && a->awake_index != Actor::NONE)
            bits |= UNIT_NEEDS_PHYSICS_UPDATE;
    return bits;
}

// Changes only the unit tree, not the scene graph. The parent must not be this unit or one of its
// descendants, or the walks up the tree in link_depth and needs_update would never end.
void Unit::set_link_parent(Unit *parent) {
    if (link_parent) {
        // p points at the link that leads to each child, so the head of the list and a later child
        // are taken out in the same way.
        for (Unit **p = &link_parent->first_child; *p; p = &(*p)->next_sibling) {
            if (*p != this) continue;
            *p = next_sibling;
            break;
        }
    }
    next_sibling = nullptr;
    link_parent = parent;
    if (!parent) return;
    // New children go to the front: linking A and then B gives the order B, A.
    next_sibling = parent->first_child;
    parent->first_child = this;
}

u32 Unit::link_depth() const {
    // An unlinked unit has depth 0, and the child of a child has 2.
    u32 depth = 0;
    for (const Unit *u = link_parent; u; u = u->link_parent)
        ++depth;
    return depth;
}

void Unit::trigger_flow_event(u32 event) {
    ErrorContextScope context("trigger_flow_event", event);
    if (flow.data) flow::trigger_unit_external_event(&flow, event);
    // The world's events are flushed even when this unit has no flow.
    if (world) world->flush_flow_events();
}

void Unit::trigger_life_cycle_event(u32 event) {
    // The unit is stored as the event's data before the event runs, so that its nodes can read it.
    // There is no test for flow data here; the callers make it.
    flow::set_event_data(&flow, event, UNIT_KEY, this);
    trigger_flow_event(event);
}

void Unit::trigger_spawned_event() {
    if (flow.data) trigger_life_cycle_event(UNIT_SPAWNED_EVENT);
}

void Unit::trigger_changed_event() {
    if (flow.data) trigger_life_cycle_event(UNIT_TRANSFORM_CHANGED_EVENT);
}

void Unit::trigger_flow_physics_event(u32 entry, const void *record) {
    if (flow.data) {
        // The low 16 bits of the entry are the node's index, so 0x00020005 means node 5. The whole
        // entry is still passed on when the event is triggered.
        const flow::FlowNode *node = flow::node(flow.data, entry & 0xFFFF);
        flow_nodes::set_data(&flow, node, 0, record);
        flow::trigger_unit_event(&flow, entry);
    }
    if (world) world->flush_flow_events();
}

void Unit::cut_child_flow_links() {
    // Passes on the start and size of this unit's instance memory, so that links into that range
    // can be found in the world's units. It has to run before the memory is freed or overwritten.
    if (world) flow::clear_links_into(flow.instance, flow_instance_size, world->units);
}

void Unit::reload_flow() {
    if (!flow.data) return;
    // The registration and the queued events refer to the old state, so both go before the
    // instance is overwritten.
    if (world) {
        world->flow_input_registry->unregister_flow(flow);
        world->remove_unit_flow_events(this);
    }
    cut_child_flow_links();
    // Resets the instance in place, so pointers to its start stay valid. The size is the one
    // stored at construction, and the resource's image has to hold at least that many bytes.
    memcpy(flow.instance, resource->flow_instance_data.data(), flow_instance_size);
    flow::init_subroutines(flow.data, flow.instance, &flow_environment);
    // Only the data of the spawned event is set again; the event itself is not triggered here.
    flow::set_event_data(&flow, UNIT_SPAWNED_EVENT, UNIT_KEY, this);
    if (world) world->flow_input_registry->register_flow(flow);
}

void Unit::set_flow_spawner(const flow::FlowData *parent_data, u8 *parent_instance,
                            FlowEnvironment *parent_environment, u32 entry, const Unit *parent_unit) {
    if (!flow.data) return;
    // Records where this unit's flow was spawned from, as raw addresses with the low 16 bits of
    // the entry. Of the parent unit only its presence counts: it adds the registry flag, and the
    // parent's flow data is then registered to match. An entry of 0x10007 with a parent unit
    // becomes 7 with the flag added.
    const flow::FlowParentLink link = {
        reinterpret_cast<u64>(parent_data), reinterpret_cast<u64>(parent_instance),
        reinterpret_cast<u64>(parent_environment),
        (entry & 0xFFFF) | (parent_unit ? u32(flow::PARENT_CHECK_REGISTRY) : 0u)};
    flow::set_parent_link(flow.instance, link);
    if (parent_unit) flow::register_parent(parent_data);
}

} // namespace tarrowen
