/*
 * Keeps a record of the userdata given to scripts so that they can all be voided at once.
 * push_value files each new userdata in the registry under its object's key, and clear_values
 * writes null into those filed there. live_object then finds the null and raises instead of
 * returning a dead pointer.
 */
#include "application/script/script_values.h"

#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"

#include <lua.hpp>

namespace tarrowen::script_values {

namespace {
// The registry table of handed-out values: one weak-keyed table per object key.
const char *const HANDED_OUT_VALUES = "tarrowen.script_values";
} // namespace

void push_value(lua_State *L, void *object, const void *key, const char *type) {
    push_userdata(L, object, type);
    lua_getfield(L, LUA_REGISTRYINDEX, HANDED_OUT_VALUES);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, HANDED_OUT_VALUES);
    }
    lua_pushlightuserdata(L, const_cast<void *>(key));
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // Weak keys let Lua collect a value that scripts have dropped, since this record does not
        // keep it alive.
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, const_cast<void *>(key));
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushvalue(L, -3);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void clear_values(lua_State *L, const void *key) {
    lua_getfield(L, LUA_REGISTRYINDEX, HANDED_OUT_VALUES);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushlightuserdata(L, const_cast<void *>(key));
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        // Only the userdata's contents change, not the table being walked, so lua_next can go on.
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            *static_cast<void **>(lua_touserdata(L, -1)) = nullptr;
        }
    }
    lua_pop(L, 1);
    // Dropping the whole set means that a later object at the same address starts with an empty
    // one.
    lua_pushlightuserdata(L, const_cast<void *>(key));
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void *live_object(lua_State *L, int index, const char *type) {
    void *object = check_userdata(L, index, type);
    if (!object) luaL_error(L, "%s does not exist.", type);
    return object;
}

u32 list_index(lua_State *L, int argument, u32 n) {
    // With n = 3 and an offset of 1, i = 3 is reported as 4 against a maximum of 3. An empty list
    // refuses each index.
    const u32 i = LuaStack{L, 0, 0}.get_index(argument);
    if (i >= n)
        luaL_error(L, "%s => index %d is greater than maximal index value %d", "",
                   int(i32(i) + script_index_offset), int(i32(n) - 1 + script_index_offset));
    return i;
}

} // namespace tarrowen::script_values
