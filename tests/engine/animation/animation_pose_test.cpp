/*
 * Poses are built on test allocators that record their blocks, which lets the tests check the
 * size, alignment, initial contents and release order of the three arrays behind a pose. An empty
 * pose and the state left after release are covered too.
 */
#include "engine/animation/animation_pose.h"

#include "release_order_allocator.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

bool aligned16(const void *p) {
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

TEST(AnimationPose, HoldsIdentityTransformsInPaddedAlignedArrays) {
    // A vector takes 12 bytes and the array is rounded up to a multiple of 16: one bone needs 12
    // and gets 16, five need 60 and get 64, while four fill 48 exactly.
    const struct {
        u32 bones;
        u64 vector_bytes;
    } cases[] = {{1, 16}, {3, 48}, {4, 48}, {5, 64}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bones);
        TestAllocator a;
        AnimationPose pose(a, c.bones);
        EXPECT_EQ(pose.allocator, &a);
        EXPECT_EQ(pose.count, c.bones);
        EXPECT_EQ(pose.capacity, c.bones);
        ASSERT_EQ(a.blocks.size(), 3u); // nothing but the three arrays
        EXPECT_EQ(a.blocks.at(pose.rotations), 16u * c.bones);
        EXPECT_EQ(a.blocks.at(pose.positions), c.vector_bytes);
        EXPECT_EQ(a.blocks.at(pose.scales), c.vector_bytes);
        EXPECT_TRUE(aligned16(pose.rotations) && aligned16(pose.positions) && aligned16(pose.scales));
        for (u32 i = 0; i < c.bones; ++i) {
            const Quaternion &q = pose.rotations[i];
            EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1) << i;
            const Vector3 &p = pose.positions[i], &s = pose.scales[i];
            EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0) << i;
            EXPECT_TRUE(s.x == 1 && s.y == 1 && s.z == 1) << i;
        }
        pose.release();
        EXPECT_TRUE(a.blocks.empty());
    }
}

TEST(AnimationPose, NoBonesTouchNothing) {
    TestAllocator a;
    AnimationPose pose(a, 0);
    EXPECT_EQ(pose.count, 0u);
    EXPECT_EQ(pose.capacity, 0u);
    EXPECT_EQ(a.allocations, 0u);
    // Release has to cope with a pose that owns no arrays.
    pose.release();
    EXPECT_TRUE(a.blocks.empty());
}

TEST(AnimationPose, ReleaseReturnsRotationsPositionsScalesInOrder) {
    ReleaseOrderAllocator a;
    AnimationPose pose(a, 2);
    // The pointers are saved before the release, which clears them in the pose.
    const std::vector<void *> expected = {pose.rotations, pose.positions, pose.scales};
    const AnimationPoseView view = pose.view();
    EXPECT_EQ(view.count, 2u);
    EXPECT_EQ(view.positions, pose.positions);
    pose.release();
    EXPECT_EQ(a.freed, expected);
    EXPECT_EQ(pose.count, 0u);
    EXPECT_EQ(pose.rotations, nullptr);
}

} // namespace
