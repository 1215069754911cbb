#include "application/flow/flow_nodes_camera.h"

#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/flow/flow_window_size.h"
#include "application/flow/runtime.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/scene/camera.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list;
using flow::MOVING_FRAMES;
using flow::read_slot;
using flow::unit_in;
using flow::write_slot;

// Node data: +0 unit slot, +4 camera slot. The camera in the camera slot when that is connected
// (none when it holds null), else every camera of the unit.
template <typename F> void for_each_camera(const FlowContext *context, const u32 *data, F f) {
    if (connected(data[1])) {
        if (Camera *camera = read_slot<Camera *>(context, data[1])) f(*camera);
        return;
    }
    if (Unit *unit = unit_in(context, data[0]))
        for (Camera *camera : unit->cameras)
            f(*camera);
}

Camera *first_camera(const FlowContext *context, const u32 *data) {
    Camera *first = nullptr;
    for_each_camera(context, data, [&](Camera &c) {
        if (!first) first = &c;
    });
    return first;
}

void keep_moving(const FlowContext *context, u32 unit_slot) {
    if (Unit *unit = unit_in(context, unit_slot)) unit->world->set_moving(unit, MOVING_FRAMES);
}

void set_local_position(FlowContext *context, const u32 *data, u32) {
    if (connected(data[0]) && connected(data[2])) {
        const Vector3 position = read_slot<Vector3>(context, data[2]);
        for_each_camera(context, data, [&](Camera &c) {
            c.scene_graph->local[c.node].pos = position;
            c.scene_graph->mark_changed(c.node);
        });
        keep_moving(context, data[0]);
    }
    fire_list(context, data + 3);
}

void set_local_rotation(FlowContext *context, const u32 *data, u32) {
    if (connected(data[0]) && connected(data[2])) {
        const Quaternion rotation = read_slot<Quaternion>(context, data[2]);
        for_each_camera(context, data,
                        [&](Camera &c) { flow::set_node_rotation(*c.scene_graph, c.node, rotation); });
        keep_moving(context, data[0]);
    }
    fire_list(context, data + 3);
}

void move(FlowContext *context, const u32 *data, u32) {
    if (connected(data[0])) {
        const UnitReference unit = flow::unit_reference_in(context, data[0]);
        for_each_camera(context, data, [&](Camera &c) {
            flow::move_node(unit, *c.scene_graph, c.node, context, data[2], data[3]);
        });
    }
    fire_list(context, data + 4);
}

// The getters and conversions read the first camera; nothing without one.
template <void (*F)(FlowContext *, const u32 *, const Camera &)>
void with_first(FlowContext *context, const u32 *data, u32) {
    if (!connected(data[0])) return;
    if (const Camera *c = first_camera(context, data)) F(context, data, *c);
}

void local_position(FlowContext *context, const u32 *data, const Camera &c) {
    write_slot<Vector3>(context, data[2], c.scene_graph->local[c.node].pos);
}
void local_rotation(FlowContext *context, const u32 *data, const Camera &c) {
    write_slot<Quaternion>(context, data[2],
                           math::quaternion_from_matrix3x3(c.scene_graph->local[c.node].rot));
}
Vector3 translation(const Matrix4x4 &m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
void world_position(FlowContext *context, const u32 *data, const Camera &c) {
    write_slot<Vector3>(context, data[2], translation(c.pose()));
}
void world_rotation(FlowContext *context, const u32 *data, const Camera &c) {
    write_slot<Quaternion>(context, data[2], math::quaternion_from_scaled_matrix4x4(c.pose()));
}

Vector3 screen_point(const FlowContext *context, const u32 *data, const Camera &c) {
    u32 width, height;
    flow::window_size(context, width, height);
    const Vector3 screen = read_slot<Vector3>(context, data[2]);
    return Camera::screen_to_world(c, screen.x, screen.y, read_slot<float>(context, data[3]), width, height);
}

void screen_to_world(FlowContext *context, const u32 *data, const Camera &c) {
    if (!connected(data[2]) || !connected(data[3])) return;
    write_slot<Vector3>(context, data[4], screen_point(context, data, c));
}

void screen_direction(FlowContext *context, const u32 *data, const Camera &c) {
    if (!connected(data[2]) || !connected(data[3])) return;
    const Vector3 p = screen_point(context, data, c), eye = translation(c.pose());
    const Vector3 d = {p.x - eye.x, p.y - eye.y, p.z - eye.z};
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    const Vector3 out =
        length < 0.0001f ? Vector3{0, 0, 0} : Vector3{d.x / length, d.y / length, d.z / length};
    write_slot<Vector3>(context, data[4], out);
}

void world_to_screen(FlowContext *context, const u32 *data, const Camera &c) {
    if (!connected(data[2])) return;
    u32 width, height;
    flow::window_size(context, width, height);
    float depth;
    const Vector2 s = Camera::world_to_screen(c, read_slot<Vector3>(context, data[2]), width, height, depth);
    write_slot<Vector3>(context, data[3], Vector3{s.x, s.y, 0.0f});
    write_slot<float>(context, data[4], depth);
}

void point_in_view(FlowContext *context, const u32 *data, const Camera &c) {
    if (!connected(data[2])) return;
    u32 width, height;
    flow::window_size(context, width, height);
    float distance;
    const bool inside = Camera::inside_frustum(c, read_slot<Vector3>(context, data[2]), width, height, distance);
    write_slot<u32>(context, data[3], inside);
    write_slot<float>(context, data[4], distance);
}

} // namespace

TriggerFunction camera_trigger(u32 type) {
    switch (type) {
    case 110:
        return set_local_position;
    case 111:
        return with_first<local_position>;
    case 112:
        return set_local_rotation;
    case 113:
        return with_first<local_rotation>;
    case 114:
        return with_first<world_position>;
    case 115:
        return with_first<world_rotation>;
    case 116:
        return move;
    case 255:
        return with_first<screen_to_world>;
    case 256:
        return with_first<world_to_screen>;
    case 257:
        return with_first<point_in_view>;
    case 266:
        return with_first<screen_direction>;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
