/*
 * Lets scripts place unit instances through a world's scatter system. Argument 1 of each function
 * is the system itself, so nothing is kept here between calls. Numbers coming in pass through
 * element_index, which raises an error for one the system does not hold, and numbers going out
 * pass through push_element. A brush has to be made first, since spawn needs its number; observers
 * need no brush.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/world/scatter_system.h"
#include "foundation/utility/id_string.h"

#include <lua.hpp>

// The `ScatterSystem` module: brushes, hand-placed instances and observers of a world's scatter
// system. Scripts number them from the script index offset; indices that name nothing are refused
// here, since the system itself only logs them.
namespace tarrowen {

namespace scatter_system_module {

ScatterSystem &system_of(lua_State *L) {
    return *static_cast<ScatterSystem *>(stack_of(L).get_userdata(1, "ScatterSystem"));
}

u32 element_index(lua_State *L, int i, ScatterSystem::Element element) {
    ScatterSystem &system = system_of(L);
    const u32 index = stack_of(L).get_index(i);
    // The message speaks in script numbers, so the offset goes back on, in signed 64-bit
    // arithmetic that also copes with an empty system. With an offset of 1, 4 records give a
    // maximum of 4 and 0 records give 0.
    if (!system.holds(element, index))
        luaL_error(L, "%s => index %d is greater than maximal index value %d", "",
                   int(i64(index) + script_index_offset),
                   int(i64(system.records(element)) - 1 + script_index_offset));
    return index;
}

void push_element(lua_State *L, u32 index) {
    stack_of(L).push_index(index == ScatterSystem::NONE ? -1 : i32(index));
}

// Counts arguments, so an explicit nil at i is not taken as absent and reaches get_vector4.
Quaternion rotation_or_identity(lua_State *L, int i) {
    if (lua_gettop(L) < i) return {0, 0, 0, 1};
    const Vector4 r = *stack_of(L).get_vector4(i);
    return {r.x, r.y, r.z, r.w};
}

Vector3 position(lua_State *L, int i) {
    return *stack_of(L).get_vector3(i);
}

// Pushes the field; true when it is present (not nil). The value stays on the stack.
bool field(lua_State *L, const char *name) {
    lua_getfield(L, 2, name);
    return !lua_isnil(L, -1);
}

// For required fields: there is no default, and a missing field reaches get_float as nil.
float number_field(lua_State *L, const char *name) {
    field(L, name);
    const float value = stack_of(L).get_float(lua_gettop(L));
    lua_pop(L, 1);
    return value;
}

// Pops in both cases, because field leaves a nil on the stack too.
float number_field_or(lua_State *L, const char *name, float value) {
    if (field(L, name)) value = stack_of(L).get_float(lua_gettop(L));
    lua_pop(L, 1);
    return value;
}

// The test is for nil, not for truth, so an explicit false overrides a default of true, as with
// user_setting_density.
bool bool_field_or(lua_State *L, const char *name, bool value) {
    if (field(L, name)) value = stack_of(L).get_bool(lua_gettop(L));
    lua_pop(L, 1);
    return value;
}

int make_brush(lua_State *L) {
    ScatterSystem &system = system_of(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    BrushSettings b = {};
    field(L, "unit");
    // Hashed before the pop, while the stack still keeps the string alive.
    b.unit = IdString64(luaL_checkstring(L, -1)).id();
    lua_pop(L, 1);
    b.spawn_distance = number_field(L, "spawn_distance");
    b.unspawn_distance = number_field(L, "unspawn_distance");
    if (field(L, "fade_method")) b.fade_method = u32(luaL_checkinteger(L, -1));
    lua_pop(L, 1);
    // Defaults go in before the script's fields are read over them, and they depend on the method,
    // which must be known by then. A FADE_SCALE brush that gives just fade_from = 0.5 ends with
    // 0.5 to 1 over a range of 5.
    b.fade_range = 5;
    // Pop needs no fade values: both stay 0 unless given.
    if (b.fade_method == FADE_SLIDE_Z) {
        b.fade_from = -2;
        b.fade_to = 0;
    } else if (b.fade_method == FADE_SCALE) {
        b.fade_from = 0;
        b.fade_to = 1;
    }
    b.fade_range = number_field_or(L, "fade_range", b.fade_range);
    b.fade_from = number_field_or(L, "fade_from", b.fade_from);
    b.fade_to = number_field_or(L, "fade_to", b.fade_to);
    b.pool_size = -1;
    if (field(L, "pool_size")) b.pool_size = i32(luaL_checkinteger(L, -1));
    lua_pop(L, 1);
    b.preheat_pool = bool_field_or(L, "preheat_pool", false);
    b.user_setting_density = bool_field_or(L, "user_setting_density", true);
    push_element(L, system.make_brush(b));
    return 1;
}

int destroy_brush(lua_State *L) {
    system_of(L).destroy_brush(element_index(L, 2, ScatterSystem::BRUSH));
    return 0;
}

int destroy_all_brushes(lua_State *L) {
    system_of(L).destroy_all_brushes();
    return 0;
}

// The position may be left out and is then the origin, but a rotation at 4 needs a position at 3.
int spawn(lua_State *L) {
    ScatterSystem &system = system_of(L);
    const u32 brush = element_index(L, 2, ScatterSystem::BRUSH);
    const Vector3 at = lua_gettop(L) >= 3 ? position(L, 3) : Vector3{0, 0, 0};
    const Quaternion rotation = rotation_or_identity(L, 4);
    push_element(L, system.spawn(brush, at, rotation));
    return 1;
}

int unspawn(lua_State *L) {
    system_of(L).unspawn(element_index(L, 2, ScatterSystem::INSTANCE));
    return 0;
}

// Takes no index, so position and rotation sit one place earlier than in move_observer.
int make_observer(lua_State *L) {
    ScatterSystem &system = system_of(L);
    const Vector3 at = position(L, 2);
    const Quaternion rotation = rotation_or_identity(L, 3);
    push_element(L, system.make_observer(at, rotation));
    return 1;
}

int destroy_observer(lua_State *L) {
    system_of(L).destroy_observer(element_index(L, 2, ScatterSystem::OBSERVER));
    return 0;
}

int move_observer(lua_State *L) {
    ScatterSystem &system = system_of(L);
    const u32 observer = element_index(L, 2, ScatterSystem::OBSERVER);
    const Vector3 at = position(L, 3);
    // Without a fourth argument the system is given identity, not the observer's earlier rotation.
    const Quaternion rotation = rotation_or_identity(L, 4);
    system.move_observer(observer, at, rotation);
    return 0;
}

const ScriptFunction scatter_functions[] = {
    {"make_brush", make_brush},
    {"destroy_brush", destroy_brush},
    {"destroy_all_brushes", destroy_all_brushes},
    {"spawn", spawn},
    {"unspawn", unspawn},
    {"make_observer", make_observer},
    {"destroy_observer", destroy_observer},
    {"move_observer", move_observer},
};

// The values make_brush takes as fade_method.
const ScriptConstant fade_methods[] = {
    {"POP", FADE_POP},
    {"SCALE", FADE_SCALE},
    {"SLIDE_Z", FADE_SLIDE_Z},
};

} // namespace scatter_system_module

// Both calls name the same module, so scripts find the constants beside the functions.
void load_scatter_system_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "ScatterSystem", scatter_system_module::scatter_functions);
    register_constants(env, "ScatterSystem", scatter_system_module::fade_methods);
}

} // namespace tarrowen
