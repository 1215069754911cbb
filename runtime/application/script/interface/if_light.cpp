/*
 * Exposes light state to Lua through small functions, many made from templates that take a state
 * member, a flag or a mask of light types. A setter of the block fetches the light from the Lua
 * stack, reads its argument, changes `state` in place and then calls `reflect_state`; a new setter
 * has to end with that call too. Box corners share members with the falloff distances and spot
 * angles, so the light's type decides what those members mean.
 */
#include "application/script/interface/if_scene_node.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/scene/light.h"
#include "engine/scene/light_flicker.h"
#include "foundation/utility/id_string.h"

#include <cstring>

#include <lua.hpp>

// The `Light` module: a unit light's parameter block, its material and its flicker. Every accepted
// change sends the whole block to the render side at once.
namespace tarrowen {

namespace light_module {

// `i` is the stack position: 1 for most functions, 2 and 3 in `set_data`. The reference is to the
// engine's own light, so writes to its `state` change the live object.
Light &light_of(lua_State *L, int i = 1) {
    LuaStack s = stack_of(L);
    return *static_cast<Light *>(s.get_script_object(i, "Light"));
}

// Stores through `set` when the light's type is one of `types` (a bit per type) and mirrors it;
// lights of other types ignore the call.
enum : u32 { ANY = 0xF, OMNI_OR_SPOT = 1u << LightState::OMNI | 1u << LightState::SPOT };

// The type is tested against 32 first because shifting a 32-bit value by 32 or more is undefined.
// With `Types` 0xF, type 2 shifts to 3, whose low bit is set, so it applies; type 4 shifts to 0
// and does not.
template <u32 Types> bool applies(const Light &light) {
    return light.state.type < 32 && (Types >> light.state.type & 1) != 0;
}

// There is no type test here: on a box light, `falloff_start` returns the x of its minimum corner,
// since both use that member.
template <float LightState::*Field> int get_field(lua_State *L) {
    lua_pushnumber(L, light_of(L).state.*Field);
    return 1;
}

template <float LightState::*Field, u32 Types> int set_field(lua_State *L) {
    Light &light = light_of(L);
    // Read before the type test, so a bad argument is reported even on a light that then ignores
    // the value.
    const float value = stack_of(L).get_float(2);
    if (!applies<Types>(light)) return 0;
    light.state.*Field = value;
    light.reflect_state();
    return 0;
}

// The three fields a box corner lives in.
template <float LightState::*X, float LightState::*Y, float LightState::*Z> int get_corner(lua_State *L) {
    const LightState &state = light_of(L).state;
    stack_of(L).push_vector3({state.*X, state.*Y, state.*Z});
    return 1;
}

// `set_box_min` with (1, 2, 3) puts 1 in `falloff_start`, 2 in `box_min_y` and 3 in
// `spot_angle_start`. The type test keeps this from overwriting the falloff and angles of a light
// that is not a box.
template <float LightState::*X, float LightState::*Y, float LightState::*Z> int set_corner(lua_State *L) {
    Light &light = light_of(L);
    const Vector3 corner = *stack_of(L).get_vector3(2);
    if (light.state.type != LightState::BOX) return 0;
    light.state.*X = corner.x;
    light.state.*Y = corner.y;
    light.state.*Z = corner.z;
    light.reflect_state();
    return 0;
}

template <u32 Flag> int get_flag(lua_State *L) {
    lua_pushboolean(L, (light_of(L).state.flags & Flag) != 0);
    return 1;
}

// `Inverted`: the flag holds the opposite of the argument (the disabled bit of set_enabled).
template <u32 Flag, bool Inverted> int set_flag(lua_State *L) {
    Light &light = light_of(L);
    // `!=` between two bools flips the argument when `Inverted` is true. `set_enabled(true)` gives
    // true != true, which is false, so the DISABLED bit is cleared; `set_enabled(false)` sets it.
    const bool value = stack_of(L).get_bool(2) != Inverted;
    light.state.flags = value ? light.state.flags | Flag : light.state.flags & ~Flag;
    light.reflect_state();
    return 0;
}

// Indexed by the light type, so the order must follow the `LightState` type values up to
// `DIRECTIONAL`. Both `type` and `set_type` depend on it.
const char *const TYPE_NAMES[] = {"omni", "spot", "box", "directional"};

int type(lua_State *L) {
    const u32 t = light_of(L).state.type;
    if (t > LightState::DIRECTIONAL) return luaL_error(L, "Unknown light type");
    lua_pushstring(L, TYPE_NAMES[t]);
    return 1;
}

int set_type(lua_State *L) {
    Light &light = light_of(L);
    const char *name = luaL_checkstring(L, 2);
    for (u32 t = 0; t <= LightState::DIRECTIONAL; ++t) {
        if (strcmp(name, TYPE_NAMES[t]) != 0) continue;
        // Only the type changes. The shared members keep their numbers and take on the new type's
        // meaning: a spot light turned into a box has its old `spot_angle_start` as the z of its
        // minimum corner.
        light.state.type = t;
        light.reflect_state();
        return 0;
    }
    return luaL_error(L, "Unknown light type %s", name);
}

int color(lua_State *L) {
    const LightState &state = light_of(L).state;
    stack_of(L).push_vector3({state.color[0], state.color[1], state.color[2]});
    return 1;
}

int set_color(lua_State *L) {
    Light &light = light_of(L);
    const Vector3 c = *stack_of(L).get_vector3(2);
    light.state.color[0] = c.x;
    light.state.color[1] = c.y;
    light.state.color[2] = c.z;
    light.reflect_state();
    return 0;
}

// Gives 1 whatever the light, without looking at the argument.
int falloff_exponent(lua_State *L) {
    lua_pushnumber(L, 1);
    return 1;
}

// The material resource name rides in the block's last two words, so copying a block copies it.
u64 material_name(const LightState &state) {
    u64 name;
    // Copied bytewise because a 64-bit name that starts at a 32-bit word need not be aligned for a
    // direct u64 read.
    memcpy(&name, &state.further[1], sizeof name);
    return name;
}

int set_data(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit &unit = *s.get_unit(1);
    Light &light = light_of(L, 2);
    const Light &source = light_of(L, 3);
    light.state = source.state;
    light.reflect_state();
    // The block carries only the material's name, while `light.material` is a separate pointer, so
    // the unit has to set the material as well. The name is read after the copy and is therefore
    // the source's.
    unit.set_light_material(light, material_name(light.state));
    return 0;
}

int has_material(lua_State *L) {
    lua_pushboolean(L, light_of(L).material != nullptr);
    return 1;
}

int material(lua_State *L) {
    push_script_object(L, light_of(L).material, "Material", script_owner(L, 1));
    return 1;
}

int add_flicker_configuration(lua_State *L) {
    LuaStack s = stack_of(L);
    const char *name = luaL_checkstring(L, 1);
    // Nine raw 32-bit words, taken from arguments 2 to 10. Integers and floats are stored by bit
    // pattern, so position alone tells them apart: words 1 and 5 are integers.
    u32 words[9];
    for (int i = 0; i < 9; ++i) {
        // Arguments 3 and 7 are octave counts, the others numbers.
        if (i == 1 || i == 5) {
            const i32 octaves = i32(luaL_checkinteger(L, i + 2));
            memcpy(&words[i], &octaves, 4);
        } else {
            const float value = s.get_float(i + 2);
            memcpy(&words[i], &value, 4);
        }
    }
    // A new name needs a free entry: refused before anything changes.
    if (light_flicker::find(IdString32(name).id()) == light_flicker::NOT_FOUND &&
        light_flicker::count() >= light_flicker::TABLE_SIZE)
        return luaL_error(L, "Light flicker configuration '%s' does not fit: the table holds %d", name,
                          int(light_flicker::TABLE_SIZE));
    // An existing name gets here even when the table is full, as it needs no new entry.
    Light::add_flicker_configuration(name, words);
    return 0;
}

int set_flicker_type(lua_State *L) {
    Light &light = light_of(L);
    light.set_flicker_type(stack_of(L).get_id32(2).id());
    return 0;
}

const ScriptFunction light_functions[] = {
    {"type", type},
    {"set_type", set_type},
    {"color", color},
    {"set_color", set_color},
    {"intensity", get_field<&LightState::intensity>},
    {"set_intensity", set_field<&LightState::intensity, ANY>},
    {"set_volumetric_intensity", set_field<&LightState::volumetric_intensity, ANY>},
    {"falloff_start", get_field<&LightState::falloff_start>},
    {"set_falloff_start", set_field<&LightState::falloff_start, OMNI_OR_SPOT>},
    {"falloff_end", get_field<&LightState::falloff_end>},
    {"set_falloff_end", set_field<&LightState::falloff_end, OMNI_OR_SPOT>},
};

const ScriptFunction light_functions_after_exponent[] = {
    {"spot_angle_start", get_field<&LightState::spot_angle_start>},
    {"set_spot_angle_start", set_field<&LightState::spot_angle_start, 1u << LightState::SPOT>},
    {"spot_angle_end", get_field<&LightState::spot_angle_end>},
    {"set_spot_angle_end", set_field<&LightState::spot_angle_end, 1u << LightState::SPOT>},
    {"box_min",
     get_corner<&LightState::falloff_start, &LightState::box_min_y, &LightState::spot_angle_start>},
    {"set_box_min",
     set_corner<&LightState::falloff_start, &LightState::box_min_y, &LightState::spot_angle_start>},
    {"box_max", get_corner<&LightState::falloff_end, &LightState::spot_angle_end, &LightState::box_max_z>},
    {"set_box_max",
     set_corner<&LightState::falloff_end, &LightState::spot_angle_end, &LightState::box_max_z>},
    {"casts_shadows", get_flag<LightState::CASTS_SHADOWS>},
    {"set_casts_shadows", set_flag<LightState::CASTS_SHADOWS, false>},
    {"set_baked", set_flag<LightState::BAKED, false>},
    {"baked", get_flag<LightState::BAKED>},
    {"set_enabled", set_flag<LightState::DISABLED, true>},
    {"set_data", set_data},
    {"has_material", has_material},
    {"material", material},
    {"add_flicker_configuration", add_flicker_configuration},
    {"set_flicker_type", set_flicker_type},
};

const char *const EXPONENT_DEPRECATED = "Light falloff exponent has been deprecated";

} // namespace light_module

// The deprecated pair is registered between the two function tables, so their order of
// registration follows the order of the calls here.
void load_light_api(LuaEnvironment &env, Application *, Allocator &) {
    load_scene_node_functions<Light>(env);
    register_functions(env, "Light", light_module::light_functions);
    env.add_deprecated_function("Light", "falloff_exponent", light_module::falloff_exponent,
                                light_module::EXPONENT_DEPRECATED);
    env.add_deprecated_function("Light", "set_falloff_exponent", inert_function,
                                light_module::EXPONENT_DEPRECATED);
    register_functions(env, "Light", light_module::light_functions_after_exponent);
}

} // namespace tarrowen
