/*
 * These functions check their inputs first and then forward to the world or to one of its parts,
 * such as the unit lookup, particle world, GUI set or occlusion culler. Resources are checked as
 * loaded before they are fetched or used. Spawning and destroying units, and loading and
 * destroying levels, run inside `world_call`, with the result carried out through a captured
 * local. Unit references are turned into units on entry, and spawned or found units go back to the
 * caller as references, not pointers. Small helpers hold the checks that several functions share
 * and take the caller's name for their reports.
 */
#include "application/plugin/c_api/c_api_world.h"

#include "application/application/application.h"
#include "application/level/level.h"
#include "application/rendering/render_interface.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/gui_world.h"
#include "application/world/unit_lookup.h"
#include "application/world/world_call.h"
#include "engine/scene/material.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/random.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen::plugin_api::world {

namespace {

// Reports name this file and the function explicitly, so that they read the same in every build.
const char *const SOURCE = "runtime/application/plugin/c_api/c_api_world";
// `function` must be a string literal, as it is joined to the namespace text at compile time. The
// expression text is passed by hand and may differ from the tested condition. The message
// arguments are evaluated just on failure, so they may cost something. The `do`/`while` makes a
// use one statement, which keeps it valid under an unbraced `if`.
#define WORLD_API_CHECK(condition, expression, function, ...)                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            error_handler::assertion_failed(expression, SOURCE, __LINE__,                                    \
                                            "tarrowen::plugin_api::world::" function, __VA_ARGS__);          \
    } while (0)

// The resource manager looks a resource up by type and name together, so each check and its
// matching fetch must use the same type.
const IdString64 UNIT_TYPE("unit");
const IdString64 MATERIAL_TYPE("material");
const IdString64 LEVEL_TYPE("level");
const IdString64 PARTICLES_TYPE("particles");

// The settings `umbra_config` accepts. A new one needs a constant here and a branch there that
// gives its text.
constexpr IdString32 PORTAL_QUERY_DISTANCE("portal_query_distance");
constexpr IdString32 PORTAL_QUERY_ACCURATE_OCCLUSION_THRESHOLD("portal_query_accurate_occlusion_threshold");
constexpr IdString32
    PORTAL_QUERY_CONTRIBUTION_THRESHOLD_DISTANCE("portal_query_contribution_threshold_distance");
constexpr IdString32 PORTAL_QUERY_CONTRIBUTION_THRESHOLD("portal_query_contribution_threshold");

// Returns the loaded resource for both level loaders. `__LINE__` is the same for either caller, so
// `function_name` is what tells them apart in a report.
void *level_resource(World &world, IdString64 level_name, const char *function_name) {
    if (!world.resource_manager()->can_get(LEVEL_TYPE, level_name))
        error_handler::assertion_failed("_application->resource_manager().can_get(level_type, level_name)",
                                        SOURCE, __LINE__, function_name, "Level not loaded: %s",
                                        id_names::text(level_name));
    return world.resource_manager()->get_void_ptr(LEVEL_TYPE, level_name);
}

// Shared by the `spawn_unit` overloads, which call it before `world_call`, so a missing unit
// resource is reported before anything is spawned.
void check_unit_resource(World &world, IdString64 unit_name) {
    WORLD_API_CHECK(world.resource_manager()->can_get(UNIT_TYPE, unit_name),
                    "world.resource_manager().can_get(unit_type, unit_name)", "spawn_unit",
                    "Unit not found %s", id_names::text(unit_name));
}

// Builds the name and message from literals at compile time; the `%s` left in the message is
// filled with the world's name by `umbra`. As a macro it also records the line of the use.
#define UMBRA_OF(world, function)                                                                            \
    umbra(world, __LINE__, "tarrowen::plugin_api::world::" function,                                         \
          "WorldApi " function " failed, world '%s' has no umbra data")

