/*
 * Runs the flow nodes that read, place, turn, link, show and update units. A trigger first
 * resolves its unit through unit_in, which may give null, and then the node inside the unit by
 * name. The direct transform writers change the local transform in the scene graph and finish
 * through written(), so that the change is noticed; the getters copy a transform to an output slot
 * and fire nothing. Most action nodes fire their out list even without a unit, but link and
 * visibility nodes do so only after they have acted. unit_transform_trigger picks the function for
 * a node type.
 */
#include "application/flow/flow_nodes_unit.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/level/level.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list;
using flow::lists_at;
using flow::MOVING_FRAMES;
using flow::named_node;
using flow::read_bool;
using flow::read_slot;
using flow::unit_in;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// After a local transform was written: the unit keeps moving, and a set teleport input places its
// kinematic bodies directly.
void written(const FlowContext *context, Unit &unit, u32 node, u32 teleport_slot) {
    // Both calls belong to each direct write of a local transform: the first marks the node in the
    // scene graph, the second registers the unit with its world as moving for MOVING_FRAMES. A new
    // setter that skips this helper leaves the change unannounced.
    unit.scene_graph.mark_changed(node);
    unit.world->set_moving(&unit, MOVING_FRAMES);
    // The slot is tested for a connection before it is read. Callers without a teleport input pass
    // NOT_CONNECTED, which turns this step off.
    if (connected(teleport_slot) && read_bool(context, teleport_slot)) flow::mark_kinematic_teleport(unit);
}

// Places the root node of a unit at a pose stored as a constant in the node data.
void set_unit_pose(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_UNIT_POSE;
    if (Unit *unit = unit_in(context, data[word(K, "unit")])) {
        Matrix4x4 pose;
        memcpy(&pose, data + word(K, "pose"), sizeof pose);
        const Level *level = context->environment ? context->environment->level : nullptr;
        // The stored pose is relative to the level, so the level pose is multiplied in on the
        // right. With no rotation, a pose at (1, 0, 0) in a level placed at (10, 0, 0) puts the
        // unit at (11, 0, 0). Without a level the stored pose is used as it is.
        if (level) pose = math::multiply(pose, level->pose);
        unit->scene_graph.local[0] = LocalTransform::from_matrix4x4(pose);
        written(context, *unit, 0, flow::NOT_CONNECTED);
    }
    // Stands outside the unit test, so the flow continues even when the unit is gone.
    fire_list(context, data + lists_at(K));
}

// Setters: the value, the node name, teleport, the unit, the out list.
enum class Field { POSITION, ROTATION, SCALE };
// One body serves position, rotation and scale; F is fixed at compile time.
template <Field F> void set_local(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_LOCAL_POSITION;
    // The body looks up its words through the position layout alone, so the other two layouts must
    // agree with it word by word. A change to one of the three stops the build here instead of
    // reading wrong slots.
    static_assert(
        flow::same_word("node teleport unit", K, kinds::SET_LOCAL_ROTATION, kinds::SET_LOCAL_SCALE) &&
        word(K, "position") == word(kinds::SET_LOCAL_ROTATION, "rotation") &&
        word(K, "position") == word(kinds::SET_LOCAL_SCALE, "scale") &&
        lists_at(K) == lists_at(kinds::SET_LOCAL_ROTATION) &&
        lists_at(K) == lists_at(kinds::SET_LOCAL_SCALE));
    constexpr u32 VALUE = word(K, "position");
    Unit *unit = unit_in(context, data[word(K, "unit")]);
    // An unconnected rotation has nothing to give: the node keeps its own.
    const bool skip = F == Field::ROTATION && !connected(data[VALUE]);
    // A skipped rotation also skips written(), so the unit is not set moving and a teleport input
    // has no effect in that trigger.
    if (unit && !skip) {
        // The result indexes the transform array directly, so named_node has to give a valid node
        // of this unit.
        const u32 node = named_node(context, *unit, data[word(K, "node")]);
        NodeTransform &t = unit->scene_graph.local[node];
        if (F == Field::POSITION) t.pos = read_slot<Vector3>(context, data[VALUE]);
        if (F == Field::SCALE) t.scale = read_slot<Vector3>(context, data[VALUE]);
        // Rotation is kept as a 3x3 matrix beside a separate scale, so setting one does not
        // disturb the other.
        if (F == Field::ROTATION)
            math::matrix3x3_from_quaternion(&t.rot, read_slot<Quaternion>(context, data[VALUE]));
        written(context, *unit, node, data[word(K, "teleport")]);
    }
    fire_list(context, data + lists_at(K));
}

