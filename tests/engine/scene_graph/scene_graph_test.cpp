/*
 * Exercises the scene graph's cycle of local transforms, links, changed bits and world matrices.
 * The helpers build small graphs from a list of links, and the tests then mark nodes, run an
 * update and compare the world matrices with products worked out by hand as local times parent.
 * Further tests go the other way, from a world matrix back to a local transform, when a pose is
 * written from outside or a link is cut. The rest covers velocities from two successive poses,
 * copying, resizing and graphs without nodes.
 */
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/math_helpers.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const float PI = 3.14159265358979f;

// Rows are the turned axes and the position is kept apart from them, which matches the row-vector
// order local * parent used in the expected products.
LocalTransform make(float radians_z, Vector3 pos, Vector3 scale = {1, 1, 1}) {
    const float c = cosf(radians_z), s = sinf(radians_z);
    return {{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}}, pos, scale};
}

Matrix4x4 matrix_of(float radians_z, Vector3 pos, Vector3 scale = {1, 1, 1}) {
    return matrix4x4_from_local_transform(make(radians_z, pos, scale));
}

// A filler that none of the cases below can compute, so a byte comparison shows whether an update
// wrote to a node.
const Matrix4x4 OLD = {
    {{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 100, 100, 100}, {100, 100, 100, 100}}};

// The tolerance absorbs rounding from chained products; tests that need an untouched matrix use
// memcmp instead.
void expect_near(const Matrix4x4 &a, const Matrix4x4 &b, const std::string &what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 2e-5f) << what << " [" << r << "][" << c << "]";
}

struct Link {
    u32 kind, parent;
};

// A graph whose node i has a distinct local transform and the given link.
void build(SceneGraph &g, const std::vector<Link> &links) {
    g.allocate_nodes(u32(links.size()));
    for (u32 i = 0; i < g.node_count; ++i) {
        // Angle, position and x scale all depend on the index, so a node computed from the wrong
        // local or the wrong parent gives a visibly different matrix.
        g.local[i] = make(0.3f * float(i + 1), {float(i), 1.0f, -float(i)}, {1.0f + 0.1f * float(i), 1, 2});
        g.links[i] = links[i].parent << 16 | links[i].kind;
        g.names[i] = 1000 + i;
    }
}

// Turns a bit array into node indices. Bit 0 is the summary bit and is skipped, so node i is read
// from bit i + 1: node 2, for example, is bit 3 of word 0.
std::vector<u32> bits_of(const BitArray &b) {
    std::vector<u32> nodes;
    for (u32 i = 1; i < b.bit_count; ++i)
        if ((b.words[i >> 5] >> (i & 31)) & 1) nodes.push_back(i - 1);
    return nodes;
}

class SceneGraphTest : public testing::Test {
protected:
    TestAllocator allocator;
};

enum Kernel { UPDATE, UPDATE_LINKED };

