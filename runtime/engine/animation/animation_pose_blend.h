#pragma once

#include "engine/animation/animation_pose.h"

// The blend kernels of the blender's pose evaluation; each works on the first n bones.
namespace tarrowen::animation_pose_blend {

// Shortest-arc normalised interpolation from a to b by t into out; equal a and b leave out as it
// is, a zero result is the identity.
void nlerp(Quaternion &out, const Quaternion &a, const Quaternion &b, float t);

// A running weighted average: the target (of accumulated weight a) moves towards the source by
// w / (a + w); scales stay the first pose's. With a exactly 0 the source is copied.
void blend_poses_weighted(const AnimationPoseView &target, float a, const AnimationPoseView &source, float w,
                          u32 n);
// Per bone w = layer_weight x bone_weights[b]: the target stays at 1, takes the base at 0, and
// lies between otherwise. Scales are never touched.
void blend_layer_masked(const AnimationPoseView &base, float layer_weight, const float *bone_weights,
                        const AnimationPoseView &target, u32 n);
void blend_layer_uniform(const AnimationPoseView &base, float layer_weight, const AnimationPoseView &target,
                         u32 n);
// Adds the delta scaled by weight (and the mask): positions and scales add, the rotation turns by
// the delta's angle times the weight on the right of the target's.
void add_pose(const AnimationPoseView &target, const AnimationPoseView &delta, float weight,
              const float *bone_weights, u32 n);
void copy(const AnimationPoseView &target, const AnimationPoseView &source, u32 n);

} // namespace tarrowen::animation_pose_blend
