/*
 * Carries values between the Lua stack and the C API for every script function and binds the
 * modules to the engine's tables. The readers and pushers go through the global script, so they
 * may run only between register_script_modules, which fills it, and unregister_script_modules,
 * which empties it. A failed check ends in raise, which leaves through a Lua error, so a reader
 * that returns has delivered a usable value. Plain value checks follow CHECK_VALUES, while the
 * finite readers force them on. Handles are looked up by address in the handle registry, and a
 * mismatch is described with the names remembered at registration.
 */
#include "if_navigation_plugin.h"

#include "engine_apis.h"

#include "wendralruntime/log/log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace wendral_plugin {

// Empty outside the registered period. A null script.lua also tells unregister_script_modules that
// there is nothing to let go of.
ScriptBinding script;

namespace {
#ifdef WENDRAL_DEV
constexpr bool CHECK_VALUES = true;
#else
constexpr bool CHECK_VALUES = false;
#endif

// False for NaN and for both infinities.
bool valid(float v) {
    return std::isfinite(v);
}

// Formats first, so that the message reads as C prints it; luaL_error does not return.
[[noreturn]] void raise(lua_State *L, const char *format, ...) __attribute__((format(printf, 2, 3)));
void raise(lua_State *L, const char *format, ...) {
    // A message over 511 characters is cut, not overrun.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // printed as it stands.
    script.lua->luaL_error(L, "%s", text);
    __builtin_unreachable();
}

// The format must take exactly three doubles. The last parameter lets the finite readers check in
// the release build too; the pushers leave it at the build's default.
void check_vector3(lua_State *L, const float *v, const char *format, bool check = CHECK_VALUES) {
    if (check && !(valid(v[0]) && valid(v[1]) && valid(v[2])))
        raise(L, format, double(v[0]), double(v[1]), double(v[2]));
}

float read_number_checked(lua_State *L, int arg, bool check) {
    // lua_tonumber gives 0 for a value that is not a number, so such an argument passes the check
    // as 0. The check comes after the narrowing to float, so it judges the value the C API will
    // get.
    const float value = float(script.lua->lua_tonumber(L, arg));
    if (check && !valid(value)) raise(L, "Invalid float was passed, value: %f", double(value));
    return value;
}

const char *const VECTOR3_MESSAGE = "Invalid vector3 was passed, value: (%f, %f, %f)";
// The wording is the only difference between the plain and the copied vector readers; both copy
// the components to the caller's array.
const char *const COPIED_VECTOR3_MESSAGE = "Invalid float was passed, value: (%f, %f, %f)";

void read_vector3_checked(lua_State *L, int arg, float out[3], const char *message, bool check) {
    const float *v = script.lua->get_vector3(L, arg);
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
    check_vector3(L, out, message, check);
}
} // namespace

namespace {
// What a value that is not a handle of the type is, for the error: a handle's type, or what the
// engine calls the value (full userdata by the registry name of its metatable, as the engine's
// type names go); a foreign address is never read.
void describe(lua_State *L, int arg, const void *value, char *out, size_t size) {
    const LuaApi &lua = *script.lua;
    const int kind = lua.lua_type(L, arg);
    // The plain Lua type name is the default, "no value" for an absent argument. The branches
    // below overwrite it only when they know something better.
    snprintf(out, size, "%s", lua.lua_typename(L, kind));
    if (kind == LUA_TLIGHTUSERDATA) {
        HandleType type;
        const HandleState state = handle_state(value, type);
        // The two lowest bits of an address the registry does not know: a value ending in hex 5
        // gives 1 and is called a Unit, one ending in 7 gives 3 and is called an Entity. With 0 or
        // 2 the text stays "userdata".
        const uintptr_t bits = uintptr_t(value) & 3;
        if (state != HandleState::Unknown)
            snprintf(out, size, "%s%s", state == HandleState::Released ? "released " : "",
                     handle_type_name(type));
        else if (bits == 1)
            snprintf(out, size, "Unit");
        else if (bits == 3)
            snprintf(out, size, "Entity");
        return;
    }
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack balanced.
    if (kind != LUA_TUSERDATA || !lua.lua_getmetatable(L, arg)) return;
    const int metatable = lua.lua_gettop(L);
    lua.lua_pushnil(L);
    while (lua.lua_next(L, LUA_REGISTRYINDEX) != 0) {
        // The key's type is tested before lua_tolstring touches it: converting a number key in
        // place would confuse the next lua_next.
        if (lua.lua_type(L, -2) == LUA_TSTRING && lua.lua_rawequal(L, -1, metatable)) {
            snprintf(out, size, "%s", lua.lua_tolstring(L, -2, nullptr));
            break;
        }
        lua.lua_settop(L, -2); // the value; the key stays for the next step
    }
    // Drops the metatable and whatever the walk left above it. With the metatable at 5, a match
    // breaks out with the key at 6 and the value at 7, and the top goes back to 4.
    lua.lua_settop(L, metatable - 1);
}

// Every module function with its name (151 in all).
ScriptFunction registered_functions[256];
// Slots in use. The search for a running function stops here, so entries left from an earlier
// registration are never matched.
size_t registered_count = 0;

// The name of the running module function, "?" for another one.
const char *running_function_name(lua_State *L) {
    // Level 0 is the C function running now, and "f" pushes that function itself, which is why one
    // value is popped after reading it. The match is by function pointer, so a function registered
    // under two names is reported under the first.
    const LuaApi &lua = *script.lua;
    lua_Debug ar;
    if (!lua.lua_getstack(L, 0, &ar) || !lua.lua_getinfo(L, "f", &ar)) return "?";
    const lua_CFunction running = lua.lua_tocfunction(L, -1);
    lua.lua_settop(L, -2);
    for (size_t i = 0; i < registered_count; ++i)
        if (registered_functions[i].function == running) return registered_functions[i].name;
    return "?";
}

} // namespace

