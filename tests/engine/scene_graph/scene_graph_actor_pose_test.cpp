/*
 * Checks what happens when a node's world position and rotation are set from outside through
 * set_world_pose_from_actor. Both tests build a parent and a child, bring the world matrices up to
 * date, then pose one node and read back its local transform and world matrix. The first covers a
 * child under an unevenly scaled parent, the second a quaternion without a direction and a parent
 * without an inverse.
 */
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/math_helpers.h"
#include "support/test_allocator.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Rows are the turned axes: x goes to (c, s, 0), so a positive angle turns x towards y.
LocalTransform turned_about_z(float radians_z, Vector3 pos, Vector3 scale) {
    const float c = cosf(radians_z), s = sinf(radians_z);
    return {{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}}, pos, scale};
}

// Node 0 the parent, node 1 its child, both placed by their locals.
struct TwoNodes {
    TwoNodes(TestAllocator &a, const LocalTransform &parent, const LocalTransform &child) : graph(a, 2) {
        graph.local[0] = parent;
        graph.local[1] = child;
        graph.links[0] = SCENE_GRAPH_ROOT;
        // A link packs the parent's index into the high 16 bits and the kind into the low ones.
        graph.links[1] = (0u << 16) | SCENE_GRAPH_CHILD;
        graph.update_all_transforms();
    }
    SceneGraph graph;
};

bool bits_equal(float a, float b) {
    // Comparing bytes tells 0.0 from -0.0 and catches a last-bit rounding change that a tolerance
    // would hide.
    return memcmp(&a, &b, 4) == 0;
}

TEST(SceneGraphActorPose, ChildKeepsItsLocalScaleBitForBitUnderAScaledParent) {
    TestAllocator a;
    const Vector3 child_scale = {0.3f, 1.7f, 2.9f};
    TwoNodes n(a, turned_about_z(0.4f, {1, 2, 3}, {2.5f, 0.5f, 3}),
               turned_about_z(0.1f, {0, 1, 0}, child_scale));
    // A quaternion holds the half angle, so this pair stands for a turn of 0.7 about z.
    const float s = sinf(0.35f), c = cosf(0.35f);
    n.graph.set_world_pose_from_actor(1, {0, 0, s, c}, {7, 8, 9});

    const LocalTransform &l = n.graph.local[1];
    EXPECT_TRUE(bits_equal(l.scale.x, child_scale.x) && bits_equal(l.scale.y, child_scale.y) &&
                bits_equal(l.scale.z, child_scale.z));
    const Matrix4x4 &w = n.graph.world[1];
    // Exact equality: the translation row has to hold the given position itself, not one rounded
    // on a trip through the parent.
    EXPECT_EQ(w.m[3][0], 7.0f);
    EXPECT_EQ(w.m[3][2], 9.0f);
    // World axis lengths are the local scale times the parent's axis lengths.
    const float expected[3] = {0.3f * 2.5f, 1.7f * 0.5f, 2.9f * 3};
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(sqrtf(w.m[r][0] * w.m[r][0] + w.m[r][1] * w.m[r][1] + w.m[r][2] * w.m[r][2]), expected[r],
                    1e-5f);
    EXPECT_TRUE(n.graph.is_changed(1));
    // Bit 0 is the summary bit of the array; node i has bit i + 1.
    EXPECT_EQ(n.graph.changed.words[0] & 1, 1u);
}

TEST(SceneGraphActorPose, ZeroQuaternionAndZeroScaleParentStayFinite) {
    TestAllocator a;
    struct Case {
        const char *what;
        Vector3 parent_scale;
        Quaternion q;
    } cases[] = {
        {"zero quaternion, root", {1, 1, 1}, {0, 0, 0, 0}},
        {"zero-scale parent", {0, 0, 0}, {0, 0, 0.6f, 0.8f}},
    };
    for (const Case &c : cases) {
        TwoNodes n(a, turned_about_z(0.2f, {0, 0, 0}, c.parent_scale),
                   turned_about_z(0, {1, 0, 0}, {2, 3, 4}));
        const LocalTransform before = n.graph.local[1];
        // The zero-scale case poses the child, the other one the root.
        const u32 node = c.parent_scale.x == 0 ? 1 : 0;
        // No update follows this write, so the setter has to take the scale from the local
        // transform, not from the old world matrix.
        if (node == 0) n.graph.local[0].scale = {2, 3, 4};
        n.graph.set_world_pose_from_actor(node, c.q, {1, 2, 3});
        const float *world = &n.graph.world[node].m[0][0];
        const float *local = &n.graph.local[node].rot.m[0][0];
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(world[i])) << c.what << " world " << i;
        // From rot on lie nine floats of rotation, three of position and three of scale.
        for (int i = 0; i < 15; ++i)
            EXPECT_TRUE(std::isfinite(local[i])) << c.what << " local " << i;
        if (node == 0) {
            // The identity rotation, scaled by the node's scale.
            const float diagonal[3] = {2, 3, 4};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(n.graph.world[0].m[r][k], r == k ? diagonal[r] : 0.0f) << c.what;
        } else {
            // A singular parent leaves the local transform as it was.
            EXPECT_EQ(memcmp(&n.graph.local[1], &before, sizeof before), 0) << c.what;
        }
    }
}

} // namespace
