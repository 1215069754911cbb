/*
 * Turns Lua calls on a level handle into operations on the live `Level` and its resource data.
 * Calls that spawn the background or trigger Flow go through `world_script_call` with the level's
 * world, while the others read or write the level directly. Volumes, splines, events and Flow
 * variables are found by the 32-bit id of their name. Splines come straight from the packed
 * resource block, whereas units, nested levels, script data and Flow variables come from the level
 * instance. The two random point functions share one routine and differ in who owns the seed.
 */
#include "application/flow/runtime.h"
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/level/level_volume.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/interface/world_script_call.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "application/script/script_interface.h"
#include "application/unit/unit.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/random.h"

#include <lua.hpp>

// The `Level` module: a level's Flow events and variables, units, nested levels, splines, volumes
// and script data. Every function reads its level through the live-level check first.
namespace tarrowen {

namespace {

Level &level_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *get_level(s, 1);
}

int spawn_background(lua_State *L) {
    Level &level = level_of(L);
    // The lambda refers to `level` by reference, so it is only valid while this function is
    // running. The same holds for the other `world_script_call` uses below.
    return world_script_call(L, *level.world, [&] { level.spawn_background(); });
}

// --- Flow ---

void trigger_external_event(Level &level, u32 id) {
    // A level without Flow data accepts any event and does nothing.
    if (!level.flow_data) return;
    flow::FlowContext context = level.flow_context();
    flow::trigger_unit_external_event(&context, id);
}

// One function is made per event name, and its static id is hashed on the first call only. The
// name must be a named array such as `LEVEL_LOADED`, because a string literal cannot be a template
// argument.
template <const char *EVENT> int trigger_level_event(lua_State *L) {
    static const u32 id = IdString32(EVENT).id();
    Level &level = level_of(L);
    return world_script_call(L, *level.world, [&] { trigger_external_event(level, id); });
}

const char LEVEL_LOADED[] = "level_loaded";
const char LEVEL_SHUTDOWN[] = "level_shutdown";

// Every level-update record of the level's world; Flow may add or remove records meanwhile, so the
// list is read anew each round and each context copied before it runs.
int trigger_level_update(lua_State *L) {
    static const u32 id = IdString32("level_update").id();
    // The level only serves to find its world. Calling this for two levels of one world triggers
    // that world's whole update list twice.
    World &world = *level_of(L).world;
    const Array<FlowInputRecord *> &records = world.flow_input_registry->lists[FLOW_LEVEL_UPDATES];
    return world_script_call(L, world, [&] {
        for (u32 i = 0; i < records.size(); ++i) {
            flow::FlowContext context = records[i]->context;
            flow::trigger_unit_external_event(&context, id);
        }
    });
}

int trigger_event(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    const u32 event = s.get_id32(2).id();
    return world_script_call(L, *level.world, [&] {
        trigger_external_event(level, event);
        // Flushed inside the same world call, so events queued by the trigger are dealt with
        // before the script continues. The loaded, shutdown and update triggers do not flush here.
        level.world->flush_flow_events();
    });
}

// The value of the level Flow's variable named at argument 2, when its value lies in the instance.
u8 *flow_variable_value(LuaStack &s, Level &level, u32 &type) {
    const IdString32 name = s.get_id32(2);
    if (!level.flow_data) return nullptr;
    const flow::FlowVariable *v = flow::find_variable(level.flow_data, name.id());
    bool known = false;
    // `known` stays false when the variable is missing, so one test below covers both a missing
    // variable and an unknown type.
    const u32 size = v ? flow::size_of_known_type(v->type, known) : 0;
    // The sum is made in 64 bits so that a huge offset cannot wrap around and pass. In a 64-byte
    // instance, offset 60 with size 4 ends at 64 and is accepted, while size 12 ends at 72 and is
    // refused.
    if (!known || u64(v->offset) + size > level.flow_instance_size) return nullptr;
    // Written only on success; callers must not read `type` after a null result.
    type = v->type;
    return level.flow_instance + v->offset;
}

int flow_variable(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    u32 type;
    const u8 *value = flow_variable_value(s, level, type);
    // An unknown variable gives the script no result rather than an error.
    if (!value) return 0;
    script_interface::push_c_variable_to_lua(s, type, value);
    return 1;
}

int set_flow_variable(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    u32 type;
    u8 *value = flow_variable_value(s, level, type);
    // Setting an unknown variable is silently ignored, so a misspelt name shows no error.
    if (value) script_interface::copy_lua_variable_to_c(s, 3, type, value);
    return 0;
}

// --- Volumes ---

int navigation_mesh(lua_State *L) {
    // The script receives a pointer to a member of the level, not a copy, and the owner of the
    // level handle is passed along with it.
    push_script_object(L, &level_of(L).navigation_mesh, "NavigationMesh", script_owner(L, 1));
    return 1;
}

int has_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    TempAllocator512 temp;
    Array<const LevelVolume *> volumes(temp);
    level.volumes_by_name(s.get_id32(2).id(), volumes);
    lua_pushboolean(L, !volumes.empty());
    return 1;
}

