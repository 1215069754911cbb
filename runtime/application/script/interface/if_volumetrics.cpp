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

LuaStack stack_of(lua_State *L) {
    return {L, 0, 0};
}

VolumetricsWorld &volumetrics_of(lua_State *L, const Unit &unit) {
    VolumetricsWorld *volumetrics = unit.world->volumetrics;
    if (!volumetrics) luaL_error(L, "World must have a VolumetricWorld");
    return *volumetrics;
}

int register_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    VolumetricsWorld &volumetrics = volumetrics_of(L, *unit);
    const Vector3 a = *s.get_vector3(2);
    const float b = s.get_float(3), c = s.get_float(4);
    const Vector3 d = *s.get_vector3(5);
    volumetrics.units.push_back(unit);
    for (MeshObject *mesh : unit->meshes)
        volumetrics.records.push_back({mesh, a, b, c, d, 0});
    return 0;
}

int unregister_volume(lua_State *L) {
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(1);
    VolumetricsWorld &volumetrics = volumetrics_of(L, *unit);
    Array<Unit *> &units = volumetrics.units;
    u32 i = 0;
    while (i < units.size() && units[i] != unit)
        ++i;
    if (i == units.size()) return 0;
    for (; i + 1 < units.size(); ++i)
        units[i] = units[i + 1];
    units.pop_back();
    for (MeshObject *mesh : unit->meshes)
        volumetrics.records.push_back({mesh, {}, 0, 0, {}, 1});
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
