#pragma once

#include "application/script/interface/script_binding.h"

struct lua_State;

namespace navigation {
struct Mesh;
}

namespace tarrowen {

class Allocator;
class Application;
class LuaEnvironment;
struct Broadphase;
struct Flock;

// What the spatial query modules (Broadphase, Flock, AI, NavigationMesh) and Swarm share.
namespace spatial_query_script {

// The script allocator that script-owned broadphases, flocks and swarms come from.
extern Allocator *allocator;

// Registers the values of the table at argument 4 as categories, in traversal order.
void read_broadphase_categories(lua_State *L, Broadphase &broadphase);
// Destroys the flock and frees it into the script allocator; nothing for null.
void release_flock(Flock *flock);

// The live navigation mesh at the argument: a light userdata, 4-aligned, naming a mesh that a
// level, a level resource or a world's merge made and that is not destroyed; else the type error
// naming "navigation::Mesh".
navigation::Mesh *get_navigation_mesh(lua_State *L, int argument);
// The mesh at that address while it is such a live mesh, else null.
navigation::Mesh *live_navigation_mesh(lua_State *L, const void *mesh);

void load_broadphase_api(LuaEnvironment &env);
void load_flock_api(LuaEnvironment &env, Application *application);
void load_intersecting_units_api(LuaEnvironment &env);
void load_navigation_mesh_api(LuaEnvironment &env);

// A module whose table is its instances' metatable: calling the table runs `create`.
void register_instance_module(LuaEnvironment &env, const char *module, int (*create)(lua_State *),
                              const ScriptFunction *functions, u32 count);
template <u32 N>
void register_instance_module(LuaEnvironment &env, const char *module, int (*create)(lua_State *),
                              const ScriptFunction (&functions)[N]) {
    register_instance_module(env, module, create, functions, N);
}

} // namespace spatial_query_script

// Whether the mesh is one that `LevelResource.create_navigation_mesh` made and that was not destroyed.
bool is_level_resource_navigation_mesh(lua_State *L, const void *mesh);

} // namespace tarrowen
