/*
 * Lets Lua scripts create, name, spawn and destroy entities, list those of a world or a level, and
 * fetch the component managers that act on them. A binding typically turns its first argument into
 * an entity, world or level, asks a manager, and pushes the answer. The managers come either from
 * the world passed in or from the single Application pointer that the loader keeps, so the loader
 * has to run before a script can call in. The loader also registers the component modules.
 */
#include "application/application/application.h"
#include "application/entity/actor_component.h"
#include "application/entity/animation_blender_component.h"
#include "application/entity/animation_state_machine_component.h"
#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/entity/entity_manager.h"
#include "application/entity/mesh_component.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/tag_component.h"
#include "application/entity/transform_component.h"
#include "application/level/level.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"

#include <lua.hpp>
#include <type_traits>

// The `EntityManager` module, `World.entities` and `Level.entities`, and the registrar of every
// entity and component module.
namespace tarrowen {

namespace entity_script {

namespace {

// Written only by load_entity_api. The accessors application() and entity_manager() sit outside
// this anonymous namespace so that other files can reach the pointer through them.
Application *kept_application = nullptr;

World &world_at(lua_State *L, int arg) {
    LuaStack s{L, 0, 0};
    return *get_world(s, arg);
}

// With no argument the entity gets a null owner, otherwise the world's address is its owner. The
// owner is passed as a bare address, the same kind of key level_entities uses to find a level's
// entities.
int create(lua_State *L) {
    const void *owner = lua_gettop(L) >= 1 ? &world_at(L, 1) : nullptr;
    push_entity(L, entity_manager().create(owner));
    return 1;
}

int destroy(lua_State *L) {
    // Dead and never-issued ids are ignored by the manager.
    entity_manager().destroy(get_entity(L, 1));
    return 0;
}

int alive(lua_State *L) {
    lua_pushboolean(L, entity_manager().alive(get_entity(L, 1)));
    return 1;
}

// The length test leaves room for the terminator: a name of NAME_BYTES - 1 bytes is the longest
// accepted. Both checks raise before the name is stored, so a failed call changes nothing.
int set_debug_name(lua_State *L) {
    const Entity e = get_entity(L, 1);
    size_t length;
    const char *name = luaL_checklstring(L, 2, &length);
    if (length >= DebugNameComponent::NAME_BYTES) luaL_error(L, "Name too long");
    if (!entity_manager().alive(e)) luaL_error(L, "Entity is not alive");
    application()->debug_name_components->set_debug_name(e, name);
    return 0;
}

// A dead entity yields an empty string here, whereas set_debug_name raises an error for one.
int debug_name(lua_State *L) {
    const Entity e = get_entity(L, 1);
    lua_pushstring(L, entity_manager().alive(e) ? application()->debug_name_components->debug_name(e) : "");
    return 1;
}

// The resource is checked first, so an unknown name becomes a Lua error and never reaches
// spawn_entity. The pose is read from argument 3 onwards.
int spawn(lua_State *L) {
    World &world = world_at(L, 1);
    LuaStack s{L, 0, 0};
    const IdString64 name = s.get_id64(2);
    static const IdString64 ENTITY("entity");
    if (!application()->resource_manager->can_get(ENTITY, name))
        luaL_error(L, "Entity not found %s", name.to_string());
    int arg = 3;
    const Matrix4x4 pose = read_pose(L, arg);
    push_entity(L, world.spawn_entity(name, pose));
    return 1;
}

// The member pointer picks the manager, so each component needs only a one-line wrapper. Managers
// derived from ComponentManagerBase are pushed as that base, as data_component does. The choice is
// made with if constexpr because the cast would not compile for a manager type that lacks the
// base.
template <typename M> int push_world_manager(lua_State *L, M *World::*member, const char *module) {
    World &world = world_at(L, 1);
    M *manager = world.*member;
    // Worlds without physics have no actor manager.
    if (!manager) luaL_error(L, "World has no %s", module);
    if constexpr (std::is_base_of_v<ComponentManagerBase, M>)
        push_manager(L, static_cast<ComponentManagerBase *>(manager), module);
    else
        push_manager(L, manager, module);
    return 1;
}

int transform_component(lua_State *L) {
    return push_world_manager(L, &World::transform_component, "TransformComponent");
}
int mesh_component(lua_State *L) {
    return push_world_manager(L, &World::mesh_component, "MeshComponent");
}
int actor_component(lua_State *L) {
    return push_world_manager(L, &World::actor_component, "ActorComponent");
}
int scene_graph_component(lua_State *L) {
    return push_world_manager(L, &World::scene_graph_component, "SceneGraphComponent");
}
int animation_blender_component(lua_State *L) {
    return push_world_manager(L, &World::blender_component, "AnimationBlenderComponent");
}
int animation_state_machine_component(lua_State *L) {
    return push_world_manager(L, &World::state_machine_component, "AnimationStateMachineComponent");
}
int tag_component(lua_State *L) {
    return push_world_manager(L, &World::tag_component, "TagComponent");
}

// Data components belong to the application and not to a world, so no argument is read.
int data_component(lua_State *L) {
    push_manager(L, static_cast<ComponentManagerBase *>(application()->data_components), "DataComponent");
    return 1;
}

// The world's own entities, then each level's, in the world's level order.
int world_entities(lua_State *L) {
    World &world = world_at(L, 1);
    TempAllocator scratch;
    Array<Entity> found(scratch);
    world.entities(found);
    push_entity_list(L, found.begin(), found.size());
    return 1;
}

// Finds the entities whose owner is this level's address. The scratch allocator is declared before
// the array that uses it, so the array is destroyed first.
int level_entities(lua_State *L) {
    LuaStack s{L, 0, 0};
    const Level *level = get_level(s, 1);
    TempAllocator scratch;
    Array<Entity> found(scratch);
    entity_manager().owned_entities(level, found);
    push_entity_list(L, found.begin(), found.size());
    return 1;
}

} // namespace

Application *application() {
    return kept_application;
}

// Requires load_entity_api to have run with a non-null application.
EntityManager &entity_manager() {
    return *kept_application->entity_manager;
}

} // namespace entity_script

void load_entity_api(LuaEnvironment &env, Application *application, Allocator &) {
    using namespace entity_script;
    // Stored before anything is registered, so that no binding can run without it.
    kept_application = application;
    static const ScriptFunction ENTITY_MANAGER[] = {
        {"create", create},
        {"destroy", destroy},
        {"alive", alive},
        {"set_debug_name", set_debug_name},
        {"debug_name", debug_name},
        {"spawn", spawn},
        {"transform_component", transform_component},
        {"mesh_component", mesh_component},
        {"actor_component", actor_component},
        {"scene_graph_component", scene_graph_component},
        {"animation_blender_component", animation_blender_component},
        {"animation_state_machine_component", animation_state_machine_component},
        {"data_component", data_component},
        {"tag_component", tag_component},
    };
    register_functions(env, "EntityManager", ENTITY_MANAGER);
    static const ScriptFunction LEVEL[] = {{"entities", level_entities}};
    register_functions(env, "Level", LEVEL);
    static const ScriptFunction WORLD[] = {{"entities", world_entities}};
    register_functions(env, "World", WORLD);
    // These two components get their functions from the shared registration helpers alone; the
    // ones below have loaders of their own.
    register_single_instance_functions(env, "DebugNameComponent");
    register_multi_instance_functions(env, "DataComponent");
    load_transform_component(env);
    load_mesh_component(env);
    load_actor_component(env);
    load_scene_graph_component(env);
    load_animation_blender_component(env);
    load_animation_state_machine_component(env);
    load_tag_component(env);
}

} // namespace tarrowen
