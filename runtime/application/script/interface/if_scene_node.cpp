/*
 * Gives four kinds of render object one set of script functions for the scene-graph node they hang
 * on. Each function is a template over the kind, and Member<T> supplies its module and type name.
 * Reads follow the object at argument 1 to its graph and node. The setters also take the unit at
 * argument 2 and the value at argument 3, and end in write_node_local_pose, which stores the
 * transform and has the world keep the unit moving.
 */
#include "application/script/interface/if_scene_node.h"

#include "application/rendering/lod_object.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/math_helpers.h"

#include <lua.hpp>

namespace tarrowen {

namespace {

// The module a kind registers into and the name its type errors give.
template <typename T> struct Member;
template <> struct Member<Camera> {
    static constexpr const char *module = "Camera";
    static constexpr const char *type_name = "Camera";
};
// Here the two names differ: scripts call the Mesh module, while type errors speak of a
// MeshObject.
template <> struct Member<MeshObject> {
    static constexpr const char *module = "Mesh";
    static constexpr const char *type_name = "MeshObject";
};
template <> struct Member<Light> {
    static constexpr const char *module = "Light";
    static constexpr const char *type_name = "Light";
};
template <> struct Member<LODObject> {
    static constexpr const char *module = "LODObject";
    static constexpr const char *type_name = "LODObject";
};

// Units the world keeps moving after a script placed one of their nodes.
const u32 MOVING_FRAMES = 5;

// The static_cast relies on type_name matching T; a wrong name in Member would let another kind's
// object through.
template <typename T> T &object(lua_State *L) {
    LuaStack s = stack_of(L);
    return *static_cast<T *>(s.get_script_object(1, Member<T>::type_name));
}

template <typename T> const LocalTransform &local(lua_State *L) {
    const T &o = object<T>(L);
    return o.scene_graph->local[o.node];
}

template <typename T> const Matrix4x4 &world_pose_of(lua_State *L) {
    const T &o = object<T>(L);
    return o.scene_graph->world[o.node];
}

template <typename T> int node(lua_State *L) {
    const T &o = object<T>(L);
    stack_of(L).push_index(i32(o.node));
    return 1;
}

template <typename T> int local_position(lua_State *L) {
    stack_of(L).push_vector3(local<T>(L).pos);
    return 1;
}

void push_quaternion(lua_State *L, const Quaternion &q) {
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
}

template <typename T> int local_rotation(lua_State *L) {
    push_quaternion(L, math::quaternion_from_matrix3x3(local<T>(L).rot));
    return 1;
}

template <typename T> int local_pose(lua_State *L) {
    stack_of(L).push_matrix4x4(matrix4x4_from_local_transform(local<T>(L)));
    return 1;
}

template <typename T> int world_position(lua_State *L) {
    const Matrix4x4 &m = world_pose_of<T>(L);
    // Row 3 carries the translation.
    stack_of(L).push_vector3({m.m[3][0], m.m[3][1], m.m[3][2]});
    return 1;
}

template <typename T> int world_rotation(lua_State *L) {
    // World matrices carry scale, hence the scaled variant; local rotations are kept without it.
    push_quaternion(L, math::quaternion_from_scaled_matrix4x4(world_pose_of<T>(L)));
    return 1;
}

template <typename T> int world_pose(lua_State *L) {
    stack_of(L).push_matrix4x4(world_pose_of<T>(L));
    return 1;
}

// The value is checked before the unit, so a bad value is reported even for a deleted unit.
template <typename T> void write_node_local_pose(lua_State *L, const LocalTransform &t) {
    T &o = object<T>(L);
    LuaStack s = stack_of(L);
    Unit *unit = s.get_unit(2);
    o.scene_graph->local[o.node] = t;
    // Writing the array alone tells the graph nothing, so the change is marked right after.
    o.scene_graph->mark_changed(o.node);
    // A unit outside a world still gets the pose, but there is no world to keep it moving.
    if (unit->world) unit->world->set_moving(unit, MOVING_FRAMES);
}

template <typename T> int set_local_position(lua_State *L) {
    const T &o = object<T>(L);
    LuaStack s = stack_of(L);
    // The copy carries rotation and scale over unchanged. The graph itself is written after both
    // the vector and the unit have been read.
    LocalTransform t = o.scene_graph->local[o.node];
    t.pos = *s.get_vector3(3);
    write_node_local_pose<T>(L, t);
    return 0;
}

template <typename T> int set_local_rotation(lua_State *L) {
    const T &o = object<T>(L);
    LuaStack s = stack_of(L);
    const Vector4 q = *s.get_vector4(3);
    LocalTransform t = o.scene_graph->local[o.node];
    // Expects x, y, z, w, as push_quaternion hands them out, so a rotation read from one node can
    // be set on another.
    math::matrix3x3_from_quaternion(&t.rot, {q.x, q.y, q.z, q.w});
    write_node_local_pose<T>(L, t);
    return 0;
}

template <typename T> int set_local_pose(lua_State *L) {
    // Called for its type check alone. Without it the matrix would be read first, since arguments
    // are evaluated before the call, and a wrong object would be reported late.
    object<T>(L);
    LuaStack s = stack_of(L);
    write_node_local_pose<T>(L, LocalTransform::from_matrix4x4(*s.get_matrix4x4(3)));
    return 0;
}

} // namespace

template <typename T> void load_scene_node_functions(LuaEnvironment &env) {
    const ScriptFunction functions[] = {
        {"node", node<T>},
        {"local_position", local_position<T>},
        {"set_local_position", set_local_position<T>},
        {"local_rotation", local_rotation<T>},
        {"set_local_rotation", set_local_rotation<T>},
        {"local_pose", local_pose<T>},
        {"set_local_pose", set_local_pose<T>},
        {"world_position", world_position<T>},
        {"world_rotation", world_rotation<T>},
        {"world_pose", world_pose<T>},
    };
    register_functions(env, Member<T>::module, functions);
}

// The template's body is in this source file, so other files can link against just these four. A
// new kind needs a Member specialization and a line here.
template void load_scene_node_functions<Camera>(LuaEnvironment &env);
template void load_scene_node_functions<MeshObject>(LuaEnvironment &env);
template void load_scene_node_functions<Light>(LuaEnvironment &env);
template void load_scene_node_functions<LODObject>(LuaEnvironment &env);

} // namespace tarrowen