// Several volumes may share a name and are treated as their union: the point counts as inside when
// at least one contains it. No match for the name gives false, not an error.
int is_point_inside_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    const u32 name = s.get_id32(2).id();
    const Vector3 point = *s.get_vector3(3);
    TempAllocator512 temp;
    Array<const LevelVolume *> volumes(temp);
    level.volumes_by_name(name, volumes);
    bool inside = false;
    for (const LevelVolume *v : volumes)
        inside = inside || v->is_point_inside(point, level.inverse_pose);
    lua_pushboolean(L, inside);
    return 1;
}

// A point in one of the volumes named at argument 2, drawn from `seed`.
Vector3 random_point(LuaStack &s, Level &level, u32 &seed) {
    // The text is kept, rather than only its id, for the error message.
    const char *name = luaL_checkstring(s.L, 2);
    TempAllocator512 temp;
    Array<const LevelVolume *> volumes(temp);
    level.volumes_by_name(IdString32(name).id(), volumes);
    if (volumes.empty()) luaL_error(s.L, "Volume not found %s", name);
    // The seed is advanced before it is used, and the same seed then goes on to choose the point
    // inside the volume.
    LevelVolume::draw(seed);
    // Scales the seed to an index below the volume count: with 3 volumes, seed 0x80000000 gives
    // 1.5 and so picks 1. The largest seed gives just under 3 and picks 2; double is needed
    // because float would round that up to 3. Each volume is equally likely whatever its size.
    const u32 pick = u32(double(volumes.size()) * double(seed) * (1.0 / 4294967296.0));
    return volumes[pick]->random_point(level.pose, seed);
}

int random_point_inside_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    // Draws from the global seed by reference, so each call advances the state shared with its
    // other users.
    s.push_vector3(random_point(s, level, global_random()));
    return 1;
}

int next_random_point_inside_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    u32 seed = u32(luaL_checkinteger(L, 3)); // modulo 2^32: returned negative seeds come back
    const Vector3 point = random_point(s, level, seed);
    // The new seed is the first result and the point the second, and the script passes the seed
    // back in to continue the sequence. Seed 0xFFFFFFFE is returned as -2, which the cast above
    // turns into 0xFFFFFFFE again.
    lua_pushinteger(L, lua_Integer(i32(seed)));
    s.push_vector3(point);
    return 2;
}

// --- Script data ---

template <int (*F)(DynamicData &, LuaStack &)> int data_function(lua_State *L) {
    Level &level = level_of(L);
    // The 1 skips the level argument, so `F` sees the script's second argument as its first.
    LuaStack s = {L, 1, 0};
    return F(level.script_data, s);
}

// Spline records follow one another: {u32 name, u32 point count, points of three floats}.
const u8 *spline_record(const void *block, u32 index) {
    const LevelHeader &h = level_resource::header(block);
    const u8 *record = level_resource::at<u8>(block, h.splines);
    for (u32 i = 0; i < index; ++i)
        record += 8 + 12ull * level_resource::word(record, 4);
    return record;
}

void push_spline(lua_State *L, const u8 *record) {
    LuaStack s = stack_of(L);
    // A null record stands for a spline that was not found and yields an empty table.
    const u32 n = record ? level_resource::word(record, 4) : 0;
    lua_createtable(L, int(n), 0);
    for (u32 i = 0; i < n; ++i) {
        Vector3 p;
        memcpy(&p, record + 8 + 12ull * i, 12);
        s.push_vector3(p);
        lua_rawseti(L, -2, int(i + 1));
    }
}

