#pragma once

// What the Vector3, Quaternion, Matrix4x4 and Math script modules share: small f32 operations in
// the exact operation order the modules promise, and argument helpers.

#include "application/script/lua_stack.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/vector3_ops.h"

#include <cfloat>
#include <cmath>

struct luaL_Reg;

namespace tarrowen {

class LuaEnvironment;

namespace script_math {

using vector3::add;
using vector3::cross;
using vector3::dot;
using vector3::scale;
using vector3::subtract;
inline float length(const Vector3 &v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Too short a vector (below 0.0001) gives zero rather than a blown-up direction.
inline Vector3 normalize_or_zero(const Vector3 &v) {
    const float l = length(v);
    if (double(l) >= 0.0001) return scale(v, 1.0f / l);
    return {0.0f, 0.0f, 0.0f};
}

inline Quaternion identity_quaternion() {
    return {0.0f, 0.0f, 0.0f, 1.0f};
}
// Hamilton product.
inline Quaternion multiply(const Quaternion &a, const Quaternion &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline float dot(const Quaternion &a, const Quaternion &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Normalised linear interpolation along the shorter arc; the identity when it collapses to zero.
Quaternion nlerp(const Quaternion &a, const Quaternion &b, float t);

// Rows 0 to 2 become the rotation of q with 0 in the fourth column; row 3 is left alone.
void set_pose_rotation(Matrix4x4 &m, const Quaternion &q);

// Every value strictly inside the finite f32 range: NaN and the infinities fail.
inline bool in_float_range(const float *v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (!(v[i] > -FLT_MAX && v[i] < FLT_MAX)) return false;
    return true;
}
// Neither value less than nor greater than the other, for every component.
inline bool equal(const float *a, const float *b, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (a[i] < b[i] || a[i] > b[i]) return false;
    return true;
}

// Arguments by absolute position. Quaternions skip the float check, so NaN passes through them.
inline float float_at(lua_State *L, int i) {
    LuaStack s{L, 0, 0};
    return s.get_float(i);
}
inline Vector3 vector3_at(lua_State *L, int i) {
    LuaStack s{L, 0, 0};
    return *s.get_vector3(i);
}
inline Quaternion quaternion_at(lua_State *L, int i) {
    LuaStack s{L, 0, 0};
    const Vector4 &v = *s.get_vector4(i);
    return {v.x, v.y, v.z, v.w};
}
// The temporary itself, so that setters can write into it.
inline Matrix4x4 *matrix4x4_at(lua_State *L, int i) {
    LuaStack s{L, 0, 0};
    return s.get_matrix4x4(i);
}

// New temporaries; each returns its count of results, 1.
inline int push(lua_State *L, const Vector3 &v) {
    LuaStack s{L, 0, 0};
    s.push_vector3(v);
    return 1;
}
inline int push(lua_State *L, const Quaternion &q) {
    LuaStack s{L, 0, 0};
    s.push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}
inline int push(lua_State *L, const Matrix4x4 &m) {
    LuaStack s{L, 0, 0};
    s.push_matrix4x4(m);
    return 1;
}
// Pushes the floats as numbers; returns n.
int push_numbers(lua_State *L, const float *v, u32 n);

// A component index from 1 to `count` (whatever the script index offset is), returned 0-based.
// Below 1 raises the index error, above `count` its counterpart.
u32 get_component_index(lua_State *L, int slot, u32 count);
[[noreturn]] void raise_index_below_range(lua_State *L, long long index);

// Sets `__call` of the metatable of the table on top of the stack, making the metatable when the
// table has none. The function finds `upvalue` as a light userdata at lua_upvalueindex(1).
void set_call_metamethod(lua_State *L, int (*function)(lua_State *), void *upvalue = nullptr);
// A new full userdata holding `size` bytes from `value`, with the registry's metatable `name`.
void push_box(lua_State *L, const void *value, u32 size, const char *name);
// The userdata at argument 1; raises the type error unless its metatable is `name`.
void *check_box(lua_State *L, const char *name);

// The functions of a box module, which keeps a value past the frame's temporaries. Box::Value is the
// type it holds, Box::name its metatable, and Box::value(L, first) reads what a constructor or
// `store` is given from argument `first` on.
template <class Box> typename Box::Value *check_box(lua_State *L) {
    return static_cast<typename Box::Value *>(check_box(L, Box::name));
}
template <class Box> int construct_box(lua_State *L) {
    const typename Box::Value value = Box::value(L, 2);
    push_box(L, &value, sizeof value, Box::name);
    return 1;
}
template <class Box> int store_in_box(lua_State *L) {
    typename Box::Value *box = check_box<Box>(L);
    *box = Box::value(L, 2);
    return 0;
}
template <class Box> int unbox(lua_State *L) {
    return push(L, *check_box<Box>(L));
}

// Registers `functions` in the module table `name`; calling the table runs `construct`.
void load_module(LuaEnvironment &env, const char *name, int (*construct)(lua_State *),
                 const luaL_Reg *functions);
// A box module with just `store` and `unbox`.
void load_box_module(LuaEnvironment &env, const char *name, int (*construct)(lua_State *),
                     int (*store_function)(lua_State *), int (*unbox_function)(lua_State *));
template <class Box>
void load_box_module(LuaEnvironment &env, int (*construct)(lua_State *) = construct_box<Box>) {
    load_box_module(env, Box::name, construct, store_in_box<Box>, unbox<Box>);
}

// The text of `to_string`, built on the stack: floats are printed with "%g" and separated by ", ".
// Large enough for the four lines of a matrix.
struct FloatText {
    char text[256];
    u32 size = 0;

    void append(const char *s);
    void append_floats(const float *v, u32 n);
    void push(lua_State *L) const;
};

} // namespace script_math
} // namespace tarrowen
