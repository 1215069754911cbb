#pragma once

// The script world with the application's global entity managers (debug names, data), the
// resource types the entity modules look up, and the entity modules as globals: `EntityManager`,
// `TransformComponent` ... with the world's managers as `transforms`, `graphs`, `blenders`,
// `machines`, `tags` and `data`.

#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/script/lua_entity_handle.h"
#include "application/script/lua_stack.h"
#include "support/script_world.h"

namespace tarrowen::test {

inline const char *const ENTITY_GLOBALS =
    "EntityManager = tarrowen.EntityManager TransformComponent = tarrowen.TransformComponent "
    "SceneGraphComponent = tarrowen.SceneGraphComponent MeshComponent = tarrowen.MeshComponent "
    "ActorComponent = tarrowen.ActorComponent DataComponent = tarrowen.DataComponent "
    "AnimationBlenderComponent = tarrowen.AnimationBlenderComponent "
    "AnimationStateMachineComponent = tarrowen.AnimationStateMachineComponent "
    "TagComponent = tarrowen.TagComponent World = tarrowen.World Level = tarrowen.Level "
    "Vector3 = tarrowen.Vector3 Quaternion = tarrowen.Quaternion Matrix4x4 = tarrowen.Matrix4x4 "
    "Unit = tarrowen.Unit AnimationBlenderRootMode = tarrowen.AnimationBlenderRootMode "
    "AnimationBlenderBoneMode = tarrowen.AnimationBlenderBoneMode "
    "transforms = EntityManager.transform_component(world) "
    "graphs = EntityManager.scene_graph_component(world) "
    "meshes = EntityManager.mesh_component(world) "
    "blenders = EntityManager.animation_blender_component(world) "
    "machines = EntityManager.animation_state_machine_component(world) "
    "tags = EntityManager.tag_component(world) data = EntityManager.data_component() "
    "function list(...) local t = {...} for i = 1, select('#', ...) do t[i] = tostring(t[i]) end "
    "return table.concat(t, ',') end "
    "function v3(v) return list(Vector3.to_elements(v)) end "
    // A rotation and its negation are the same: shown with w >= 0, without negative zeros.
    "function q4(q) local x, y, z, w = Quaternion.to_elements(q) "
    "if w < 0 then x, y, z, w = -x, -y, -z, -w end return list(x + 0, y + 0, z + 0, w + 0) end";

template <class Base> class EntityScriptTest : public Base {
protected:
    EntityScriptTest() {
        Application &app = this->application;
        app.debug_name_components =
            make_new<DebugNameComponent>(app.allocator, app.allocator, *app.entity_manager);
        app.debug_name_components->allocate(256);
        app.data_components =
            make_new<DataComponentManager>(app.allocator, app.allocator, *app.entity_manager);
        app.data_components->allocate(256);
        for (const char *type : {"entity", "scene", "animation"})
            this->resources.register_type(type);
        EXPECT_EQ(this->run(ENTITY_GLOBALS), "");
    }
    ~EntityScriptTest() override {
        // Neither global manager hears of entity destruction: they may go before the world.
        Application &app = this->application;
        make_delete(app.allocator, app.data_components);
        make_delete(app.allocator, app.debug_name_components);
        app.data_components = nullptr;
        app.debug_name_components = nullptr;
    }

    // The chunk's error without the chunk's name and line in front, "" when it runs.
    std::string error_of(const std::string &code) {
        const std::string text = this->run(code);
        const size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }

    EntityManager &entities() { return *this->application.entity_manager; }

    // The entity of a Lua global holding a handle.
    Entity entity(const char *global) {
        lua_State *L = this->env->L;
        lua_getglobal(L, global);
        const uintptr_t value = uintptr_t(lua_touserdata(L, -1));
        lua_pop(L, 1);
        EXPECT_EQ(value & 3, 3u) << global;
        return LuaEntityHandle{value}.entity();
    }
    void set_entity(const char *global, Entity e) {
        lua_pushlightuserdata(this->env->L, LuaEntityHandle::from_entity(e).pointer());
        lua_setglobal(this->env->L, global);
    }
    // A new entity of the world as a Lua global.
    Entity make_entity(const char *global) {
        const Entity e = entities().create(this->world);
        set_entity(global, e);
        return e;
    }
};

} // namespace tarrowen::test
