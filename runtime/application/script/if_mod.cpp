/*
 * Lets scripts scan for mods, list them, borrow the resource packages they ship and set Flow
 * script options. Calls go to the application's mod manager, looked up afresh each time: scan and
 * list functions treat a missing manager as nothing to do, the others raise a Lua error. Packages
 * handed to scripts are recorded in the application's `mod_packages`, and that list decides what
 * `release_resource_package` may give back. The security options need no manager and go straight
 * to `flow_security_options`.
 */
#include "application/script/if_mod.h"

#include "application/application/application.h"
#include "application/application/mod_manager.h"
#include "application/script/core_script_globals.h"
#include "application/script/flow_security_options.h"
#include "application/script/if_resource_package.h"
#include "application/script/lua_environment.h"

#include <cstdio>
#include <lua.hpp>

namespace tarrowen {
namespace script_interface_mod {

namespace {

// `load` exports these values under the same names, and scripts pass them back as numbers to
// `set_security_options`.
enum SecurityOption : u32 {
    FLOW_SCRIPT_NODES_ENABLED = 0,
    FLOW_CUSTOM_SCRIPT_TABLES = 1,
};

// Null without an application or without online services.
ModManager *mod_manager() {
    Application *application = core_script_globals::application;
    return application ? application->mod_manager : nullptr;
}

// `luaL_error` does not return, so the dereference is reached with a manager present. Success also
// proves that the application exists, which the package functions rely on.
ModManager &require_mod_manager(lua_State *L) {
    ModManager *manager = mod_manager();
    if (!manager) luaL_error(L, "No mod manager");
    return *manager;
}

// The mod position of the script index at `i`. Positions past the list would read beyond the
// manager's records.
u32 mod_position(lua_State *L, ModManager &manager, int i) {
    // Zero-based from here on: with 3 mods, position 2 is the last one accepted. The error message
    // adds the script offset back so that it shows the index the script used.
    const u32 position = LuaStack{L, 0, 0}.get_index(i);
    const u32 count = manager.num_mods();
    if (position >= count)
        luaL_error(L, "Mod index %d is out of range, there are %d mods", int(position) + script_index_offset,
                   int(count));
    return position;
}

// The type check comes before the lookup, so a wrong argument raises even where there is no
// manager to scan with.
int start_scan(lua_State *L) {
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    if (ModManager *manager = mod_manager()) manager->start_scan(lua_toboolean(L, 1));
    return 0;
}

int is_scanning(lua_State *L) {
    ModManager *manager = mod_manager();
    lua_pushboolean(L, manager && manager->is_scanning());
    return 1;
}

int mods(lua_State *L) {
    ModManager *manager = mod_manager();
    const u32 count = manager ? manager->num_mods() : 0;
    lua_createtable(L, 0, int(count));
    for (u32 i = 0; i < count; ++i) {
        // Ids become string keys because a Lua number, a double, is exact only up to 2^53. The
        // longest 64-bit value takes 20 characters with its sign, plus the terminator, which fits
        // in 24.
        char id[24];
        snprintf(id, sizeof id, "%lld", (long long)manager->mod_id(i));
        lua_pushinteger(L, i);
        lua_setfield(L, -2, id);
    }
    return 1;
}

int info(lua_State *L) {
    ModManager &manager = require_mod_manager(L);
    const ModText text = manager.mod_info(mod_position(L, manager, 1));
    lua_pushlstring(L, text.text, text.length);
    return 1;
}

int resource_package(lua_State *L) {
    ModManager &manager = require_mod_manager(L);
    const u32 position = mod_position(L, manager, 1);
    const char *name = luaL_checkstring(L, 2);
    // The userdata first: once the manager made the package nothing may raise before it is listed.
    ResourcePackage **slot = script_interface_resource_package::push_package(L, nullptr);
    // Cannot be null here: `require_mod_manager` has already found a manager through it.
    Application &application = *core_script_globals::application;
    ResourcePackage *package = manager.resource_package(*application.resource_manager, position, name);
    if (!package) luaL_error(L, "Resource package not found in mod %s", name);
    application.mod_packages.push_back(package);
    *slot = package;
    return 1;
}

// Only a package that `resource_package` handed out and that is still out goes back: the manager
// frees it, so a second release or an application package would be freed wrongly. The userdata
// forgets it, so later calls on it fail instead of touching freed memory.
int release_resource_package(lua_State *L) {
    ResourcePackage **slot = script_interface_resource_package::check_package_slot(L, 1);
    if (!*slot) luaL_error(L, "Resource package has been released");
    ModManager &manager = require_mod_manager(L);
    Array<ResourcePackage *> &packages = core_script_globals::application->mod_packages;
    // The end pointer stands for "not found" and is tested after the loop.
    ResourcePackage **found = packages.end();
    for (ResourcePackage **p = packages.begin(); p != packages.end(); ++p)
        if (*p == *slot) {
            found = p;
            break;
        }
    if (found == packages.end()) luaL_error(L, "Resource package was not made by a mod");
    // Kept in a local because the slot is cleared before the manager gets the package. The list
    // entry goes first too, so no record of it is left when it is freed.
    ResourcePackage *package = *slot;
    packages.erase(found);
    *slot = nullptr;
    manager.release_resource_package(package);
    return 0;
}

// Walks a flat argument list in which each option is followed by its own values. For
// (FLOW_SCRIPT_NODES_ENABLED, false, FLOW_CUSTOM_SCRIPT_TABLES, "A", "B"), `i` moves from 1 to 3
// over the first option, then to 4, and the inner loop takes the strings at 4 and 5.
int set_security_options(lua_State *L) {
    const int arguments = lua_gettop(L);
    for (int i = 1; i <= arguments;) {
        const lua_Integer option = luaL_checkinteger(L, i++);
        if (option == FLOW_SCRIPT_NODES_ENABLED) {
            luaL_checktype(L, i, LUA_TBOOLEAN);
            flow_security_options::script_nodes_enabled = u8(lua_toboolean(L, i++));
        } else if (option == FLOW_CUSTOM_SCRIPT_TABLES) {
            // Clearing first makes the new list replace the old one; the option with no strings
            // after it leaves the list empty.
            flow_security_options::clear_custom_script_tables();
            // Tests the exact type, since `lua_isstring` also accepts numbers and would swallow
            // the next option as a table name.
            for (; i <= arguments && lua_type(L, i) == LUA_TSTRING; ++i) {
                size_t length;
                const char *table = lua_tolstring(L, i, &length);
                if (!flow_security_options::add_custom_script_table(IdString64(table, u32(length))))
                    luaL_error(L, "Too many custom script tables specified.");
            }
        }
    }
    return 0;
}

const luaL_Reg functions[] = {
    {"start_scan", start_scan},
    {"is_scanning", is_scanning},
    {"mods", mods},
    {"info", info},
    {"resource_package", resource_package},
    {"release_resource_package", release_resource_package},
    {"set_security_options", set_security_options},
    {nullptr, nullptr},
};

} // namespace

// The module table stays on top of the stack while functions and constants are added, and the
// final pop restores the balance.
void load(LuaEnvironment &env) {
    lua_State *L = env.L;
    env.get_or_create_module("Mod");
    luaL_register(L, nullptr, functions);
    lua_pushnumber(L, FLOW_SCRIPT_NODES_ENABLED);
    lua_setfield(L, -2, "FLOW_SCRIPT_NODES_ENABLED");
    lua_pushnumber(L, FLOW_CUSTOM_SCRIPT_TABLES);
    lua_setfield(L, -2, "FLOW_CUSTOM_SCRIPT_TABLES");
    lua_pop(L, 1);
}

} // namespace script_interface_mod
} // namespace tarrowen