void raise_argument_error(lua_State *L, int arg, const char *expected) {
    // A longer description is cut to 63 characters. lua_touserdata gives null for anything that is
    // not userdata, and describe uses the address only for light userdata.
    char got[64];
    describe(L, arg, script.lua->lua_touserdata(L, arg), got, sizeof got);
    raise(L, "bad argument #%d to '%s' (%s expected, got %s)", arg, running_function_name(L), expected, got);
}

bool is_null_argument(lua_State *L, int arg) {
    // Only a light userdata can be a null pointer here; the number 0 and false are not null and go
    // on to the type check.
    const int kind = script.lua->lua_type(L, arg);
    return kind == LUA_TNIL || kind == LUA_TNONE ||
           (kind == LUA_TLIGHTUSERDATA && !script.lua->lua_touserdata(L, arg));
}

void remember_function_name(const ScriptFunction &function) {
    // Once the table is full, further names are dropped. Such a function is still added to its
    // module, but argument errors call it "?".
    if (registered_count < sizeof registered_functions / sizeof registered_functions[0])
        registered_functions[registered_count++] = function;
}

void *read_handle(lua_State *L, int arg, HandleType type, const char *null_message) {
    // A value of the wrong type or a released handle has already raised in this call, so a null
    // result can only mean a null argument.
    void *handle = read_handle_or_null(L, arg, type);
    if (!handle) raise(L, "%s", null_message);
    return handle;
}

void *read_handle_or_null(lua_State *L, int arg, HandleType type) {
    const LuaApi &lua = *script.lua;
    if (is_null_argument(L, arg)) return nullptr;
    void *value = lua.lua_touserdata(L, arg);
    HandleType found;
    // Full userdata is never a handle, whatever address its block has.
    if (lua.lua_type(L, arg) == LUA_TLIGHTUSERDATA && handle_state(value, found) == HandleState::Live &&
        found == type)
        return value;
    // Reached for a wrong Lua type, an unknown address, another handle type and a released handle
    // alike. A destroyed bot passed as a bot reads "WendralBot expected, got released WendralBot".
    raise_argument_error(L, arg, handle_type_name(type));
}

float read_number(lua_State *L, int arg) {
    return read_number_checked(L, arg, CHECK_VALUES);
}

float read_finite_number(lua_State *L, int arg) {
    return read_number_checked(L, arg, true);
}

int32_t read_integer(lua_State *L, int arg) {
    // Keeps the low 32 bits instead of clamping: 4294967295 becomes -1 and 4294967296 becomes 0.
    // Ids with the top bit set thus survive the trip through a signed integer.
    return int32_t(uint32_t(uint64_t(script.lua->lua_tointeger(L, arg))));
}

bool read_boolean(lua_State *L, int arg) {
    return script.lua->lua_toboolean(L, arg) != 0;
}

const char *read_string(lua_State *L, int arg) {
    // Null for anything but a string or a number; a number is turned into a string in its stack
    // slot. The text belongs to Lua, so the pointer must not be used after the value has left the
    // stack and may be collected.
    const char *text = script.lua->lua_tolstring(L, arg, nullptr);
    if (!text) raise(L, "Passed string is null");
    return text;
}

uint32_t read_index(lua_State *L, int arg) {
    return script.lua->get_index(L, arg);
}

