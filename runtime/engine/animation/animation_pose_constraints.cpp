/*
 * Pose callbacks that adjust a sampled pose in place, each reading its parameters as words at
 * fixed byte offsets in its constraint record. The position and aim kinds work in world space:
 * they need the machine's scene graph, read a target matrix from the machine and weigh each bone
 * by the layer weight times a weight set entry. The rotation kind works on local rotations alone
 * and gets its numbers from expressions. All three leave the pose untouched when their kind is not
 * enabled for the unit. They keep nothing from one call to the next.
 */
#include "engine/animation/animation_constraint_kinds.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/utility/math_helpers.h"

// The stateless kinds: position, aim and rotation.

namespace tarrowen::animation_constraint {

namespace {

Vector3 position_of(const Matrix4x4 &m) {
    return row(m, 3);
}

// The record's bone weight set, one weight per bone of the skeleton; `count` drops to the bones
// that have both a weight and a place in the pose.
const float *weight_set(const AnimationStateMachine &machine, const u8 *record, const ConstraintSkeleton &s,
                        const AnimationPoseView &view, u32 &count) {
    const Array<float> &set = machine.resource->bone_weight_sets[word(record, 4)];
    count = view.count < s.bone_count ? view.count : s.bone_count;
    if (set.size() < count) count = set.size();
    return set.data();
}

} // namespace

// Moves the weighted bones towards the target's world position. The pose is laid into a working
// copy of the scene graph, moved there in world space, and only the nodes marked as modified are
// read back.
TARROWEN_CONSTRAINT_CALLBACK(position_constraint) {
    const ConstraintData d = unpack(data);
    if (!enabled(*d.machine, unit, POSITION_CONSTRAINT) || !d.machine->scene_graph) return;
    ConstraintSkeleton &s = *d.skeleton;
    SceneGraph &working = s.working;
    // The steps build on each other: the working graph first takes the live graph's pose, then the
    // bones of this pose, and only update_transforms brings the world matrices read below in line
    // with both.
    copy_scene_graph_pose(*d.machine->scene_graph, s);
    s.modified.clear_all();
    write_bones_to_graph(record, s.bone_to_node, working);
    working.update_transforms();

    const Vector3 t = position_of(d.machine->targets[word(d.record, 8)]);
    u32 count;
    const float *m = weight_set(*d.machine, d.record, s, record, count);
    for (u32 b = 1; b < count; ++b) {
        const float w = layer_weight * m[b];
        const u32 node = s.bone_to_node[b];
        // Written as a negated test so that a NaN weight is skipped along with zero and negative
        // ones.
        if (!(w > 0.0f) || node == ConstraintSkeleton::NONE) continue;
        float *p = working.world[node].m[3];
        p[0] = (1.0f - w) * p[0] + w * t.x;
        p[1] = (1.0f - w) * p[1] + w * t.y;
        p[2] = (1.0f - w) * p[2] + w * t.z;
        // Node k is marked by bit k + 1, so node 40 sets bit 9 of word 1. Bit 0 belongs to no node
        // and is set along with any mark.
        s.modified.words[(node + 1) >> 5] |= 1u << ((node + 1) & 31);
        s.modified.words[0] |= 1;
    }
    read_bones_from_graph(working, s.bone_to_node, record, s.modified);
}

// Turns bones so that they keep the relation to the target that the sampled pose had to the
// reference bone. Both r and q1 come from the sampled pose, which the loop does not write, while
// the current and parent matrices come from the record, which it does.
TARROWEN_CONSTRAINT_CALLBACK(aim_constraint) {
    const ConstraintData d = unpack(data);
    if (!enabled(*d.machine, unit, AIM_CONSTRAINT) || !d.machine->scene_graph) return;
    const ConstraintSkeleton &s = *d.skeleton;
    const SceneGraph &graph = *d.machine->scene_graph;
    const u32 *to_bone = s.node_to_bone;
    const u32 reference = s.bone_to_node[word(d.record, 12)];
    if (reference == ConstraintSkeleton::NONE) return;
    const Vector3 r = position_of(bone_world_pose(graph, reference, to_bone, sampled));
    const Vector3 t = position_of(d.machine->targets[word(d.record, 8)]);
    u32 count;
    const float *m = weight_set(*d.machine, d.record, s, record, count);
    for (u32 b = 1; b < count; ++b) {
        const u32 node = s.bone_to_node[b];
        if (m[b] == 0.0f || node == ConstraintSkeleton::NONE) continue;
        // Aiming turns a bone relative to its parent's frame: an unparented bone has none.
        const u32 parent = child_parent(graph, node);
        if (parent == ConstraintSkeleton::NONE) continue;
        const Matrix4x4 a = bone_world_pose(graph, node, to_bone, sampled);
        const Matrix4x4 bw = bone_world_pose(graph, node, to_bone, record);
        const Matrix4x4 c = bone_world_pose(graph, parent, to_bone, record);
        const Quaternion q1 = aim_rotation(position_of(a), r);
        if (q1.x == 0.0f && q1.y == 0.0f && q1.z == 0.0f && q1.w == 0.0f) return;
        const Quaternion q2 = aim_rotation(position_of(bw), t);
        // Undoing the aim at the reference and applying the aim at the target carries the sampled
        // rotation over with its offset. If both aims are equal, g is just the sampled rotation.
        const Quaternion g = multiply(multiply(q2, inverse(q1)), math::quaternion_from_scaled_matrix4x4(a));
        const float w = layer_weight * m[b];
        const Quaternion q = math::quaternion_from_scaled_matrix4x4(bw);
        Quaternion n;
        // When g and q lie on opposite sides, the other branch interpolates from -q to g, which is
        // the same start rotation by the shorter way. At w = 0 it yields -q, still the bone's
        // current rotation.
        if (g.x * q.x + g.y * q.y + g.z * q.z + g.w * q.w >= 0.0f)
            n = {q.x + (g.x - q.x) * w, q.y + (g.y - q.y) * w, q.z + (g.z - q.z) * w, q.w + (g.w - q.w) * w};
        else
            n = {(g.x + q.x) * w - q.x, (g.y + q.y) * w - q.y, (g.z + q.z) * w - q.z, (g.w + q.w) * w - q.w};
        const float l = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w);
        n = l > 0.0f ? Quaternion{n.x / l, n.y / l, n.z / l, n.w / l} : Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        // The blend is done in world space, but the pose stores local rotations, so the parent's
        // world rotation is taken out again.
        record.rotations[b] = multiply(inverse(math::quaternion_from_scaled_matrix4x4(c)), n);
    }
}

