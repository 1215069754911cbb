/*
 * Lets Lua scripts draw lines and wire shapes into a `LineObject`. The drawing functions take the
 * object as argument 1, read colour and geometry from the stack and pass them to methods of the
 * object; `add_segmented_line` and `add_axes` work out their own lines here. `dispatch` then hands
 * the object to a world, and `reset` calls the object's own reset.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/script_colour.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"
#include "engine/renderer/line_object.h"

#include <cfloat>

#include <lua.hpp>

// The `LineObject` module: scripts' debug lines and wire shapes. The shapes are the line object's
// own; this module checks the arguments, picks the optional ones by the argument count and packs
// the colour.
namespace tarrowen {

namespace line_object_module {

LineObject &line_object(lua_State *L) {
    LuaStack s = stack_of(L);
    return *static_cast<LineObject *>(s.get_script_object(1, "LineObject"));
}

u32 colour(lua_State *L, int i) {
    return pack_script_colour(&stack_of(L).get_vector4(i)->x);
}

// `luaL_checkinteger` raises a Lua error for a value that is not a number. Optional arguments are
// recognised by count, so an explicit nil is an error rather than the default: `add_cone` with
// seven arguments and nil as the sixth fails here.
i32 integer(lua_State *L, int i) {
    return i32(luaL_checkinteger(L, i));
}

// Here the world is argument 1 and the line object argument 2, so `line_object`, which reads
// position 1, does not fit.
int dispatch(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    // Only objects this world made are dispatched.
    auto *object = static_cast<LineObject *>(s.get_script_object(2, "LineObject"));
    if (world.line_object_owners.find(object) == HASH_MAP_END) return script_type_error(L, 2, "LineObject");
    world.dispatch_line_object(object);
    return 0;
}

int reset(lua_State *L) {
    line_object(L).reset();
    return 0;
}

// The components of a temporary of that tag, recognised by its place in the environment's ring:
// no full userdata lives there, so the value needs no type query. Null for anything else.
[[gnu::always_inline]] inline const float *ring_components(const LuaEnvironment &env, const void *p,
                                                           u32 tag) {
    const char *at = static_cast<const char *>(p);
    // `lua_touserdata` gives null for a value that is not userdata, and null fails the range test.
    // The tag may be read only after the range and 4-byte alignment tests, since until then `p`
    // could point to some other userdata.
    if (at < env.temp_ring || at >= env.temp_ring + LuaEnvironment::TEMP_RING_SIZE || (uintptr_t(at) & 3))
        return nullptr;
    const auto *v = static_cast<const LuaTempValue *>(p);
    return v->tag == tag ? reinterpret_cast<const float *>(v + 1) : nullptr;
}

[[gnu::always_inline]] inline bool valid_floats(const float *v) {
    // A NaN compares false and so fails, as do minus infinity and -FLT_MAX itself. Failing here
    // sends `add_line` to the checked path rather than dropping the line.
    return v[0] > -FLT_MAX && v[1] > -FLT_MAX && v[2] > -FLT_MAX;
}

// Scripts draw many lines a frame: well-formed arguments take the short path; anything else the
// checked one, which raises the errors.
int add_line(lua_State *L) {
    LineObject *o = &line_object(L);
    const LuaEnvironment &env = *environment_of_state(L);
    const float *c = ring_components(env, lua_touserdata(L, 2), LUA_TEMP_VECTOR4);
    const float *from = ring_components(env, lua_touserdata(L, 3), LUA_TEMP_VECTOR3);
    const float *to = ring_components(env, lua_touserdata(L, 4), LUA_TEMP_VECTOR3);
    if (c && from && to && valid_floats(from) && valid_floats(to)) {
        const u32 packed = pack_script_colour(c);
        o->add_line(packed, {from[0], from[1], from[2]}, {to[0], to[1], to[2]});
        return 0;
    }
    LuaStack s = stack_of(L);
    const u32 packed = colour(L, 2);
    o->add_line(packed, *s.get_vector3(3), *s.get_vector3(4));
    return 0;
}

int add_segmented_line(lua_State *L) {
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    const u32 c = colour(L, 2);
    const Vector3 from = *s.get_vector3(3), to = *s.get_vector3(4);
    const float n = s.get_float(5);
    // The sixth argument is a percentage: 30 makes the gaps share 0.3 of the length. Without it
    // they share 0.2.
    const float g = lua_gettop(L) == 6 ? s.get_float(6) * 0.01f : 0.2f;
    // Written as a negated `>` so that NaN is refused along with zero and negative counts.
    if (!(n > 0)) return 0;
    const Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    // The n dashes share 1 - g of the length and the n - 1 gaps share g, so for a whole n above 1
    // the last dash ends at `to`. With n = 4 and g = 0.2, a dash is 0.2 and a gap about 0.0667;
    // the last dash, k = 3, runs from 0.6 + 0.2 = 0.8 to 1.0.
    const float dash = (1 - g) / n;
    // One segment has no gap to share out: it is a single dash of (1 - g) of the length.
    const float gap = n == 1 ? 0.0f : g / (n - 1);
    for (float k = 0; k < n; k += 1) {
        const float a = dash * k + gap * k, b = dash * (k + 1) + gap * k;
        o.add_line(c, {from.x + d.x * a, from.y + d.y * a, from.z + d.z * a},
                   {from.x + d.x * b, from.y + d.y * b, from.z + d.z * b});
    }
    return 0;
}

int add_cone(lua_State *L) {
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    const int count = lua_gettop(L);
    const u32 c = colour(L, 2);
    const Vector3 apex = *s.get_vector3(3), base = *s.get_vector3(4);
    const float radius = s.get_float(5);
    // `count` includes the line object itself, so `segments` is argument 6, and `bars` can be
    // given only together with it.
    const i32 segments = count >= 6 ? integer(L, 6) : 20;
    const i32 bars = count >= 7 ? integer(L, 7) : 10;
    o.add_wire_cone(c, apex, base, radius, segments, bars);
    return 0;
}

int add_circle(lua_State *L) {
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    const u32 c = colour(L, 2);
    const Vector3 centre = *s.get_vector3(3);
    const float radius = s.get_float(4);
    const Vector3 normal = *s.get_vector3(5);
    const i32 segments = lua_gettop(L) >= 6 ? integer(L, 6) : 20;
    o.add_circle(c, centre, radius, normal, segments);
    return 0;
}

int add_sphere(lua_State *L) {
    const int count = lua_gettop(L);
    // Six arguments are the full list, the object included. With seven or more the call returns at
    // once, drawing nothing and checking nothing.
    if (count >= 7) return 0;
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    const u32 c = colour(L, 2);
    const Vector3 centre = *s.get_vector3(3);
    const float radius = s.get_float(4);
    const i32 segments = count >= 5 ? integer(L, 5) : 20;
    const i32 parts = count >= 6 ? integer(L, 6) : 2;
    o.add_sphere(c, centre, radius, segments, parts);
    return 0;
}

int add_half_sphere(lua_State *L) {
    const int count = lua_gettop(L);
    // The direction takes one more place than in `add_sphere`, so the limit is one higher.
    if (count >= 8) return 0;
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    const u32 c = colour(L, 2);
    const Vector3 centre = *s.get_vector3(3);
    const float radius = s.get_float(4);
    const Vector3 direction = *s.get_vector3(5);
    const i32 segments = count >= 6 ? integer(L, 6) : 20;
    const i32 parts = count >= 7 ? integer(L, 7) : 2;
    o.add_half_sphere(c, centre, radius, direction, segments, parts);
    return 0;
}

int add_box(lua_State *L) {
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    const u32 c = colour(L, 2);
    const Matrix4x4 pose = *s.get_matrix4x4(3);
    o.add_box(c, pose, *s.get_vector3(4));
    return 0;
}

int add_capsule(lua_State *L) {
    const int count = lua_gettop(L);
    // Eight arguments are the full list here; a longer call draws nothing and raises no error.
    if (count >= 9) return 0;
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    const u32 c = colour(L, 2);
    const Vector3 from = *s.get_vector3(3), to = *s.get_vector3(4);
    const float radius = s.get_float(5);
    const i32 segments = count >= 6 ? integer(L, 6) : 20;
    // The circle count is checked though the drawing does not use it.
    const i32 circles = count >= 7 ? integer(L, 7) : 0;
    const i32 bars = count >= 8 ? integer(L, 8) : 10;
    o.add_capsule(c, from, to, radius, segments, circles, bars);
    return 0;
}

int add_axes(lua_State *L) {
    LineObject &o = line_object(L);
    LuaStack s = stack_of(L);
    // There is no colour argument: the pose comes second and the length third.
    const Matrix4x4 pose = *s.get_matrix4x4(2);
    const float length = lua_gettop(L) >= 3 ? s.get_float(3) : 1.0f;
    // Row 3 of the matrix is the position, and rows 0 to 2 are the axes. They are not normalised
    // here, so a pose scaled by 3 with length 1 draws axes 3 long.
    const float *t = pose.m[3];
    const u32 colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (u32 axis = 0; axis < 3; ++axis) {
        const float *a = pose.m[axis];
        o.add_line(colours[axis], {t[0], t[1], t[2]},
                   {t[0] + length * a[0], t[1] + length * a[1], t[2] + length * a[2]});
    }
    return 0;
}

const ScriptFunction line_object_functions[] = {
    {"dispatch", dispatch},     {"reset", reset},
    {"add_line", add_line},     {"add_segmented_line", add_segmented_line},
    {"add_cone", add_cone},     {"add_circle", add_circle},
    {"add_sphere", add_sphere}, {"add_half_sphere", add_half_sphere},
    {"add_box", add_box},       {"add_capsule", add_capsule},
    {"add_axes", add_axes},
};

} // namespace line_object_module

void load_line_object_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "LineObject", line_object_module::line_object_functions);
}

} // namespace tarrowen
