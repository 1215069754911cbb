/*
 * Lets scripts run the content scan as a poll: start it, ask each frame whether it is done, then
 * fetch the result. Starting or fetching during a scan raises a Lua error, so scripts have to wait
 * for scan_done.
 */
#include "application/script/if_dlc.h"

#include "application/application/application.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/dlc_list.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_dlc {

namespace {

// Every function holds the application as its upvalue.
DLCList &dlc_list(lua_State *L) {
    return *static_cast<Application *>(lua_touserdata(L, lua_upvalueindex(1)))->dlc_list;
}

int scan_for_dlc(lua_State *L) {
    DLCList &list = dlc_list(L);
    if (list.is_scanning()) luaL_error(L, "Cannot start scan while scanning");
    list.start_scan();
    return 0;
}

int scan_done(lua_State *L) {
    // Also true before the first scan, if none is running.
    lua_pushboolean(L, !dlc_list(L).is_scanning());
    return 1;
}

// The scan thread may change the list at any time: the tables are built from a private copy.
void push_items(lua_State *L, const Array<DLCItem> &items) {
    // An empty list still gives a table, so scripts can loop over the result without a nil check.
    lua_createtable(L, int(items.size()), 0);
    for (u32 i = 0; i < items.size(); ++i) {
        lua_createtable(L, 0, 2);
        lua_pushstring(L, items[i].name.c_str());
        lua_setfield(L, -2, "name");
        lua_pushstring(L, items[i].package.c_str());
        lua_setfield(L, -2, "package");
        // Lua arrays count from 1, so item 0 goes to index 1. The call pops the item's table and
        // leaves the outer one on top for the next round.
        lua_rawseti(L, -2, int(i + 1));
    }
}

int scan_result(lua_State *L) {
    DLCList &list = dlc_list(L);
    if (list.is_scanning()) luaL_error(L, "Cannot fetch result before scan is done");
    TempAllocator ta;
    Array<DLCItem> items(ta);
    list.copy_items(items);
    push_items(L, items);
    return 1;
}

const luaL_Reg functions[] = {
    {"scan_for_dlc", scan_for_dlc},
    {"scan_done", scan_done},
    {"scan_result", scan_result},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env, Application *application) {
    lua_State *L = env.L;
    env.get_or_create_module("DLC");
    lua_pushlightuserdata(L, application);
    // With a null name the functions go into the table just below the upvalue. Each closure gets
    // its own copy of the pointer and the call pops the original, which leaves only the module for
    // the final pop.
    luaL_openlib(L, nullptr, functions, 1);
    lua_pop(L, 1);
}

} // namespace script_interface_dlc
} // namespace tarrowen
