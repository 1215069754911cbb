/*
 * Gives Lua scripts control of a world's particle effects: creating, moving, linking and stopping
 * them, and setting their variables, materials and lights. Each binding takes the world as
 * argument 1, reads its other arguments through a LuaStack, and calls either the world's
 * ParticleWorld or the shared world interface. The number that create_particles returns is what
 * scripts pass back as argument 2 to address one effect. Bindings that differ only in the member
 * function they call are stamped out from templates, and the table near the end ties each one to
 * its script name.
 */
#include "application/level/level.h"
#include "application/particle/particle_world.h"
#include "application/plugin/c_api/c_api_world.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/interface/world_module.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"

#include <cstring>

#include <lua.hpp>

// The particle-effect functions of the `World` module. Ids are the particle world's own numbers and
// pass through unchanged; variable indices are script indices.
namespace tarrowen {

namespace {

namespace world_api = plugin_api::world;

ParticleWorld &particles_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *get_world(s, 1)->particle_world;
}

// A missing argument and an explicit nil count the same. The top check is needed because lua_isnil
// is false for an index past the top, where the type is none rather than nil.
bool present(lua_State *L, int i) {
    return lua_gettop(L) >= i && !lua_isnil(L, i);
}

// The pose from a position at argument i, then an optional rotation and an optional scale.
Matrix4x4 read_effect_pose(LuaStack &s, int i) {
    const Vector3 &p = *s.get_vector3(i);
    const float position[3] = {p.x, p.y, p.z};
    // Identity rotation and unit scale stand in for whatever the script leaves out.
    float rotation[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
    if (present(s.L, i + 1)) {
        const Vector4 &q = *s.get_vector4(i + 1);
        rotation[0] = q.x, rotation[1] = q.y, rotation[2] = q.z, rotation[3] = q.w;
    }
    // Checked apart from the rotation, so a script can pass nil for the rotation and still give a
    // scale. With i = 3 the position is argument 3, the rotation 4 and the scale 5.
    if (present(s.L, i + 2)) {
        const Vector3 &v = *s.get_vector3(i + 2);
        scale[0] = v.x, scale[1] = v.y, scale[2] = v.z;
    }
    return compose_level_pose(position, rotation, scale);
}

// The effect id is argument 2 in every binding that uses this. A value that is not a number raises
// a Lua error here, before the particle world is touched.
u32 id_of(LuaStack &s) {
    return u32(luaL_checkinteger(s.L, 2));
}

int create_particles(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const IdString64 effect = s.get_id64(2);
    const Matrix4x4 pose = read_effect_pose(s, 3);
    lua_pushinteger(L, lua_Integer(world_api::create_particles(world, effect, pose)));
    return 1;
}

// The member function is a template argument, not a runtime value, so each instance is a plain
// function that Lua can call and that fits the function table.
template <void (ParticleWorld::*F)(u32)> int with_id(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    (particles.*F)(id_of(s));
    return 0;
}

int are_particles_playing(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    lua_pushboolean(L, particles.are_particles_playing(id_of(s)));
    return 1;
}

// The pose is built whole each time: a call with only a position sends identity rotation and unit
// scale, not the values of an earlier call.
int move_particles(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    // Read in its own statement because C++ does not fix the order in which call arguments are
    // evaluated; this way a bad id is reported before a bad pose.
    const u32 id = id_of(s);
    particles.move_particles(id, read_effect_pose(s, 3));
    return 0;
}

int link_particles(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const u32 id = id_of(s);
    const UnitReference unit = s.get_unit_reference(3);
    const u32 node = s.get_index(4);
    const Matrix4x4 pose = *s.get_matrix4x4(5);
    const char *policy = luaL_checkstring(L, 6);
    // The position in this array is the number handed on: "destroy" is 0, "stop" is 1 and "unlink"
    // is 2. Reordering the names changes what scripts get, and a new name also needs the loop
    // bound raised.
    static const char *const POLICIES[] = {"destroy", "stop", "unlink"};
    for (u32 i = 0; i < 3; ++i)
        if (!strcmp(policy, POLICIES[i])) {
            world_api::link_particles(world, id, unit, node, pose, i);
            return 0;
        }
    return luaL_error(L, "Unknown particle link policy.");
}

int find_particles_variable(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const IdString64 effect = s.get_id64(2);
    const IdString32 variable = s.get_id32(3);
    // By the names the script gave, before the world interface's assertion that has only their ids.
    static const IdString64 PARTICLES("particles");
    // Tested before the variable, so a missing effect gets its own message instead of being
    // reported as a missing variable.
    if (!world.resource_manager()->can_get(PARTICLES, effect))
        return luaL_error(L, "Particle effect '%s' not loaded", lua_tostring(L, 2));
    // This lookup only decides whether to raise the error; the index pushed below comes from a
    // second lookup through the world interface.
    if (world.particle_world->find_particles_variable(effect.id(), variable.id()) ==
        ParticleWorld::NO_VARIABLE)
        return luaL_error(L, "Variable '%s' does not exist in particle effect '%s'", lua_tostring(L, 3),
                          lua_tostring(L, 2));
    // Pairs with get_index in set_particles_variable: both sides must keep the same conversion, or
    // the returned number would name another variable.
    s.push_index(i32(world_api::find_particles_variable(world, effect, variable)));
    return 1;
}

int set_particles_variable(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    const u32 id = id_of(s);
    const u32 variable = s.get_index(3);
    particles.set_particles_variable(id, variable, *s.get_vector3(4));
    return 0;
}

template <void (ParticleWorld::*F)(u32, float)> int with_id_and_number(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    const u32 id = id_of(s);
    (particles.*F)(id, s.get_float(3));
    return 0;
}

int has_particles_material(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    const u32 id = id_of(s);
    lua_pushboolean(L, particles.has_particles_material(id, s.get_id32(3).id()));
    return 1;
}

// The material setters: id, material name, variable name, then the value at argument 5.
template <typename T, T (*READ)(LuaStack &, int), void (ParticleWorld::*SET)(u32, u32, u32, const T &)>
int set_material_value(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    const u32 id = id_of(s);
    const u32 material = s.get_id32(3).id(), variable = s.get_id32(4).id();
    // Read last, after the id and both names, and kept in a local because the readers return by
    // value while the setter takes a reference.
    const T value = READ(s, 5);
    (particles.*SET)(id, material, variable, value);
    return 0;
}

// Takes its arguments in the same places as set_material_value, but reads the number straight from
// the stack.
int set_particles_material_scalar(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    const u32 id = id_of(s);
    const u32 material = s.get_id32(3).id(), variable = s.get_id32(4).id();
    particles.set_particles_material_scalar(id, material, variable, s.get_float(5));
    return 0;
}

// Scripts pass a Vector3 here and z is dropped: (4, 5, 9) becomes (4, 5).
Vector2 read_vector2(LuaStack &s, int i) {
    const Vector3 &v = *s.get_vector3(i);
    return {v.x, v.y};
}
Vector3 read_vector3(LuaStack &s, int i) {
    return *s.get_vector3(i);
}
Vector4 read_vector4(LuaStack &s, int i) {
    return *s.get_vector4(i);
}
Matrix4x4 read_matrix(LuaStack &s, int i) {
    return *s.get_matrix4x4(i);
}
// A script colour (a, r, g, b) in 0 to 255 as (r, g, b, a) in 0 to 1.
Vector4 read_color(LuaStack &s, int i) {
    // The vector's x holds alpha and y, z, w hold red, green and blue, so the components move as
    // well as scale. (255, 255, 0, 0) gives about (1, 0, 0, 1), opaque red. Nothing is clamped:
    // 510 comes out near 2.
    const Vector4 &c = *s.get_vector4(i);
    const float k = 0.003921569f;
    return {c.y * k, c.z * k, c.w * k, c.x * k};
}

// Takes no effect id, so the number is argument 2; the exponent setter takes an id first and its
// number at 3.
int set_particles_light_intensity(lua_State *L) {
    ParticleWorld &particles = particles_of(L);
    LuaStack s = stack_of(L);
    particles.set_particles_light_intensity(s.get_float(2));
    return 0;
}

using P = ParticleWorld;

// The vector4 and color rows share the type Vector4 but not the reader: the first passes
// components through unchanged, the second reorders and scales them.
const ScriptFunction particle_functions[] = {
    {"create_particles", create_particles},
    {"destroy_particles", with_id<&P::destroy_particles>},
    {"stop_spawning_particles", with_id<&P::stop_spawning_particles>},
    {"are_particles_playing", are_particles_playing},
    {"move_particles", move_particles},
    {"link_particles", link_particles},
    {"find_particles_variable", find_particles_variable},
    {"set_particles_variable", set_particles_variable},
    {"set_particles_life_time", with_id_and_number<&P::set_particles_life_time>},
    {"has_particles_material", has_particles_material},
    {"set_particles_material_scalar", set_particles_material_scalar},
    {"set_particles_material_vector2",
     set_material_value<Vector2, read_vector2, &P::set_particles_material_vector2>},
    {"set_particles_material_vector3",
     set_material_value<Vector3, read_vector3, &P::set_particles_material_vector3>},
    {"set_particles_material_vector4",
     set_material_value<Vector4, read_vector4, &P::set_particles_material_vector4>},
    {"set_particles_material_matrix4x4",
     set_material_value<Matrix4x4, read_matrix, &P::set_particles_material_matrix4x4>},
    {"set_particles_material_color",
     set_material_value<Vector4, read_color, &P::set_particles_material_color>},
    {"set_particles_light_intensity", set_particles_light_intensity},
    {"set_particles_light_intensity_exponent",
     with_id_and_number<&P::set_particles_light_intensity_exponent>},
};

} // namespace

void register_world_particle_functions(LuaEnvironment &env) {
    register_functions(env, "World", particle_functions);
}

} // namespace tarrowen