// Returns a reference, so callers need no null test: the assertion ends the process when the world
// has no culler.
UmbraCuller &umbra(World &world, int line, const char *function, const char *message) {
    UmbraCuller *culler = world.umbra();
    if (!culler)
        error_handler::assertion_failed("world.umbra()", SOURCE, line, function, message, world.name.c_str());
    return *culler;
}

// `message` must hold exactly one `%s`, which receives the effect's name.
void check_particles(World &world, IdString64 effect, const char *function, const char *message) {
    if (!world.resource_manager()->can_get(PARTICLES_TYPE, effect))
        error_handler::assertion_failed(
            "_application->resource_manager().can_get(particle_type, particle_name)", SOURCE, __LINE__,
            function, message, effect.to_string());
}

// Hands the settings and the named material sets to the world's GUI set.
Gui *create_gui(World &world, GuiSettings &settings, const Array<u64> *materials) {
    TempAllocator256 temp;
    Array<const void *> sets(temp);
    // Follows from whether a list was given, not from its length: an empty list still sets
    // `legacy`, a null one does not.
    settings.legacy = materials != nullptr;
    if (materials) {
        for (u64 id : *materials) {
            const IdString64 name(id);
            // Has to precede the fetch below, and the type test after it reads the fetched
            // resource, so the order of the three steps matters.
            WORLD_API_CHECK(world.resource_manager()->can_get(MATERIAL_TYPE, name),
                            "world.resource_manager().can_get(material_type, name)", "create_gui",
                            "Gui material not found %s", name.to_string());
            const void *material = world.resource_manager()->get_void_ptr(MATERIAL_TYPE, name);
            // A single material is refused, as the GUI set is given material sets. The `"%s", ""`
            // pair supplies the format and argument the report needs when there is nothing to add.
            WORLD_API_CHECK(!material_resource::is_single(material),
                            "material->type == material_resource::MATERIAL_SET", "create_gui", "%s", "");
            sets.push_back(material);
        }
    }
    // The pointer array is local and goes when this function returns, so it serves for this call
    // alone. Without materials the count is 0.
    return world.gui_world->create_gui(settings, sets.begin(), sets.size());
}

} // namespace

// The short form: no named material, spawn Flow triggered, no level and not static. The overload
// below takes these as parameters.
UnitReference spawn_unit(World &world, IdString64 unit_name, const Matrix4x4 &pose) {
    check_unit_resource(world, unit_name);
    UnitReference unit = UNIT_REFERENCE_NONE;
    // The local is read straight after `world_call`, which therefore has to run the lambda before
    // it returns; `UNIT_REFERENCE_NONE` is just the starting value.
    world_call(world, [&] {
        unit = world.spawn_unit(0, unit_name, IdString64(), pose, 0, nullptr, true, 0, false)->reference;
    });
    return unit;
}

UnitReference spawn_unit(World &world, IdString64 unit_name, const Matrix4x4 &pose, IdString64 material_name,
                         bool trigger_flow, IdString64 level_name, bool static_unit) {
    check_unit_resource(world, unit_name);
    // A name with id 0 means no material was asked for, so there is nothing to look up.
    if (material_name.id())
        WORLD_API_CHECK(world.resource_manager()->can_get(MATERIAL_TYPE, material_name),
                        "world.resource_manager().can_get(material_type, material_name)", "spawn_unit",
                        "Material not found %s", material_name.to_string());
    UnitReference unit = UNIT_REFERENCE_NONE;
    world_call(world, [&] {
        unit = world
                   .spawn_unit(0, unit_name, material_name, pose, 0, nullptr, trigger_flow, level_name.id(),
                               static_unit)
                   ->reference;
    });
    return unit;
}

