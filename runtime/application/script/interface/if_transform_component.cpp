/*
 * Reads and writes the transforms of entities and links them into a hierarchy. Most functions
 * resolve the manager at argument 1 and the entity at argument 2 to an instance number, which
 * indexes the manager's parallel arrays of local transforms, world poses and hierarchy links.
 * Instance 0 means none, both for a failed lookup and as the end of a parent or sibling chain.
 * Changes to a local transform go through one helper that also updates the world poses.
 */
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/script/lua_temp_value.h"
#include "application/script/script_temp_tag.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

#include <lua.hpp>

// The `TransformComponent` module: an entity's local transform, world pose and place in the
// hierarchy of entities.
namespace tarrowen {
namespace entity_script {

namespace {

const char *const TRANSFORM_MODULE = "TransformComponent";

TransformComponent &transform_manager(lua_State *L) {
    // The step through ComponentManagerBase lets the compiler adjust the address for the place of
    // that base inside TransformComponent.
    return *static_cast<TransformComponent *>(
        static_cast<ComponentManagerBase *>(get_manager(L, 1, TRANSFORM_MODULE)));
}

u32 instance_of(lua_State *L, TransformComponent &m, int arg) {
    const u32 instance = m.lookup(get_entity(L, arg));
    // Instance 0 is the answer for an entity without a transform; stopping here keeps it from
    // being used as an array index.
    if (!instance) luaL_error(L, "Entity does not have a transform component");
    return instance;
}

// A manager and a non-zero instance in it, valid for the duration of one script call.
struct TransformInstance {
    TransformComponent &m;
    u32 i;
};

TransformInstance find_instance(lua_State *L) {
    TransformComponent &m = transform_manager(L);
    return {m, instance_of(L, m, 2)};
}

int entity_local_position(lua_State *L) {
    const TransformInstance f = find_instance(L);
    stack_of(L).push_vector3(f.m.local[f.i].transform.pos);
    return 1;
}

int entity_local_rotation(lua_State *L) {
    const TransformInstance f = find_instance(L);
    // The local rotation is stored as a 3x3 matrix, so scripts get a quaternion computed from it
    // in x, y, z, w order.
    const Quaternion q = math::quaternion_from_matrix3x3(f.m.local[f.i].transform.rot);
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

int entity_local_scale(lua_State *L) {
    const TransformInstance f = find_instance(L);
    stack_of(L).push_vector3(f.m.local[f.i].transform.scale);
    return 1;
}

int entity_local_pose(lua_State *L) {
    const TransformInstance f = find_instance(L);
    stack_of(L).push_matrix4x4(matrix4x4_from_local_transform(f.m.local[f.i].transform));
    return 1;
}

// Replaces the local transform and brings the world poses of the subtree up to date.
void set_local(TransformComponent &m, u32 i, const LocalTransform &t) {
    m.local[i].transform = t;
    // Without this call the world poses of the entity and those below it would still reflect the
    // old local transform.
    m.update(i);
}

int set_entity_local_position(lua_State *L) {
    const TransformInstance f = find_instance(L);
    // Works on a copy: one part is replaced and the whole transform is written back, so rotation
    // and scale stay as they were.
    LocalTransform t = f.m.local[f.i].transform;
    t.pos = *stack_of(L).get_vector3(3);
    set_local(f.m, f.i, t);
    return 0;
}

int set_entity_local_rotation(lua_State *L) {
    const TransformInstance f = find_instance(L);
    LocalTransform t = f.m.local[f.i].transform;
    const Vector4 &q = *stack_of(L).get_vector4(3);
    // The quaternion is converted as given, without being normalised here.
    math::matrix3x3_from_quaternion(&t.rot, {q.x, q.y, q.z, q.w});
    set_local(f.m, f.i, t);
    return 0;
}

int set_entity_local_scale(lua_State *L) {
    const TransformInstance f = find_instance(L);
    LocalTransform t = f.m.local[f.i].transform;
    t.scale = *stack_of(L).get_vector3(3);
    set_local(f.m, f.i, t);
    return 0;
}

int set_entity_local_pose(lua_State *L) {
    const TransformInstance f = find_instance(L);
    set_local(f.m, f.i, LocalTransform::from_matrix4x4(*stack_of(L).get_matrix4x4(3)));
    return 0;
}

int entity_world_position(lua_State *L) {
    const TransformInstance f = find_instance(L);
    const Matrix4x4 &w = f.m.world[f.i];
    // The translation is the fourth row of the matrix.
    stack_of(L).push_vector3({w.m[3][0], w.m[3][1], w.m[3][2]});
    return 1;
}

int entity_world_rotation(lua_State *L) {
    const TransformInstance f = find_instance(L);
    // A world pose can carry scale, hence the conversion that takes a scaled matrix.
    const Quaternion q = math::quaternion_from_scaled_matrix4x4(f.m.world[f.i]);
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

int entity_world_pose(lua_State *L) {
    const TransformInstance f = find_instance(L);
    stack_of(L).push_matrix4x4(f.m.world[f.i]);
    return 1;
}

// A Matrix4x4, or an optional position, rotation and scale, in this order.
LocalTransform read_local(lua_State *L, int arg) {
    LuaStack s = stack_of(L);
    if (has_temp_tag(L, arg, LUA_TEMP_MATRIX4X4))
        return LocalTransform::from_matrix4x4(*s.get_matrix4x4(arg));
    // Identity is the default for parts that are left out. A part is recognised by its tag and
    // moves arg on, so (rotation, scale) at 4 and 5 leaves the position at zero. A lone Vector3 is
    // taken as the position, so a scale needs a position or a rotation before it.
    LocalTransform t = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}};
    if (has_temp_tag(L, arg, LUA_TEMP_VECTOR3)) t.pos = *s.get_vector3(arg++);
    if (has_temp_tag(L, arg, LUA_TEMP_VECTOR4)) {
        const Vector4 &q = *s.get_vector4(arg++);
        math::matrix3x3_from_quaternion(&t.rot, {q.x, q.y, q.z, q.w});
    }
    if (has_temp_tag(L, arg, LUA_TEMP_VECTOR3)) t.scale = *s.get_vector3(arg);
    return t;
}

// Links the child at argument 2 below the parent at argument 3 (on `node` of its scene graph).
void link_below(lua_State *L, TransformComponent &m, u32 node, int pose_arg) {
    const Entity child = get_entity(L, 2), parent = get_entity(L, 3);
    const LocalTransform local = read_local(L, pose_arg);
    const u32 c = m.lookup(child), p = m.lookup(parent);
    if (!c || !p) luaL_error(L, "Entity does not have a transform component");
    // Climbs from the new parent to the root to keep the hierarchy free of cycles. If A is the
    // parent of B, linking A below B visits B, then A, and raises the error; linking A to itself
    // fails on the first step. The manager is changed after this loop, so a refused link leaves it
    // untouched.
    for (u32 a = p; a; a = m.parent[a])
        if (a == c) luaL_error(L, "Cannot link an entity to itself or a descendant");
    m.set_local_linked(c, p, node, local);
}

int link(lua_State *L) {
    link_below(L, transform_manager(L), TransformComponent::NO_NODE, 4);
    return 0;
}

int link_to_scene_graph(lua_State *L) {
    TransformComponent &m = transform_manager(L);
    const Entity parent = get_entity(L, 3);
    // The manager may have no scene graph component attached, which is treated like a parent
    // without a scene graph.
    const SceneGraph *graph = m.scene_graphs ? m.scene_graphs->scene_graph(parent) : nullptr;
    if (!graph) luaL_error(L, "Entity does not have a scene graph component");
    const u32 node = get_index(L, 4, graph->node_count);
    // The node takes argument 4, so the optional pose starts one place later than in link.
    link_below(L, m, node, 5);
    return 0;
}

int unlink(lua_State *L) {
    const TransformInstance f = find_instance(L);
    // The link must go first: with the parent still in place, the update that follows would apply
    // the parent's pose on top of the old world pose. The world pose is read after the unlinking,
    // and becomes the new local transform.
    f.m.unlink(f.i);
    // The entity stays where it was in the world.
    set_local(f.m, f.i, LocalTransform::from_matrix4x4(f.m.world[f.i]));
    return 0;
}

int entity_parent(lua_State *L) {
    TransformComponent &m = transform_manager(L);
    const u32 i = m.lookup(get_entity(L, 2));
    // Zero is passed down the steps, so an entity without a transform, or without a parent, gives
    // no result instead of an error.
    const u32 p = i ? m.parent[i] : 0;
    const Entity e = p ? m.entity_of[p] : 0;
    if (!e) return 0;
    push_entity(L, e);
    return 1;
}

int children(lua_State *L) {
    TransformComponent &m = transform_manager(L);
    const u32 i = m.lookup(get_entity(L, 2));
    TempAllocator scratch;
    Array<Entity> found(scratch);
    // Walks the sibling chain from the first child until 0. An entity without a transform yields
    // an empty list.
    for (u32 c = i ? m.first_child[i] : 0; c; c = m.next_sibling[c])
        found.push_back(m.entity_of[c]);
    push_entity_list(L, found.begin(), found.size());
    return 1;
}

} // namespace

void load_transform_component(LuaEnvironment &env) {
    register_single_instance_functions(env, TRANSFORM_MODULE);
    static const ScriptFunction FUNCTIONS[] = {
        {"local_position", entity_local_position},
        {"local_rotation", entity_local_rotation},
        {"local_scale", entity_local_scale},
        {"local_pose", entity_local_pose},
        {"set_local_position", set_entity_local_position},
        {"set_local_rotation", set_entity_local_rotation},
        {"set_local_scale", set_entity_local_scale},
        {"set_local_pose", set_entity_local_pose},
        {"world_position", entity_world_position},
        {"world_rotation", entity_world_rotation},
        {"world_pose", entity_world_pose},
        {"link", link},
        {"link_to_scene_graph", link_to_scene_graph},
        {"unlink", unlink},
        {"parent", entity_parent},
        {"children", children},
    };
    register_functions(env, TRANSFORM_MODULE, FUNCTIONS);
}

} // namespace entity_script
} // namespace tarrowen
