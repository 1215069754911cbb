#include "application/rendering/lod_object.h"
#include "application/script/interface/if_scene_node.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"

#include <cstring>
#include <lua.hpp>

// The `LODObject` module: the bounding volume, orientation node and forced step or height of a
// unit's level-of-detail switch. Changes go to the render side only.
namespace tarrowen {

namespace {

LODObject &lod_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *static_cast<LODObject *>(s.get_script_object(1, "LODObject"));
}

int bounding_volume(lua_State *L) {
    push_script_object(L, &lod_of(L).bounds, "BoundingVolume", script_owner(L, 1));
    return 1;
}

// A live bounding volume record: a LOD object's own, or a mesh's box, whose reserved word gives
// the radius.
int set_bounding_volume(lua_State *L) {
    LODObject &lod = lod_of(L);
    const void *p = stack_of(L).get_script_object(2, "BoundingVolume");
    LODObject::Bounds bounds;
    memcpy(&bounds, p, sizeof bounds);
    lod.set_bounds(bounds);
    return 0;
}

// The node is the engine's own number, without the script index offset.
int set_orientation_node(lua_State *L) {
    LODObject &lod = lod_of(L);
    LuaStack s = stack_of(L);
    const Unit *unit = s.get_unit(2);
    const u32 node = u32(luaL_checkinteger(L, 3));
    lod.set_orientation_node(unit->scene_graph.render_id, node);
    return 0;
}

// A step of -1 returns to choosing by screen height.
int set_static_select(lua_State *L) {
    LODObject &lod = lod_of(L);
    lod.set_forced_step(u32(luaL_checkinteger(L, 2)));
    return 0;
}

int set_static_height(lua_State *L) {
    LODObject &lod = lod_of(L);
    LuaStack s = stack_of(L);
    const float height = s.get_float(2);
    if (height == -1.0f)
        lod.set_forced_step(LODObject::NO_STEP);
    else
        lod.set_height_override(height);
    return 0;
}

const ScriptFunction lod_functions[] = {
    {"bounding_volume", bounding_volume},           {"set_bounding_volume", set_bounding_volume},
    {"set_orientation_node", set_orientation_node}, {"set_static_select", set_static_select},
    {"set_static_height", set_static_height},
};

} // namespace

void load_lod_object_api(LuaEnvironment &env, Application *, Allocator &) {
    load_scene_node_functions<LODObject>(env);
    register_functions(env, "LODObject", lod_functions);
}

} // namespace tarrowen
