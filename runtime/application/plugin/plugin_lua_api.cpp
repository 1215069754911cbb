/*
 * Gives plug-ins one table of function pointers for working with Lua: engine helpers first, then
 * the Lua C API itself, then helpers for indices, vectors, matrices and units. The module
 * functions take no Lua state and write into the environment held in `PluginManager::state`, so
 * they depend on `setup_game` having stored one. The other helpers act on the state passed in,
 * mostly by wrapping it in a temporary `LuaStack`. Plug-ins reach entries by slot position, so the
 * order of the table is a binary contract that the assertions at the end guard.
 */
#include "application/plugin/plugin_lua_api.h"

#include "application/plugin/lua_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/lua_environment.h"
#include "application/script/script_temp_tag.h"
#include "application/unit/unit_reference.h"

#include <cstddef>
#include <cstring>

namespace tarrowen {

namespace plugin_lua_api {

namespace {

// Takes the text for `%s`, then the offending index and the minimum as 32-bit integers; that is
// why the callers narrow to `i32` before raising it.
const char *const INDEX_ERROR = "%s => index %d is less than minimal index value %d";

// Pushes the module table and the key; `set_field` stores the value pushed after them.
lua_State *begin_field(const char *module, const char *key) {
    // Dereferenced without a test: `setup_game` stores the environment before it calls the
    // plug-ins' hooks, and `shutdown_game` clears it only after theirs have run, so module
    // functions belong between those two points.
    LuaEnvironment &env = *PluginManager::state.lua_environment;
    env.get_or_create_module(module);
    lua_pushstring(env.L, key);
    return env.L;
}

void set_field(lua_State *L) {
    // With the value on top, the key is at -2 and the module table at -3. The raw store pops key
    // and value and bypasses metamethods; the pop then removes the table, leaving the stack as it
    // was before `begin_field`.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void add_module_function(const char *module, const char *name, lua_CFunction function) {
    lua_State *L = begin_field(module, name);
    lua_pushcclosure(L, function, 0);
    set_field(L);
}

void set_module_bool(const char *module, const char *key, int value) {
    lua_State *L = begin_field(module, key);
    // Lua booleans are strictly true or false, so any non-zero value, such as 2, is stored as
    // true.
    lua_pushboolean(L, value != 0);
    set_field(L);
}

void set_module_number(const char *module, const char *key, double value) {
    lua_State *L = begin_field(module, key);
    lua_pushnumber(L, value);
    set_field(L);
}

void set_module_string(const char *module, const char *key, const char *value) {
    lua_State *L = begin_field(module, key);
    lua_pushstring(L, value);
    set_field(L);
}

void add_deprecated_module_function(const char *module, const char *name, lua_CFunction function,
                                    const char *message) {
    PluginManager::state.lua_environment->add_deprecated_function(module, name, function, message);
}

// Occupies slot 5, the last one before the Lua functions. Without it `lua_newstate` and everything
// after it would move down one slot.
void reserved() {}

// Plug-ins count from 1 whatever the script index offset is.
uint32_t get_index(lua_State *L, int stack_index) {
    // A value that is not convertible to a number raises a Lua error here. Script index 1 becomes
    // 0 and 5 becomes 4; 0 raises the error below, and `luaL_error` does not return, so the
    // subtraction never sees a value under 1.
    const i32 value = i32(luaL_checkinteger(L, stack_index));
    if (value < 1) luaL_error(L, INDEX_ERROR, "", value, 1);
    return u32(value - 1);
}

void push_index(lua_State *L, uint32_t index) {
    // The sum is made unsigned and then read as signed, which lets one test catch both ends: 4
    // gives 5, 0xFFFFFFFF wraps to 0, and 0x7FFFFFFF turns negative. The last two raise the error
    // instead of pushing a wrong index.
    const i32 value = i32(index + 1);
    if (value < 1) luaL_error(L, INDEX_ERROR, "", value, 1);
    lua_pushinteger(L, value);
}

uint32_t get_index_with_offset(lua_State *L, int stack_index) {
    // Unlike `get_index`, this leaves the base to `LuaStack`, so the result follows the script
    // index offset instead of a fixed 1.
    return LuaStack{L, 0, 0}.get_index(stack_index);
}

void push_index_with_offset(lua_State *L, int index) {
    LuaStack{L, 0, 0}.push_index(index);
}

void push_vector3(lua_State *L, const float *xyz) {
    Vector3 v;
    // Copied because the plug-in hands over a bare float pointer, which need not point at a
    // `Vector3` object; it must have `sizeof(Vector3)` readable bytes.
    memcpy(&v, xyz, sizeof v);
    LuaStack{L, 0, 0}.push_vector3(v);
}

void push_quaternion(lua_State *L, const float *xyzw) {
    Vector4 v;
    memcpy(&v, xyzw, sizeof v);
    // A quaternion is pushed by the same call as a four-component vector, so its components must
    // be in x, y, z, w order.
    LuaStack{L, 0, 0}.push_vector4(v);
}

void push_matrix4x4(lua_State *L, const float *m) {
    Matrix4x4 v;
    memcpy(&v, m, sizeof v);
    LuaStack{L, 0, 0}.push_matrix4x4(v);
}

void push_vector3_box(lua_State *L, const float *xyz) {
    // The box is a full userdata that holds its own three floats, so the plug-in's array may go
    // away after the call.
    memcpy(lua_newuserdata(L, 3 * sizeof(float)), xyz, 3 * sizeof(float));
    lua_getfield(L, LUA_REGISTRYINDEX, "Vector3Box");
    // The metatable is on top and the userdata below it, hence -2; setting it pops the metatable
    // and leaves the box as the one pushed value. `get_vector3_box` recognises a box by this same
    // registry entry.
    lua_setmetatable(L, -2);
}

const float *get_vector3(lua_State *L, int stack_index) {
    // Returns the address of the first component so that the plug-in can read the rest as a plain
    // float array without knowing the engine's vector type.
    return &LuaStack{L, 0, 0}.get_vector3(stack_index)->x;
}

const float *get_vector4(lua_State *L, int stack_index) {
    return &LuaStack{L, 0, 0}.get_vector4(stack_index)->x;
}

const float *get_matrix4x4(lua_State *L, int stack_index) {
    return &LuaStack{L, 0, 0}.get_matrix4x4(stack_index)->m[0][0];
}

float *get_vector3_box(lua_State *L, int stack_index) {
    // Points into the userdata itself, so a write changes the box the script holds. The pointer
    // lasts only as long as Lua keeps that userdata alive. Any other kind of value raises a Lua
    // error.
    return static_cast<float *>(luaL_checkudata(L, stack_index, "Vector3Box"));
}

void *get_unit(lua_State *L, int stack_index) {
    // Goes in two steps: the stack value yields a unit reference, and the reference is then
    // resolved to the unit's address.
    const u32 reference = LuaStack{L, 0, 0}.get_unit_reference(stack_index);
    return unit_reference::dereference(reference);
}

lua_State *get_lua_state() {
    LuaEnvironment *env = PluginManager::state.lua_environment;
    // Null while no game is set up, so a plug-in can use this to find out whether there is a Lua
    // state before it calls the module functions.
    return env ? env->L : nullptr;
}

bool is_table(lua_State *L, int stack_index) {
    return lua_type(L, stack_index) == LUA_TTABLE;
}

bool is_vector2(lua_State *L, int stack_index) {
    return has_temp_tag(L, stack_index, LUA_TEMP_VECTOR2);
}

bool is_vector3(lua_State *L, int stack_index) {
    return has_temp_tag(L, stack_index, LUA_TEMP_VECTOR3);
}

bool is_vector4(lua_State *L, int stack_index) {
    return has_temp_tag(L, stack_index, LUA_TEMP_VECTOR4);
}

bool is_matrix4x4(lua_State *L, int stack_index) {
    return has_temp_tag(L, stack_index, LUA_TEMP_MATRIX4X4);
}

void pop(lua_State *L) {
    // Setting the top to -2 drops exactly one value, which is what `lua_pop(L, 1)` expands to; a
    // macro has no address to put into the table.
    lua_settop(L, -2);
}

bool is_unit(lua_State *L, int stack_index) {
    // The type is tested first because `lua_touserdata` also returns a pointer for full userdata;
    // only a light userdata carries its value in the pointer itself, as a unit handle does.
    return lua_type(L, stack_index) == LUA_TLIGHTUSERDATA &&
           LuaUnitHandle::is_handle(lua_touserdata(L, stack_index));
}

// Designated in slot order: the compiler refuses an initialiser out of order.
LuaApi table = {
    .add_module_function = add_module_function,
    .set_module_bool = set_module_bool,
    .set_module_number = set_module_number,
    .set_module_string = set_module_string,
    .add_deprecated_module_function = add_deprecated_module_function,
    .reserved = reserved,
    .lua_newstate = ::lua_newstate,
    .lua_close = ::lua_close,
    .lua_newthread = ::lua_newthread,
    .lua_atpanic = ::lua_atpanic,
    .lua_gettop = ::lua_gettop,
    .lua_settop = ::lua_settop,
    .lua_pushvalue = ::lua_pushvalue,
    .lua_remove = ::lua_remove,
    .lua_insert = ::lua_insert,
    .lua_replace = ::lua_replace,
    .lua_checkstack = ::lua_checkstack,
    .lua_xmove = ::lua_xmove,
    .lua_isnumber = ::lua_isnumber,
    .lua_isstring = ::lua_isstring,
    .lua_iscfunction = ::lua_iscfunction,
    .lua_isuserdata = ::lua_isuserdata,
    .lua_type = ::lua_type,
    .lua_typename = ::lua_typename,
    .lua_equal = ::lua_equal,
    .lua_rawequal = ::lua_rawequal,
    .lua_lessthan = ::lua_lessthan,
    .lua_tonumber = ::lua_tonumber,
    .lua_tointeger = ::lua_tointeger,
    .lua_toboolean = ::lua_toboolean,
    .lua_tolstring = ::lua_tolstring,
    .lua_objlen = ::lua_objlen,
    .lua_tocfunction = ::lua_tocfunction,
    .lua_touserdata = ::lua_touserdata,
    .lua_tothread = ::lua_tothread,
    .lua_topointer = ::lua_topointer,
    .lua_pushnil = ::lua_pushnil,
    .lua_pushnumber = ::lua_pushnumber,
    .lua_pushinteger = ::lua_pushinteger,
    .lua_pushlstring = ::lua_pushlstring,
    .lua_pushstring = ::lua_pushstring,
    .lua_pushvfstring = ::lua_pushvfstring,
    .lua_pushfstring = ::lua_pushfstring,
    .lua_pushcclosure = ::lua_pushcclosure,
    .lua_pushboolean = ::lua_pushboolean,
    .lua_pushlightuserdata = ::lua_pushlightuserdata,
    .lua_pushthread = ::lua_pushthread,
    .lua_gettable = ::lua_gettable,
    .lua_getfield = ::lua_getfield,
    .lua_rawget = ::lua_rawget,
    .lua_rawgeti = ::lua_rawgeti,
    .lua_createtable = ::lua_createtable,
    .lua_newuserdata = ::lua_newuserdata,
    .lua_getmetatable = ::lua_getmetatable,
    .lua_getfenv = ::lua_getfenv,
    .lua_settable = ::lua_settable,
    .lua_setfield = ::lua_setfield,
    .lua_rawset = ::lua_rawset,
    .lua_rawseti = ::lua_rawseti,
    .lua_setmetatable = ::lua_setmetatable,
    .lua_setfenv = ::lua_setfenv,
    .lua_call = ::lua_call,
    .lua_pcall = ::lua_pcall,
    .lua_cpcall = ::lua_cpcall,
    .lua_load = ::lua_load,
    .lua_dump = ::lua_dump,
    .lua_yield = ::lua_yield,
    .lua_resume = ::lua_resume,
    .lua_status = ::lua_status,
    .lua_gc = ::lua_gc,
    .lua_error = ::lua_error,
    .lua_next = ::lua_next,
    .lua_concat = ::lua_concat,
    .lua_getstack = ::lua_getstack,
    .lua_getinfo = ::lua_getinfo,
    .lua_getlocal = ::lua_getlocal,
    .lua_setlocal = ::lua_setlocal,
    .lua_getupvalue = ::lua_getupvalue,
    .lua_setupvalue = ::lua_setupvalue,
    .lua_sethook = ::lua_sethook,
    .lua_gethook = ::lua_gethook,
    .lua_gethookmask = ::lua_gethookmask,
    .lua_gethookcount = ::lua_gethookcount,
    .luaL_openlib = ::luaL_openlib,
    .luaL_register = ::luaL_register,
    .luaL_getmetafield = ::luaL_getmetafield,
    .luaL_callmeta = ::luaL_callmeta,
    .luaL_typerror = ::luaL_typerror,
    .luaL_argerror = ::luaL_argerror,
    .luaL_checklstring = ::luaL_checklstring,
    .luaL_optlstring = ::luaL_optlstring,
    .luaL_checknumber = ::luaL_checknumber,
    .luaL_optnumber = ::luaL_optnumber,
    .luaL_checkinteger = ::luaL_checkinteger,
    .luaL_optinteger = ::luaL_optinteger,
    .luaL_checkstack = ::luaL_checkstack,
    .luaL_checktype = ::luaL_checktype,
    .luaL_checkany = ::luaL_checkany,
    .luaL_newmetatable = ::luaL_newmetatable,
    .luaL_checkudata = ::luaL_checkudata,
    .luaL_where = ::luaL_where,
    .luaL_error = ::luaL_error,
    .luaL_checkoption = ::luaL_checkoption,
    .luaL_ref = ::luaL_ref,
    .luaL_unref = ::luaL_unref,
    .luaL_loadfile = ::luaL_loadfile,
    .luaL_loadbuffer = ::luaL_loadbuffer,
    .luaL_loadstring = ::luaL_loadstring,
    .luaL_newstate = ::luaL_newstate,
    .luaL_gsub = ::luaL_gsub,
    .luaL_findtable = ::luaL_findtable,
    .luaL_openlibs = ::luaL_openlibs,
    .get_index = get_index,
    .push_index = push_index,
    .get_index_with_offset = get_index_with_offset,
    .push_index_with_offset = push_index_with_offset,
    .push_vector3 = push_vector3,
    .push_quaternion = push_quaternion,
    .push_matrix4x4 = push_matrix4x4,
    .push_vector3_box = push_vector3_box,
    .get_vector3 = get_vector3,
    .get_vector4 = get_vector4,
    .get_matrix4x4 = get_matrix4x4,
    .get_vector3_box = get_vector3_box,
    .get_unit = get_unit,
    .get_lua_state = get_lua_state,
    .is_table = is_table,
    .is_vector2 = is_vector2,
    .is_vector3 = is_vector3,
    .is_vector4 = is_vector4,
    .is_matrix4x4 = is_matrix4x4,
    .pop = pop,
    .is_unit = is_unit,
};

// 133 slots of 8 bytes: 6 module entries, 106 Lua functions and 21 helpers. A new entry has to go
// at the end, and this count must grow with it.
static_assert(sizeof(LuaApi) == 133 * 8, "plug-ins address the table by slot");
// The size alone would not notice one entry added and another removed. These offsets pin the
// borders of the sections: slot 6 starts the Lua functions, 111 ends them, and 112 starts the
// index helpers.
static_assert(offsetof(LuaApi, lua_newstate) == 6 * 8 && offsetof(LuaApi, luaL_openlibs) == 111 * 8 &&
                  offsetof(LuaApi, get_index) == 112 * 8 && offsetof(LuaApi, get_lua_state) == 125 * 8,
              "plug-ins address the table by slot");

} // namespace

} // namespace plugin_lua_api

// Callers share this one static, writable table, so a change made through the pointer is seen by
// every holder of it.
LuaApi *lua_api_table() {
    return &plugin_lua_api::table;
}

} // namespace tarrowen
