/*
 * Gives scripts quaternions stored as x, y, z, w: building them from axes, angles, directions and
 * matrices, combining them, and reading angles and axes back. The bindings copy their arguments
 * off the Lua stack and push new values; `set_xyzw` alone changes a quaternion in place. Builders
 * do not normalise raw input, so several results are true rotations only for quaternions of unit
 * length.
 */
#include "application/script/if_quaternion.h"

#include "application/script/lua_environment.h"
#include "application/script/script_math_support.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_quaternion {

using namespace script_math;

namespace {

// Relies on the quaternion being four consecutive floats. It takes a non-const pointer, so callers
// hand in a local copy.
inline float *components(Quaternion *q) {
    return reinterpret_cast<float *>(q);
}

inline int push_number(lua_State *L, float f) {
    lua_pushnumber(L, f);
    return 1;
}

// Hides the vector `scale` of `script_math` within this namespace, which is why `look` has to
// qualify that one.
inline Quaternion scale(const Quaternion &q, float s) {
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

// An angle: the number check lets +infinity (and numbers beyond the f32 range) through, whose sine
// is NaN; the error belongs at the call, not at the quaternion's first use.
float angle_at(lua_State *L, int i) {
    const float f = float_at(L, i);
    if (!in_float_range(&f, 1)) luaL_error(L, "%s", "Invalid float in get_float.");
    return f;
}

// Half the angle goes into the quaternion: a turn of pi about (0, 0, 1) gives s = 1 and roughly
// (0, 0, 1, 0). The axis is not normalised, so it has to be of unit length for the result to be.
Quaternion axis_angle_at(lua_State *L, int first) {
    const Vector3 axis = vector3_at(L, first);
    const float half = angle_at(L, first + 1) / 2.0f;
    const float s = sinf(half);
    return {axis.x * s, axis.y * s, axis.z * s, cosf(half)};
}

// Builds the full 3x3 matrix and keeps one row; row 0 is the rotated x axis, row 1 y and row 2 z.
Vector3 rotation_row(const Quaternion &q, int row) {
    Matrix3x3 m;
    math::matrix3x3_from_quaternion(&m, q);
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

struct Box {
    using Value = Quaternion;
    static constexpr const char *name = "QuaternionBox";
    // A copy of a quaternion, four numbers, or the identity for any other count.
    static Quaternion value(lua_State *L, int first) {
        // Counts the values from `first` to the top of the stack: with `first` 2 and five
        // arguments there are 5 - 2 + 1 = 4.
        const int count = lua_gettop(L) - first + 1;
        if (count == 1) return quaternion_at(L, first);
        if (count == 4)
            return {float_at(L, first), float_at(L, first + 1), float_at(L, first + 2),
                    float_at(L, first + 3)};
        return identity_quaternion();
    }
};

int construct(lua_State *L) {
    return push(L, axis_angle_at(L, 2));
}

int axis_angle(lua_State *L) {
    return push(L, axis_angle_at(L, 1));
}

int from_elements(lua_State *L) {
    return push(L, Quaternion{float_at(L, 1), float_at(L, 2), float_at(L, 3), float_at(L, 4)});
}

int to_elements(lua_State *L) {
    Quaternion q = quaternion_at(L, 1);
    return push_numbers(L, components(&q), 4);
}

int identity(lua_State *L) {
    return push(L, identity_quaternion());
}

int from_matrix4x4(lua_State *L) {
    return push(L, math::quaternion_from_scaled_matrix4x4(*matrix4x4_at(L, 1)));
}

// The rotation whose y axis looks along the direction and whose z axis leans towards up.
int look(lua_State *L) {
    const Vector3 direction = vector3_at(L, 1);
    const Vector3 up = lua_gettop(L) >= 2 ? vector3_at(L, 2) : Vector3{0.0f, 0.0f, 1.0f};
    const bool zero_direction = direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f;
    const bool zero_up = up.x == 0.0f && up.y == 0.0f && up.z == 0.0f;
    // A zero vector has no direction to build axes from, so either one gives the identity.
    if (zero_direction || zero_up) return push(L, identity_quaternion());
    const Vector3 f = normalize_or_zero(direction);
    // Takes out the part of up that lies along the direction, which makes the axes perpendicular.
    // Direction (0, 1, 0) with up (0, 1, 1) leaves u = (0, 0, 1) and r = (1, 0, 0), the identity
    // rotation.
    const Vector3 u = normalize_or_zero(subtract(up, script_math::scale(f, dot(f, up))));
    const Vector3 r = cross(f, u);
    const Matrix4x4 m = {
        {{r.x, r.y, r.z, 0.0f}, {f.x, f.y, f.z, 0.0f}, {u.x, u.y, u.z, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    return push(L, math::quaternion_from_matrix4x4(m));
}

int from_euler_angles_xyz(lua_State *L) {
    Vector3 angles = {angle_at(L, 1), angle_at(L, 2), angle_at(L, 3)};
    // Degrees to radians: 90 becomes about 0.5 and then 1.5707963.
    angles = {angles.x * 0.0055555557f * 3.1415927f, angles.y * 0.0055555557f * 3.1415927f,
              angles.z * 0.0055555557f * 3.1415927f};
    return push(L, math::quaternion_from_euler(angles));
}

int to_euler_angles_xyz(lua_State *L) {
    const Vector3 e = math::euler_degrees(quaternion_at(L, 1));
    const float angles[3] = {e.x, e.y, e.z};
    return push_numbers(L, angles, 3);
}

// Unlike the xyz variant, the angles are passed on without conversion.
int from_yaw_pitch_roll(lua_State *L) {
    const float yaw = angle_at(L, 1), pitch = angle_at(L, 2), roll = angle_at(L, 3);
    return push(L, math::quaternion_from_euler(yaw, pitch, roll));
}

// Folds from left to right, so a, b, c gives (a b) c; at least two quaternions are needed.
int multiply_quaternions(lua_State *L) {
    const Quaternion first = quaternion_at(L, 1);
    Quaternion r = multiply(first, quaternion_at(L, 2));
    const int top = lua_gettop(L);
    for (int i = 3; i <= top; ++i)
        r = multiply(r, quaternion_at(L, i));
    return push(L, r);
}

int equal_quaternions(lua_State *L) {
    Quaternion a = quaternion_at(L, 1), b = quaternion_at(L, 2);
    lua_pushboolean(L, equal(components(&a), components(&b), 4));
    return 1;
}

// The angle about z. For a turn of a about z the arguments reduce to sin a and cos a. Both grow
// with the squared length, so their ratio, and the angle, do not depend on normalisation.
int yaw(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    return push_number(L,
                       atan2f(2.0f * (q.x * q.y + q.z * q.w), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z));
}

// The angle about x, built like `yaw` and equally independent of length.
int pitch(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    return push_number(L,
                       atan2f(2.0f * (q.w * q.x + q.y * q.z), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z));
}

// The angle about y, between -pi/2 and pi/2. `asinf` has no second argument to cancel the length,
// so this one needs a unit quaternion.
int roll(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    return push_number(L, asinf(2.0f * (q.w * q.y - q.x * q.z)));
}

int normalize(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    const float n = sqrtf(dot(q, q));
    // A zero quaternion cannot be divided by its length, so it turns into the identity.
    if (n == 0.0f) return push(L, identity_quaternion());
    return push(L, scale(q, 1.0f / n));
}

// The conjugate divided by the squared length. Scaling by -1 / d negates all four parts, and
// `-r.w` turns w back: (0, 0, 0, 2) has d = 4, r.w = -0.5 and the result (0, 0, 0, 0.5). For a
// zero quaternion d becomes 1, which avoids the division by zero.
int inverse(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    float d = dot(q, q);
    if (d == 0.0f) d = 1.0f;
    const Quaternion r = scale(q, -1.0f / d);
    return push(L, Quaternion{r.x, r.y, r.z, -r.w});
}

// Equals `inverse` for unit quaternions and saves the division.
int conjugate(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    return push(L, Quaternion{-q.x, -q.y, -q.z, q.w});
}

int dot_of(lua_State *L) {
    const Quaternion a = quaternion_at(L, 1), b = quaternion_at(L, 2);
    return push_number(L, dot(a, b));
}

int lerp(lua_State *L) {
    const Quaternion a = quaternion_at(L, 1), b = quaternion_at(L, 2);
    return push(L, nlerp(a, b, float_at(L, 3)));
}

int norm(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    return push_number(L, sqrtf(dot(q, q)));
}

int matrix4x4(lua_State *L) {
    Matrix4x4 m;
    set_pose_rotation(m, quaternion_at(L, 1));
    // `m` is uninitialised, so the translation row must be written in full besides the rotation.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
    return push(L, m);
}

// Returns the axis and then the angle. `atan2f` compares the length of the xyz part with w, so no
// unit length is needed: (0, 0, 1, 0) gives the z axis and pi. As `s` is never negative, the angle
// runs from 0 to 2 pi.
int decompose(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    const float s = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z);
    const float angle = 2.0f * atan2f(s, q.w);
    // With no xyz part every axis would do, and x is returned so that scripts still get a unit
    // vector.
    if (s == 0.0f) {
        push(L, Vector3{1.0f, 0.0f, 0.0f});
    } else {
        const float inv = 1.0f / s;
        push(L, Vector3{q.x * inv, q.y * inv, q.z * inv});
    }
    return 1 + push_number(L, angle);
}

int angle(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    return push_number(L, 2.0f * atan2f(sqrtf(q.x * q.x + q.y * q.y + q.z * q.z), q.w));
}

int rotate(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    const Vector3 v = vector3_at(L, 2);
    // The product q v q*, with the vector as a quaternion whose w is 0. It multiplies lengths by
    // the squared length of `q`, so only a unit quaternion leaves them unchanged.
    const Quaternion r =
        multiply(multiply(q, Quaternion{v.x, v.y, v.z, 0.0f}), Quaternion{-q.x, -q.y, -q.z, q.w});
    return push(L, Vector3{r.x, r.y, r.z});
}

int to_string(lua_State *L) {
    Quaternion q = quaternion_at(L, 1);
    FloatText text;
    text.append("(");
    text.append_floats(components(&q), 4);
    text.append(")");
    text.push(L);
    return 1;
}

template <int ROW> int axis(lua_State *L) {
    return push(L, rotation_row(quaternion_at(L, 1), ROW));
}

int is_valid(lua_State *L) {
    Quaternion q = quaternion_at(L, 1);
    lua_pushboolean(L, in_float_range(components(&q), 4));
    return 1;
}

// Reads the quaternion as a four-component vector and writes through the pointer, so the script's
// value changes and nothing is returned.
int set_xyzw(lua_State *L) {
    LuaStack s{L, 0, 0};
    Vector4 *q = s.get_vector4(1);
    *q = {s.get_float(2), s.get_float(3), s.get_float(4), s.get_float(5)};
    return 0;
}

const luaL_Reg quaternion_functions[] = {
    {"axis_angle", axis_angle},
    {"from_elements", from_elements},
    {"to_elements", to_elements},
    {"identity", identity},
    {"from_matrix4x4", from_matrix4x4},
    {"look", look},
    {"from_euler_angles_xyz", from_euler_angles_xyz},
    {"to_euler_angles_xyz", to_euler_angles_xyz},
    {"from_yaw_pitch_roll", from_yaw_pitch_roll},
    {"multiply", multiply_quaternions},
    {"equal", equal_quaternions},
    {"yaw", yaw},
    {"pitch", pitch},
    {"roll", roll},
    {"normalize", normalize},
    {"inverse", inverse},
    {"conjugate", conjugate},
    {"dot", dot_of},
    {"lerp", lerp},
    {"norm", norm},
    {"matrix4x4", matrix4x4},
    {"decompose", decompose},
    {"angle", angle},
    {"rotate", rotate},
    {"to_string", to_string},
    {"forward", axis<1>},
    {"up", axis<2>},
    {"right", axis<0>},
    {"is_valid", is_valid},
    {"set_xyzw", set_xyzw},
    {nullptr, nullptr},
};

} // namespace

// The box takes no constructor of its own here, since `Box::value` already covers the call without
// values.
void load(LuaEnvironment &env) {
    load_module(env, "Quaternion", construct, quaternion_functions);
    load_box_module<Box>(env);
}

} // namespace script_interface_quaternion
} // namespace tarrowen
