#pragma once

// A script bench's result check: runs a chunk after the timing and reads what it returns. A
// temporary vector is light userdata: a tag word, then its components.
#include <cmath>
#include <lua.hpp>

namespace lua_result {

// Runs `chunk` and leaves its `count` results on the stack; false (nothing left) on an error.
inline bool run(lua_State *L, const char *chunk, int count) {
    if (luaL_loadstring(L, chunk) == 0 && lua_pcall(L, 0, count, 0) == 0) return true;
    lua_pop(L, 1);
    return false;
}

// Whether the value at `index` is a temporary vector of `n` components within `tolerance` of `want`.
inline bool vector_is(lua_State *L, int index, const float *want, int n, float tolerance = 0) {
    const float *v = static_cast<const float *>(lua_touserdata(L, index));
    if (!v) return false;
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(v[1 + i] - want[i]) <= tolerance)) return false;
    return true;
}

// Whether `chunk` returns the vector `want` (three components).
inline bool returns_vector3(lua_State *L, const char *chunk, const float want[3], float tolerance = 0) {
    if (!run(L, chunk, 1)) return false;
    const bool right = vector_is(L, -1, want, 3, tolerance);
    lua_pop(L, 1);
    return right;
}

// Whether `chunk` returns the number `want`.
inline bool returns_number(lua_State *L, const char *chunk, double want) {
    if (!run(L, chunk, 1)) return false;
    const bool right = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == want;
    lua_pop(L, 1);
    return right;
}

} // namespace lua_result
