#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Allocator;

// A borrowed view of a pose's arrays, as the blend kernels and pose callbacks receive it.
struct AnimationPoseView {
    u32 count;
    Quaternion *rotations;
    Vector3 *positions;
    Vector3 *scales;
};

// One local transform per bone of a skeleton in three parallel arrays, each 16-byte aligned; the
// position and scale arrays are padded to whole 16-byte blocks so that kernels may read them four
// floats at a time. Bone i is (rotations[i], positions[i], scales[i]).
//
// The pose has no destructor: its owner calls `release` where it keeps the pose, as the pose
// often lives inside records that are moved by byte copy.
struct AnimationPose {
    AnimationPose() = default;
    // Identity rotations, zero positions and unit scales for `bone_count` bones; the three arrays
    // are the only allocations. No bones allocate nothing.
    AnimationPose(Allocator &allocator, u32 bone_count);

    // Returns the rotations, positions and scales, in that order, to the allocator and leaves an
    // empty pose.
    void release();

    AnimationPoseView view() const { return {count, rotations, positions, scales}; }

    Allocator *allocator = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    Quaternion *rotations = nullptr;
    Vector3 *positions = nullptr;
    Vector3 *scales = nullptr;
};

// The same buffer under the name the physics side gives it.
using AnimationPoseBuffer = AnimationPose;

namespace animation_pose {
// Bytes of a position or scale array of n bones: 12 per bone, padded to a multiple of 16.
inline u64 vector_array_bytes(u32 n) {
    return (u64(n) * sizeof(Vector3) + 15) & ~u64(15);
}
} // namespace animation_pose

} // namespace tarrowen