UnitReference spawn_unit(World &world, IdString64 unit_name, const Matrix4x4 &pose,
                         const Array<SlotMaterial> &materials, bool trigger_flow, IdString64 level_name,
                         bool static_unit) {
    check_unit_resource(world, unit_name);
    // Checks the whole list before spawning, so that a missing material in the last entry cannot
    // leave a unit spawned with half of its slots set.
    for (const SlotMaterial &slot : materials) {
        const IdString64 material_name(slot.second);
        WORLD_API_CHECK(world.resource_manager()->can_get(MATERIAL_TYPE, material_name),
                        "world.resource_manager().can_get(material_type, slot.second)", "spawn_unit",
                        "Material not found %s", material_name.to_string());
    }
    UnitReference reference = UNIT_REFERENCE_NONE;
    world_call(world, [&] {
        // Spawned without a material name, since the slots are set one by one afterwards. Spawn
        // Flow, when triggered, thus runs before the slot materials are in place.
        Unit *unit = world.spawn_unit(0, unit_name, IdString64(), pose, 0, nullptr, trigger_flow,
                                      level_name.id(), static_unit);
        // Taken before the test below, so the caller gets the reference even when the unit is
        // already being destroyed; it may then no longer resolve.
        reference = unit->reference;
        // Its spawn Flow may have destroyed it.
        if (unit->destroying) return;
        // Set in list order, so if a slot is listed twice the later entry is applied last.
        for (const SlotMaterial &slot : materials)
            unit->set_material(
                slot.first, world.resource_manager()->get_void_ptr(MATERIAL_TYPE, IdString64(slot.second)));
    });
    return reference;
}

void destroy_unit(World &world, UnitReference reference) {
    Unit *unit = unit_reference::dereference(reference);
    // Catches a stale reference here, before the world is handed a null unit.
    WORLD_API_CHECK(unit, "unit", "destroy_unit", "WorldApi destroy_unit failed, the unit_ref is not valid.");
    // Its unspawned Flow runs scripts.
    world_call(world, [&] { world.destroy_unit(unit); });
}

void units_by_resource(World &world, IdString64 unit_name, Array<UnitReference> &out) {
    TempAllocator256 temp;
    Array<Unit *> units(temp);
    world.unit_lookup->units_by_resource(unit_name, units);
    // Grows the array once for the whole batch and keeps what it already holds: 2 entries and 3
    // found units reserve room for 5.
    if (out.capacity() < out.size() + units.size()) out.reserve(out.size() + units.size());
    for (Unit *unit : units)
        out.push_back(unit->reference);
}

UnitReference unit_by_name(World &world, IdString64 level_name) {
    TempAllocator256 temp;
    Array<Unit *> units(temp);
    world.unit_lookup->units_by_name(level_name, units);
    // Leaves before the random state is touched, so a name without units does not shift later
    // draws, while a name with a single unit does.
    if (units.empty()) return UNIT_REFERENCE_NONE;
    u32 &state = global_random();
    // A linear congruential step; the unsigned arithmetic wraps modulo 2^32, which is the range
    // the scaling below expects. The state is a reference, so the step is kept for the next draw.
    state = state * 1664525u + 1013904223u;
    // Scales the state to a fraction below 1 and then to the unit count, so the index stays below
    // the size. With 4 units, state 3221225472 gives 0.75 and index 3; state 1013904223 gives
    // about 0.236 and index 0.
    const u32 index = u32(double(state) * (1.0 / 4294967296.0) * double(units.size()));
    return units[index]->reference;
}

