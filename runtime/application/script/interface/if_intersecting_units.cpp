/*
 * Adds a function to the AI module that takes a list of units and a radius and returns the pairs
 * that lie close together. It copies each unit's world position into scratch memory while
 * measuring the list's extent, lets Flock::find_intersecting_pairs do the search, and flattens the
 * pairs into one Lua array. The results are positions in the given list, not units.
 */
#include "application/script/interface/script_binding.h"
#include "application/script/interface/spatial_query_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/flock.h"
#include "foundation/memory/temp_allocator.h"

#include <lua.hpp>

// `AI.find_intersecting_units`: which units of a list stand within a box of each other, by a sweep
// along the list's longer horizontal extent.
namespace tarrowen {
namespace spatial_query_script {

namespace {

// The live unit of the list's element at the top of the stack.
Unit &listed_unit(lua_State *L, u32 position) {
    // Only reads the top element; the caller pushes it before the call and pops it afterwards.
    const void *p = lua_touserdata(L, -1);
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA || !LuaUnitHandle::is_handle(p))
        luaL_error(L, "bad argument #1 to 'find_intersecting_units' (Unit expected at position %d, got %s)",
                   int(position), luaL_typename(L, -1));
    Unit *unit = unit_reference::dereference(LuaUnitHandle{uintptr_t(p)}.reference());
    if (!unit) luaL_error(L, "Accessing a deleted unit.");
    return *unit;
}

int find_intersecting_units(lua_State *L) {
    LuaStack s = stack_of(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    const float radius = s.get_float(2);
    const u32 count = u32(lua_objlen(L, 1));
    TempAllocator scratch;
    Array<Vector3> points(scratch);
    points.resize(count);
    // The bounds start inverted so that the first unit sets both.
    Vector3 low = {3.4028235e38f, 3.4028235e38f, 0}, high = {-3.4028235e38f, -3.4028235e38f, 0};
    for (u32 i = 0; i < count; ++i) {
        lua_rawgeti(L, 1, int(i + 1));
        const Matrix4x4 &pose = listed_unit(L, i + 1).scene_graph.world[0];
        lua_pop(L, 1);
        points[i] = {pose.m[3][0], pose.m[3][1], pose.m[3][2]};
        low.x = points[i].x < low.x ? points[i].x : low.x;
        low.y = points[i].y < low.y ? points[i].y : low.y;
        high.x = points[i].x > high.x ? points[i].x : high.x;
        high.y = points[i].y > high.y ? points[i].y : high.y;
    }
    // Picks y only when its extent is strictly larger: 10 by 40 gives axis 1, while a tie or an
    // empty list gives 0.
    const u32 axis = count && high.y - low.y > high.x - low.x ? 1 : 0;
    Array<FlockPair> pairs(scratch);
    Flock::find_intersecting_pairs(points.data(), count, radius, axis, pairs);
    // Two entries per pair: 1 and 2 hold the first pair, 3 and 4 the second. No pairs gives an
    // empty table.
    lua_createtable(L, int(2 * pairs.size()), 0);
    int n = 0;
    for (const FlockPair &pair : pairs) {
        s.push_index(i32(pair.first));
        lua_rawseti(L, -2, ++n);
        s.push_index(i32(pair.second));
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

const ScriptFunction intersecting_units_functions[] = {{"find_intersecting_units", find_intersecting_units}};

} // namespace

void load_intersecting_units_api(LuaEnvironment &env) {
    register_functions(env, "AI", intersecting_units_functions);
}

} // namespace spatial_query_script
} // namespace tarrowen
