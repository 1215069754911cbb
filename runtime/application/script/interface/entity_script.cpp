/*
 * Converts between Lua values and the entities, component managers, poses and indices that the
 * component bindings work with. Entities travel as tagged light userdata, and their handles are
 * decoded without asking whether the entity is alive. Manager handles are stricter: `get_manager`
 * checks the type and then searches the application's current managers for the address before
 * returning it. Pose and index arguments are read through `LuaStack`, with poses accepted in
 * several forms.
 */
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"

#include "application/application/application.h"
#include "application/entity/actor_component.h"
#include "application/entity/animation_blender_component.h"
#include "application/entity/animation_state_machine_component.h"
#include "application/entity/data_component.h"
#include "application/entity/mesh_component.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/tag_component.h"
#include "application/entity/transform_component.h"
#include "application/script/lua_entity_handle.h"
#include "application/script/lua_stack.h"
#include "application/script/lua_temp_value.h"
#include "application/script/script_temp_tag.h"
#include "application/world/world.h"
#include "foundation/utility/math_helpers.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {
namespace entity_script {

namespace {

// The starting pose of `read_pose`: rotation in the upper 3x3 and translation in row 3.
const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Converts to the base class before the type is lost. A derived pointer turned directly into `void
// *` could be a different address and would then not match the handle.
void *base(ComponentManagerBase *manager) {
    return manager;
}

// Merged literals make most names the same pointer.
bool same_name(const char *a, const char *b) {
    return a == b || !strcmp(a, b);
}

struct Kind {
    const void *manager;
    const char *module;
};

// Only compares addresses, a handle of a released world is never followed; and the kind of the
// manager found, so that a new manager of another kind at a freed address is no match.
bool is_live_manager(const void *manager, const char *module) {
    const Application *app = application();
    if (!app || !manager) return false;
    // The data component manager belongs to the application and not to a world, so it is tested
    // outside the loop.
    if (manager == base(app->data_components)) return same_name(module, "DataComponent");
    for (const World *w : app->worlds) {
        // A world may lack an actor manager; its null entry cannot match because null was refused
        // above. The tag manager is compared without the base conversion, as its handles hold it
        // directly.
        const Kind kinds[] = {
            {base(w->transform_component), "TransformComponent"},
            {base(w->mesh_component), "MeshComponent"},
            {w->actor_component ? base(w->actor_component) : nullptr, "ActorComponent"},
            {base(w->scene_graph_component), "SceneGraphComponent"},
            {base(w->blender_component), "AnimationBlenderComponent"},
            {base(w->state_machine_component), "AnimationStateMachineComponent"},
            {w->tag_component, "TagComponent"},
        };
        for (const Kind &k : kinds)
            if (manager == k.manager) return same_name(module, k.module);
    }
    return false;
}

} // namespace

Entity get_entity(lua_State *L, int arg) {
    // Full userdata blocks are 8-aligned: an address ending in 11 is an entity handle.
    const void *p = lua_touserdata(L, arg);
    // The common case is settled by the low bits alone. What remains is either no light userdata,
    // which `luaL_checktype` reports, or one with other low bits, which gets the "Entity" error.
    if (LuaEntityHandle::is_handle(p)) return LuaEntityHandle{uintptr_t(p)}.entity();
    luaL_checktype(L, arg, LUA_TLIGHTUSERDATA);
    if (!LuaEntityHandle::is_handle(p)) script_type_error(L, arg, "Entity");
    return LuaEntityHandle{uintptr_t(p)}.entity();
}

void push_entity(lua_State *L, Entity entity) {
    lua_pushlightuserdata(L, LuaEntityHandle::from_entity(entity).pointer());
}

void push_entity_list(lua_State *L, const Entity *entities, u32 n) {
    lua_createtable(L, int(n), 0);
    for (u32 i = 0; i < n; ++i) {
        push_entity(L, entities[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
}

void *get_manager(lua_State *L, int arg, const char *module) {
    void *manager = check_userdata(L, arg, module);
    // Must come before any use of the pointer, which may belong to a world that has been
    // destroyed.
    if (!is_live_manager(manager, module)) luaL_error(L, "Accessing a released world.");
    return manager;
}

void push_manager(lua_State *L, void *manager, const char *module) {
    push_userdata(L, manager, module);
}

Matrix4x4 read_pose(lua_State *L, int &arg) {
    LuaStack s{L, 0, 0};
    // A matrix is a complete pose, so nothing after it is read. Otherwise a position and a
    // rotation are each optional but must come in that order: with both present from slot 3, `arg`
    // ends at 5. With neither, the result is the identity and `arg` does not move.
    if (has_temp_tag(L, arg, LUA_TEMP_MATRIX4X4)) return *s.get_matrix4x4(arg++);
    Matrix4x4 pose = IDENTITY;
    if (has_temp_tag(L, arg, LUA_TEMP_VECTOR3)) {
        const Vector3 &p = *s.get_vector3(arg++);
        pose.m[3][0] = p.x;
        pose.m[3][1] = p.y;
        pose.m[3][2] = p.z;
    }
    if (has_temp_tag(L, arg, LUA_TEMP_VECTOR4)) {
        const Vector4 &v = *s.get_vector4(arg++);
        Matrix3x3 r;
        math::matrix3x3_from_quaternion(&r, {v.x, v.y, v.z, v.w});
        // Fills the rotation part alone, so the translation already in row 3 survives.
        for (u32 row = 0; row < 3; ++row)
            for (u32 c = 0; c < 3; ++c)
                pose.m[row][c] = r.m[row][c];
    }
    return pose;
}

// The message uses script numbering. With an offset of 1, index 5 of 5 items is reported as 6
// against a maximum of 5. A count of 0 refuses each index.
void check_index(lua_State *L, u32 index, u32 count) {
    if (index >= count)
        luaL_error(L, "%s => index %d is greater than maximal index value %d", "",
                   int(index) + script_index_offset, int(count) - 1 + script_index_offset);
}

u32 get_index(lua_State *L, int arg, u32 count) {
    LuaStack s{L, 0, 0};
    // The value is already 0-based after this call, so it can be compared with `count` directly.
    const u32 index = s.get_index(arg);
    check_index(L, index, count);
    return index;
}

} // namespace entity_script
} // namespace tarrowen
