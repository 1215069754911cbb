/*
 * Runs the camera nodes: camera_trigger picks a function by node type, and that function finds its
 * cameras through the node's camera or unit slot. Setters and the move node act on each camera
 * found and then fire the out list, even when there was nothing to act on. Getters and conversions
 * go through with_first, which hands them one camera; they write output slots and fire nothing.
 * Poses are changed in the cameras' scene graphs, not in the camera objects.
 */
#include "application/flow/flow_nodes_camera.h"

#include "application/flow/flow_node_kinds.h"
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
using flow::lists_at;
using flow::MOVING_FRAMES;
using flow::read_slot;
using flow::unit_in;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// The camera in the camera slot when that is connected (none when it holds null), else every camera
// of the unit.
static_assert(flow::same_word("unit camera", kinds::SET_CAMERA_LOCAL_POSITION,
                              kinds::SET_CAMERA_LOCAL_ROTATION, kinds::MOVE_CAMERA,
                              kinds::GET_CAMERA_LOCAL_POSITION, kinds::GET_CAMERA_LOCAL_ROTATION,
                              kinds::GET_CAMERA_WORLD_POSITION, kinds::GET_CAMERA_WORLD_ROTATION,
                              kinds::CAMERA_SCREEN_TO_WORLD, kinds::CAMERA_WORLD_TO_SCREEN,
                              kinds::CAMERA_POINT_IN_VIEW, kinds::CAMERA_SCREEN_DIRECTION));
// The word positions of one node type serve the whole group, which the assertion above makes
// valid. A connected camera slot that holds null ends the search and does not fall back to the
// unit's cameras.
template <typename F> void for_each_camera(const FlowContext *context, const u32 *data, F f) {
    constexpr auto &K = kinds::SET_CAMERA_LOCAL_POSITION;
    if (connected(data[word(K, "camera")])) {
        if (Camera *camera = read_slot<Camera *>(context, data[word(K, "camera")])) f(*camera);
        return;
    }
    if (Unit *unit = unit_in(context, data[word(K, "unit")]))
        for (Camera *camera : unit->cameras)
            f(*camera);
}

// Goes through for_each_camera so that getters choose cameras by the same rule as setters. The
// walk does not stop early; later cameras are passed over. Null comes back for a null camera slot,
// a missing unit or a unit without cameras.
Camera *first_camera(const FlowContext *context, const u32 *data) {
    Camera *first = nullptr;
    for_each_camera(context, data, [&](Camera &c) {
        if (!first) first = &c;
    });
    return first;
}

// The setters write scene graph nodes directly, so the unit's world is told here that the unit
// counts as moving for MOVING_FRAMES. A slot without a unit is ignored.
void keep_moving(const FlowContext *context, u32 unit_slot) {
    if (Unit *unit = unit_in(context, unit_slot)) unit->world->set_moving(unit, MOVING_FRAMES);
}

void set_local_position(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_CAMERA_LOCAL_POSITION;
    // The unit must be connected even if the camera slot names the camera, because keep_moving
    // reaches the world through the unit.
    if (connected(data[word(K, "unit")]) && connected(data[word(K, "position")])) {
        const Vector3 position = read_slot<Vector3>(context, data[word(K, "position")]);
        for_each_camera(context, data, [&](Camera &c) {
            // Writing the local pose in place tells the graph nothing, so mark_changed has to
            // follow for the same node.
            c.scene_graph->local[c.node].pos = position;
            c.scene_graph->mark_changed(c.node);
        });
        keep_moving(context, data[word(K, "unit")]);
    }
    fire_list(context, data + lists_at(K));
}

// Follows the same conditions as the position setter. The rotation goes through set_node_rotation
// because a local pose stores a 3x3 matrix, not the quaternion found in the slot.
void set_local_rotation(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_CAMERA_LOCAL_ROTATION;
    if (connected(data[word(K, "unit")]) && connected(data[word(K, "rotation")])) {
        const Quaternion rotation = read_slot<Quaternion>(context, data[word(K, "rotation")]);
        for_each_camera(context, data,
                        [&](Camera &c) { flow::set_node_rotation(*c.scene_graph, c.node, rotation); });
        keep_moving(context, data[word(K, "unit")]);
    }
    fire_list(context, data + lists_at(K));
}

// Passes the offset and velocity slot words on unread, so move_node decides what an unconnected
// one means. Unlike the setters, it does not call keep_moving but gives move_node the unit
// reference.
void move(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::MOVE_CAMERA;
    if (connected(data[word(K, "unit")])) {
        const UnitReference unit = flow::unit_reference_in(context, data[word(K, "unit")]);
        for_each_camera(context, data, [&](Camera &c) {
            flow::move_node(unit, *c.scene_graph, c.node, context, data[word(K, "offset")],
                            data[word(K, "velocity")]);
        });
    }
    fire_list(context, data + lists_at(K));
}

// The getters and conversions read the first camera; nothing without one.
template <void (*F)(FlowContext *, const u32 *, const Camera &)>
void with_first(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_CAMERA_LOCAL_POSITION;
    // Returning without calling F leaves the output slots as they were, so a reader then sees the
    // value of an earlier run.
    if (!connected(data[word(K, "unit")])) return;
    if (const Camera *c = first_camera(context, data)) F(context, data, *c);
}