// Nodes are recomputed from their own bit or their parent's, in one pass in index order; others
// keep their old world pose.
TEST_F(SceneGraphTest, KernelsRecomputeChangedNodesAndTheirChildren) {
    const u32 R = SCENE_GRAPH_ROOT, C = SCENE_GRAPH_CHILD, L = SCENE_GRAPH_LINKED, D = SCENE_GRAPH_DETACHED;
    struct Case {
        const char *what;
        std::vector<Link> links;
        std::vector<u32> marked;
        Kernel kernel;
        std::vector<u32> recomputed, reported;
    };
    // Node 0 is the root with children 1 and 3, and node 2 hangs below 1, so a change of the root
    // has to travel two levels.
    const std::vector<Link> tree = {{R, 0}, {C, 0}, {C, 1}, {C, 0}};
    // In the case where a child precedes its parent, node 1 hangs below node 2. The pass reaches 1
    // while 2 is not yet marked, so 1 keeps its old pose and just 0 and 2 are recomputed and
    // reported.
    const Case cases[] = {
        {"no nodes", {}, {}, UPDATE, {}, {}},
        {"no nodes, linked", {}, {}, UPDATE_LINKED, {}, {}},
        {"a leaf", tree, {2}, UPDATE, {2}, {2}},
        {"the root reaches every descendant", tree, {0}, UPDATE, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"a child before its parent waits a pass", {{R, 0}, {C, 2}, {C, 0}}, {0}, UPDATE, {0, 2}, {0, 2}},
        {"a linked node is left alone, its bit still reported", {{R, 0}, {L, 0}}, {1}, UPDATE, {}, {1}},
        {"a linked node is always recomputed when linked",
         {{R, 0}, {L, 0}, {C, 1}},
         {},
         UPDATE_LINKED,
         {1, 2},
         {1, 2}},
        {"a detached node is not a child", {{R, 0}, {C, 0}, {D, 0}}, {0}, UPDATE, {0, 1}, {0, 1}},
        {"a detached node updates like a root", {{R, 0}, {C, 0}, {D, 0}}, {2}, UPDATE, {2}, {2}},
    };
    // Linked nodes index this array with their parent field, not the graph's own nodes.
    const Matrix4x4 external[1] = {matrix_of(1.0f, {5, 6, 7}, {2, 2, 2})};
    for (const Case &c : cases) {
        SceneGraph g(allocator, 0);
        build(g, c.links);
        g.external_parent_poses = external;
        // The filler goes in after build and before the update, so what differs from it afterwards
        // was written by the kernel.
        for (u32 i = 0; i < g.node_count; ++i)
            g.world[i] = OLD;
        for (u32 node : c.marked)
            g.mark_changed(node);
        BitArray out(allocator);
        if (c.kernel == UPDATE)
            g.update_transforms(&out);
        else
            g.update_transforms_linked(&out);

        EXPECT_EQ(bits_of(out), c.reported) << c.what;
        if (!c.reported.empty()) {
            // The summary bit has to be set whenever a node bit is; bits_of skips it, so it is
            // checked here.
            EXPECT_EQ(out.words[0] & 1, 1u) << c.what;
        }
        // Pending marks are used up by the pass, even that of a linked node which UPDATE did not
        // recompute.
        EXPECT_TRUE(bits_of(g.changed).empty()) << c.what;
        for (u32 i = 0; i < g.node_count; ++i) {
            const bool recomputed =
                std::find(c.recomputed.begin(), c.recomputed.end(), i) != c.recomputed.end();
            const std::string what = std::string(c.what) + ", node " + std::to_string(i);
            if (!recomputed) {
                EXPECT_EQ(memcmp(&g.world[i], &OLD, sizeof OLD), 0) << what;
                continue;
            }
            // The expected parent is the graph's own world matrix after the pass, an external
            // pose, or the identity for roots and detached nodes.
            const u32 kind = g.link_kind(i);
            const Matrix4x4 parent = kind == C   ? g.world[g.parent(i)]
                                     : kind == L ? external[g.parent(i)]
                                                 : matrix_of(0, {0, 0, 0});
            expect_near(g.world[i], math::multiply(matrix4x4_from_local_transform(g.local[i]), parent), what);
        }
    }
}

TEST_F(SceneGraphTest, AllTransformsAndWorldPosesWrittenFromOutside) {
    SceneGraph g(allocator, 0);
    build(g,
          {{SCENE_GRAPH_ROOT, 0}, {SCENE_GRAPH_CHILD, 0}, {SCENE_GRAPH_CHILD, 1}, {SCENE_GRAPH_LINKED, 0}});
    // A full update has to clear marks left from before, although it does not need them to choose
    // nodes.
    g.mark_changed(3);
    const Matrix4x4 under = matrix_of(0.5f, {1, 2, 3});
    // The given matrix takes the place of a parent for nodes that are not children. Here that
    // includes linked node 3, while 1 and 2 still follow their chain to node 0.
    g.update_all_transforms(&under);
    EXPECT_TRUE(bits_of(g.changed).empty());
    expect_near(g.world[3], math::multiply(matrix4x4_from_local_transform(g.local[3]), under),
                "linked as a root");
    expect_near(g.world[2],
                math::multiply(matrix4x4_from_local_transform(g.local[2]),
                               math::multiply(matrix4x4_from_local_transform(g.local[1]), g.world[0])),
                "grandchild");

    // Physics moved node 1: its local transform follows, and its child is carried along.
    const Matrix4x4 moved = matrix_of(2.0f, {9, 9, 9}, {1, 3, 1});
    g.world[1] = moved;
    BitArray written(allocator), out(allocator);
    // Highest bit 4 leaves room for four nodes. Bit 2 stands for node 1, and the summary bit stays
    // clear in this input.
    written.grow(4);
    written.words[0] = 1u << 2;
    g.update_from_world_poses(0, written, &out);
    EXPECT_EQ(bits_of(out), (std::vector<u32>{1, 2}));
    // The written pose is the source of truth and has to stay byte for byte; recomputing it from
    // the rebuilt local would bring in rounding.
    EXPECT_EQ(memcmp(&g.world[1], &moved, sizeof moved), 0);
    expect_near(math::multiply(matrix4x4_from_local_transform(g.local[1]), g.world[0]), moved,
                "rebuilt local");
    expect_near(g.world[2], math::multiply(matrix4x4_from_local_transform(g.local[2]), moved), "child");
}

