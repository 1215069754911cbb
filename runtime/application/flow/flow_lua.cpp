/*
 * Keeps a flow owner's Lua functions as references inside one table per FlowEnvironment, and
 * tracks which context is current during a script call. The current context is a single shared
 * pointer that only CallbackContextScope sets, so nested scopes have to end in the reverse order
 * of their start.
 */
#include "application/flow/flow_lua.h"

#include "application/script/lua_environment.h"
#include "application/world/world.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/id_string.h"

#include <lua.hpp>

namespace tarrowen {
namespace flow {

namespace {
const FlowContext *current_context = nullptr;
}

LuaEnvironment *lua_environment(const FlowContext *context) {
    const World *world = context->environment ? context->environment->world : nullptr;
    return world ? world->lua_environment : nullptr;
}

i32 ref_lua_function(LuaEnvironment &lua, FlowEnvironment &environment) {
    // The table reference can change during the call, so it goes through a local copy that is
    // stored back. The casts carry negative values such as LUA_NOREF through the unsigned field.
    i32 table = i32(environment.script_table);
    const i32 reference = lua.reference_value(lua.L, table);
    environment.script_table = u32(table);
    return reference;
}

void push_lua_function(LuaEnvironment &lua, const FlowEnvironment &environment, i32 reference) {
    lua.push_reference(lua.L, i32(environment.script_table), reference);
}

void unref_lua_function(LuaEnvironment &lua, const FlowEnvironment &environment, i32 reference) {
    lua_State *L = lua.L;
    if (i32(environment.script_table) == LUA_NOREF || reference < 0) return;
    // luaL_unref leaves the stack as it was, so one pop balances this push whether or not the
    // value is a table.
    lua_rawgeti(L, LUA_REGISTRYINDEX, i32(environment.script_table));
    if (lua_istable(L, -1)) luaL_unref(L, -1, reference);
    lua_pop(L, 1);
}

u32 lua_generation(ResourceManager *resources) {
    if (!resources) return 0;
    ScopedLock lock(resources->lock);
    const ResourceTypeEntry *type = resources->find_type(IdString64("lua").id());
    return type ? type->change_count : 0;
}

const FlowContext *callback_context() {
    return current_context;
}

CallbackContextScope::CallbackContextScope(const FlowContext *context) : _previous(current_context) {
    current_context = context;
}

CallbackContextScope::~CallbackContextScope() {
    current_context = _previous;
}

} // namespace flow
} // namespace tarrowen
