/*
 * Adds box, frustum, random and noise functions to the Lua Math module. Boxes arrive as a pose and
 * half extents; the ray and point tests move their input into the box's frame with the inverse
 * pose, while the frustum tests move the corners into world space and compare them with planes.
 * The random functions share one generator step and differ in who keeps the state: the process or
 * the calling script.
 */
#include "application/script/if_math.h"

#include "application/script/lua_environment.h"
#include "application/script/script_math_support.h"
#include "foundation/utility/random.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_math {

using namespace script_math;

namespace {

// Corner k of the box -e..+e: bit 0 chooses +x, bit 1 +y, bit 2 +z.
inline Vector3 corner(const Vector3 &e, int k) {
    // For example k = 5, binary 101, gives (+x, -y, +z).
    return {k & 1 ? e.x : -e.x, k & 2 ? e.y : -e.y, k & 4 ? e.z : -e.z};
}

// The eight corners of the box {pose, half extents} in world space.
struct BoxCorners {
    Vector3 p[8];
};

BoxCorners box_corners_at(lua_State *L) {
    const Matrix4x4 &pose = *matrix4x4_at(L, 1);
    const Vector3 e = vector3_at(L, 2);
    BoxCorners corners;
    for (int k = 0; k < 8; ++k)
        corners.p[k] = math::transform_point(pose, corner(e, k));
    return corners;
}

// How many corners lie outside the plane (n . c - d > 0) of the pair at `slot`.
int corners_outside(lua_State *L, const BoxCorners &corners, int slot, bool stop_at_first) {
    const Vector3 n = vector3_at(L, slot);
    const float d = float_at(L, slot + 1);
    int outside = 0;
    for (const Vector3 &c : corners.p) {
        if (dot(n, c) - d > 0.0f) {
            ++outside;
            // With the early stop the result is only 0 or 1, enough for a caller that asks whether
            // there is a corner outside.
            if (stop_at_first) break;
        }
    }
    return outside;
}

// Returns the distance along the ray in multiples of the direction's length, or -1 for a miss. In
// the box's frame each axis bounds the ray between two planes, and the ray hits where the three
// intervals overlap.
int ray_box_intersection(lua_State *L) {
    const Vector3 origin = vector3_at(L, 1);
    const Vector3 direction = vector3_at(L, 2);
    const Matrix4x4 inverse = math::inverse(*matrix4x4_at(L, 3));
    const Vector3 extents = vector3_at(L, 4);

    const Vector3 o3 = math::transform_point(inverse, origin);
    const Vector3 v3 = math::transform_vector(inverse, direction);
    const float o[3] = {o3.x, o3.y, o3.z}, v[3] = {v3.x, v3.y, v3.z};
    const float e[3] = {extents.x, extents.y, extents.z};
    float t_min = -FLT_MAX, t_max = FLT_MAX;
    for (int a = 0; a < 3; ++a) {
        // A component this close to zero would make the division below blow up, so the axis is
        // decided by the origin alone.
        if (v[a] > -0.000001f && v[a] < 0.000001f) {
            // Parallel to the slab: inside it, the axis sets no limit.
            if (o[a] < -e[a] || o[a] > e[a]) {
                lua_pushnumber(L, -1.0);
                return 1;
            }
            continue;
        }
        const float r = 1.0f / v[a];
        const float t1 = (e[a] - o[a]) * r;
        const float t2 = (-e[a] - o[a]) * r;
        // Which face comes first depends on the direction's sign. From x = -5 along +1 with extent
        // 1, t1 is 6 and t2 is 4, so the ray is inside this slab from 4 to 6.
        const float nearer = t2 >= t1 ? t1 : t2;
        const float farther = t2 >= t1 ? t2 : t1;
        if (nearer > t_min) t_min = nearer;
        if (farther < t_max) t_max = farther;
    }
    float t = -1.0f;
    // An empty overlap or one wholly behind the origin is a miss. From inside the box t_min is
    // negative and the exit distance is returned: from the centre along +1 with extent 1 the
    // result is 1.
    if (!(t_min > t_max || t_max < 0.0f)) t = t_min >= 0.0f ? t_min : t_max;
    lua_pushnumber(L, t);
    return 1;
}

int point_in_box(lua_State *L) {
    const Vector3 p = vector3_at(L, 1);
    const Vector3 q = math::transform_point(math::inverse(*matrix4x4_at(L, 2)), p);
    const Vector3 e = vector3_at(L, 3);
    // The comparisons are strict: a point exactly on a face is outside, and a box with a zero
    // extent holds no point.
    lua_pushboolean(L, -e.x < q.x && q.x < e.x && -e.y < q.y && q.y < e.y && -e.z < q.z && q.z < e.z);
    return 1;
}

int box_in_frustum(lua_State *L) {
    const BoxCorners corners = box_corners_at(L);
    const int top = lua_gettop(L);
    // Planes follow as pairs of normal and distance from argument 3 on; a last argument without a
    // partner is ignored. One corner outside one plane settles the answer, and no planes at all
    // gives true.
    for (int i = 3; i < top; i += 2) {
        if (corners_outside(L, corners, i, true) > 0) {
            lua_pushboolean(L, 0);
            return 1;
        }
    }
    lua_pushboolean(L, 1);
    return 1;
}

int box_intersects_frustum(lua_State *L) {
    const BoxCorners corners = box_corners_at(L);
    const int top = lua_gettop(L);
    for (int i = 3; i < top; i += 2) {
        // Only a plane with all eight corners outside rejects the box. The test is conservative: a
        // box beyond a frustum edge that no single plane excludes still counts as intersecting.
        if (corners_outside(L, corners, i, false) == 8) {
            lua_pushboolean(L, 0);
            return 1;
        }
    }
    lua_pushboolean(L, 1);
    return 1;
}

// A box in the first box's frame that holds every given box.
int merge_boxes(lua_State *L) {
    const Matrix4x4 reference = *matrix4x4_at(L, 1);
    const Matrix4x4 inverse = math::inverse(reference);
    // Starts inside out, with min above max, so that the first box merged sets the bounds. The
    // reference box is merged too, as the loop starts at argument 1.
    OrientedBox merged = {reference, {FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    const int top = lua_gettop(L);
    for (int i = 1; i + 1 <= top; i += 2) {
        const Matrix4x4 &pose = *matrix4x4_at(L, i);
        const Vector3 e = vector3_at(L, i + 1);
        merged = math::merge_oriented_box(merged, inverse, {pose, {-e.x, -e.y, -e.z}, e});
    }
    // The merged bounds need not be centred on the reference pose, while scripts expect a pose
    // with half extents, hence the conversion.
    const OrientedBox box = obb_from_box(merged);
    push(L, box.pose);
    push(L, box.max);
    return 2;
}

inline u32 next_state(u32 state) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
    return state * 1664525u + 1013904223u;
}

inline i32 integer_at(lua_State *L, int i) {
    return i32(u32(luaL_checkinteger(L, i)));
}

// Advances `state` and draws from it by the arguments from `first` on: none gives [0, 1], max gives
// an integer from 1 to max, min and max one from min to max. Range errors leave the state alone.
float draw(lua_State *L, u32 &state, int first) {
    const int count = lua_gettop(L) - first + 1;
    if (count <= 0) {
        state = next_state(state);
        // The factor is about 1 / 2^32: a state of 0x80000000 gives 0.5.
        return float(state) * 2.3283064e-10f;
    }
    double value;
    if (count == 1) {
        const i32 max = integer_at(L, first);
        if (max < 1) luaL_error(L, "Integer random max range must be >= 1.");
        state = next_state(state);
        // Scales the state to 0 up to just under max, then shifts by one: with max 6 and state
        // 0x80000000 this is 3 + 1 = 4.
        value = floor(double(state) * double(max) * 0x1p-32 + 1.0);
    } else {
        const i32 min = integer_at(L, first);
        const i32 max = integer_at(L, first + 1);
        if (max < min) luaL_error(L, "Integer random max value must be >= min value.");
        state = next_state(state);
        // Counts both ends: min -2 and max 3 give 6 values, and state 0x80000000 then draws 3 - 2
        // = 1.
        const u32 range = u32(max) - u32(min) + 1u;
        value = floor(double(range) * double(state) * 0x1p-32 + double(min));
    }
    return float(i32(value));
}

int random(lua_State *L) {
    lua_pushnumber(L, draw(L, global_random(), 1));
    return 1;
}

// Leaves the global generator alone: the script passes its own state, gets the advanced one back
// first and the drawn value second, and feeds that state into the next call.
int next_random(lua_State *L) {
    u32 state = u32(luaL_checkinteger(L, 1));
    const float value = draw(L, state, 2);
    // Goes out as a signed number and converts back unchanged: 0xFFFFFFFF is returned as -1, which
    // the next call reads as 0xFFFFFFFF.
    lua_pushinteger(L, i32(state));
    lua_pushnumber(L, value);
    return 2;
}

int is_valid(lua_State *L) {
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        const float f = float_at(L, i);
        // The negated comparison also catches NaN, for which every ordered comparison is false.
        // The limits themselves count as invalid, like the infinities.
        if (f >= FLT_MAX || !(f > -FLT_MAX)) {
            lua_pushboolean(L, 0);
            return 1;
        }
    }
    lua_pushboolean(L, 1);
    return 1;
}

constexpr int MAX_PERLIN_OCTAVES = 32;

// The noise of the four arguments from `first`: x, persistence, octaves, seed.
float perlin_value_at(lua_State *L, int first) {
    const float x = float_at(L, first);
    const float persistence = float_at(L, first + 1);
    // Past 32 octaves the lattice coordinate of any x >= 1 saturates, so more add nothing but time;
    // a count below 1 stays the 0/0 it always was.
    const lua_Integer octaves = luaL_checkinteger(L, first + 2);
    if (octaves > MAX_PERLIN_OCTAVES)
        luaL_error(L, "Perlin octave count %d is above %d", int(octaves > INT32_MAX ? INT32_MAX : octaves),
                   MAX_PERLIN_OCTAVES);
    const u32 seed = u32(luaL_checkinteger(L, first + 3));
    return math::fractal_noise(x, persistence, octaves < 0 ? 0 : i32(octaves), seed);
}

int calculate_perlin_value(lua_State *L) {
    lua_pushnumber(L, perlin_value_at(L, 1));
    return 1;
}

// A negative count gives no results.
int calculate_perlin_value_N(lua_State *L) {
    const long long count = luaL_checkinteger(L, 1);
    for (long long i = 0; i < count; ++i) {
        // Groups of four follow the count, so the third starts at argument 10. Indices count from
        // the bottom of the stack, so results pushed on top do not move the arguments.
        const float value = perlin_value_at(L, 2 + int(i) * 4);
        luaL_checkstack(L, 1, "too many results");
        lua_pushnumber(L, value);
    }
    return count > 0 ? int(count) : 0;
}

const luaL_Reg math_functions[] = {
    {"ray_box_intersection", ray_box_intersection},
    {"point_in_box", point_in_box},
    {"box_in_frustum", box_in_frustum},
    {"box_intersects_frustum", box_intersects_frustum},
    {"merge_boxes", merge_boxes},
    {"random", random},
    {"next_random", next_random},
    {"is_valid", is_valid},
    {"calculate_perlin_value", calculate_perlin_value},
    {"calculate_perlin_value_N", calculate_perlin_value_N},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    env.get_or_create_module("Math");
    // A null name registers into the table on top of the stack, the module fetched just before.
    luaL_register(env.L, nullptr, math_functions);
    lua_pop(env.L, 1);
}

} // namespace script_interface_math
} // namespace tarrowen
