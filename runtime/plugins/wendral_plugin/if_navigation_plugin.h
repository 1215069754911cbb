// The plug-in's script modules: registered when the game sets up, forgotten at its shutdown.
// Every module function reads its Lua arguments through the engine's script table, checks them,
// calls one C API function and pushes the results. Handles are light userdata holding the C API
// object's address; both builds check that a handle is one of the C API's, of the type the
// argument takes and not yet destroyed (handle_registry.h). The development build also checks
// every value; the release build does not. A failed check raises a Lua error, so nothing after it
// runs.
#pragma once

#include "handle_registry.h"
#include "nav_plugin_c_api.h"
#include "nav_tag_data.h"

#include "application/plugin/lua_api.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

#include <cstdint>

namespace wendral_plugin {

void register_script_modules();
void unregister_script_modules();

// The engine's script table and the family tables, while the modules are registered.
struct ScriptBinding {
    const LuaApi *lua;
    const NavWorldApi *world;
    const void *families[NAV_C_API_COUNT]; // 1 to 11; 0 is not used by scripts
};
extern ScriptBinding script;

// Argument readers, by Lua argument position (from 1).
// A live C API object of that type; null (nil, absent or a null light userdata) raises the null
// message, any other value that is not a live object of that type (a number, a destroyed object)
// the standard argument error naming the function and the type.
void *read_handle(lua_State *L, int arg, HandleType type, const char *null_message);
// As read_handle, but null is passed on for the C API to refuse.
void *read_handle_or_null(lua_State *L, int arg, HandleType type);
// Nil, absent or a null light userdata.
bool is_null_argument(lua_State *L, int arg);
// The standard argument error, "bad argument #1 to 'velocity' (WendralBot expected, got number)",
// naming the running module function also where Lua knows no name for it (under pcall).
[[noreturn]] void raise_argument_error(lua_State *L, int arg, const char *expected);
float read_number(lua_State *L, int arg);
// As read_number, read_vector3 and read_vector3_copied, but a value that is not finite raises
// their error in the release build too: for the values a world keeps stepping with (times,
// budgets, moves, volumes), where NaN would spread through everything that reads them.
float read_finite_number(lua_State *L, int arg);
void read_finite_vector3(lua_State *L, int arg, float out[3]);
void read_finite_vector3_copied(lua_State *L, int arg, float out[3]);
int32_t read_integer(lua_State *L, int arg);
bool read_boolean(lua_State *L, int arg);
const char *read_string(lua_State *L, int arg);
uint32_t read_index(lua_State *L, int arg);
void read_vector3(lua_State *L, int arg, float out[3]);
void read_vector3_copied(lua_State *L, int arg, float out[3]);
void read_quaternion(lua_State *L, int arg, float out[4]);
void read_matrix(lua_State *L, int arg, float out[16]);
// Every Vector3 value of the table, in the order the table walk gives them; none for a non-table.
void read_vector3_table(lua_State *L, int arg, Ostra::Array<Ostra::Vec3f> &out);
// The navtag arguments from that position on: exclusive, colour (alpha, red, green, blue),
// layer, smart object and user data ids.
void read_navtag(lua_State *L, int first, NavTagData &out);
// The colour and the three ids alone, from that position on; exclusive is left as it is.
void read_navtag_colour_and_ids(lua_State *L, int first, NavTagData &out);
// A polyline: the table's Vector3 values; fewer than three are reported (development build) and
// kept, for the C API to judge.
void read_polyline(lua_State *L, int arg, Ostra::Array<Ostra::Vec3f> &out);
// True when an optional argument at that position was given (nil included).
bool has_argument(lua_State *L, int arg);
// The world at that position; null raises "Passed world is null". The one way of reading a
// navigation world from a script argument.
NavWorld *read_world(lua_State *L, int arg);
// Optional traverse-logic data: null when the argument is absent; when given, it must not be null.
NavCostMapTraverseLogicData *read_optional_traverse_logic(lua_State *L, int arg);
// An optional number with its default.
float read_optional_number(lua_State *L, int arg, float fallback);

// Result pushers; each pushes one value.
void push_created_handle(lua_State *L, void *handle);
// Returns 1, the count pushed, for functions that end with it.
int push_boolean(lua_State *L, bool value);
void push_number(lua_State *L, float value);
void push_vector3(lua_State *L, const float value[3]);
void push_quaternion(lua_State *L, const float value[4]);
// Pushes the five navtag values in the order read_navtag reads them; returns 5.
int push_navtag(lua_State *L, const NavTagData &tag);

// A module's functions, registered under its name in the table's order.
struct ScriptFunction {
    const char *name;
    lua_CFunction function;
};
// Argument errors name the function from what was registered, since Lua knows no name for a
// function called through pcall or a local.
void remember_function_name(const ScriptFunction &function);
template <size_t N>
void register_module(const LuaApi &lua, const char *module, const ScriptFunction (&functions)[N]) {
    for (const ScriptFunction &f : functions) {
        remember_function_name(f);
        lua.add_module_function(module, f.name, f.function);
    }
}

} // namespace wendral_plugin