TARROWEN_CONSTRAINT_CALLBACK(rotation_constraint) {
    const ConstraintData d = unpack(data);
    if (!enabled(*d.machine, unit, ROTATION_CONSTRAINT)) return;
    const u32 source = word(d.record, 4), destination = word(d.record, 8);
    // The bone indices are checked against the pose itself, as they are used on its arrays
    // directly.
    if (source >= record.count || destination >= record.count) return;
    const Quaternion q = record.rotations[source];
    const float degrees = 57.295776f;
    // Splits the rotation into X, Y and Z angles in degrees, the unit the expressions work in. The
    // sine is clamped because rounding can push it just past 1, where asinf returns NaN.
    const float angles[3] = {
        atan2f(-2.0f * (q.y * q.z - q.w * q.x), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z) * degrees,
        asinf(fminf(fmaxf(2.0f * q.x * q.z + 2.0f * q.w * q.y, -1.0f), 1.0f)) * degrees,
        atan2f(-2.0f * (q.x * q.y - q.w * q.z), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z) * degrees,
    };
    enum : u32 { AREA = 36, FIRST_EXPRESSION = 12 };
    float values[6];
    u32 seed = 0;
    for (u32 i = 0; i < 6; ++i)
        values[i] = evaluate(*d.machine, d.record, AREA, word(d.record, FIRST_EXPRESSION + 4 * i), seed);
    // Expressions 0 to 2 are offsets and 3 to 5 factors, one per axis. An angle of 90 with factor
    // 0.5 and offset 10 gives 55 degrees, or about 0.96 radians.
    float radians[3];
    for (u32 i = 0; i < 3; ++i)
        radians[i] = (angles[i] * values[3 + i] + values[i]) * 0.0055555557f * 3.1415927f;
    record.rotations[destination] = math::quaternion_from_euler(Vector3{radians[0], radians[1], radians[2]});
}

} // namespace tarrowen::animation_constraint
