/*
 * Does the quaternion arithmetic and the root node updates behind a unit's locomotion. An update
 * can take the pose its animation leads to from root_motion_target, get a rotation towards it from
 * root_motion_turn, and store the result with write_root_node. Only that last step changes a unit;
 * the rest compute from their arguments and keep no state. Reading and writing both go to node 0
 * of the scene graph, so that node must exist.
 */
#include "application/extensions/locomotion_math.h"

#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen::extensions {

Quaternion quaternion_product(const Quaternion &a, const Quaternion &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quaternion blend_shorter_arc(const Quaternion &a, const Quaternion &b, float s) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so a is negated when the dot product is negative. From (0,
    // 0, 0, 1) to (0, 0, 0, -1) the dot is -1 and the blend stays at (0, 0, 0, -1) for any s,
    // instead of passing through zero.
    const float sign = dot >= 0.0f ? 1.0f : -1.0f;
    // a + s(b - a) on the near side; -a + s(b + a) on the far one.
    Quaternion q = {sign * a.x + s * (b.x - sign * a.x), sign * a.y + s * (b.y - sign * a.y),
                    sign * a.z + s * (b.z - sign * a.z), sign * a.w + s * (b.w - sign * a.w)};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length == 0.0f) return {0, 0, 0, 1};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

namespace {

Vector3 normalised_or_zero(const Vector3 &v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length < 0.0001f) return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

Quaternion look_rotation_flat(float x, float y) {
    const Vector3 forward = normalised_or_zero({x, y, 0.0f});
    // (0, 0, 1) less its part along a flat forward is itself.
    const float along = forward.z;
    const Vector3 up = normalised_or_zero({-along * forward.x, -along * forward.y, 1.0f - along * forward.z});
    const Vector3 right = {forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
                           forward.x * up.y - forward.y * up.x};
    Matrix3x3 m;
    // The axes go in as rows. For the direction (0, 1) they are (1, 0, 0), (0, 1, 0) and (0, 0,
    // 1), the identity matrix.
    const Vector3 rows[3] = {right, forward, up};
    for (u32 r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return math::quaternion_from_matrix3x3(m);
}

float quaternion_yaw(const Quaternion &q) {
    // Both arguments grow with the squared length of q, so q need not be normalised.
    return std::atan2(2.0f * (q.x * q.y + q.z * q.w), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z);
}

LocalTransform root_motion_target(const Unit &unit) {
    const LocalTransform &root = unit.scene_graph.local[0];
    const AnimationBlender *blender = unit.animation_blender;
    if (!blender || blender->root_mode != 0) return root;
    LocalTransform bone;
    math::matrix3x3_from_quaternion(&bone.rot, blender->root_rotation);
    bone.pos = blender->root_translation;
    bone.scale = blender->root_scale;
    return LocalTransform::multiply(bone, root);
}

Quaternion root_motion_turn(const Quaternion &qc, const Quaternion &qt, float scale) {
    const float n = qc.x * qc.x + qc.y * qc.y + qc.z * qc.z + qc.w * qc.w;
    // Dividing by the squared length admits a qc that is not normalised; a zero qc skips the
    // division.
    const float k = n == 0.0f ? 1.0f : 2.0f / n;
    const Vector3 up = {k * (qc.x * qc.z + qc.w * qc.y), k * (qc.y * qc.z - qc.w * qc.x),
                        1.0f - k * (qc.x * qc.x + qc.y * qc.y)};
    const float inverse = n == 0.0f ? 1.0f : 1.0f / n;
    const Quaternion conjugate = {-qc.x * inverse, -qc.y * inverse, -qc.z * inverse, qc.w * inverse};
    const Quaternion d = quaternion_product(conjugate, qt);
    const float yaw =
        std::atan2(2.0f * (d.w * d.z + d.x * d.y), d.w * d.w + d.x * d.x - d.y * d.y - d.z * d.z);
    // A quaternion holds half its angle: a relative yaw of 90 degrees at scale 0.5 turns by 45, so
    // h is 22.5 degrees. Scale 0 gives back qc.
    const float h = yaw * scale * 0.5f;
    const float s = std::sin(h);
    return quaternion_product(qc, {up.x * s, up.y * s, up.z * s, std::cos(h)});
}

void write_root_node(Unit &unit, const Vector3 &position, const Quaternion *rotation) {
    LocalTransform &root = unit.scene_graph.local[0];
    root.pos = position;
    // Without a rotation the node keeps its old one; the scale is left alone either way.
    if (rotation) math::matrix3x3_from_quaternion(&root.rot, *rotation);
    unit.scene_graph.mark_changed(0);
    unit.world->set_moving(&unit, 5);
}

} // namespace tarrowen::extensions
