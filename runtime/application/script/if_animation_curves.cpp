/*
 * Exposes animation curve resources to Lua. Calling the module turns a resource name into a script
 * object, and sample takes that object with an object name, a parameter name and a time. The
 * sampler fills two parallel arrays, one of kinds and one of packed floats, which are then walked
 * together to push one or more Lua results per kind.
 */
#include "application/script/if_animation_curves.h"

#include "application/application/application.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/script_math_support.h"
#include "engine/animation/animation_curve.h"
#include "foundation/collection/array.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {
namespace script_interface_animation_curves {

namespace {

const IdString64 RESOURCE_TYPE("animation_curves");

// The module table is the first argument; the application is the upvalue.
int find_resource(lua_State *L) {
    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    ResourceManager &resources =
        *static_cast<Application *>(lua_touserdata(L, lua_upvalueindex(1)))->resource_manager;
    void *data = resources.find(RESOURCE_TYPE, IdString64(name, u32(length)));
    // luaL_error does not return, so a null resource is never pushed.
    if (!data) luaL_error(L, "Animation curves resource not loaded %s", name);
    push_script_object(L, data, "AnimationCurvesResource");
    return 1;
}

// A handle find_resource gave: looked up, never read at an address a script passed.
const void *get_resource(lua_State *L, int i) {
    return LuaStack{L, 0, 0}.get_script_object(i, "AnimationCurvesResource");
}

// Hashes the name for the lookup and also hands back its text, which the error message in sample
// needs.
IdString32 get_id(lua_State *L, int i, const char *&name) {
    size_t length = 0;
    name = luaL_checklstring(L, i, &length);
    return IdString32(name, u32(length));
}

int sample(lua_State *L) {
    LuaStack stack{L, 0, 0};
    const void *resource = get_resource(L, 1);
    const char *object_name, *parameter_name;
    const IdString32 object = get_id(L, 2, object_name);
    const IdString32 parameter = get_id(L, 3, parameter_name);
    const float time = stack.get_float(4);
    bool exact = false;
    if (lua_gettop(L) >= 5) {
        // The flag may be left out, but a fifth argument that is present must be a boolean: an
        // explicit nil raises an error.
        luaL_checktype(L, 5, LUA_TBOOLEAN);
        exact = lua_toboolean(L, 5) != 0;
    }
    // Checked before sampling, so a wrong name gives an error that tells both names instead of an
    // empty result.
    if (!animation_curve::has_data(resource, object, parameter))
        luaL_error(L, "Animation curve data not found for object %s, parameter %s", object_name,
                   parameter_name);

    TempAllocator ta;
    Array<i32> kinds(ta);
    Array<float> values(ta);
    animation_curve::sample(resource, object, parameter, time, !exact, kinds, values);

    // Room for the largest case, four separate numbers for each value; a matrix or quaternion
    // takes one slot.
    luaL_checkstack(L, int(4 * animation_curve::MAX_VALUES), nullptr);
    int pushed = 0;
    u32 cursor = 0;
    for (const i32 kind : kinds) {
        switch (kind) {
        case ANIMATION_CURVE_FLOAT:
        case ANIMATION_CURVE_VECTOR2:
        case ANIMATION_CURVE_VECTOR3:
        case ANIMATION_CURVE_VECTOR4:
            // Separate numbers, not a vector value.
            pushed += script_math::push_numbers(L, values.data() + cursor, u32(kind) + 1);
            // For these kinds the component count is the kind plus one: a kind of 2 pushes three
            // numbers and moves the cursor three floats on. The cursor must advance by just what
            // was read, or the later values come out shifted.
            cursor += u32(kind) + 1;
            break;
        case ANIMATION_CURVE_MATRIX4X4: {
            Matrix4x4 m;
            memcpy(&m, values.data() + cursor, sizeof m);
            stack.push_matrix4x4(m);
            ++pushed;
            cursor += 16;
            break;
        }
        case ANIMATION_CURVE_QUATERNION: {
            Vector4 q;
            memcpy(&q, values.data() + cursor, sizeof q);
            stack.push_vector4(q);
            ++pushed;
            cursor += 4;
            break;
        }
        // Neither pushes nor moves the cursor, so the results that follow close up: number,
        // nothing, number returns two results, not three with a nil between.
        default: // no value at this time
            break;
        }
    }
    return pushed;
}

const luaL_Reg functions[] = {
    {"sample", sample},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env, Application *application) {
    lua_State *L = env.L;
    env.get_or_create_module("AnimationCurves");
    luaL_register(L, nullptr, functions);
    // The application travels as the upvalue that find_resource reads, so it must outlive the Lua
    // functions.
    script_math::set_call_metamethod(L, find_resource, application);
    lua_pop(L, 1);
}

} // namespace script_interface_animation_curves
} // namespace tarrowen