void link_unit(World &world, UnitReference child_reference, u32 child_node, UnitReference parent_reference,
               u32 parent_node) {
    Unit *child = unit_reference::dereference(child_reference);
    WORLD_API_CHECK(child, "child", "link_unit",
                    "WorldApi link_unit failed, the child_unit_ref is not valid.");
    Unit *parent = unit_reference::dereference(parent_reference);
    WORLD_API_CHECK(parent, "parent", "link_unit", "%s", "");
    // Linking again to the same parent is allowed, for instance to use other nodes. Moving to
    // another parent takes an `unlink_unit` first.
    WORLD_API_CHECK(child->link_parent == nullptr || child->link_parent == parent,
                    "child->parent() == nullptr || child->parent() == parent", "link_unit",
                    "Unit is already linked to a different unit, must unlink before relinking.");
    // Node indices start at 0, so a unit with 5 nodes accepts 0 to 4. Both ends are tested
    // together and the report prints both, which shows which one was out of range.
    WORLD_API_CHECK(child_node < child->scene_graph.node_count &&
                        parent_node < parent->scene_graph.node_count,
                    "child_node < child->node_count && parent_node < parent->node_count", "link_unit",
                    "Node %u of unit `%s` (%u nodes) linked to node %u of unit `%s` (%u nodes).", child_node,
                    id_names::text(child->resource->name), child->scene_graph.node_count, parent_node,
                    id_names::text(parent->resource->name), parent->scene_graph.node_count);
    // If B is linked below A, linking A as a child of B would make each the other's ancestor, and
    // following parents upwards would never end. Passing the same unit as child and parent is the
    // shortest such loop.
    WORLD_API_CHECK(!World::link_makes_loop(child, parent), "!link_makes_loop(child, parent)", "link_unit",
                    "Unit `%s` linked to itself or to a unit linked below it: the links would make a loop.",
                    id_names::text(child->resource->name));
    world.link_unit(child, i32(child_node), parent, u16(parent_node));
}

void unlink_unit(World &world, UnitReference reference) {
    Unit *unit = unit_reference::dereference(reference);
    // Tests just the reference; whether the unit is linked at all is not looked at here and is
    // left to the world.
    WORLD_API_CHECK(unit, "unit", "unlink_unit", "WorldApi unlink_unit failed, the unit_ref is not valid.");
    world.unlink_unit(unit);
}

void update_unit(World &world, UnitReference reference) {
    Unit *unit = unit_reference::dereference(reference);
    WORLD_API_CHECK(unit, "unit", "update_unit", "WorldApi update_unit failed, the unit_ref is not valid.");
    world.update_unit(unit);
}

PhysxPhysicsWorld *physics_world(World &world) {
    // A world can be created without physics, so callers that may meet such a world must find that
    // out before asking.
    WORLD_API_CHECK(world.has_physics(), "world.has_physics()", "physics_world",
                    "World does not have a PhysicsWorld. Did you disable physics when creating the World?");
    return world.physics_world;
}

void umbra_toggle(World &world) {
    UmbraCuller &culler = UMBRA_OF(world, "umbra_toggle");
    // Read from the culler on both sides of the toggle, so the log shows the state it really went
    // through. Both texts are literals and stay valid after the toggle.
    const char *before = culler.toggled_off ? "toggled_off" : "on";
    culler.toggle();
    const char *after = culler.toggled_off ? "toggled_off" : "on";
    logging::log(LOG_INFO, "PluginAPI::World", temp_printf("umbra_toggle %s => %s", before, after));
}

void umbra_toggle_shadow_culling(World &world) {
    UMBRA_OF(world, "umbra_toggle_shadow_culling").toggle_shadow_culling();
}

void umbra_config(World &world, IdString32 name, float value) {
    UmbraCuller &culler = UMBRA_OF(world, "umbra_config");
    // The name arrives as a hash, but the culler takes text, so a known hash is mapped back to its
    // literal. The culler was fetched first, so a world without one fails before the name is
    // looked at.
    const char *key = nullptr;
    if (name == PORTAL_QUERY_DISTANCE)
        key = "portal_query_distance";
    else if (name == PORTAL_QUERY_ACCURATE_OCCLUSION_THRESHOLD)
        key = "portal_query_accurate_occlusion_threshold";
    else if (name == PORTAL_QUERY_CONTRIBUTION_THRESHOLD_DISTANCE)
        key = "portal_query_contribution_threshold_distance";
    else if (name == PORTAL_QUERY_CONTRIBUTION_THRESHOLD)
        key = "portal_query_contribution_threshold";
    // No branch matched; reported here so that `set_config` is not given a null key.
    if (!key)
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__,
                             "tarrowen::plugin_api::world::umbra_config",
                             "'%s' is not a valid umbra config value", name.to_string());
    culler.set_config(key, value);
}

