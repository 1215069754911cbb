/*
 * Registers units as volumes, and removes them, through the volumetric world of the world each
 * unit lives in. Both functions take the unit from argument 1 and find the target from it, so
 * scripts do not name a world.
 */
#include "application/rendering/volumetric_world.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "application/world/world.h"

#include <lua.hpp>

// The `Volumetrics` module: units registered as volumes with their world's volumetric world.
namespace tarrowen {

namespace {

VolumetricWorld &volumetrics_of(lua_State *L, const Unit &unit) {
    VolumetricWorld *volumetrics = unit.world->volumetrics;
    // A world may have no volumetric world; the error leaves the function before the null pointer
    // is followed.
    if (!volumetrics) luaL_error(L, "World must have a VolumetricWorld");
    return *volumetrics;
}

int register_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    VolumetricWorld &volumetrics = volumetrics_of(L, *unit);
    // Arguments 2 to 5 are a vector, two numbers and a vector, read in full before the
    // registration.
    const Vector3 a = *s.get_vector3(2);
    const float b = s.get_float(3), c = s.get_float(4);
    const Vector3 d = *s.get_vector3(5);
    volumetrics.register_volume(*unit, a, b, c, d);
    return 0;
}

int unregister_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    // Also raises the error when the unit's world has no volumetric world.
    volumetrics_of(L, *unit).unregister_volume(*unit);
    return 0;
}

const ScriptFunction volumetrics_functions[] = {
    {"register_volume", register_volume},
    {"unregister_volume", unregister_volume},
};

} // namespace

void load_volumetrics_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "Volumetrics", volumetrics_functions);
}

} // namespace tarrowen
