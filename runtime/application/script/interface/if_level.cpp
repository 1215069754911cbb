#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "foundation/memory/temp_allocator.h"

#include <lua.hpp>

// The `Level` module: a level's units, nested levels, splines and script data. Every function
// reads its level through the live-level check first.
namespace tarrowen {

namespace {

LuaStack stack_of(lua_State *L) {
    return {L, 0, 0};
}

Level &level_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *get_level(s, 1);
}

int spawn_background(lua_State *L) {
    Level &level = level_of(L);
    const LevelHeader &h = level_resource::header(level.resource());
    if (h.background_unit_count == 0) return 0;
    const ObjectSetFilter everything = {nullptr, nullptr};
    level.spawn_units(h.unit_count - h.background_unit_count, h.unit_count, everything, nullptr);
    return 0;
}

template <int (*F)(DynamicData &, LuaStack &)> int data_function(lua_State *L) {
    Level &level = level_of(L);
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
    for (const UnitReference r : level.units)
        if (unit_reference::dereference(r)) alive.push_back(r);
    push_unit_list(L, alive.begin(), alive.size());
    return 1;
}

int unit_index(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    Unit *unit = unit_reference::dereference(s.get_unit_reference(2));
    const u32 at = unit ? level.unit_indices.find(unit) : HASH_MAP_END;
    if (at == HASH_MAP_END) return 0;
    // The map keeps the addresses of destroyed units, which a new unit may reuse.
    const u32 index = level.unit_indices.entries[at].value;
    if (level.units[index] != unit->reference) return 0;
    s.push_index(i32(index));
    return 1;
}

// An index past the level's unit list gives nothing, as a destroyed unit does.
int unit_by_index(lua_State *L) {
    LuaStack s = stack_of(L);
    Level &level = *get_level(s, 1);
    const u32 index = s.get_index(2);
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
    {"get_data", data_function<script_data::get_data>},
    {"set_data", data_function<script_data::set_data>},
    {"has_data", data_function<script_data::has_data>},
    {"spline", spline},
    {"num_splines", num_splines},
    {"spline_by_index", spline_by_index},
    {"num_nested_levels", num_nested_levels},
    {"nested_levels", nested_levels},
    {"units", units},
    {"unit_index", unit_index},
    {"unit_by_index", unit_by_index},
    {"world", world},
};

// Flow events and variables, the navigation mesh and the volume queries come with their owners.
const char *const later_functions[] = {
    "trigger_level_loaded",
    "trigger_level_shutdown",
    "trigger_level_update",
    "trigger_event",
    "flow_variable",
    "set_flow_variable",
    "navigation_mesh",
    "has_volume",
    "is_point_inside_volume",
    "random_point_inside_volume",
    "next_random_point_inside_volume",
};

} // namespace

void load_level_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "Level", level_functions);
    add_placeholder_functions(env, "Level", later_functions);
    env.add_removed_module_function("Level", "object_set_names",
                                    "Level.object_set_names has been deprecated. Use "
                                    "LevelResource.object_set_names instead.");
}

} // namespace tarrowen
