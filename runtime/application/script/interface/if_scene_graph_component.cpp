/*
 * Gives scripts the node transforms of an entity's scene graph. Each call resolves the manager at
 * argument 1 and the entity at argument 2; those that take a node number also check argument 3,
 * through find_node. Getters read the graph's local and world arrays directly, while setters build
 * a new local transform and hand it to the component manager.
 */
#include "application/entity/scene_graph_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/math_helpers.h"

#include <lua.hpp>

// The `SceneGraphComponent` module: the nodes of an entity's scene graph.
namespace tarrowen {
namespace entity_script {

namespace {

const char *const MODULE = "SceneGraphComponent";

// Exists just for an entity with a graph: find raises an error before it would bind graph to null.
struct Found {
    SceneGraphComponent &m;
    u32 instance;
    SceneGraph &graph;
};

// An instance made by the generic `create` holds no graph and counts as none.
Found find(lua_State *L) {
    auto &m =
        *static_cast<SceneGraphComponent *>(static_cast<ComponentManagerBase *>(get_manager(L, 1, MODULE)));
    // Instance 0 means that the entity has none, so graphs is not indexed with it.
    const u32 instance = m.lookup(get_entity(L, 2));
    SceneGraph *graph = instance ? m.graphs[instance] : nullptr;
    if (!graph) luaL_error(L, "Entity does not have a scene graph component");
    return {m, instance, *graph};
}

struct Node {
    Found f;
    u32 node;
};

// The node at argument 3, which must be in the graph.
Node find_node(lua_State *L) {
    LuaStack s{L, 0, 0};
    const u32 node = s.get_index(3);
    const Found f = find(L);
    // Nodes count from 0 here, so a graph of 3 nodes takes 0, 1 and 2.
    check_index(L, node, f.graph.node_count);
    return {f, node};
}

int num_nodes(lua_State *L) {
    lua_pushinteger(L, lua_Integer(find(L).graph.node_count));
    return 1;
}

// The graph keeps hashes of names, so the search compares hashes, and on duplicates the lowest
// index wins. An unknown name raises an error that quotes the string; it does not give nil.
int node_index(lua_State *L) {
    const Found f = find(L);
    const char *name = luaL_checkstring(L, 3);
    const u32 id = IdString32(name).id();
    for (u32 k = 0; k < f.graph.node_count; ++k) {
        if (f.graph.names[k] != id) continue;
        stack_of(L).push_index(i32(k));
        return 1;
    }
    return luaL_error(L, "Node not found in scene graph '%s'", name);
}

int parent(lua_State *L) {
    const Node n = find_node(L);
    // A node with another kind of link returns no value, which a Lua assignment reads as nil.
    if (n.f.graph.link_kind(n.node) != SCENE_GRAPH_CHILD) return 0;
    stack_of(L).push_index(i32(n.f.graph.parent(n.node)));
    return 1;
}

int local_position(lua_State *L) {
    const Node n = find_node(L);
    stack_of(L).push_vector3(n.f.graph.local[n.node].pos);
    return 1;
}

int local_rotation(lua_State *L) {
    const Node n = find_node(L);
    // Local rotation is kept as a 3x3 matrix apart from scale, so the plain conversion is enough.
    // Scripts get x, y, z, w, the order set_local_rotation reads.
    const Quaternion q = math::quaternion_from_matrix3x3(n.f.graph.local[n.node].rot);
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

int local_scale(lua_State *L) {
    const Node n = find_node(L);
    stack_of(L).push_vector3(n.f.graph.local[n.node].scale);
    return 1;
}

int local_pose(lua_State *L) {
    const Node n = find_node(L);
    stack_of(L).push_matrix4x4(matrix4x4_from_local_transform(n.f.graph.local[n.node]));
    return 1;
}

int set_local_position(lua_State *L) {
    const Node n = find_node(L);
    // Edits a copy, so rotation and scale keep their values and a bad argument 4 leaves the graph
    // untouched.
    LocalTransform t = n.f.graph.local[n.node];
    t.pos = *stack_of(L).get_vector3(4);
    n.f.m.set_local_pose(n.f.instance, n.node, t);
    return 0;
}

int set_local_rotation(lua_State *L) {
    const Node n = find_node(L);
    LocalTransform t = n.f.graph.local[n.node];
    const Vector4 &q = *stack_of(L).get_vector4(4);
    math::matrix3x3_from_quaternion(&t.rot, {q.x, q.y, q.z, q.w});
    n.f.m.set_local_pose(n.f.instance, n.node, t);
    return 0;
}

int set_local_scale(lua_State *L) {
    const Node n = find_node(L);
    LocalTransform t = n.f.graph.local[n.node];
    t.scale = *stack_of(L).get_vector3(4);
    n.f.m.set_local_pose(n.f.instance, n.node, t);
    return 0;
}

int set_local_pose(lua_State *L) {
    const Node n = find_node(L);
    // Replaces position, rotation and scale together, so the old transform is not read.
    n.f.m.set_local_pose(n.f.instance, n.node, LocalTransform::from_matrix4x4(*stack_of(L).get_matrix4x4(4)));
    return 0;
}

int world_position(lua_State *L) {
    const Node n = find_node(L);
    const Matrix4x4 &w = n.f.graph.world[n.node];
    // Row 3 of the matrix holds the translation: a row of 4, 5, 6, 1 gives the position (4, 5, 6).
    stack_of(L).push_vector3({w.m[3][0], w.m[3][1], w.m[3][2]});
    return 1;
}

int world_rotation(lua_State *L) {
    const Node n = find_node(L);
    // World matrices have scale multiplied into their rotation part, unlike the local rot, hence
    // the conversion for scaled matrices.
    const Quaternion q = math::quaternion_from_scaled_matrix4x4(n.f.graph.world[n.node]);
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

int world_pose(lua_State *L) {
    const Node n = find_node(L);
    stack_of(L).push_matrix4x4(n.f.graph.world[n.node]);
    return 1;
}

} // namespace

void load_scene_graph_component(LuaEnvironment &env) {
    register_single_instance_functions(env, MODULE);
    static const ScriptFunction FUNCTIONS[] = {
        {"num_nodes", num_nodes},
        {"node_index", node_index},
        {"parent", parent},
        {"local_position", local_position},
        {"local_rotation", local_rotation},
        {"local_scale", local_scale},
        {"local_pose", local_pose},
        {"set_local_position", set_local_position},
        {"set_local_rotation", set_local_rotation},
        {"set_local_scale", set_local_scale},
        {"set_local_pose", set_local_pose},
        {"world_position", world_position},
        {"world_rotation", world_rotation},
        {"world_pose", world_pose},
    };
    // Joins these to the single-instance functions registered above under the same module name.
    register_functions(env, MODULE, FUNCTIONS);
}

} // namespace entity_script
} // namespace tarrowen
