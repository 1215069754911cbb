#include "application/script/interface/script_binding.h"

#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/id_names.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

// Runs the referenced function with no arguments; its errors are reported by the environment and
// do not reach the engine call that holds the callback.
void call_referenced(const ScriptCallback *callback) {
    lua_State *L = callback->L;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, callback->reference);
    LuaEnvironment::from_state(L)->call(L, LuaEnvironment::REPORT_ERROR, 0, 0);
    lua_settop(L, top);
}

} // namespace

void register_functions(LuaEnvironment &env, const char *module, const ScriptFunction *functions, u32 count) {
    lua_State *L = env.L;
    for (u32 i = 0; i < count; ++i) {
        env.get_or_create_module(module);
        lua_pushstring(L, functions[i].name);
        // Names bound to one C function share one function value, so that they compare equal.
        u32 first = 0;
        while (functions[first].function != functions[i].function)
            ++first;
        if (first < i) {
            lua_pushstring(L, functions[first].name);
            lua_rawget(L, -3);
        } else {
            lua_pushcfunction(L, functions[i].function);
        }
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

void register_constants(LuaEnvironment &env, const char *module, const ScriptConstant *constants, u32 count) {
    lua_State *L = env.L;
    for (u32 i = 0; i < count; ++i) {
        env.get_or_create_module(module);
        lua_pushstring(L, constants[i].name);
        lua_pushnumber(L, constants[i].value);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

u32 get_bounded_index(lua_State *L, int argument, u32 count, const char *what) {
    const i32 value = i32(luaL_checkinteger(L, argument));
    if (value < script_index_offset)
        luaL_error(L, "%s => index %d is less than minimal index value %d", what, value, script_index_offset);
    const u32 index = u32(value - script_index_offset);
    if (index >= count)
        luaL_error(L, "%s => index %d is greater than maximal index value %d", what, value,
                   int(i64(count) - 1 + script_index_offset));
    return index;
}

void push_module_metatable(LuaEnvironment &env, const char *module) {
    lua_State *L = env.L;
    env.get_or_create_module(module);
    if (!lua_getmetatable(L, -1)) {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setmetatable(L, -3);
    }
}

int inert_function(lua_State *) {
    return 0;
}

ScriptFunctionKind script_function_kind(lua_State *L, int index) {
    const lua_CFunction f = lua_tocfunction(L, index);
    if (f == inert_function) return SCRIPT_FUNCTION_INERT;
    if (LuaEnvironment::is_deprecated_function(f)) return SCRIPT_FUNCTION_DEPRECATED;
    if (LuaEnvironment::is_removed_function(f)) return SCRIPT_FUNCTION_REMOVED;
    return SCRIPT_FUNCTION_WORKS;
}

void add_inert_function(LuaEnvironment &env, const char *module, const char *name) {
    const ScriptFunction function = {name, inert_function};
    register_functions(env, module, &function, 1);
}

void push_unit(lua_State *L, UnitReference reference) {
    lua_pushlightuserdata(L, LuaUnitHandle::from_reference(reference).pointer());
}

void push_unit_list(lua_State *L, const UnitReference *references, u32 count) {
    lua_createtable(L, int(count), 0);
    for (u32 i = 0; i < count; ++i) {
        push_unit(L, references[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
}

namespace {

// An engine object's block: the object first (as every reader takes it), then its module's name,
// a mark and the object's handle (null for an object no world owns). Only engine code makes full
// userdata, and no other block of this size holds the mark beside a module's name, so reading the
// block tells the module's objects without the metatable test, whose registry look-up by name
// makes and hashes the name's string on every call.
struct UserdataBlock {
    void *object;
    const char *module;
    u64 mark;
    void *handle;
};

constexpr u64 USERDATA_MARK = 0x6F626A6563743A31;

const UserdataBlock *block_at(lua_State *L, int index) {
    // Light userdata have no length; other values have no block.
    const auto *block = static_cast<const UserdataBlock *>(lua_touserdata(L, index));
    if (!block || lua_objlen(L, index) != sizeof(UserdataBlock) || block->mark != USERDATA_MARK)
        return nullptr;
    return block;
}

// The block `push_userdata` made for the module, null for any other value.
const UserdataBlock *userdata_of(lua_State *L, int index, const char *module) {
    const UserdataBlock *block = block_at(L, index);
    // Merged literals make most names the same pointer.
    if (!block || (block->module != module && strcmp(block->module, module) != 0)) return nullptr;
    return block;
}

bool block_lives(lua_State *L, const UserdataBlock &block) {
    return !block.handle || LuaEnvironment::from_state(L)->resolve_object(block.handle);
}

} // namespace

void push_userdata(lua_State *L, void *object, const char *module, const void *owner) {
    void *handle = owner ? LuaEnvironment::from_state(L)->object_handle(object, module, owner) : nullptr;
    auto *block = static_cast<UserdataBlock *>(lua_newuserdata(L, sizeof(UserdataBlock)));
    *block = {object, module, USERDATA_MARK, handle};
    luaL_getmetatable(L, module);
    lua_setmetatable(L, -2);
}

void *check_userdata(lua_State *L, int index, const char *module) {
    if (const UserdataBlock *block = userdata_of(L, index, module)) {
        if (!block_lives(L, *block)) luaL_error(L, "Accessing a released %s.", module);
        return block->object;
    }
    return *static_cast<void **>(check_script_udata(L, index, module));
}

void *take_userdata_object(lua_State *L, int index, const char *module, bool &is_block) {
    UserdataBlock *block = const_cast<UserdataBlock *>(userdata_of(L, index, module));
    is_block = block != nullptr;
    if (!block) return nullptr;
    void *object = block->object;
    block->object = nullptr;
    return object;
}

bool userdata_lives(lua_State *L, int index) {
    const UserdataBlock *block = block_at(L, index);
    return !block || block_lives(L, *block);
}

void *get_script_resource(lua_State *L, ResourceManager &resources, IdString64 type, IdString64 name) {
    void *data = resources.get_or_fallback(type, name);
    if (!data)
        luaL_error(L, "Resource not loaded, type: `%s`, name: `%s`", id_names::text(type),
                   id_names::text(name));
    return data;
}

void push_script_object(lua_State *L, const void *object, const char *type, const void *owner) {
    void *handle = object ? LuaEnvironment::from_state(L)->object_handle(object, type, owner) : nullptr;
    if (handle)
        lua_pushlightuserdata(L, handle);
    else
        lua_pushnil(L);
}

void forget_script_object(lua_State *L, const void *object) {
    LuaEnvironment::from_state(L)->forget_object(object);
}

const void *script_owner(lua_State *L, int index) {
    const LuaEnvironment *env = LuaEnvironment::from_state(L);
    const void *value = lua_touserdata(L, index);
    if (lua_type(L, index) == LUA_TUSERDATA) {
        const UserdataBlock *block = block_at(L, index);
        value = block ? block->handle : nullptr;
    }
    const ScriptObjectTable::Entry *e = value ? env->resolve_object(value) : nullptr;
    return e ? e->owner : nullptr;
}

ScriptCallback ScriptCallback::take(lua_State *L, int index) {
    luaL_checktype(L, index, LUA_TFUNCTION);
    return take_any(L, index);
}

ScriptCallback ScriptCallback::take_any(lua_State *L, int index) {
    lua_pushvalue(L, index);
    return {call_referenced, L, luaL_ref(L, LUA_REGISTRYINDEX)};
}

void ScriptCallback::release() {
    luaL_unref(L, LUA_REGISTRYINDEX, reference);
    reference = LUA_NOREF;
}

} // namespace tarrowen
