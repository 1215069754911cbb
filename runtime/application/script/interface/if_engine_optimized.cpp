/*
 * Runs work for scripts in batches, so that one Lua call covers many units or a whole path. Unit
 * facing takes two passes: the animation pass leaves a wanted rotation and velocity in each unit's
 * extension table, and the facing pass uses them to turn the unit's root node. The main path is a
 * single record for the whole process, which must be registered before its queries return
 * anything. Utility considerations are copied into a shared fixed-size table, and scripts then
 * name them by the index written back into their own tables. The decal functions are registered as
 * a second module.
 */
#include "application/extensions/decal_manager.h"
#include "application/extensions/environment_priority_list.h"
#include "application/extensions/extension_module_state.h"
#include "application/extensions/layout_node_cache.h"
#include "application/extensions/main_path.h"
#include "application/extensions/smart_targeting.h"
#include "application/extensions/utility_consideration.h"
#include "application/plugin/c_api/c_api_unit_animation.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>
#include <lua.hpp>

// The `EngineOptimized` functions of batched unit facing, the main path and utility
// considerations, and the `EngineOptimizedManagers` table.
namespace tarrowen {

namespace engine_optimized_script {

namespace {

const char MODULE[] = "EngineOptimized";
Application *kept_application = nullptr; // for the smart targeting's viewport
// Owned here: register_main_path makes it and free_main_path deletes it. Null means that no path
// is registered, and each query tests for that.
MainPath *main_path_record = nullptr;

Unit &unit_key(lua_State *L, int i) {
    LuaStack s = stack_of(L);
    return *s.get_unit(i);
}

// Node 0's rotation replaced, position and scale kept; marked and kept moving as a local write is.
void set_root_rotation(Unit &unit, const Quaternion &q) {
    // The rotation is written straight into the scene graph's local pose, so without the two calls
    // below nothing would tell the graph or the world about the change.
    math::matrix3x3_from_quaternion(&unit.scene_graph.local[0].rot, q);
    unit.scene_graph.mark_changed(0);
    unit.world->set_moving(&unit, 5);
}

// The Hamilton product a * b. Order matters: with a = (1, 0, 0, 0) and b = (0, 1, 0, 0) the result
// has z = 1, and swapping them gives z = -1.
Quaternion multiply(const Quaternion &a, const Quaternion &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Reads through lua_getfield, so a value that the table inherits through a metatable counts too.
// The stack is left as it was found.
float number_field(LuaStack &s, int table, const char *name) {
    lua_getfield(s.L, table, name);
    const float f = s.get_float(-1);
    lua_pop(s.L, 1);
    return f;
}

// Each unit key of argument 2 whose value is a table, with the key at -2 and the table on top.
template <void (*update)(LuaStack &, float)> int each_extension(lua_State *L) {
    // Expects exactly two arguments, the time step and the table, so that the key sits at 3 and
    // the value at 4.
    LuaStack s = stack_of(L);
    const float dt = s.get_float(1);
    if (!lua_istable(L, 2)) return 0;
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        if (lua_istable(L, -1)) update(s, dt);
        // Drops the value and whatever `update` left above it, but keeps the key, which lua_next
        // needs for the next step. This is why an update function may return early without tidying
        // the stack.
        lua_settop(L, 3);
    }
    return 0;
}

// Works out how far the animation wants the root to move and turn in this step, and stores that in
// the extension as `_wanted_rotation` and `_wanted_velocity`. The unit itself is not changed;
// `face` turns it later.
void root_motion(LuaStack &s, float dt) {
    lua_State *L = s.L;
    Unit &unit = unit_key(L, -2);
    if (!unit.animation_blender) luaL_error(L, "Unit `%s` has no animation blender", unit.name.to_string());
    // Taken as an absolute index, since the pushes below would shift a relative one. The unit key
    // at -2 has to be read before them for the same reason.
    const int e = lua_gettop(L);
    const float r = number_field(s, e, "_animation_rotation_scale");
    lua_getfield(L, e, "_animation_translation_scale");
    // The vector is copied out of its box before the pop, after which the stack no longer keeps
    // the box alive.
    const Vector3 scale = *static_cast<Vector3 *>(luaL_checkudata(L, -1, "Vector3Box"));
    lua_pop(L, 1);

    const Matrix4x4 t = plugin_api::unit::animation_wanted_root_pose(unit.reference);
    const LocalTransform &root = unit.scene_graph.local[0];
    const Quaternion qt = math::quaternion_from_matrix4x4(t);
    const Quaternion qr = math::quaternion_from_matrix3x3(root.rot);
    float n2 = qr.x * qr.x + qr.y * qr.y + qr.z * qr.z + qr.w * qr.w;
    // A zero quaternion divides by 1, so the inverse becomes all zeros instead of NaN.
    const float divisor = n2 == 0.0f ? 1.0f : n2;
    const Quaternion inverse = {-qr.x / divisor, -qr.y / divisor, -qr.z / divisor, qr.w / divisor};
    // Inverse of the current rotation times the wanted one: the turn still missing, seen from the
    // root. It is the identity when both are equal.
    const Quaternion p = multiply(inverse, qt);
    // Keeps only the turn about z. For p = (0, 0, 0.7071, 0.7071) this is atan2(1, 0), a quarter
    // turn; pitch and roll of the animation are dropped.
    const float yaw =
        std::atan2(2.0f * (p.w * p.z + p.x * p.y), p.w * p.w + p.x * p.x - p.y * p.y - p.z * p.z);
    const float f = n2 == 0.0f ? 1.0f : 2.0f / n2;
    // The root's z axis, that is, the third axis of the rotation that `qr` stands for. For an
    // upright root x and y are 0 and the axis is (0, 0, 1).
    const Vector3 axis = {f * (qr.x * qr.z + qr.w * qr.y), f * (qr.y * qr.z - qr.w * qr.x),
                          1.0f - f * (qr.x * qr.x + qr.y * qr.y)};
    // A quaternion takes half the angle. A yaw of 90 degrees with a scale of 0.5 gives h = 22.5
    // degrees, a turn of 45; a scale of 0 keeps the current rotation.
    const float h = yaw * r * 0.5f, sin_h = std::sin(h);
    const Quaternion qy = {axis.x * sin_h, axis.y * sin_h, axis.z * sin_h, std::cos(h)};
    const Quaternion wanted = multiply(qr, qy);
    s.push_vector4({wanted.x, wanted.y, wanted.z, wanted.w});
    lua_setfield(L, e, "_wanted_rotation");
    // Row 3 of the pose holds its translation. A wanted x of 2.5 with the root at 2.0, scale 1 and
    // dt 0.1 gives a velocity of 5. The step is a divisor here, so dt must not be 0.
    const Vector3 velocity = {(t.m[3][0] - root.pos.x) * scale.x / dt,
                              (t.m[3][1] - root.pos.y) * scale.y / dt,
                              (t.m[3][2] - root.pos.z) * scale.z / dt};
    s.push_vector3(velocity);
    lua_setfield(L, e, "_wanted_velocity");
}

// The rotation facing horizontal direction (vx, vy): y along it, z up.
Quaternion facing(float vx, float vy) {
    // The direction must not be zero, as its length is a divisor. `face` calls this only after
    // testing the squared length.
    const float length = std::sqrt(vx * vx + vy * vy);
    const Vector3 y = {vx / length, vy / length, 0.0f};
    Matrix4x4 m = {};
    // Each row of the matrix is one axis. Direction (1, 0) gives y = (1, 0, 0) and x = (0, -1, 0),
    // a turn of -90 degrees about z.
    m.m[0][0] = y.y; // y x (0, 0, 1)
    m.m[0][1] = -y.x;
    m.m[1][0] = y.x;
    m.m[1][1] = y.y;
    m.m[2][2] = 1.0f;
    m.m[3][3] = 1.0f;
    return math::quaternion_from_matrix4x4(m);
}

// Picks a target rotation and turns the unit's root to it, at once or by a share of the way. An
// explicit `_wanted_rotation` wins; otherwise the unit faces along its wanted velocity.
void face(LuaStack &s, float dt) {
    lua_State *L = s.L;
    Unit &unit = unit_key(L, -2);
    const int e = lua_gettop(L);
    float vx = 0.0f, vy = 0.0f;
    lua_getfield(L, e, "_wanted_velocity");
    if (!lua_isnil(L, -1)) {
        const Vector3 v = *s.get_vector3(-1);
        vx = v.x;
        vy = v.y;
    }
    lua_getfield(L, e, "_wanted_rotation");
    Quaternion q;
    if (!lua_isnil(L, -1)) {
        q = *s.get_quaternion(-1);
        // The rotation is used once: clearing it stops a later pass from applying it again when no
        // new one has been written. The velocity stays in the table.
        lua_pushnil(L);
        lua_setfield(L, e, "_wanted_rotation");
    } else if (vx * vx + vy * vy >= 0.010000001f) {
        q = facing(vx, vy);
    } else {
        return;
    }
    lua_getfield(L, e, "_lerp_rotation");
    // Only nil selects the instant turn; any other value, false included, goes on to the blend.
    if (lua_isnil(L, -1)) {
        set_root_rotation(unit, q);
        return;
    }
    // The share of the remaining turn to make in this step: modifier 1, speed 5 and dt 0.02 give
    // 0.1, a tenth of the way.
    const float t =
        number_field(s, e, "_rotation_speed_modifier") * number_field(s, e, "_rotation_speed") * dt;
    // A share above 1 would carry the blend past the target, so the target is set directly. Speed
    // 10 with dt 0.2 gives 2 and ends here.
    if (t > 1.0f) {
        set_root_rotation(unit, q);
        return;
    }
    Quaternion c = math::quaternion_from_matrix3x3(unit.scene_graph.local[0].rot);
    // q and -q are the same rotation. Flipping the sign when the dot product is negative makes the
    // blend take the shorter way round.
    if (c.x * q.x + c.y * q.y + c.z * q.z + c.w * q.w < 0.0f) c = {-c.x, -c.y, -c.z, -c.w};
    Quaternion r = {c.x + (q.x - c.x) * t, c.y + (q.y - c.y) * t, c.z + (q.z - c.z) * t,
                    c.w + (q.w - c.w) * t};
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // Blending the components shortens the quaternion, so it is scaled back to unit length. A zero
    // result has no direction to scale and becomes the identity.
    r = length == 0.0f ? Quaternion{0, 0, 0, 1}
                       : Quaternion{r.x / length, r.y / length, r.z / length, r.w / length};
    set_root_rotation(unit, r);
}

// Expects a table keyed by units and replaces each value with the world position of that unit's
// root node.
int update_position_lookup(lua_State *L) {
    if (!lua_istable(L, 1)) return 0;
    LuaStack s = stack_of(L);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        // Only the key is needed. It stays on the stack for lua_next, and a copy of it is used up
        // by the rawset below. Assigning to a key that already exists is allowed during a lua_next
        // walk; adding a new one is not.
        lua_pop(L, 1);
        const Matrix4x4 &pose = unit_key(L, -1).scene_graph.world[0];
        lua_pushvalue(L, -1);
        s.push_vector3({pose.m[3][0], pose.m[3][1], pose.m[3][2]});
        lua_rawset(L, 1);
    }
    return 0;
}

int closest_point_on_line(lua_State *L) {
    LuaStack s = stack_of(L);
    const Vector3 p = *s.get_vector3(1), a = *s.get_vector3(2), b = *s.get_vector3(3);
    s.push_vector3(main_path::closest_point_on_line(p, a, b));
    return 1;
}

// Main path.

void free_main_path() {
    if (!main_path_record) return;
    // Must be the same allocator that register_main_path uses to make the record. The pointer is
    // cleared next, so later queries see that there is no path.
    make_delete(memory_globals::default_allocator(), main_path_record);
    main_path_record = nullptr;
}

// Each numbered value of the table at `index`, in array order.
template <typename F> void each_value(lua_State *L, int index, F &&f) {
    // `f` gets a running count from 0, not the Lua key, so element 1 arrives as 0. It must leave
    // the stack as it found it, because the pop below expects the value on top; `index` must be
    // absolute.
    u32 k = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        f(k++);
        lua_pop(L, 1);
    }
}

// Takes the points, their distances along the path, their section ids and the number of sections.
// A path registered earlier is overwritten in the same record.
int register_main_path(lua_State *L) {
    LuaStack s = stack_of(L);
    // The length of a table only (a number's length would be its text's).
    const u32 n = lua_istable(L, 1) ? u32(lua_objlen(L, 1)) : 0;
    const lua_Integer k = luaL_checkinteger(L, 4);
    if (k < 0) return luaL_error(L, "register_main_path: the section count %d is negative", int(k));
    // Each section holds a point at least (an empty path may still name its one section): a larger
    // count would only size the section arrays for nothing, up to gigabytes.
    if (k > lua_Integer(n > 1 ? n : 1))
        return luaL_error(L, "register_main_path: %s sections for %d points (each section holds a point)",
                          lua_tostring(L, 4), int(n));
    if (!main_path_record)
        main_path_record =
            make_new<MainPath>(memory_globals::default_allocator(), memory_globals::default_allocator());
    MainPath &path = *main_path_record;
    main_path::resize(path, n, u32(k));
    if (lua_istable(L, 1))
        each_value(L, 1, [&](u32 i) {
            const Vector3 v = *static_cast<Vector3 *>(luaL_checkudata(L, -1, "Vector3Box"));
            // The walk also visits entries outside the counted part of the table, such as named
            // fields, so the bound keeps writes inside the arrays sized above.
            if (i < n) path.points[i] = v;
        });
    if (lua_istable(L, 2))
        each_value(L, 2, [&](u32 i) {
            const float d = s.get_float(-1);
            if (i < n) path.distances[i] = d;
        });
    // The distances run from the start of the path, so the last one is its length: 0, 10, 25 gives
    // 25. An empty path has no last element to read.
    path.total_length = n ? path.distances[n - 1] : 0.0f;
    if (!lua_istable(L, 3)) return 0;
    each_value(L, 3, [&](u32 i) {
        const lua_Integer id = luaL_checkinteger(L, -1);
        // A negative id becomes 0 instead of wrapping to a huge unsigned one. Sections are
        // numbered from 1, so 0 still lies outside the range.
        if (i < n) path.section_ids[i] = id < 0 ? 0u : u32(id);
    });
    u32 bad = 0;
    if (const char *fault = main_path::compute_sections(path, bad)) {
        // Read before the record is deleted, because the message below needs it. A path with
        // faulty sections is thrown away whole, and the queries then behave as if none had been
        // registered.
        const u32 id = n ? path.section_ids[bad] : 0;
        free_main_path();
        return luaL_error(L, "register_main_path: point %d has section %d: %s (sections 1 to %d)",
                          int(bad + 1), int(id), fault, int(k));
    }
    return 0;
}

int unregister_main_path(lua_State *) {
    free_main_path();
    return 0;
}

int main_path_total_length(lua_State *L) {
    // Returning no values gives the script nil, which is how it can tell a missing path from one
    // of length 0.
    if (!main_path_record) return 0;
    lua_pushnumber(L, main_path_record->total_length);
    return 1;
}

int point_on_mainpath(lua_State *L) {
    LuaStack s = stack_of(L);
    const float d = s.get_float(1);
    Vector3 p;
    u32 section;
    if (!main_path_record || !main_path::point_at(*main_path_record, d, p, section)) return 0;
    s.push_vector3(p);
    lua_pushinteger(L, section);
    return 2;
}

// A 1-based index argument, 0-based.
u32 index_argument(lua_State *L, int i) {
    const lua_Integer value = luaL_checkinteger(L, i);
    // Without this test an argument of 0 would wrap to 4294967295 after the subtraction.
    if (value < 1) luaL_error(L, "%s => index %d is less than minimal index value %d", "", int(value), 1);
    return u32(value - 1);
}

// Finds the nearest place on the path, optionally only between two 1-based points. Returns the
// position, the distance along the path, that distance as a fraction of the whole, the segment and
// the section; without a path or a match it returns nothing.
int closest_pos_at_main_path(lua_State *L) {
    LuaStack s = stack_of(L);
    const Vector3 x = *s.get_vector3(1);
    const u32 first = lua_type(L, 2) == LUA_TNUMBER ? index_argument(L, 2) : 0;
    const bool last_given = lua_type(L, 3) == LUA_TNUMBER;
    // The index arguments are checked before the path is looked at, so a bad one raises even when
    // no path is registered.
    const u32 last_argument = last_given ? index_argument(L, 3) : 0;
    if (!main_path_record) return 0;
    const MainPath &path = *main_path_record;
    // Has to come before the default for `last`, since point_count - 1 would wrap for an empty
    // path.
    if (path.point_count == 0) return 0;
    u32 last = last_given ? last_argument : path.point_count - 1;
    // A limit past the end is cut back, not refused: with 10 points, an argument of 50 arrives as
    // 49 and becomes 9.
    if (last >= path.point_count) last = path.point_count - 1;
    MainPathPosition r;
    if (!main_path::closest(path, x, first, last, r)) return 0;
    s.push_vector3(r.position);
    lua_pushnumber(L, r.distance);
    // A distance of 10 on a path of length 25 gives 0.4.
    lua_pushnumber(L, r.distance / path.total_length);
    lua_pushinteger(L, r.segment);
    lua_pushinteger(L, r.section);
    return 5;
}

// Gives the end of the section that a point belongs to, as the section, the index of its last
// point and that point's position. The point is counted from 0 here, unlike the limits of
// closest_pos_at_main_path.
int main_path_next_break(lua_State *L) {
    LuaStack s = stack_of(L);
    const lua_Integer p = luaL_checkinteger(L, 1);
    if (!main_path_record) return 0;
    const MainPath &path = *main_path_record;
    if (p < 0 || p >= lua_Integer(path.point_count))
        return luaL_error(L, "main_path_next_break: point %d is outside the main path's %d points", int(p),
                          int(path.point_count));
    const u32 section = path.section_ids[u32(p)];
    // Holds an index into `points`, not a distance, so it can be used directly to look up the
    // position.
    const u32 end = path.section_ends[section];
    lua_pushinteger(L, section);
    lua_pushinteger(L, end);
    s.push_vector3(path.points[end]);
    return 3;
}

// Utility considerations.

void read_consideration(lua_State *L, LuaStack &s, int table, UtilityConsideration &c) {
    lua_pushnil(L);
    while (lua_next(L, table)) {
        // The type is tested first because lua_tostring turns a number key into a string in place,
        // which would confuse lua_next.
        luaL_checktype(L, -2, LUA_TSTRING);
        const char *key = lua_tostring(L, -2);
        if (!strcmp(key, "spline")) {
            luaL_checktype(L, -1, LUA_TTABLE);
            const int count = int(lua_objlen(L, -1));
            // The spline is a fixed array, so the length must be checked before the first number
            // is stored.
            if (count > int(UtilityConsideration::MAX_SPLINE))
                luaL_error(L, "register_utility_consideration: a spline holds at most %d numbers, not %d",
                           int(UtilityConsideration::MAX_SPLINE), count);
            if (count & 1)
                luaL_error(L, "register_utility_consideration: a spline holds x, y pairs; %d numbers is odd",
                           count);
            // Lua elements 1 to count go to slots 0 to count - 1. The list {0, 0, 1, 1} fills four
            // slots and describes two points.
            for (int i = 1; i <= count; ++i) {
                lua_rawgeti(L, -1, i);
                c.spline[i - 1] = s.get_float(-1);
                lua_pop(L, 1);
            }
            c.spline_count = count;
        } else if (!strcmp(key, "max_value")) {
            c.max_value = s.get_float(-1);
        } else if (!strcmp(key, "is_condition")) {
            luaL_checktype(L, -1, LUA_TBOOLEAN);
            c.is_condition = lua_toboolean(L, -1);
        } else if (!strcmp(key, "invert")) {
            luaL_checktype(L, -1, LUA_TBOOLEAN);
            c.invert = lua_toboolean(L, -1);
        }
        // Removes the value and keeps the key for lua_next. A key that matches none of the names
        // above is passed over, and a field that is absent keeps the value the slot already has.
        lua_pop(L, 1);
    }
}

// Copies each table found in argument 2 into the next slot of the shared list. Slots are not
// looked up again, so registering the same table twice uses two of them and leaves it with the
// later index.
int register_utility_consideration(lua_State *L) {
    if (!lua_istable(L, 2)) return 0;
    LuaStack s = stack_of(L);
    // A reference, so the increment below moves the shared counter. It holds the highest index in
    // use, not a count: with 2 here, three considerations are registered.
    i32 &last = utility_consideration::last_index();
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        if (lua_istable(L, -1)) {
            if (last + 1 >= i32(utility_consideration::MAX_CONSIDERATIONS))
                luaL_error(L, "register_utility_consideration: at most %d considerations can be registered",
                           int(utility_consideration::MAX_CONSIDERATIONS));
            const i32 k = ++last;
            read_consideration(L, s, lua_gettop(L), utility_consideration::table()[k]);
            lua_pushinteger(L, k);
            // The index goes into the consideration's own table, not into the one being walked, so
            // the walk is not disturbed. Scripts pass it back as the first argument of
            // calculate_utility or utility_from_spline.
            lua_setfield(L, -2, "engine_spline_index");
        }
        lua_pop(L, 1);
    }
    return 0;
}

