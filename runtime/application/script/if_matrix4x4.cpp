/*
 * Gives scripts 4x4 matrices laid out as four rows: the x, y and z axes, then the translation.
 * Each binding reads its arguments from the Lua stack, calculates in C++ and pushes its results.
 * Builders and getters push new values, while the `set_` functions write through the pointer from
 * `matrix4x4_at` and so change the script's own matrix. Scale has no storage of its own: it is the
 * length of the axis rows, and `signed_axis_lengths` measures it for the functions that must
 * divide it out.
 */
#include "application/script/if_matrix4x4.h"

#include "application/script/lua_environment.h"
#include "application/script/script_math_support.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <lua.hpp>

namespace tarrowen {
namespace script_interface_matrix4x4 {

using namespace script_math;

namespace {

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Drops the fourth column: rows 0 to 2 yield the axes and row 3 the translation.
inline Vector3 row_of(const Matrix4x4 &m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

// Leaves the fourth column as it was, so a caller that starts from an uninitialised matrix must
// fill that column itself.
inline void set_row(Matrix4x4 &m, int row, const Vector3 &v) {
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
}

using math::multiply;

// Expands by pairs of rows: `s0` to `s5` are the 2x2 minors of rows 0 and 1, `c0` to `c5` the
// complementary ones of rows 2 and 3. With a fourth column of 0, 0, 0, 1 the terms in `s2`, `s4`
// and `s5` vanish, which leaves the determinant of the three axes; its sign is what reveals a
// mirrored matrix.
float determinant(const Matrix4x4 &matrix) {
    const float(&m)[4][4] = matrix.m;
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

// The lengths of the three axes, negated together for a mirrored matrix (or a NaN determinant), so
// that dividing them out leaves a proper rotation.
void signed_axis_lengths(const Matrix4x4 &m, float (&c)[3]) {
    for (int i = 0; i < 3; ++i)
        c[i] = length(row_of(m, i));
    // The negated `>=` matters: a NaN fails the comparison and so enters this branch, whereas a
    // plain `< 0` would pass it by. A determinant of exactly 0 keeps the lengths positive.
    if (!(determinant(m) >= 0.0f))
        for (float &value : c)
            value = -value;
}

// `m` starts uninitialised, so each part has to be written: the axis rows from the quaternion, the
// translation by `set_row`, and the corner on its own because `set_row` stops at the third column.
Matrix4x4 pose(const Quaternion &q, const Vector3 &position) {
    Matrix4x4 m;
    set_pose_rotation(m, q);
    set_row(m, 3, position);
    m.m[3][3] = 1.0f;
    return m;
}

// Twelve numbers from `first` on: the xyz of the four rows.
Matrix4x4 from_numbers(lua_State *L, int first) {
    Matrix4x4 m = IDENTITY;
    // Three numbers fill a row: the eighth, i = 7, goes to row 7 / 3 = 2 and column 7 % 3 = 1. The
    // fourth column keeps its identity values.
    for (int i = 0; i < 12; ++i)
        m.m[i / 3][i % 3] = float_at(L, first + i);
    return m;
}

struct Box {
    using Value = Matrix4x4;
    static constexpr const char *name = "Matrix4x4Box";
    static Matrix4x4 value(lua_State *L, int first) { return *matrix4x4_at(L, first); }
};

// The numbers begin at argument 2 because calling a module table passes the table itself as
// argument 1.
int construct(lua_State *L) {
    return push(L, from_numbers(L, 2));
}

int from_elements(lua_State *L) {
    return push(L, from_numbers(L, 1));
}

// Returns twelve values in the order `from_elements` reads them, so the two round-trip a matrix
// whose fourth column is 0, 0, 0, 1. Other values in that column are not returned.
int to_elements(lua_State *L) {
    const Matrix4x4 &m = *matrix4x4_at(L, 1);
    for (int row = 0; row < 4; ++row)
        push_numbers(L, m.m[row], 3);
    return 12;
}

// The corner `m[3][3]` is zero as well, so this is no pose until a script fills it in.
int zero(lua_State *L) {
    return push(L, Matrix4x4{});
}

int identity(lua_State *L) {
    return push(L, IDENTITY);
}

int from_translation(lua_State *L) {
    Matrix4x4 m = IDENTITY;
    set_row(m, 3, vector3_at(L, 1));
    return push(L, m);
}

int from_quaternion(lua_State *L) {
    return push(L, pose(quaternion_at(L, 1), {0.0f, 0.0f, 0.0f}));
}

int from_quaternion_position(lua_State *L) {
    const Quaternion q = quaternion_at(L, 1);
    return push(L, pose(q, vector3_at(L, 2)));
}

// Arguments 1 to 3 become the axes and argument 4 the translation. The axes are stored as given,
// neither normalised nor made orthogonal, so they can carry scale or skew.
int from_axes(lua_State *L) {
    Matrix4x4 m = IDENTITY;
    for (int row = 0; row < 4; ++row)
        set_row(m, row, vector3_at(L, row + 1));
    return push(L, m);
}

// Folds from left to right: a, b, c, d gives ((a b) c) d. The first two matrices are required; the
// loop picks up any further ones from argument 3.
int multiply_matrices(lua_State *L) {
    const Matrix4x4 &first = *matrix4x4_at(L, 1);
    Matrix4x4 r = multiply(first, *matrix4x4_at(L, 2));
    const int top = lua_gettop(L);
    for (int i = 3; i <= top; ++i)
        r = multiply(r, *matrix4x4_at(L, i));
    return push(L, r);
}

int inverse(lua_State *L) {
    return push(L, math::inverse(*matrix4x4_at(L, 1)));
}

int element(lua_State *L) {
    const Matrix4x4 &m = *matrix4x4_at(L, 1);
    const u32 column = get_component_index(L, 3, 4);
    const u32 row = get_component_index(L, 2, 4);
    lua_pushnumber(L, m.m[row][column]);
    return 1;
}

// Can reach the fourth column too, which the axis setters leave alone.
int set_element(lua_State *L) {
    Matrix4x4 &m = *matrix4x4_at(L, 1);
    const u32 column = get_component_index(L, 3, 4);
    const u32 row = get_component_index(L, 2, 4);
    m.m[row][column] = float_at(L, 4);
    return 0;
}

int axis(lua_State *L) {
    const Matrix4x4 &m = *matrix4x4_at(L, 1);
    return push(L, row_of(m, int(get_component_index(L, 2, 4))));
}

int set_axis(lua_State *L) {
    Matrix4x4 &m = *matrix4x4_at(L, 1);
    const int row = int(get_component_index(L, 2, 4));
    set_row(m, row, vector3_at(L, 3));
    return 0;
}

template <int ROW> int get_axis_row(lua_State *L) {
    return push(L, row_of(*matrix4x4_at(L, 1), ROW));
}

template <int ROW> int set_axis_row(lua_State *L) {
    Matrix4x4 &m = *matrix4x4_at(L, 1);
    set_row(m, ROW, vector3_at(L, 2));
    return 0;
}

int rotation(lua_State *L) {
    return push(L, math::quaternion_from_scaled_matrix4x4(*matrix4x4_at(L, 1)));
}

// Rewrites the axis rows from the quaternion, so a scale held in their lengths is lost, while the
// translation row stays. Call `set_scale` after this, not before, to end up with both.
int set_rotation(lua_State *L) {
    Matrix4x4 &m = *matrix4x4_at(L, 1);
    set_pose_rotation(m, quaternion_at(L, 2));
    m.m[3][3] = 1.0f;
    return 0;
}

// Lengths carry no sign: axes (-2, 0, 0), (0, 3, 0), (0, 0, 4) report 2, 3, 4, and the mirroring
// does not show.
int get_scale(lua_State *L) {
    const Matrix4x4 &m = *matrix4x4_at(L, 1);
    return push(L, Vector3{length(row_of(m, 0)), length(row_of(m, 1)), length(row_of(m, 2))});
}

// Rescales each axis by wanted length over current signed length. Axes (-2, 0, 0), (0, 3, 0), (0,
// 0, 4) have determinant -24, so `c` is -2, -3, -4; asking for 1, 1, 1 gives (1, 0, 0), (0, -1,
// 0), (0, 0, -1), a proper rotation with the mirroring gone.
int set_scale(lua_State *L) {
    Matrix4x4 &m = *matrix4x4_at(L, 1);
    const Vector3 v = vector3_at(L, 2);
    const float s[3] = {v.x, v.y, v.z};
    float c[3];
    signed_axis_lengths(m, c);
    for (int row = 0; row < 3; ++row) {
        // A zero axis has no direction to scale along; dividing by its length would fill it with NaN.
        if (c[row] == 0.0f) continue;
        const float factor = s[row] / c[row];
        for (int k = 0; k < 3; ++k)
            m.m[row][k] *= factor;
    }
    return 0;
}

int transform(lua_State *L) {
    const Matrix4x4 &m = *matrix4x4_at(L, 1);
    return push(L, math::transform_point(m, vector3_at(L, 2)));
}

int transform_without_translation(lua_State *L) {
    const Matrix4x4 &m = *matrix4x4_at(L, 1);
    return push(L, math::transform_vector(m, vector3_at(L, 2)));
}

int to_string(lua_State *L) {
    const Matrix4x4 &m = *matrix4x4_at(L, 1);
    static const char *const starts[4] = {"x = [", "y = [", "z = [", "t = ["};
    FloatText text;
    for (int row = 0; row < 4; ++row) {
        text.append(starts[row]);
        text.append_floats(m.m[row], 3);
        text.append("]\n");
    }
    text.push(L);
    return 1;
}

int copy(lua_State *L) {
    return push(L, *matrix4x4_at(L, 1));
}

// Compares the whole matrix, fourth column included, as one run of sixteen floats.
int equal_matrices(lua_State *L) {
    const Matrix4x4 &a = *matrix4x4_at(L, 1);
    const Matrix4x4 &b = *matrix4x4_at(L, 2);
    lua_pushboolean(L, equal(&a.m[0][0], &b.m[0][0], 16));
    return 1;
}

// Translation and rotation are interpolated; the result has unit axes.
int lerp(lua_State *L) {
    const Matrix4x4 &a = *matrix4x4_at(L, 1);
    const Matrix4x4 &b = *matrix4x4_at(L, 2);
    const float t = float_at(L, 3);
    // `t` is not clamped: between x = 0 and x = 8, a `t` of 0.25 gives 2 and a `t` of 1.5
    // extrapolates to 12.
    const float u = 1.0f - t;
    const Vector3 position = {u * a.m[3][0] + t * b.m[3][0], u * a.m[3][1] + t * b.m[3][1],
                              u * a.m[3][2] + t * b.m[3][2]};
    const Quaternion q =
        nlerp(math::quaternion_from_scaled_matrix4x4(a), math::quaternion_from_scaled_matrix4x4(b), t);
    return push(L, pose(q, position));
}

int is_valid(lua_State *L) {
    lua_pushboolean(L, in_float_range(&matrix4x4_at(L, 1)->m[0][0], 16));
    return 1;
}

// Whether the pose survives as a rigid transform: orthogonal axes of any non-zero length pass,
// skewed axes do not.
int is_valid_for_physics(lua_State *L) {
    // Works on a copy, because the division below would otherwise rescale the script's own matrix.
    Matrix4x4 m = *matrix4x4_at(L, 1);
    float c[3];
    signed_axis_lengths(m, c);
    for (int row = 0; row < 3; ++row) {
        // Zero axes are not skipped as they are in `set_scale`: 1 / 0 is infinity and 0 times
        // infinity is NaN, so such a row reaches the checks below as NaN.
        const float inv = 1.0f / c[row];
        for (int k = 0; k < 3; ++k)
            m.m[row][k] *= inv;
    }
    const math::Pose p = math::pose_from_matrix4x4(m);
    const bool valid = std::isfinite(p.position.x) && std::isfinite(p.position.y) &&
                       std::isfinite(p.position.z) && math::is_unit_quaternion(p.rotation);
    lua_pushboolean(L, valid);
    return 1;
}

// The constructor, unlike `store`, may be given no matrix: the box then starts as the identity.
int construct_matrix_box(lua_State *L) {
    // The module table is argument 1, so a count of 2 means exactly one value was passed. Other
    // counts give the identity.
    const Matrix4x4 m = lua_gettop(L) == 2 ? *matrix4x4_at(L, 2) : IDENTITY;
    push_box(L, &m, sizeof m, Box::name);
    return 1;
}

// `right`, `forward` and `up` are second names for the x, y and z rows, so both spellings must
// keep the same template argument. The null pair ends the list for the registration loop.
const luaL_Reg matrix_functions[] = {
    {"from_elements", from_elements},
    {"to_elements", to_elements},
    {"zero", zero},
    {"identity", identity},
    {"from_translation", from_translation},
    {"from_quaternion", from_quaternion},
    {"from_quaternion_position", from_quaternion_position},
    {"from_axes", from_axes},
    {"multiply", multiply_matrices},
    {"inverse", inverse},
    {"element", element},
    {"set_element", set_element},
    {"axis", axis},
    {"set_axis", set_axis},
    {"translation", get_axis_row<3>},
    {"set_translation", set_axis_row<3>},
    {"rotation", rotation},
    {"set_rotation", set_rotation},
    {"scale", get_scale},
    {"set_scale", set_scale},
    {"x", get_axis_row<0>},
    {"right", get_axis_row<0>},
    {"y", get_axis_row<1>},
    {"forward", get_axis_row<1>},
    {"z", get_axis_row<2>},
    {"up", get_axis_row<2>},
    {"set_x", set_axis_row<0>},
    {"set_right", set_axis_row<0>},
    {"set_y", set_axis_row<1>},
    {"set_forward", set_axis_row<1>},
    {"set_z", set_axis_row<2>},
    {"set_up", set_axis_row<2>},
    {"transform", transform},
    {"transform_without_translation", transform_without_translation},
    {"to_string", to_string},
    {"copy", copy},
    {"equal", equal_matrices},
    {"lerp", lerp},
    {"is_valid", is_valid},
    {"is_valid_for_physics", is_valid_for_physics},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    // The box gets its own constructor here so that it can be made without a matrix.
    load_module(env, "Matrix4x4", construct, matrix_functions);
    load_box_module<Box>(env, construct_matrix_box);
}

} // namespace script_interface_matrix4x4
} // namespace tarrowen