TEST_F(SceneGraphTest, LinkingAndUnlinkingKeepWorldPoses) {
    SceneGraph g(allocator, 0);
    // Two separate branches, 0 with child 1 and 2 with child 3, so that node 1 can move from one
    // to the other.
    build(g, {{SCENE_GRAPH_ROOT, 0}, {SCENE_GRAPH_CHILD, 0}, {SCENE_GRAPH_ROOT, 0}, {SCENE_GRAPH_CHILD, 2}});
    g.update_all_transforms();
    const Matrix4x4 before = g.world[1];

    // The new parent has a higher index than the child. Its world pose has not changed since the
    // last full update, so the result below does not depend on which of the two is computed first.
    g.link_node(1, 3);
    EXPECT_EQ(g.link_kind(1), SCENE_GRAPH_CHILD);
    EXPECT_EQ(g.parent(1), 3u);
    g.update_all_transforms();
    expect_near(g.world[1], before, "linked to another branch");

    // Detaching has to turn the local transform into the full world pose, since no parent is
    // applied to it from then on.
    g.unlink_node(1);
    EXPECT_EQ(g.link_kind(1), SCENE_GRAPH_DETACHED);
    g.local[2] = make(1.0f, {4, 4, 4}); // the former parent branch moves away
    g.update_all_transforms();
    expect_near(g.world[1], before, "detached");

    // Nodes that are not children stay exactly as they are.
    for (u32 node : {0u, 1u}) {
        const u32 link = g.links[node];
        const LocalTransform local = g.local[node];
        g.unlink_node(node);
        EXPECT_EQ(g.links[node], link);
        // The cast limits the comparison to the LocalTransform part of the element.
        EXPECT_EQ(memcmp(&local, static_cast<LocalTransform *>(&g.local[node]), sizeof local), 0);
    }
}

TEST_F(SceneGraphTest, UnlinkingFromAnotherUnitDecomposesTheWorldPose) {
    SceneGraph g(allocator, 0);
    build(g, {{SCENE_GRAPH_LINKED, 0}, {SCENE_GRAPH_LINKED, 0}});
    const Matrix4x4 parent = matrix_of(0.7f, {1, 1, 1});
    g.external_parent_poses = &parent;
    // With a zero row the rotation cannot be recovered by dividing by the axis lengths, so the
    // identity is expected, while the lengths (2, 0, 1) and the position are still kept.
    g.world[0] = matrix_of(0.7f, {3, 4, 5}, {2, 0, 1}); // a flattened axis
    g.world[1] = matrix_of(0.7f, {3, 4, 5}, {2, 2, 2});
    g.unlink_external();
    EXPECT_EQ(g.external_parent_poses, nullptr);
    EXPECT_EQ(g.link_kind(0), SCENE_GRAPH_ROOT);
    const LocalTransform &flat = g.local[0];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(flat.rot.m[r][c], r == c ? 1.0f : 0.0f);
    EXPECT_EQ(flat.scale.y, 0.0f);
    EXPECT_NEAR(flat.scale.x, 2.0f, 1e-6f);
    EXPECT_EQ(flat.pos.z, 5.0f);
    // The unlinked nodes are roots now, so the new locals alone have to reproduce the old world
    // pose.
    g.update_all_transforms();
    expect_near(g.world[1], matrix_of(0.7f, {3, 4, 5}, {2, 2, 2}), "round node");
}

