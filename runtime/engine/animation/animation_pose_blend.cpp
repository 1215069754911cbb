/*
 * Combines poses bone by bone, writing the result over the target, so the order of calls matters:
 * a call builds on what the one before it left. Positions are interpolated linearly and rotations
 * go through nlerp, while additive deltas are turned onto the rotation already there. The kernels
 * check no bounds: n must fit the arrays of the views passed in, and the mask where one is given.
 * They allocate nothing and keep no state between calls.
 */
#include "engine/animation/animation_pose_blend.h"

#include <cmath>
#include <cstring>

namespace tarrowen::animation_pose_blend {

namespace {

bool equal(const Quaternion &a, const Quaternion &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

Vector3 lerp(const Vector3 &a, const Vector3 &b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Quaternion multiply(const Quaternion &a, const Quaternion &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Weight 1 returns before anything is written and weight 0 copies the base, so neither end picks
// up rounding. Between them the position is target x w + base x (1 - w): with w = 0.25, a target
// of 8 and a base of 4 give 2 + 3 = 5.
void blend_bone(const AnimationPoseView &base, float w, const AnimationPoseView &target, u32 b) {
    if (w == 1.0f) return;
    if (w == 0.0f) {
        target.positions[b] = base.positions[b];
        target.rotations[b] = base.rotations[b];
        return;
    }
    const Vector3 p = target.positions[b], q = base.positions[b];
    target.positions[b] = {p.x * w + q.x * (1.0f - w), p.y * w + q.y * (1.0f - w),
                           p.z * w + q.z * (1.0f - w)};
    nlerp(target.rotations[b], base.rotations[b], target.rotations[b], w);
}

} // namespace

void nlerp(Quaternion &out, const Quaternion &a_in, const Quaternion &b, float t) {
    // Returning without a write is enough for the callers here, since the out they pass already
    // holds a or b. Out may alias either input: it is written only after q is complete.
    if (equal(a_in, b)) return;
    Quaternion a = a_in;
    // q and -q are the same rotation. A negative dot product means the two lie on opposite sides,
    // and interpolating them as they are would take the long way round.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f) a = {-a.x, -a.y, -a.z, -a.w};
    const Quaternion q = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t};
    const float length = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    out = length == 0.0f ? Quaternion{0, 0, 0, 1}
                         : Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

void copy(const AnimationPoseView &target, const AnimationPoseView &source, u32 n) {
    memcpy(target.rotations, source.rotations, n * sizeof(Quaternion));
    memcpy(target.positions, source.positions, n * sizeof(Vector3));
    memcpy(target.scales, source.scales, n * sizeof(Vector3));
}

void blend_poses_weighted(const AnimationPoseView &target, float a, const AnimationPoseView &source, float w,
                          u32 n) {
    // With nothing accumulated the target's contents do not count. The copy is also the one path
    // here that sets the scales.
    if (a == 0.0f) {
        copy(target, source, n);
        return;
    }
    // Equal weights of 1 give t = 1/2 for the second pose and 1/3 for the third, so each ends with
    // a third of the result. For that, a has to grow by w between calls.
    const float t = w / (a + w);
    for (u32 b = 0; b < n; ++b) {
        target.positions[b] = lerp(target.positions[b], source.positions[b], t);
        nlerp(target.rotations[b], target.rotations[b], source.rotations[b], t);
    }
}

void blend_layer_masked(const AnimationPoseView &base, float layer_weight, const float *bone_weights,
                        const AnimationPoseView &target, u32 n) {
    for (u32 b = 0; b < n; ++b)
        blend_bone(base, layer_weight * bone_weights[b], target, b);
}

void blend_layer_uniform(const AnimationPoseView &base, float layer_weight, const AnimationPoseView &target,
                         u32 n) {
    for (u32 b = 0; b < n; ++b)
        blend_bone(base, layer_weight, target, b);
}

void add_pose(const AnimationPoseView &target, const AnimationPoseView &delta, float weight,
              const float *bone_weights, u32 n) {
    for (u32 b = 0; b < n; ++b) {
        const float w = bone_weights ? weight * bone_weights[b] : weight;
        if (w == 0.0f) continue;
        const Vector3 dp = delta.positions[b], ds = delta.scales[b];
        Vector3 &p = target.positions[b];
        p = {p.x + w * dp.x, p.y + w * dp.y, p.z + w * dp.z};
        const Quaternion d = delta.rotations[b];
        if (!(d.x == 0.0f && d.y == 0.0f && d.z == 0.0f && d.w == 1.0f)) {
            const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
            const Vector3 axis =
                length == 0.0f ? Vector3{1, 0, 0} : Vector3{d.x / length, d.y / length, d.z / length};
            // A 90 degree delta has |v| = w = 0.7071, so atan2f gives 0.7854, half its angle. At
            // weight 0.5 this becomes 0.3927, a turn of 45 degrees.
            const float half = atan2f(length, d.w) * w; // (2 atan2(|v|, w)) x w / 2
            const float s = sinf(half);
            target.rotations[b] =
                multiply(target.rotations[b], {axis.x * s, axis.y * s, axis.z * s, cosf(half)});
        }
        Vector3 &s = target.scales[b];
        // The scale delta is a difference, not a factor: zero leaves the target's scale as it is.
        s = {s.x + w * ds.x, s.y + w * ds.y, s.z + w * ds.z};
    }
}

} // namespace tarrowen::animation_pose_blend