// The culler for a line-of-sight query, or null in a world that asked for occlusion culling but has
// no occlusion data: it answers as a culler without data would, every line clear.
UmbraCuller *line_of_sight_culler(World &world, int line, const char *function, const char *message) {
    // Three cases: a culler is returned when there is one; without one, a world with occlusion
    // enabled gets null; without one and with occlusion disabled, the call below asserts.
    if (!world.umbra() && world.config.occlusion_enabled) return nullptr;
    return &umbra(world, line, function, message);
}

// Unlike `UMBRA_OF`, this may give null, so a use has to test the pointer before querying.
#define LINE_OF_SIGHT_CULLER(world, function)                                                                \
    line_of_sight_culler(world, __LINE__, "tarrowen::plugin_api::world::" function,                          \
                         "WorldApi " function " failed, world '%s' has no umbra data")

bool umbra_has_line_of_sight(World &world, const Vector3 &from, const Vector3 &to) {
    UmbraCuller *culler = LINE_OF_SIGHT_CULLER(world, "umbra_has_line_of_sight");
    u32 result = 1; // visible when no occlusion data is loaded
    // A batch of one pair, so a single query and `umbra_has_line_of_sight_many` get their answer
    // from the same culler call.
    if (culler) culler->has_line_of_sight_many(&from.x, &to.x, 1, &result);
    return result != 0;
}

void umbra_has_line_of_sight_many(World &world, const Array<Vector3> &start_points,
                                  const Array<Vector3> &end_points, Array<u32> &results) {
    UmbraCuller *culler = LINE_OF_SIGHT_CULLER(world, "umbra_has_line_of_sight_many");
    // The culler gets one count for both arrays, so a shorter one would be read past its end.
    WORLD_API_CHECK(start_points.size() == end_points.size(), "start_points.size() == end_points.size()",
                    "umbra_has_line_of_sight_many", "start_points and end_points size differs");
    const u32 n = start_points.size();
    // Sized and filled before the early return, so `results` has one entry per pair even without a
    // culler. With 200 pairs, the first 128 can be answered and the last 72 keep the 1 set below.
    results.resize(n);
    // The culler leaves results unwritten without occlusion data and past its pair limit: those
    // read as visible rather than as whatever the array held.
    for (u32 i = 0; i < n; ++i)
        results[i] = 1;
    // An empty array has no element 0 to take an address from, so this must come before the call
    // below.
    if (n == 0 || !culler) return;
    culler->has_line_of_sight_many(&start_points[0].x, &end_points[0].x, n, results.begin());
}

ShadingEnvironment *create_shading_environment(World &world) {
    const RenderInterface *ri = world.application ? world.application->render_interface : nullptr;
    // The chain tolerates a world without an application and an application without a render
    // interface; either leaves `name` null.
    const char *name = ri ? ri->render_config["default_shading_environment"].c_str() : nullptr;
    // The pointer is tested before its first character. A configured but empty name counts as
    // none, so no environment is created from it.
    if (!name || !*name) return nullptr;
    return world.create_shading_environment(IdString64(name));
}

u32 create_particles(World &world, IdString64 effect, const Matrix4x4 &pose) {
    // Checked by name before the particle world is handed just the id, as the report needs the
    // effect's text.
    check_particles(world, effect, "tarrowen::plugin_api::world::create_particles",
                    "WorldApi create_particles failed, Particle effect '%s' not loaded");
    return world.particle_world->create_particles(effect.id(), pose);
}

void link_particles(World &world, u32 id, UnitReference reference, u32 node, const Matrix4x4 &local_pose,
                    u32 policy) {
    Unit *unit = unit_reference::dereference(reference);
    // The unit must exist before its scene graph's address is taken below; that address is passed
    // on together with the node.
    WORLD_API_CHECK(unit, "unit", "link_particles",
                    "WorldApi link_particles failed, the unit_ref is not valid.");
    world.particle_world->link_particles(id, unit, {&unit->scene_graph, node}, local_pose, policy);
}

