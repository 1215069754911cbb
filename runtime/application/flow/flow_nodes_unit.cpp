#include "application/flow/flow_nodes_unit.h"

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
using flow::MOVING_FRAMES;
using flow::named_node;
using flow::read_bool;
using flow::read_slot;
using flow::unit_in;
using flow::write_slot;

// After a local transform was written: the unit keeps moving, and a set teleport input places its
// kinematic bodies directly.
void written(const FlowContext *context, Unit &unit, u32 node, u32 teleport_slot) {
    unit.scene_graph.mark_changed(node);
    unit.world->set_moving(&unit, MOVING_FRAMES);
    if (connected(teleport_slot) && read_bool(context, teleport_slot)) flow::mark_kinematic_teleport(unit);
}

void set_unit_pose(FlowContext *context, const u32 *data, u32) {
    if (Unit *unit = unit_in(context, data[16])) {
        Matrix4x4 pose;
        memcpy(&pose, data, sizeof pose);
        const Level *level = context->environment ? context->environment->level : nullptr;
        if (level) pose = math::multiply(pose, level->pose);
        unit->scene_graph.local[0] = LocalTransform::from_matrix4x4(pose);
        written(context, *unit, 0, flow::NOT_CONNECTED);
    }
    fire_list(context, data + 17);
}

// Setters: +0 value, +4 node name, +8 teleport, +12 unit, +16 out list.
enum class Field { POSITION, ROTATION, SCALE };
template <Field F> void set_local(FlowContext *context, const u32 *data, u32) {
    Unit *unit = unit_in(context, data[3]);
    // An unconnected rotation has nothing to give: the node keeps its own.
    const bool skip = F == Field::ROTATION && !connected(data[0]);
    if (unit && !skip) {
        const u32 node = named_node(context, *unit, data[1]);
        NodeTransform &t = unit->scene_graph.local[node];
        if (F == Field::POSITION) t.pos = read_slot<Vector3>(context, data[0]);
        if (F == Field::SCALE) t.scale = read_slot<Vector3>(context, data[0]);
        if (F == Field::ROTATION)
            math::matrix3x3_from_quaternion(&t.rot, read_slot<Quaternion>(context, data[0]));
        written(context, *unit, node, data[2]);
    }
    fire_list(context, data + 4);
}

// Getters: +0 unit, +4 node name, +8 output; nothing when the unit is gone.
template <typename T, T (*F)(const Unit &, u32)> void get(FlowContext *context, const u32 *data, u32) {
    if (const Unit *unit = unit_in(context, data[0]))
        write_slot<T>(context, data[2], F(*unit, named_node(context, *unit, data[1])));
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
Vector3 world_position(const Unit &u, u32 node) {
    const Matrix4x4 &m = u.scene_graph.world[node];
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
Quaternion world_rotation(const Unit &u, u32 node) {
    return math::quaternion_from_scaled_matrix4x4(u.scene_graph.world[node]);
}

void translate(FlowContext *context, const u32 *data, u32) {
    if (Unit *unit = unit_in(context, data[0])) {
        const u32 node = named_node(context, *unit, data[1]);
        if (flow::move_node(unit->reference, unit->scene_graph, node, context, data[2], data[3]) &&
            connected(data[4]) && read_bool(context, data[4]))
            flow::mark_kinematic_teleport(*unit);
    }
    fire_list(context, data + 5);
}

void rotate(FlowContext *context, const u32 *data, u32) {
    if (Unit *unit = unit_in(context, data[0])) {
        const u32 node = named_node(context, *unit, data[1]);
        Matrix3x3 &r = unit->scene_graph.local[node].rot;
        Matrix3x3 m;
        if (connected(data[2])) {
            math::matrix3x3_from_quaternion(&m, read_slot<Quaternion>(context, data[2]));
            math::multiply_matrix3x3(&r, m, r);
        }
        if (connected(data[3])) {
            const Vector3 w = read_slot<Vector3>(context, data[3]);
            const float dt = flow::frame_time(context);
            const Vector3 e = {w.x * dt * 0.0055555557f * 3.1415927f, w.y * dt * 0.0055555557f * 3.1415927f,
                               w.z * dt * 0.0055555557f * 3.1415927f};
            math::matrix3x3_from_quaternion(&m, math::quaternion_from_euler(e));
            math::multiply_matrix3x3(&r, m, r);
        }
        written(context, *unit, node, data[4]);
    }
    fire_list(context, data + 5);
}

// A name id of 0 is the root; a name the unit lacks gives -1.
i32 link_node(const Unit &unit, u32 name) {
    return name ? unit.find_node(name) : 0;
}

// Port 0 links, port 1 unlinks; compiled data has no other port.
void link(FlowContext *context, const u32 *data, u32 entry) {
    Unit *child = unit_in(context, data[0]);
    const u32 port = entry >> 16;
    if (!child || port > 1) return;
    if (port == 1) {
        child->world->unlink_unit(child);
        fire_list(context, data + 4, 1);
        return;
    }
    Unit *parent = unit_in(context, data[2]);
    if (!parent) return;
    const i32 child_node = link_node(*child, data[1]), parent_node = link_node(*parent, data[3]);
    if (child_node < 0 || parent_node < 0 || World::link_makes_loop(child, parent)) return;
    child->world->link_unit(child, child_node, parent, u16(parent_node));
    fire_list(context, data + 4, 0);
}

void set_visibility(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[2])) return;
    Unit *unit = unit_in(context, data[0]);
    if (!unit) return;
    const bool visible = read_bool(context, data[2]);
    const u64 group = read_slot<u64>(context, data[1]);
    if (group)
        unit->set_visibility(u32(group >> 32), visible);
    else
        unit->set_unit_visibility(visible, UNIT_ALL_CONTEXTS, false);
    fire_list(context, data + 3);
}

void update(FlowContext *context, const u32 *data, u32) {
    if (Unit *unit = unit_in(context, data[0])) unit->world->update_unit(unit);
    fire_list(context, data + 1);
}

} // namespace

TriggerFunction unit_transform_trigger(u32 type) {
    switch (type) {
    case 4:
        return set_unit_pose;
    case 26:
        return get<Vector3, local_position>;
    case 100:
        return set_local<Field::POSITION>;
    case 98:
        return get<Quaternion, local_rotation>;
    case 97:
        return set_local<Field::ROTATION>;
    case 275:
        return set_local<Field::SCALE>;
    case 276:
        return get<Vector3, local_scale>;
    case 141:
        return get<Vector3, world_position>;
    case 142:
        return get<Quaternion, world_rotation>;
    case 117:
        return translate;
    case 146:
        return rotate;
    case 41:
        return link;
    case 27:
        return set_visibility;
    case 247:
        return update;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
