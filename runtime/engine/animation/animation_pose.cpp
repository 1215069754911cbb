/*
 * Allocates the three arrays of a pose and returns them to the same allocator. A new pose holds
 * identity bones, with no rotation, zero position and unit scale, so it can be read before
 * anything is evaluated into it.
 */
#include "engine/animation/animation_pose.h"

#include "foundation/memory/allocator.h"

namespace tarrowen {

AnimationPose::AnimationPose(Allocator &a, u32 bone_count)
    : allocator(&a), count(bone_count), capacity(bone_count) {
    if (bone_count == 0) return;
    rotations = static_cast<Quaternion *>(a.allocate(u64(bone_count) * sizeof(Quaternion), 16).pointer);
    const u64 vector_bytes = animation_pose::vector_array_bytes(bone_count);
    positions = static_cast<Vector3 *>(a.allocate(vector_bytes, 16).pointer);
    scales = static_cast<Vector3 *>(a.allocate(vector_bytes, 16).pointer);
    for (u32 i = 0; i < bone_count; ++i) {
        rotations[i] = {0.0f, 0.0f, 0.0f, 1.0f};
        positions[i] = {0.0f, 0.0f, 0.0f};
        scales[i] = {1.0f, 1.0f, 1.0f};
    }
}

void AnimationPose::release() {
    if (allocator) {
        allocator->deallocate(rotations);
        allocator->deallocate(positions);
        allocator->deallocate(scales);
    }
    // Clearing pointers and counts keeps a released pose from referring to returned memory.
    rotations = nullptr;
    positions = nullptr;
    scales = nullptr;
    count = 0;
    capacity = 0;
}

} // namespace tarrowen