void read_vector3(lua_State *L, int arg, float out[3]) {
    read_vector3_checked(L, arg, out, VECTOR3_MESSAGE, CHECK_VALUES);
}

void read_vector3_copied(lua_State *L, int arg, float out[3]) {
    read_vector3_checked(L, arg, out, COPIED_VECTOR3_MESSAGE, CHECK_VALUES);
}

void read_finite_vector3(lua_State *L, int arg, float out[3]) {
    read_vector3_checked(L, arg, out, VECTOR3_MESSAGE, true);
}

void read_finite_vector3_copied(lua_State *L, int arg, float out[3]) {
    read_vector3_checked(L, arg, out, COPIED_VECTOR3_MESSAGE, true);
}

void read_quaternion(lua_State *L, int arg, float out[4]) {
    // The four components keep the engine's order. The navtag readers use this for colours too, so
    // a bad colour is reported as an invalid quaternion.
    const float *v = script.lua->get_vector4(L, arg);
    if (CHECK_VALUES && !(valid(v[0]) && valid(v[1]) && valid(v[2]) && valid(v[3])))
        raise(L, "Invalid quaternion was passed, value: (%f, %f, %f, %f)", double(v[0]), double(v[1]),
              double(v[2]), double(v[3]));
    for (int i = 0; i < 4; ++i)
        out[i] = v[i];
}

void read_matrix(lua_State *L, int arg, float out[16]) {
    const float *m = script.lua->get_matrix4x4(L, arg);
    for (int i = 0; i < 16; ++i) {
        if (CHECK_VALUES && !valid(m[i])) raise(L, "Invalid matrix4x4 was passed");
        out[i] = m[i];
    }
}

void read_vector3_table(lua_State *L, int arg, Ostra::Array<Ostra::Vec3f> &out) {
    const LuaApi &lua = *script.lua;
    // Vectors are appended and out is never cleared, so a non-table leaves it just as it came.
    if (!lua.is_table(L, arg)) return;
    lua.lua_pushnil(L);
    // arg must be a position counted from the bottom: the key and value pushed during the walk
    // would shift a negative one. Values that are not Vector3 are skipped without an error.
    while (lua.lua_next(L, arg) != 0) {
        if (lua.is_vector3(L, -1)) {
            float p[3];
            read_vector3_copied(L, -1, p);
            out.PushBack(Ostra::Vec3f{p[0], p[1], p[2]});
        }
        lua.lua_settop(L, -2); // the value; the key stays for the next step
    }
}

void read_navtag(lua_State *L, int first, NavTagData &out) {
    // With first at 3, exclusive is argument 3, the colour argument 4 and the three ids arguments
    // 5, 6 and 7.
    out.m_exclusive = read_boolean(L, first) ? 1 : 0;
    read_navtag_colour_and_ids(L, first + 1, out);
}

void read_navtag_colour_and_ids(lua_State *L, int first, NavTagData &out) {
    float colour[4];
    read_quaternion(L, first, colour);
    out.m_alpha = colour[0], out.m_red = colour[1], out.m_green = colour[2], out.m_blue = colour[3];
    for (int i = 0; i < 3; ++i)
        out.m_words[i] = uint32_t(read_integer(L, first + 1 + i));
}

void read_polyline(lua_State *L, int arg, Ostra::Array<Ostra::Vec3f> &out) {
    read_vector3_table(L, arg, out);
    // The count includes whatever out already held, so the array must come in empty for the test
    // to speak of this polyline. Vectors skipped by the table walk do not count.
    if (out.GetSize() < 3)
        OSTRA_LOG_ERROR("Argument error: 'polyline' should contain at least three vector3");
}

bool has_argument(lua_State *L, int arg) {
    return script.lua->lua_gettop(L) >= arg;
}

NavWorld *read_world(lua_State *L, int arg) {
    return static_cast<NavWorld *>(read_handle(L, arg, HandleType::World, "Passed world is null"));
}

NavCostMapTraverseLogicData *read_optional_traverse_logic(lua_State *L, int arg) {
    if (!has_argument(L, arg)) return nullptr;
    return static_cast<NavCostMapTraverseLogicData *>(
        read_handle(L, arg, HandleType::TraverseLogicData, "Passed traverse logic data is null"));
}

float read_optional_number(lua_State *L, int arg, float fallback) {
    // An explicit nil counts as given, so it is read as a number and yields 0, not the fallback.
    // Only leaving the argument off selects the fallback.
    return has_argument(L, arg) ? read_number(L, arg) : fallback;
}

