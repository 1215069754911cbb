#include "application/application/application.h"
#include "application/level/level.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/spatial_query_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"
#include "engine/physics/broadphase.h"
#include "engine/physics/flock.h"

#include <lua.hpp>

// The shared registration of the spatial query modules, the category lists of broadphases, the
// release of flocks and the checks of indices and navigation meshes those modules share.
namespace tarrowen {

namespace spatial_query_script {

Allocator *allocator = nullptr;

void read_broadphase_categories(lua_State *L, Broadphase &broadphase) {
    if (!lua_istable(L, 4)) return;
    lua_pushnil(L);
    while (lua_next(L, 4)) {
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "Category must be a string");
        // Once 64 exist even a known name is refused: the list may not grow past the mask.
        if (broadphase.categories.count >= 64 || !broadphase.add_category(lua_tostring(L, -1)))
            luaL_error(L, "Too many categories");
        lua_pop(L, 1);
    }
}

void release_flock(Flock *flock) {
    if (flock) make_delete(*allocator, flock);
}

navigation::Mesh *live_navigation_mesh(lua_State *L, const void *p) {
    if (!p || (uintptr_t(p) & 3)) return nullptr;
    if (is_level_resource_navigation_mesh(L, p))
        return static_cast<navigation::Mesh *>(const_cast<void *>(p));
    // The address is only compared with the meshes the application's worlds own.
    if (const Application *application = script_interface_application::application())
        for (const World *world : application->worlds) {
            for (navigation::Mesh *mesh : world->navigation_meshes)
                if (mesh == p) return mesh;
            for (Level *level : world->levels)
                if (&level->navigation_mesh == p) return &level->navigation_mesh;
        }
    return nullptr;
}

navigation::Mesh *get_navigation_mesh(lua_State *L, int argument) {
    const void *p = lua_type(L, argument) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, argument) : nullptr;
    // A world's and a level's meshes are handed out as handles, a level resource's by address.
    if (ScriptObjectTable::is_handle(p)) {
        const LuaEnvironment *env = LuaEnvironment::from_state(L);
        const ScriptObjectTable::Entry *e = env->resolve_object(p);
        const char *was = e ? nullptr : env->script_objects.last_type(p);
        if (was && strcmp(was, "NavigationMesh") == 0) luaL_error(L, "Accessing a released NavigationMesh.");
        p = e && strcmp(e->type, "NavigationMesh") == 0 ? e->object : nullptr;
    }
    navigation::Mesh *mesh = live_navigation_mesh(L, p);
    if (!mesh) script_type_error(L, argument, "navigation::Mesh");
    return mesh;
}

void register_instance_module(LuaEnvironment &env, const char *module, int (*create)(lua_State *),
                              const ScriptFunction *functions, u32 count) {
    push_module_metatable(env, module);
    lua_pushcfunction(env.L, create);
    lua_setfield(env.L, -2, "__call");
    lua_pop(env.L, 2);
    register_functions(env, module, functions, count);
}

} // namespace spatial_query_script

void load_spatial_query_api(LuaEnvironment &env, Application *application, Allocator &script_allocator) {
    spatial_query_script::allocator = &script_allocator;
    spatial_query_script::load_broadphase_api(env);
    spatial_query_script::load_flock_api(env, application);
    spatial_query_script::load_intersecting_units_api(env);
    spatial_query_script::load_navigation_mesh_api(env);
}

} // namespace tarrowen