// Accepts an index counted from 0, as stored in `engine_spline_index`. With a last index of 2 it
// takes 0, 1 and 2, and the error message reports 3 registered.
const UtilityConsideration &consideration_argument(lua_State *L) {
    const lua_Integer k = luaL_checkinteger(L, 1);
    if (k < 0 || k > utility_consideration::last_index())
        luaL_error(L, "utility consideration %d was never registered (%d are)", int(k),
                   int(utility_consideration::last_index() + 1));
    return utility_consideration::table()[k];
}

int utility_from_spline(lua_State *L) {
    LuaStack s = stack_of(L);
    const UtilityConsideration &c = consideration_argument(L);
    lua_pushnumber(L, utility_consideration::from_spline(c, s.get_float(2)));
    return 1;
}

int calculate_utility(lua_State *L) {
    LuaStack s = stack_of(L);
    const UtilityConsideration &c = consideration_argument(L);
    lua_pushnumber(L, utility_consideration::calculate(c, s.get_float(2)));
    return 1;
}

int setup_behaviour_considerations(lua_State *L) {
    // The list it would size is read by no operation, so none is made.
    luaL_checkinteger(L, 1);
    return 0;
}

int test_test(lua_State *L) {
    const extensions::NavigationQueries *queries = extensions::module_state().navigation;
    // The navigation functions may be absent, so both the table and the entry in it are tested
    // before the call.
    if (!queries || !queries->triangle_from_pos) return 0;
    void *world = stack_of(L).get_plugin_object(1, "WendralWorld");
    const float position[3] = {0.0f, 0.0f, 0.0f};
    float altitude, a[3], b[3], c[3];
    // The results land in locals and are dropped, so a script sees nothing but that the call came
    // back.
    queries->triangle_from_pos(world, position, 1.0f, 1.0f, &altitude, a, b, c);
    return 0;
}