// Getters: the unit, the node name, the output; nothing when the unit is gone.
static_assert(flow::same_words(kinds::GET_LOCAL_POSITION, kinds::GET_LOCAL_ROTATION, kinds::GET_LOCAL_SCALE,
                               kinds::GET_WORLD_POSITION, kinds::GET_WORLD_ROTATION));
// Shared by the local and world getters: T is the type of the output and F the function that reads
// it from the unit. Without a unit the output keeps its last value.
template <typename T, T (*F)(const Unit &, u32)> void get(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_LOCAL_POSITION;
    if (const Unit *unit = unit_in(context, data[word(K, "unit")]))
        write_slot<T>(context, data[word(K, "output")],
                      F(*unit, named_node(context, *unit, data[word(K, "node")])));
}
Vector3 local_position(const Unit &u, u32 node) {
    return u.scene_graph.local[node].pos;
}
Vector3 local_scale(const Unit &u, u32 node) {
    return u.scene_graph.local[node].scale;
}
Quaternion local_rotation(const Unit &u, u32 node) {
    return math::quaternion_from_matrix3x3(u.scene_graph.local[node].rot);
}
// The translation stands in the fourth row of the world matrix, not in the fourth column.
Vector3 world_position(const Unit &u, u32 node) {
    const Matrix4x4 &m = u.scene_graph.world[node];
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
// A world matrix can contain scale, which would distort a plain conversion; the local rotation
// above is stored apart from scale and needs no such care.
Quaternion world_rotation(const Unit &u, u32 node) {
    return math::quaternion_from_scaled_matrix4x4(u.scene_graph.world[node]);
}

void translate(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TRANSLATE_NODE;
    if (Unit *unit = unit_in(context, data[word(K, "unit")])) {
        const u32 node = named_node(context, *unit, data[word(K, "node")]);
        // The teleport input counts only when move_node returns true; otherwise no kinematic
        // bodies are marked.
        if (flow::move_node(unit->reference, unit->scene_graph, node, context, data[word(K, "offset")],
                            data[word(K, "velocity")]) &&
            connected(data[word(K, "teleport")]) && read_bool(context, data[word(K, "teleport")]))
            flow::mark_kinematic_teleport(*unit);
    }
    fire_list(context, data + lists_at(K));
}

// Applies a fixed turn, a turn over time, or both in that order. The two results build on each
// other, because each step multiplies into the same stored rotation.
void rotate(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::ROTATE_NODE;
    if (Unit *unit = unit_in(context, data[word(K, "unit")])) {
        const u32 node = named_node(context, *unit, data[word(K, "node")]);
        Matrix3x3 &r = unit->scene_graph.local[node].rot;
        Matrix3x3 m;
        if (connected(data[word(K, "rotation")])) {
            math::matrix3x3_from_quaternion(&m, read_slot<Quaternion>(context, data[word(K, "rotation")]));
            // r is both an input and the destination, so the multiplication must cope with that.
            // The order of the factors matters, since rotations do not commute.
            math::multiply_matrix3x3(&r, m, r);
        }
        if (connected(data[word(K, "angular_velocity")])) {
            const Vector3 w = read_slot<Vector3>(context, data[word(K, "angular_velocity")]);
            const float dt = flow::frame_time(context);
            // Turns degrees per second into radians for this frame: the factors are 1/180 and pi.
            // At 90 degrees per second and a frame of 0.5 s, 90 * 0.5 * 0.0055555557 * 3.1415927
            // is about 0.785, or 45 degrees. The node therefore has to be triggered each frame to
            // keep that speed.
            const Vector3 e = {w.x * dt * 0.0055555557f * 3.1415927f, w.y * dt * 0.0055555557f * 3.1415927f,
                               w.z * dt * 0.0055555557f * 3.1415927f};
            math::matrix3x3_from_quaternion(&m, math::quaternion_from_euler(e));
            math::multiply_matrix3x3(&r, m, r);
        }
        written(context, *unit, node, data[word(K, "teleport")]);
    }
    fire_list(context, data + lists_at(K));
}

// A name id of 0 is the root; a name the unit lacks gives -1.
i32 link_node(const Unit &unit, u32 name) {
    return name ? unit.find_node(name) : 0;
}

// Port 0 links, port 1 unlinks; compiled data has no other port.
void link(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &K = kinds::LINK_UNIT;
    Unit *child = unit_in(context, data[word(K, "child")]);
    // The port sits in the upper 16 bits of the entry: 0x00010003 means port 1.
    const u32 port = entry >> 16;
    if (!child || port > 1) return;
    // Unlinking is handled before the parent is looked up, because it needs just the child. It
    // fires out list 1, while linking fires list 0.
    if (port == 1) {
        child->world->unlink_unit(child);
        fire_list(context, data + lists_at(K), 1);
        return;
    }
    Unit *parent = unit_in(context, data[word(K, "parent")]);
    if (!parent) return;
    const i32 child_node = link_node(*child, data[word(K, "child_node")]),
              parent_node = link_node(*parent, data[word(K, "parent_node")]);
    // A node name that is not found, or a link that would close a loop such as A under B while B
    // is under A, ends the trigger without firing, so what follows can rely on the link having
    // been made.
    if (child_node < 0 || parent_node < 0 || World::link_makes_loop(child, parent)) return;
    // The cast to u16 relies on the test above: a -1 would turn into 65535.
    child->world->link_unit(child, child_node, parent, u16(parent_node));
    fire_list(context, data + lists_at(K), 0);
}

void set_visibility(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_UNIT_VISIBILITY;
    // Without a connected value or a unit nothing is changed and the out list stays silent, unlike
    // the transform setters.
    if (!connected(data[word(K, "visible")])) return;
    Unit *unit = unit_in(context, data[word(K, "unit")]);
    if (!unit) return;
    const bool visible = read_bool(context, data[word(K, "visible")]);
    const u64 group = read_slot<u64>(context, data[word(K, "group")]);
    // A group id of 0 means the whole unit. Otherwise the upper half of the 64-bit id names the
    // group: 0x1122334455667788 gives 0x11223344.
    if (group)
        unit->set_visibility(u32(group >> 32), visible);
    else
        unit->set_unit_visibility(visible, UNIT_ALL_CONTEXTS, false);
    fire_list(context, data + lists_at(K));
}

void update(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::UPDATE_UNIT;
    // The update runs before the out list fires, so the nodes behind this one are triggered after
    // it has finished.
    if (Unit *unit = unit_in(context, data[word(K, "unit")])) unit->world->update_unit(unit);
    fire_list(context, data + lists_at(K));
}

} // namespace