TEST_F(SceneGraphTest, NodeVelocity) {
    SceneGraph g(allocator, 0);
    build(g, {{SCENE_GRAPH_ROOT, 0}});
    Vector3 linear, angular;
    // Without a previous pose there is nothing to subtract, and both outputs must still be
    // written, as the vectors start uninitialised.
    g.node_velocity(0, 0.5f, linear, angular); // no previous poses
    EXPECT_EQ(linear.x, 0.0f);
    EXPECT_EQ(angular.z, 0.0f);

    g.world[0] = matrix_of(0, {1, 2, 3});
    // This stores the present matrices as the earlier pose, so it has to come before the new pose
    // is written.
    g.keep_previous_world_poses();
    g.world[0] = matrix_of(1.5f * PI, {2, 2, 1});
    g.node_velocity(0, 0.5f, linear, angular);
    // Position difference over time: (2 - 1) / 0.5 = 2, (2 - 2) / 0.5 = 0 and (1 - 3) / 0.5 = -4.
    EXPECT_NEAR(linear.x, 2.0f, 1e-5f);
    EXPECT_NEAR(linear.y, 0.0f, 1e-5f);
    EXPECT_NEAR(linear.z, -4.0f, 1e-5f);
    // Three quarters of a turn one way is a quarter turn the other way.
    EXPECT_NEAR(angular.x, 0.0f, 1e-5f);
    EXPECT_NEAR(angular.y, 0.0f, 1e-5f);
    EXPECT_NEAR(angular.z, -0.5f * PI / 0.5f, 1e-4f);

    // A zero time step gives zero velocity instead of a division by zero.
    g.node_velocity(0, 0.0f, linear, angular);
    EXPECT_EQ(linear.x, 0.0f);
    EXPECT_EQ(angular.z, 0.0f);
}

TEST_F(SceneGraphTest, StorageCopiesAndPlacement) {
    SceneGraph source(allocator, 0);
    build(source, {{SCENE_GRAPH_ROOT, 0}, {SCENE_GRAPH_CHILD, 0}});
    source.update_all_transforms();
    source.render_id = 7;
    source.mark_changed(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(source.local) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(source.world) % 16, 0u);

    SceneGraph copy(allocator, source);
    EXPECT_EQ(copy.render_id, 7u);
    EXPECT_EQ(copy.names[1], 1001u);
    // Pending marks are not copied: the source has node 1 marked, the copy starts with none. Two
    // nodes and the summary bit need 3 bits, which rounds up to 32.
    EXPECT_TRUE(bits_of(copy.changed).empty());
    EXPECT_EQ(copy.changed.bit_count, 32u);
    copy.keep_previous_world_poses();
    ASSERT_NE(copy.previous_world, nullptr);

    const Matrix4x4 pose = matrix_of(0.25f, {10, 0, 0}, {3, 3, 3});
    // Moves the world and previous matrices at once, without an update. Moving both alike keeps
    // the whole graph's jump from looking like motion between two frames.
    copy.transform_by(pose);
    expect_near(copy.world[1], math::multiply(source.world[1], pose), "world");
    expect_near(copy.previous_world[1], math::multiply(source.world[1], pose), "previous");
    copy.update_all_transforms(); // the root's local now carries the pose
    expect_near(copy.world[1], math::multiply(source.world[1], pose), "recomputed");

    copy.allocate_nodes(2); // same count: nothing happens
    EXPECT_NE(copy.previous_world, nullptr);
    copy.allocate_nodes(40);
    EXPECT_EQ(copy.previous_world, nullptr);
    // 40 nodes and the summary bit make 41 bits, rounded up to 64. A real change of count also
    // drops the previous poses.
    EXPECT_EQ(copy.changed.bit_count, 64u);
    copy.allocate_nodes(0);
    EXPECT_EQ(copy.local, nullptr);

    SceneGraph empty(allocator, 0);
    empty.transform_by(pose);
    // The source still has node 1 marked, a node this graph lacks, so the loop has to be bounded
    // by the graph's own node count.
    empty.update_from_world_poses(0, source.changed, nullptr);
    empty.update_all_transforms();
}

} // namespace
