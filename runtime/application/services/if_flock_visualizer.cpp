/*
 * Lets Lua scripts create and drive flock visualizers. Each one is held by a userdata that
 * contains only a pointer; the methods reach it through a chain of checks, first the userdata's
 * type, then that it was not collected, then that its world is still live. `create` and `collect`
 * form the ownership pair and must use the same allocator.
 */
#include "application/services/if_flock_visualizer.h"

#include "application/script/interface/world_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/services/flock_visualizer.h"
#include "engine/physics/flock.h"
#include "foundation/memory/memory_globals.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_flock_visualizer {

namespace {

const char *const CLASS = "FlockVisualizer";

// Returns a reference to the pointer inside the userdata, not a copy, so that `collect` can set it
// to null there.
FlockVisualizer *&holder(lua_State *L, int i) {
    return *static_cast<FlockVisualizer **>(check_script_udata(L, i, CLASS));
}

FlockVisualizer &visualizer(lua_State *L) {
    FlockVisualizer *v = holder(L, 1);
    if (!v) luaL_error(L, "Accessing a collected FlockVisualizer.");
    return *v;
}

// The visualizer of argument 1, whose world must still be the application's: its units live there.
FlockVisualizer &visualizer_in_world(lua_State *L) {
    FlockVisualizer &v = visualizer(L);
    if (!is_live_world(v.world)) luaL_error(L, "Accessing a released world.");
    return v;
}

// (class table, flock, world, first member)
int create(lua_State *L) {
    LuaStack stack = {L, 0, 0};
    auto *flock = static_cast<Flock *>(stack.get_userdata(2, "Flock"));
    if (!flock) return luaL_error(L, "Accessing a collected Flock.");
    // The visualizer keeps a pointer to the flock's own array, so it sees members change, and the
    // array must outlive its use.
    Array<FlockAgent> *members = &flock->agents;
    World *world = get_world(stack, 3);
    const i64 first = i64(luaL_checkinteger(L, 4));
    Allocator &a = memory_globals::default_allocator();
    FlockVisualizer **slot = static_cast<FlockVisualizer **>(lua_newuserdata(L, sizeof(FlockVisualizer *)));
    *slot = make_new<FlockVisualizer>(a, a, *members, *world, first);
    luaL_getmetatable(L, CLASS);
    lua_setmetatable(L, -2);
    return 1;
}

int collect(lua_State *L) {
    FlockVisualizer *&v = holder(L, 1);
    make_delete(memory_globals::default_allocator(), v);
    // With the pointer null, a later method call on this userdata ends in the "collected" error
    // instead of reaching freed memory.
    v = nullptr;
    return 0;
}

int add_unit(lua_State *L) {
    LuaStack stack = {L, 0, 0};
    FlockVisualizer &v = visualizer_in_world(L);
    const IdString64 resource = stack.get_id64(2);
    v.add_unit(resource, stack.get_id64(3));
    return 0;
}

int clear_units(lua_State *L) {
    visualizer_in_world(L).clear_units();
    return 0;
}

int set_templates(lua_State *L) {
    LuaStack stack = {L, 0, 0};
    FlockVisualizer &v = visualizer_in_world(L);
    const u32 n = stack.get_table(2);
    Array<Unit *> units(v.allocator);
    for (u32 k = 0; k < n; ++k) {
        // Lua counts from 1 and the templates from 0: table element 8 becomes template 7, which is
        // speed level 7 / 5 = 1 and phase 7 % 5 = 2.
        lua_rawgeti(L, 2, int(k) + 1);
        const int top = lua_gettop(L);
        // Light userdata carries no type of its own, so the pointer must also pass the unit handle
        // test before it is read as a unit.
        if (lua_type(L, top) != LUA_TLIGHTUSERDATA || !LuaUnitHandle::is_handle(lua_touserdata(L, top)))
            script_type_error(L, top, "Unit");
        units.push_back(stack.get_unit(top));
        lua_pop(L, 1);
    }
    v.set_templates(units.data(), units.size());
    return 0;
}

int visualize(lua_State *L) {
    LuaStack stack = {L, 0, 0};
    FlockVisualizer &v = visualizer_in_world(L);
    stack.get_float(2); // the step; the update does not depend on it
    v.visualize();
    return 0;
}

int set_camera(lua_State *L) {
    LuaStack stack = {L, 0, 0};
    // Setting the camera only stores two vectors and touches no unit, so it does not need a live
    // world.
    FlockVisualizer &v = visualizer(L);
    const Vector3 position = *stack.get_vector3(2);
    v.set_camera(position, *stack.get_vector3(3));
    return 0;
}

const luaL_Reg functions[] = {
    {"__gc", collect},
    {"add_unit", add_unit},
    {"clear_units", clear_units},
    {"set_templates", set_templates},
    {"visualize", visualize},
    {"set_camera", set_camera},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    lua_State *L = env.L;
    env.get_or_create_module(CLASS);
    luaL_register(L, nullptr, functions);
    // A metatable the class table already has is kept and gains `__call`. Lua passes the called
    // table as argument 1, which is why `create` reads its own arguments from 2 on.
    if (!lua_getmetatable(L, -1)) lua_newtable(L);
    lua_pushcfunction(L, create);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

} // namespace script_interface_flock_visualizer
} // namespace tarrowen