int spline(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    const u32 name = s.get_id32(2).id();
    const u32 count = level_resource::header(level.resource()).spline_count;
    const u8 *found = nullptr;
    // The first record with the name wins. Each round walks from the start again, so the cost
    // grows with the square of the position.
    for (u32 i = 0; i < count && !found; ++i) {
        const u8 *record = spline_record(level.resource(), i);
        if (level_resource::word(record, 0) == name) found = record;
    }
    push_spline(L, found);
    return 1;
}

int num_splines(lua_State *L) {
    lua_pushinteger(L, lua_Integer(level_resource::header(level_of(L).resource()).spline_count));
    return 1;
}

int spline_by_index(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    const u32 index = s.get_index(2);
    // An index past the end gives an empty table, unlike `unit_by_index`, which gives no result.
    const bool present = index < level_resource::header(level.resource()).spline_count;
    push_spline(L, present ? spline_record(level.resource(), index) : nullptr);
    return 1;
}

int num_nested_levels(lua_State *L) {
    lua_pushinteger(L, lua_Integer(level_of(L).nested.size()));
    return 1;
}

int nested_levels(lua_State *L) {
    Level &level = level_of(L);
    lua_createtable(L, int(level.nested.size()), 0);
    for (u32 i = 0; i < level.nested.size(); ++i) {
        push_level(L, level.nested[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int units(lua_State *L) {
    Level &level = level_of(L);
    TempAllocator2048 temp;
    Array<UnitReference> alive(temp);
    alive.reserve(level.units.size());
    // Destroyed units are left out and the rest close up, so a position in this list can differ
    // from the index `unit_by_index` takes.
    for (const UnitReference r : level.units)
        if (unit_reference::dereference(r)) alive.push_back(r);
    push_unit_list(L, alive.begin(), alive.size());
    return 1;
}

int unit_index(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    Unit *unit = unit_reference::dereference(s.get_unit_reference(2));
    // A destroyed unit and a unit that is not in this level share the same marker, and both give
    // no result.
    const u32 index = unit ? level.unit_index(unit) : Level::NO_HANDLE;
    if (index == Level::NO_HANDLE) return 0;
    s.push_index(i32(index));
    return 1;
}

// An index past the level's unit list gives nothing, as a destroyed unit does.
int unit_by_index(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    const u32 index = s.get_index(2);
    // The bounds test must come first, as the second half reads the list at that index.
    if (index >= level.units.size() || !unit_reference::dereference(level.units[index])) return 0;
    push_unit(L, level.units[index]);
    return 1;
}

int world(lua_State *L) {
    push_world(L, level_of(L).world);
    return 1;
}

const ScriptFunction level_functions[] = {
    {"spawn_background", spawn_background},
    {"trigger_level_loaded", trigger_level_event<LEVEL_LOADED>},
    {"trigger_level_shutdown", trigger_level_event<LEVEL_SHUTDOWN>},
    {"trigger_level_update", trigger_level_update},
    {"trigger_event", trigger_event},
    {"flow_variable", flow_variable},
    {"set_flow_variable", set_flow_variable},
    {"get_data", data_function<script_data::get_data>},
    {"set_data", data_function<script_data::set_data>},
    {"has_data", data_function<script_data::has_data>},
    {"navigation_mesh", navigation_mesh},
    {"spline", spline},
    {"num_splines", num_splines},
    {"spline_by_index", spline_by_index},
    {"has_volume", has_volume},
    {"is_point_inside_volume", is_point_inside_volume},
    {"random_point_inside_volume", random_point_inside_volume},
    {"next_random_point_inside_volume", next_random_point_inside_volume},
    {"num_nested_levels", num_nested_levels},
    {"nested_levels", nested_levels},
    {"units", units},
    {"unit_index", unit_index},
    {"unit_by_index", unit_by_index},
    {"world", world},
};

} // namespace

void load_level_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "Level", level_functions);
    // The old name stays registered with a message that sends scripts to the replacement.
    env.add_removed_module_function("Level", "object_set_names",
                                    "Level.object_set_names has been deprecated. Use "
                                    "LevelResource.object_set_names instead.");
}

} // namespace tarrowen
