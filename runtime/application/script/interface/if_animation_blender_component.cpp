/*
 * Plays and tunes animations on the blender that belongs to an entity, and hands its root motion
 * to scripts. Each binding starts at blender(), which goes from the manager handle and the entity
 * to the AnimationBlender or raises an error, so the rest of the binding can use it without a null
 * test. The root and bone modes are small bit masks, published to Lua as named constants when the
 * module loads.
 */
#include "application/application/application.h"
#include "application/entity/animation_blender_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/bones_resource.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/math_helpers.h"

#include <lua.hpp>

// The `AnimationBlenderComponent` module: animations played on an entity's blender.
namespace tarrowen {
namespace entity_script {

namespace {

const char *const MODULE = "AnimationBlenderComponent";

// An instance made by the generic `create` holds no blender and counts as none.
AnimationBlender &blender(lua_State *L) {
    auto &m = *static_cast<AnimationBlenderComponent *>(
        static_cast<ComponentManagerBase *>(get_manager(L, 1, MODULE)));
    AnimationBlender *b = m.blender(get_entity(L, 2));
    if (!b) luaL_error(L, "Entity has no animation blender component");
    return *b;
}

int crossfade(lua_State *L) {
    AnimationBlender &b = blender(L);
    size_t length;
    const char *name = luaL_checklstring(L, 3, &length);
    // The hash is built from the length Lua reports, not by searching for a terminating zero.
    const IdString64 id(name, u32(length));
    static const IdString64 ANIMATION("animation");
    ResourceManager &resources = *application()->resource_manager;
    // Checked before the resource is fetched, so a misspelt or unloaded name becomes a Lua error
    // that shows the name.
    if (!resources.can_get(ANIMATION, id)) luaL_error(L, "Animation not loaded: '%s'", name);
    const void *clip = resources.get_void_ptr(ANIMATION, id);
    // Layer, time and loop are optional from the right and default to 0, 0 and true. With 4
    // arguments only the layer is taken from the script. An explicit nil still counts as an
    // argument and fails its type check.
    const int top = lua_gettop(L);
    const u32 layer = top >= 4 ? u32(luaL_checkinteger(L, 4)) : 0;
    const float time = top >= 5 ? stack_of(L).get_float(5) : 0.0f;
    bool loop = true;
    if (top >= 6) {
        luaL_checktype(L, 6, LUA_TBOOLEAN);
        loop = lua_toboolean(L, 6) != 0;
    }
    lua_pushinteger(L, lua_Integer(b.crossfade(clip, layer, time, loop, 0, nullptr, 0)));
    return 1;
}

int set_time(lua_State *L) {
    AnimationBlender &b = blender(L);
    const u32 id = u32(luaL_checkinteger(L, 3));
    b.set_time(id, stack_of(L).get_float(4));
    return 0;
}

int set_speed(lua_State *L) {
    AnimationBlender &b = blender(L);
    const u32 id = u32(luaL_checkinteger(L, 3));
    // An id that matches no playing animation is ignored, and then argument 4 is not read either.
    if (PlayingAnimation *playing = b.find_animation(id)) playing->speed = stack_of(L).get_float(4);
    return 0;
}

int is_crossfading(lua_State *L) {
    lua_pushboolean(L, blender(L).is_crossfading());
    return 1;
}

int root_mode(lua_State *L) {
    lua_pushinteger(L, lua_Integer(blender(L).root_mode));
    return 1;
}

int set_root_mode(lua_State *L) {
    AnimationBlender &b = blender(L);
    b.root_mode = u32(luaL_checkinteger(L, 3));
    return 0;
}

// The latest root motion, only while the root mode leaves it to the script.
int delta_transform(lua_State *L) {
    const AnimationBlender &b = blender(L);
    // Starts as the identity, so in any root mode other than 0 the script receives a transform
    // that moves nothing.
    Matrix4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    if (b.root_mode == 0) {
        Matrix3x3 r;
        math::matrix3x3_from_quaternion(&r, b.root_rotation);
        const float scale[3] = {b.root_scale.x, b.root_scale.y, b.root_scale.z};
        // Each row is scaled by its own axis, which applies the scale before the rotation. Without
        // rotation, a scale of (2, 1, 1) makes row 0 equal 2, 0, 0.
        for (u32 row = 0; row < 3; ++row)
            for (u32 c = 0; c < 3; ++c)
                m.m[row][c] = r.m[row][c] * scale[row];
        // The translation is written to row 3 unscaled, matching the row layout of the actor
        // poses.
        m.m[3][0] = b.root_translation.x;
        m.m[3][1] = b.root_translation.y;
        m.m[3][2] = b.root_translation.z;
    }
    stack_of(L).push_matrix4x4(m);
    return 1;
}

int bone_mode(lua_State *L) {
    lua_pushinteger(L, lua_Integer(blender(L).bone_mode));
    return 1;
}

int set_bone_mode(lua_State *L) {
    AnimationBlender &b = blender(L);
    b.bone_mode = u32(luaL_checkinteger(L, 3));
    return 0;
}

int set_bones_lod(lua_State *L) {
    AnimationBlender &b = blender(L);
    const lua_Integer level = luaL_checkinteger(L, 3);
    // Compared unsigned: a negative level is out of range too.
    if (u64(level) >= bones_resource::lod_count(b.bones))
        luaL_error(L, "Lod level %d does not exist in blender", int(level));
    // Reached only with a level below lod_count, so the index is in range. The blender is given
    // the number of bones for that level, not the level itself.
    b.set_bones_lod(bones_resource::lod_bone_counts(b.bones)[level]);
    return 0;
}

} // namespace

void load_animation_blender_component(LuaEnvironment &env) {
    register_single_instance_functions(env, MODULE);
    // One bit per part: position 1, rotation 2, scale 4. Combined names are sums, so position and
    // scale is 1 + 4 = 5, and all three make 7. IGNORE is the 0 that delta_transform tests for.
    static const ScriptConstant ROOT_MODES[] = {
        {"IGNORE", 0},
        {"DELTA_TRANSFORM", 7},
        {"DELTA_POSITION", 1},
        {"DELTA_ROTATION", 2},
        {"DELTA_SCALE", 4},
        {"DELTA_POSITION_AND_ROTATION", 3},
        {"DELTA_POSITION_AND_SCALE", 5},
        {"DELTA_ROTATION_AND_SCALE", 6},
    };
    register_constants(env, "AnimationBlenderRootMode", ROOT_MODES);
    // The same bits as the root modes, so position and rotation is again 1 + 2 = 3; only the names
    // lack the DELTA prefix.
    static const ScriptConstant BONE_MODES[] = {
        {"IGNORE", 0},
        {"TRANSFORM", 7},
        {"POSITION", 1},
        {"ROTATION", 2},
        {"SCALE", 4},
        {"POSITION_AND_ROTATION", 3},
        {"POSITION_AND_SCALE", 5},
        {"ROTATION_AND_SCALE", 6},
    };
    register_constants(env, "AnimationBlenderBoneMode", BONE_MODES);
    static const ScriptFunction FUNCTIONS[] = {
        {"crossfade", crossfade},
        {"set_time", set_time},
        {"set_speed", set_speed},
        {"is_crossfading", is_crossfading},
        {"root_mode", root_mode},
        {"set_root_mode", set_root_mode},
        {"delta_transform", delta_transform},
        {"bone_mode", bone_mode},
        {"set_bone_mode", set_bone_mode},
        {"set_bones_lod", set_bones_lod},
    };
    register_functions(env, MODULE, FUNCTIONS);
}

} // namespace entity_script
} // namespace tarrowen