// Getters and setters are template instances that share one word layout. A kind added to either
// family also has to join the matching static_assert, or its words go unchecked.
TriggerFunction unit_transform_trigger(u32 type) {
    switch (type) {
    case kinds::SET_UNIT_POSE.type:
        return set_unit_pose;
    case kinds::GET_LOCAL_POSITION.type:
        return get<Vector3, local_position>;
    case kinds::SET_LOCAL_POSITION.type:
        return set_local<Field::POSITION>;
    case kinds::GET_LOCAL_ROTATION.type:
        return get<Quaternion, local_rotation>;
    case kinds::SET_LOCAL_ROTATION.type:
        return set_local<Field::ROTATION>;
    case kinds::SET_LOCAL_SCALE.type:
        return set_local<Field::SCALE>;
    case kinds::GET_LOCAL_SCALE.type:
        return get<Vector3, local_scale>;
    case kinds::GET_WORLD_POSITION.type:
        return get<Vector3, world_position>;
    case kinds::GET_WORLD_ROTATION.type:
        return get<Quaternion, world_rotation>;
    case kinds::TRANSLATE_NODE.type:
        return translate;
    case kinds::ROTATE_NODE.type:
        return rotate;
    case kinds::LINK_UNIT.type:
        return link;
    case kinds::SET_UNIT_VISIBILITY.type:
        return set_visibility;
    case kinds::UPDATE_UNIT.type:
        return update;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
