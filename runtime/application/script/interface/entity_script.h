#pragma once

#include "application/entity/entity.h"
#include "foundation/utility/math_types.h"

struct lua_State;

namespace tarrowen {

class Allocator;
class Application;
class EntityManager;
class LuaEnvironment;
struct PropertyValue;

// What the EntityManager module and the component modules share: entity handles, manager
// handles, pose arguments, property keys and values, and the modules' registrars.
namespace entity_script {

// The application kept by the registrar; its entity manager, global managers and resources.
Application *application();
EntityManager &entity_manager();

// A light userdata whose low bits are 11 (`luaL_typerror` "Entity" otherwise). Not tested for life.
Entity get_entity(lua_State *L, int arg);
void push_entity(lua_State *L, Entity entity);
// A new table of handles at keys 1..n.
void push_entity_list(lua_State *L, const Entity *entities, u32 n);

// The manager held by a handle of the module; "Accessing a released world." once the world that
// owns the manager is gone. Handles of world-bound managers hold the manager as its
// `ComponentManagerBase` (the tag manager as itself).
void *get_manager(lua_State *L, int arg, const char *module);
void push_manager(lua_State *L, void *manager, const char *module);

// Pose arguments from `arg` on: a Matrix4x4, or an optional Vector3 and an optional quaternion.
// `arg` moves past what was taken. Only live temporaries of the ring are read through.
Matrix4x4 read_pose(lua_State *L, int &arg);
// A 0-based index below `count` from a script index at `arg`: the shared messages otherwise.
u32 get_index(lua_State *L, int arg, u32 count);
// The index error for a 0-based index at or past `count`.
void check_index(lua_State *L, u32 index, u32 count);

// The key of a dotted name or of a list of names.
u32 read_key(lua_State *L, int arg);
// The value record of the argument; its bytes live in the Lua string or in `scratch`.
PropertyValue read_value(lua_State *L, int arg, Allocator &scratch);
// The record as results; returns their count.
int push_value(lua_State *L, const PropertyValue &value);

// The five generic functions: closures over the module name.
void register_single_instance_functions(LuaEnvironment &env, const char *module);
void register_multi_instance_functions(LuaEnvironment &env, const char *module);
// The generic multi-instance `create`, which `MeshComponent.create_with_mesh` falls back to.
int create_multi_instance(lua_State *L, const char *module);

void load_transform_component(LuaEnvironment &env);
void load_scene_graph_component(LuaEnvironment &env);
void load_mesh_component(LuaEnvironment &env);
void load_actor_component(LuaEnvironment &env);
void load_animation_blender_component(LuaEnvironment &env);
void load_animation_state_machine_component(LuaEnvironment &env);
void load_tag_component(LuaEnvironment &env);

} // namespace entity_script
} // namespace tarrowen