// animation_update_units has to run before all_update_units in a frame if the facing is to use
// that frame's root motion, since the second reads what the first writes.
const ScriptFunction FUNCTIONS[] = {
    {"scenegraph_update_children", tarrowen::scenegraph_update_children},
    {"scenegraph_cached_init", tarrowen::scenegraph_cached_init},
    {"scenegraph_cached_deinit", tarrowen::scenegraph_cached_deinit},
    {"scenegraph_cached_update_children", tarrowen::scenegraph_cached_update_children},
    {"animation_update_units", each_extension<root_motion>},
    {"all_update_units", each_extension<face>},
    {"update_position_lookup", update_position_lookup},
    {"closest_point_on_line", closest_point_on_line},
    {"register_main_path", register_main_path},
    {"unregister_main_path", unregister_main_path},
    {"closest_pos_at_main_path", closest_pos_at_main_path},
    {"point_on_mainpath", point_on_mainpath},
    {"main_path_next_break", main_path_next_break},
    {"main_path_total_length", main_path_total_length},
    {"setup_behaviour_considerations", setup_behaviour_considerations},
    {"register_utility_consideration", register_utility_consideration},
    {"calculate_utility", calculate_utility},
    {"utility_from_spline", utility_from_spline},
    {"TEST_TEST", test_test},
    {"smart_targeting_optimized", smart_targeting::optimized},
    {"smart_targeting_query", smart_targeting::query},
    {"highest_prio_environment_init", tarrowen::highest_prio_environment_init},
    {"highest_prio_environment_destroy", tarrowen::highest_prio_environment_destroy},
    {"highest_prio_environment_reorder", tarrowen::highest_prio_environment_reorder},
    {"highest_prio_environment_at_position", tarrowen::highest_prio_environment_at_position},
};
// Adding or removing an entry stops the build until this number is changed as well.
static_assert(sizeof(FUNCTIONS) / sizeof(FUNCTIONS[0]) == 25);

