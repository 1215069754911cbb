/*
 * Wraps resource package pointers in Lua userdata and forwards script calls to them. Each userdata
 * holds one slot with a pointer: `push_package` makes it, the bindings read it through
 * `check_package`, and a null slot means that the package was released. The userdata does not own
 * the package, as no `__gc` is registered.
 */
#include "application/script/if_resource_package.h"

#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_package.h"

#include <cstdio>
#include <lua.hpp>

namespace tarrowen {
namespace script_interface_resource_package {

namespace {

const char *const METATABLE = "ResourcePackage";

int load_package(lua_State *L) {
    check_package(L, 1)->load();
    return 0;
}

int flush(lua_State *L) {
    check_package(L, 1)->flush();
    return 0;
}

int unload(lua_State *L) {
    check_package(L, 1)->unload();
    return 0;
}

int has_loaded(lua_State *L) {
    lua_pushboolean(L, check_package(L, 1)->has_loaded());
    return 1;
}

// The inverse of the package's question: one locked resource is enough to answer false.
int can_unload(lua_State *L) {
    lua_pushboolean(L, !check_package(L, 1)->has_locked_resources());
    return 1;
}

// Writes the names into the caller's table from index 1 and returns their number. Entries past
// that number are not cleared, so a script that reuses a table should go by the count.
int get_locked_resources(lua_State *L) {
    ResourcePackage *package = check_package(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    TempAllocator512 temp;
    Array<u64> names(temp);
    package->get_locked_resources(names);
    for (u32 i = 0; i < names.size(); ++i) {
        // Sixteen hex digits and a terminator hold any 64-bit name; a Lua number could not hold
        // all of them exactly. Leading zeros are not printed.
        char text[17];
        snprintf(text, sizeof text, "%llx", (unsigned long long)names[i]);
        lua_pushstring(L, text);
        lua_rawseti(L, 2, int(i + 1));
    }
    lua_pushinteger(L, names.size());
    return 1;
}

const luaL_Reg functions[] = {
    {"load", load_package},     {"flush", flush},           {"unload", unload},
    {"has_loaded", has_loaded}, {"can_unload", can_unload}, {"get_locked_resources", get_locked_resources},
    {nullptr, nullptr},
};

} // namespace

// Returns the slot's address so that a caller can push a null package first and fill it in later.
// The address is good for as long as Lua keeps the userdata alive.
ResourcePackage **push_package(lua_State *L, ResourcePackage *package) {
    ResourcePackage **slot = static_cast<ResourcePackage **>(lua_newuserdata(L, sizeof(ResourcePackage *)));
    *slot = package;
    luaL_getmetatable(L, METATABLE);
    lua_setmetatable(L, -2);
    return slot;
}

// Gives access to the slot even when it is null, for callers that test or clear it themselves.
ResourcePackage **check_package_slot(lua_State *L, int i) {
    return static_cast<ResourcePackage **>(check_script_udata(L, i, METATABLE));
}

ResourcePackage *check_package(lua_State *L, int i) {
    ResourcePackage *package = *check_package_slot(L, i);
    if (!package) luaL_error(L, "Resource package has been released");
    return package;
}

void load(LuaEnvironment &env) {
    env.get_or_create_module(METATABLE);
    luaL_register(env.L, nullptr, functions);
    lua_pop(env.L, 1);
}

} // namespace script_interface_resource_package
} // namespace tarrowen