void local_position(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::GET_CAMERA_LOCAL_POSITION;
    write_slot<Vector3>(context, data[word(K, "output")], c.scene_graph->local[c.node].pos);
}
void local_rotation(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::GET_CAMERA_LOCAL_ROTATION;
    write_slot<Quaternion>(context, data[word(K, "output")],
                           math::quaternion_from_matrix3x3(c.scene_graph->local[c.node].rot));
}
// Poses here multiply row vectors, so the translation sits in the fourth row and not in the fourth
// column.
Vector3 translation(const Matrix4x4 &m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
void world_position(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::GET_CAMERA_WORLD_POSITION;
    write_slot<Vector3>(context, data[word(K, "output")], translation(c.pose()));
}
void world_rotation(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::GET_CAMERA_WORLD_ROTATION;
    // A world pose can carry scale from parent nodes, so this conversion is the one for scaled
    // matrices, unlike the one used for the local rotation.
    write_slot<Quaternion>(context, data[word(K, "output")],
                           math::quaternion_from_scaled_matrix4x4(c.pose()));
}

// screen_point reads both kinds through the words of CAMERA_SCREEN_TO_WORLD.
static_assert(flow::same_words(kinds::CAMERA_SCREEN_TO_WORLD, kinds::CAMERA_SCREEN_DIRECTION));
// Callers check that the position and depth slots are connected before coming here. The window
// size is fetched on each call, so a resized window counts at once.
Vector3 screen_point(const FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::CAMERA_SCREEN_TO_WORLD;
    u32 width, height;
    flow::window_size(context, width, height);
    const Vector3 screen = read_slot<Vector3>(context, data[word(K, "screen_position")]);
    return Camera::screen_to_world(c, screen.x, screen.y, read_slot<float>(context, data[word(K, "depth")]),
                                   width, height);
}

void screen_to_world(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::CAMERA_SCREEN_TO_WORLD;
    if (!connected(data[word(K, "screen_position")]) || !connected(data[word(K, "depth")])) return;
    write_slot<Vector3>(context, data[word(K, "output")], screen_point(context, data, c));
}

// Writes the unit vector from the camera's eye to the world point under the screen position. With
// the eye at the origin and the point at (0, 3, 4), the length is 5 and the output (0, 0.6, 0.8).
void screen_direction(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::CAMERA_SCREEN_DIRECTION;
    if (!connected(data[word(K, "screen_position")]) || !connected(data[word(K, "depth")])) return;
    const Vector3 p = screen_point(context, data, c), eye = translation(c.pose());
    const Vector3 d = {p.x - eye.x, p.y - eye.y, p.z - eye.z};
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // A point that nearly coincides with the eye has no usable direction; the zero vector avoids
    // dividing by a length near 0.
    const Vector3 out =
        length < 0.0001f ? Vector3{0, 0, 0} : Vector3{d.x / length, d.y / length, d.z / length};
    write_slot<Vector3>(context, data[word(K, "output")], out);
}

void world_to_screen(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::CAMERA_WORLD_TO_SCREEN;
    if (!connected(data[word(K, "world_position")])) return;
    u32 width, height;
    flow::window_size(context, width, height);
    float depth;
    const Vector2 s = Camera::world_to_screen(c, read_slot<Vector3>(context, data[word(K, "world_position")]),
                                              width, height, depth);
    // The screen position slot is a Vector3, so z is filled with 0; the depth goes to its own
    // slot.
    write_slot<Vector3>(context, data[word(K, "screen_position")], Vector3{s.x, s.y, 0.0f});
    write_slot<float>(context, data[word(K, "depth")], depth);
}

void point_in_view(FlowContext *context, const u32 *data, const Camera &c) {
    constexpr auto &K = kinds::CAMERA_POINT_IN_VIEW;
    if (!connected(data[word(K, "world_position")])) return;
    u32 width, height;
    flow::window_size(context, width, height);
    float distance;
    const bool inside = Camera::inside_frustum(
        c, read_slot<Vector3>(context, data[word(K, "world_position")]), width, height, distance);
    // The bool is widened to a word, 0 or 1, as the bool nodes expect. Both outputs are written
    // whether or not the point is inside.
    write_slot<u32>(context, data[word(K, "inside")], inside);
    write_slot<float>(context, data[word(K, "distance")], distance);
}

} // namespace

// Functions that take a camera have to be wrapped in with_first to fit the trigger signature; the
// setters and move already have it and look up cameras themselves.
TriggerFunction camera_trigger(u32 type) {
    switch (type) {
    case kinds::SET_CAMERA_LOCAL_POSITION.type:
        return set_local_position;
    case kinds::GET_CAMERA_LOCAL_POSITION.type:
        return with_first<local_position>;
    case kinds::SET_CAMERA_LOCAL_ROTATION.type:
        return set_local_rotation;
    case kinds::GET_CAMERA_LOCAL_ROTATION.type:
        return with_first<local_rotation>;
    case kinds::GET_CAMERA_WORLD_POSITION.type:
        return with_first<world_position>;
    case kinds::GET_CAMERA_WORLD_ROTATION.type:
        return with_first<world_rotation>;
    case kinds::MOVE_CAMERA.type:
        return move;
    case kinds::CAMERA_SCREEN_TO_WORLD.type:
        return with_first<screen_to_world>;
    case kinds::CAMERA_WORLD_TO_SCREEN.type:
        return with_first<world_to_screen>;
    case kinds::CAMERA_POINT_IN_VIEW.type:
        return with_first<point_in_view>;
    case kinds::CAMERA_SCREEN_DIRECTION.type:
        return with_first<screen_direction>;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
