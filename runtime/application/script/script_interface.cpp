/*
 * Carries single values between C++ and Lua by a runtime type code, and calls Lua functions from
 * C++ with such values. One switch pushes a value and another reads one back; raw pointers are
 * handled only on the push side. push_global_function leaves either the function or nothing above
 * the window's base, and call_global_function tells the two apart by comparing the stack top with
 * that base. Both calling functions set the Lua stack back to its earlier height, so a missing
 * function or a failed call leaves nothing on it.
 */
#include "application/script/script_interface.h"

#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/unit/unit.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::script_interface {

namespace {

// An engine object of that type at `value`: its handle, or nil for none.
void push_pointer(lua_State *L, const void *value, const char *type) {
    // `value` is the address where the pointer is stored, not the pointer itself, so one level is
    // read here before the handle is made.
    const void *p;
    memcpy(&p, value, sizeof p);
    push_script_object(L, p, type);
}

// The longest prefix of at most `limit` bytes that does not split a UTF-8 character.
size_t utf8_prefix(const char *text, size_t length, size_t limit) {
    if (length <= limit) return length;
    // text[n] is the first byte to be cut off. While it is a continuation byte (10xxxxxx) the cut
    // lies inside a character, so it moves back to that character's lead byte. With limit 127 and
    // a three-byte character at bytes 126 to 128, n goes from 127 to 126 and the whole character
    // is left out.
    size_t n = limit;
    while (n > 0 && (u8(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

void push_c_variable_to_lua(LuaStack &stack, u32 type, const void *value) {
    lua_State *L = stack.L;
    switch (type) {
    case SCRIPT_TYPE_NIL:
        lua_pushnil(L);
        break;
    case SCRIPT_TYPE_UNIT: {
        u32 reference;
        memcpy(&reference, value, 4);
        // The light userdata carries the handle made from the reference, not the address of the
        // Unit.
        lua_pushlightuserdata(L, LuaUnitHandle::from_reference(reference).pointer());
        break;
    }
    case SCRIPT_TYPE_ACTOR: {
        const Actor *actor;
        memcpy(&actor, value, sizeof actor);
        physics_world_script::push_live_actor(L, actor);
        break;
    }
    case SCRIPT_TYPE_MOVER:
        push_pointer(L, value, "Mover");
        break;
    case SCRIPT_TYPE_CAMERA:
        push_pointer(L, value, "Camera");
        break;
    case SCRIPT_TYPE_VECTOR3:
        stack.push_vector3(*static_cast<const Vector3 *>(value));
        break;
    case SCRIPT_TYPE_FLOAT:
        lua_pushnumber(L, *static_cast<const float *>(value));
        break;
    case SCRIPT_TYPE_BOOL:
        // A bool is a 32-bit word here, so `value` must point to four readable bytes; any nonzero
        // word counts as true.
        lua_pushboolean(L, *static_cast<const u32 *>(value) != 0);
        break;
    case SCRIPT_TYPE_STRING:
        lua_pushstring(L, static_cast<const char *>(value));
        break;
    case SCRIPT_TYPE_ID_STRING:
        lua_pushstring(L, IdString64(*static_cast<const u64 *>(value)).to_string());
        break;
    case SCRIPT_TYPE_VECTOR4:
        stack.push_vector4(*static_cast<const Vector4 *>(value));
        break;
    case SCRIPT_TYPE_INTEGER:
        lua_pushinteger(L, *static_cast<const i32 *>(value));
        break;
    case SCRIPT_TYPE_RAW_POINTER:
        lua_pushlightuserdata(L, *static_cast<void *const *>(value));
        break;
    default:
        TW_ERROR("Unknown script type %u passed.", type);
    }
}

// The caller must provide a destination large enough for the type. `i` counts within the stack
// window: the get_ methods take it as it is, while direct Lua API calls need stack.slot(i).
void copy_lua_variable_to_c(LuaStack &stack, int i, u32 type, void *destination) {
    switch (type) {
    case SCRIPT_TYPE_NIL:
        // The destination is left untouched.
        break;
    case SCRIPT_TYPE_UNIT:
        *static_cast<u32 *>(destination) = stack.get_unit_reference(i);
        break;
    case SCRIPT_TYPE_ACTOR:
        *static_cast<Actor **>(destination) = stack.get_actor(i);
        break;
    case SCRIPT_TYPE_MOVER:
        *static_cast<Mover **>(destination) = stack.get_mover(i);
        break;
    case SCRIPT_TYPE_VECTOR3:
        memcpy(destination, stack.get_vector3(i), sizeof(Vector3));
        break;
    case SCRIPT_TYPE_FLOAT:
        *static_cast<float *>(destination) = stack.get_float(i);
        break;
    case SCRIPT_TYPE_BOOL:
        *static_cast<u32 *>(destination) = stack.get_bool(i) ? 1 : 0;
        break;
    case SCRIPT_TYPE_STRING: {
        size_t length;
        // A number is accepted too: luaL_checklstring turns the stack value itself into a string.
        // Anything else raises a Lua error before the destination is written.
        const char *text = luaL_checklstring(stack.L, stack.slot(i), &length);
        // One of the 128 bytes is kept for the terminator, so at most 127 bytes of text are
        // copied.
        length = utf8_prefix(text, length, STRING_VALUE_SIZE - 1);
        memcpy(destination, text, length);
        static_cast<char *>(destination)[length] = 0;
        break;
    }
    case SCRIPT_TYPE_ID_STRING: {
        size_t length;
        // The id is made from the full length of the text; the cut applied to STRING values does
        // not apply here.
        const char *text = luaL_checklstring(stack.L, stack.slot(i), &length);
        *static_cast<u64 *>(destination) = IdString64(text, u32(length)).id();
        break;
    }
    case SCRIPT_TYPE_VECTOR4:
        memcpy(destination, stack.get_vector4(i), sizeof(Vector4));
        break;
    case SCRIPT_TYPE_INTEGER:
        *static_cast<i32 *>(destination) = i32(luaL_checkinteger(stack.L, stack.slot(i)));
        break;
    case SCRIPT_TYPE_CAMERA:
        *static_cast<Camera **>(destination) = stack.get_camera(i);
        break;
    default:
        TW_ERROR("Unknown script type passed.");
    }
}

LuaStack push_global_function(LuaEnvironment &env, const char *table, const char *function) {
    lua_State *L = env.L;
    const int base = lua_gettop(L);
    if (table && table[0]) {
        // The raw lookup bypasses any metatable on the globals table, so a missing name yields nil
        // without running script code.
        lua_pushstring(L, table);
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (!lua_istable(L, -1)) {
            lua_settop(L, base);
            logging::log_error("Lua", temp_printf("Global table not found: `%s`", table));
            return {L, u32(base), 0};
        }
        // Unlike the raw lookup above, this one honours `__index`, so a function the table
        // inherits through its metatable is found as well.
        lua_getfield(L, -1, function);
        // Takes the table out from under the function, so that success leaves exactly one value
        // above the base.
        lua_remove(L, -2);
        if (lua_isnil(L, -1)) {
            lua_settop(L, base);
            logging::log_error("Lua", temp_printf("Function not found: `%s.%s`", table, function));
        }
        return {L, u32(base), 0};
    }
    lua_pushstring(L, function);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
        lua_settop(L, base);
        logging::log_error("Lua", temp_printf("Function not found: `%s`", function));
    }
    return {L, u32(base), 0};
}

void call_global_function(LuaEnvironment &env, const char *table, const char *function, u32 argument_count,
                          const u32 *types, const void *const *values) {
    LuaStack found = push_global_function(env, table, function);
    // An unchanged top means that nothing was found; the miss has already been logged.
    if (lua_gettop(env.L) == int(found.base)) return;
    // The call below takes argument_count values off the stack, so each type must be one that
    // pushes a value. With base 5 the function sits at 6 and two arguments at 7 and 8.
    for (u32 i = 0; i < argument_count; ++i)
        push_c_variable_to_lua(found, types[i], values[i]);
    env.call(env.L, LuaEnvironment::REPORT_ERROR, int(argument_count), 0);
    lua_settop(env.L, int(found.base));
}

void call_callback(LuaEnvironment &env, i32 table_reference, const char *name,
                   const CallbackArgument &argument) {
    lua_State *L = env.L;
    const int top = lua_gettop(L);
    // This lookup runs outside env.call, so the reference must name a value that can be indexed; a
    // Lua error here would not go through the reporting call.
    lua_rawgeti(L, LUA_REGISTRYINDEX, table_reference);
    lua_getfield(L, -1, name);
    if (lua_isnil(L, -1)) {
        logging::log_error("Lua", temp_printf("Callback function not found: `%s`", name));
        lua_settop(L, top);
        return;
    }
    // The table is copied above the function to become its `self`: table at top + 1, function at
    // top + 2, copy at top + 3. The first one stays below the call and is dropped by the final
    // lua_settop.
    lua_pushvalue(L, -2);
    int arguments = 1;
    // For any other tag the value is ignored and the method gets only the table.
    if (argument.tag == CALLBACK_UNIT_TAG) {
        const UnitReference reference = static_cast<const Unit *>(argument.value)->reference;
        lua_pushlightuserdata(L, LuaUnitHandle::from_reference(reference).pointer());
        ++arguments;
    }
    env.call(L, LuaEnvironment::REPORT_ERROR, arguments, 0);
    lua_settop(L, top);
}

} // namespace tarrowen::script_interface
