/*
 * Does the quaternion arithmetic, index checks, module setup and text building for the Lua math
 * modules. load_box_module builds a function list and passes it to load_module, which makes the
 * module table callable and then registers the functions in it. FloatText collects characters in a
 * fixed buffer, and its push turns them into a Lua string.
 */
#include "application/script/script_math_support.h"

#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace tarrowen {
namespace script_math {

Quaternion nlerp(const Quaternion &a, const Quaternion &b, float t) {
    Quaternion r;
    // q and -q are the same rotation. With a negative dot product the second branch blends from -a
    // at t = 0 to b at t = 1, which is the shorter way round.
    if (dot(a, b) >= 0.0f)
        r = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    else
        r = {(b.x + a.x) * t - a.x, (b.y + a.y) * t - a.y, (b.z + a.z) * t - a.z, (b.w + a.w) * t - a.w};
    const float n = sqrtf(dot(r, r));
    if (n == 0.0f) return identity_quaternion();
    const float inv = 1.0f / n;
    return {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
}

void set_pose_rotation(Matrix4x4 &m, const Quaternion &q) {
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, q);
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            m.m[row][c] = r.m[row][c];
        m.m[row][3] = 0.0f;
    }
}

int push_numbers(lua_State *L, const float *v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        lua_pushnumber(L, v[i]);
    return int(n);
}

void raise_index_below_range(lua_State *L, long long index) {
    luaL_error(L, "%s", temp_printf("%s => index %i is less than minimal index value %i", "", int(index), 1));
    __builtin_unreachable();
}

u32 get_component_index(lua_State *L, int slot, u32 count) {
    // The index stays 64 bits wide through both checks, so a huge value cannot wrap into the valid
    // range. With count 3, indices 1 to 3 return 0 to 2.
    const long long index = luaL_checkinteger(L, slot);
    if (index < 1) raise_index_below_range(L, index);
    // The value has `count` components: a larger index would reach past it.
    if (index > count)
        luaL_error(
            L, "%s",
            temp_printf("%s => index %i is greater than maximal index value %i", "", int(index), int(count)));
    return u32(index - 1);
}

void set_call_metamethod(lua_State *L, lua_CFunction function, void *upvalue) {
    if (!lua_getmetatable(L, -1)) {
        lua_newtable(L);
        // lua_setmetatable pops one reference to the new table; this copy stays on the stack to
        // receive `__call` below, as lua_getmetatable would have left it.
        lua_pushvalue(L, -1);
        lua_setmetatable(L, -3);
    }
    lua_pushlightuserdata(L, upvalue);
    lua_pushcclosure(L, function, 1);
    // Lua passes the called table as argument 1, so a constructor finds its own arguments from 2
    // on.
    lua_setfield(L, -2, "__call");
    lua_pop(L, 1);
}

void push_box(lua_State *L, const void *value, u32 size, const char *name) {
    memcpy(lua_newuserdata(L, size), value, size);
    // The metatable must be registered under `name` beforehand: otherwise this pushes nil, and the
    // userdata has no metatable for check_box to recognise.
    luaL_getmetatable(L, name);
    lua_setmetatable(L, -2);
}

void *check_box(lua_State *L, const char *name) {
    return check_script_udata(L, 1, name);
}

void load_module(LuaEnvironment &env, const char *name, lua_CFunction construct, const luaL_Reg *functions) {
    lua_State *L = env.L;
    env.get_or_create_module(name);
    set_call_metamethod(L, construct);
    // With a null name luaL_register fills the table on top of the stack, so the module table must
    // still be there after set_call_metamethod.
    luaL_register(L, nullptr, functions);
    lua_pop(L, 1);
}

void load_box_module(LuaEnvironment &env, const char *name, lua_CFunction construct,
                     lua_CFunction store_function, lua_CFunction unbox_function) {
    const luaL_Reg functions[] = {{"store", store_function}, {"unbox", unbox_function}, {nullptr, nullptr}};
    load_module(env, name, construct, functions);
}

void FloatText::append(const char *s) {
    const size_t n = strlen(s);
    // Text that does not fit is dropped whole. At size 250 five characters fit and six do not, so
    // size stays below 256 and append_floats has at least one byte of room.
    if (n >= sizeof text - size) return;
    memcpy(text + size, s, n);
    size += u32(n);
}

void FloatText::append_floats(const float *v, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        if (i > 0) append(", ");
        const u32 room = sizeof text - size;
        const int written = snprintf(text + size, room, "%g", double(v[i]));
        // snprintf returns the length it wanted to write. With room 4, "12.25" returns 5 but only
        // "12." is stored, so size grows by room - 1 = 3.
        if (written > 0) size += u32(written) < room ? u32(written) : room - 1;
    }
}

void FloatText::push(lua_State *L) const {
    lua_pushlstring(L, text, size);
}

} // namespace script_math
} // namespace tarrowen