int push_boolean(lua_State *L, bool value) {
    script.lua->lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

void push_created_handle(lua_State *L, void *handle) {
    // In the release build a null goes out as a null light userdata, which is_null_argument
    // recognises when a script passes it back.
    if (CHECK_VALUES && !handle) raise(L, "Pushed pointer is null");
    script.lua->lua_pushlightuserdata(L, handle);
}

void push_number(lua_State *L, float value) {
    if (CHECK_VALUES && !valid(value)) raise(L, "Trying to push invalid float, value: %f", double(value));
    script.lua->lua_pushnumber(L, value);
}

void push_vector3(lua_State *L, const float value[3]) {
    check_vector3(L, value, "Trying to push invalid vector3, value: (%f, %f, %f)");
    script.lua->push_vector3(L, value);
}

void push_quaternion(lua_State *L, const float value[4]) {
    if (CHECK_VALUES && !(valid(value[0]) && valid(value[1]) && valid(value[2]) && valid(value[3])))
        raise(L, "Trying to push invalid quaternion, value: (%f, %f, %f, %f)", double(value[0]),
              double(value[1]), double(value[2]), double(value[3]));
    script.lua->push_quaternion(L, value);
}

int push_navtag(lua_State *L, const NavTagData &tag) {
    const LuaApi &lua = *script.lua;
    lua.lua_pushboolean(L, tag.m_exclusive ? 1 : 0);
    const float colour[4] = {tag.m_alpha, tag.m_red, tag.m_green, tag.m_blue};
    push_quaternion(L, colour);
    // Pushed as signed, so a word of 0xFFFFFFFF reaches the script as -1, and read_integer turns
    // that back into the same word.
    for (int i = 0; i < 3; ++i)
        lua.lua_pushinteger(L, int32_t(tag.m_words[i]));
    // One boolean, one colour and three ids; a script function can return this as its own result
    // count.
    return 5;
}

void register_world_module(const LuaApi &lua);                // script_world.cpp
void register_bot_module(const LuaApi &lua);                  // script_bot.cpp
void register_queries_module(const LuaApi &lua);              // script_queries.cpp
void register_astar_module(const LuaApi &lua);                // script_astar.cpp
void register_graph_module(const LuaApi &lua);                // script_graph.cpp
void register_traverse_logic_module(const LuaApi &lua);       // script_traverse_logic.cpp
void register_tag_layer_cost_table_module(const LuaApi &lua); // script_tag_layer_cost_table.cpp
void register_smartobject_interval_module(const LuaApi &lua); // script_smartobject_interval.cpp
void register_tag_volume_module(const LuaApi &lua);           // script_tag_volume.cpp
void register_traversal_module(const LuaApi &lua);            // script_traversal.cpp
void forget_triangle_collector(const LuaApi &lua);
void register_generation_module(
    const LuaApi &lua);                            // script_generation.cpp            // script_traversal.cpp
void register_obstacle_modules(const LuaApi &lua); // script_obstacles.cpp
void register_cost_map_module(const LuaApi &lua);  // script_cost_map.cpp

void register_script_modules() {
    const LuaApi *lua = engine_apis.lua;
    // Without the engine's Lua table nothing is registered, and script is left untouched.
    if (!lua) return;
    ScriptBinding binding = {};
    // The loop starts at the world family, so slot 0 keeps the null it got from the empty
    // initialiser.
    for (int id = NAV_WORLD_API; id < NAV_C_API_COUNT; ++id)
        binding.families[id] = get_c_api_table(id);
    binding.world = static_cast<const NavWorldApi *>(binding.families[NAV_WORLD_API]);
    script = binding; // the functions read the tables from here; the Lua table comes last
    register_world_module(*lua);
    register_bot_module(*lua);
    register_graph_module(*lua);
    register_traverse_logic_module(*lua);
    register_tag_layer_cost_table_module(*lua);
    register_queries_module(*lua);
    register_astar_module(*lua);
    register_smartobject_interval_module(*lua);
    register_tag_volume_module(*lua);
    register_traversal_module(*lua);
    register_obstacle_modules(*lua);
    register_cost_map_module(*lua);
#ifdef WENDRAL_PLUGIN_GENERATION
    register_generation_module(*lua);
#endif
    // script.lua is still null while the modules register, so the register functions must use the
    // table passed to them and not call the readers or pushers.
    script.lua = lua;
}

void unregister_script_modules() {
    // Has to come before script is emptied, since it needs the Lua table.
    if (script.lua) forget_triangle_collector(*script.lua);
    script = {};
    // The next registration then fills the name table from its first slot again instead of adding
    // to the old entries.
    registered_count = 0;
}

} // namespace wendral_plugin