const ScriptFunction MANAGER_FUNCTIONS[] = {
    {"decal_manager_init", decal_script::init},
    {"decal_manager_destroy", decal_script::destroy},
    {"decal_manager_add_setting", decal_script::add_setting},
    {"decal_manager_add_decal", decal_script::add_decal},
    {"decal_manager_update", decal_script::update},
    {"decal_manager_clear_all_of_type", decal_script::clear_all_of_type},
};

// In table order.
void register_in_order(LuaEnvironment &env, const char *module, const ScriptFunction *functions, u32 count) {
    // The count is passed along because the array arrives as a plain pointer, which no longer
    // carries its size.
    register_functions(env, module, functions, count);
    add_module_tables(env, {module});
}

} // namespace
} // namespace engine_optimized_script

void load_engine_optimized_api(LuaEnvironment &env, Application *application, Allocator &) {
    using namespace engine_optimized_script;
    kept_application = application;
    smart_targeting::set_application(application);
    register_in_order(env, MODULE, FUNCTIONS, sizeof(FUNCTIONS) / sizeof(FUNCTIONS[0]));
    // Looked up once per load and kept in the shared module state, where test_test reads it.
    extensions::module_state().navigation = extensions::find_navigation_queries();
}

// Keeps no application and looks up no other module; the decal functions are only made visible to
// scripts.
void load_engine_optimized_managers_api(LuaEnvironment &env, Application *, Allocator &) {
    using namespace engine_optimized_script;
    register_in_order(env, "EngineOptimizedManagers", MANAGER_FUNCTIONS,
                      sizeof(MANAGER_FUNCTIONS) / sizeof(MANAGER_FUNCTIONS[0]));
}

} // namespace tarrowen