u32 find_particles_variable(World &world, IdString64 effect, IdString32 variable) {
    check_particles(world, effect, "tarrowen::plugin_api::world::find_particles_variable",
                    "WorldApi find_particles_variable failed, Particle effect '%s' not loaded");
    const u32 id = world.particle_world->find_particles_variable(effect.id(), variable.id());
    // The particle world answers 0xFFFFFFFF for a variable it does not find, so that value never
    // reaches the caller as an index.
    WORLD_API_CHECK(id != 0xFFFFFFFF, "id != UINT_MAX", "find_particles_variable",
                    "Variable '%s' does not exist in particle effect '%s'", variable.to_string(),
                    effect.to_string());
    return id;
}

Gui *create_screen_gui(World &world, const Vector2 &position, const Vector2 &scale, bool immediate,
                       bool dock_right, bool dock_top, const Array<u64> *materials) {
    // Starts from `{}`, so the fields not set here, such as `pose` and `shadow_caster`, keep their
    // defaults. `create_gui` fills in `legacy`.
    GuiSettings settings = {};
    settings.is_screen = 1;
    settings.position = position;
    settings.scale = scale;
    settings.dock_right = dock_right;
    settings.dock_top = dock_top;
    // A fixed size, as a screen GUI takes no width or height from its caller; `create_world_gui`
    // does.
    settings.width = settings.height = 100.0f;
    settings.immediate = immediate;
    return create_gui(world, settings, materials);
}

Gui *create_world_gui(World &world, const Matrix4x4 &pose, float width, float height, bool shadow_caster,
                      bool immediate, const Array<u64> *materials) {
    // `is_screen` is not set here, which is what sets this apart from `create_screen_gui`; docking
    // and position are left at their defaults too.
    GuiSettings settings = {};
    settings.shadow_caster = shadow_caster;
    settings.scale = {1.0f, 1.0f};
    settings.pose = pose;
    settings.width = width;
    settings.height = height;
    settings.immediate = immediate;
    return create_gui(world, settings, materials);
}

void destroy_gui(World &world, Gui *gui) {
    world.gui_world->destroy_gui(gui);
}

Level *load_level(World &world, IdString64 level_name, const Matrix4x4 &pose, IdString64 level_id,
                  const char *callback_name) {
    // Fetched outside `world_call`, so a level that is not loaded is reported before the world is
    // entered.
    void *resource = level_resource(world, level_name, "tarrowen::plugin_api::world::load_level");
    Level *level = nullptr;
    world_call(world, [&] {
        level = world.load_level(resource, level_name.id(), pose, level_id.id(), callback_name);
    });
    return level;
}

Level *load_level_with_object_sets(World &world, IdString64 level_name, const ObjectSetNames &requested,
                                   const ObjectSetNames &ignored, const Matrix4x4 &pose, IdString64 level_id,
                                   const char *callback_name) {
    void *resource =
        level_resource(world, level_name, "tarrowen::plugin_api::world::load_level_with_object_sets");
    Level *level = nullptr;
    world_call(world, [&] {
        // The object set names are passed by address, so they must stay alive until `world_call`
        // returns, as the caller's references do.
        level = world.load_level_with_object_sets(resource, level_name.id(), pose, level_id.id(), &requested,
                                                  &ignored, callback_name);
    });
    return level;
}

void destroy_level(World &world, Level *level) {
    // Ownership is settled before `world_call`, so the world is not asked to destroy a level it
    // does not list as its own.
    WORLD_API_CHECK(world.has_level(level), "world.has_level(level)", "destroy_level",
                    "The level '%s' does not belong to the World. Is it a nested level?",
                    IdString64(level_name(level)).to_string());
    world_call(world, [&] { world.destroy_level(level); });
}

} // namespace tarrowen::plugin_api::world
#undef WORLD_API_CHECK
#undef UMBRA_OF
