/*
 * Tests the terrain's patch selection as plain functions, with no world, proxy or renderer. A box
 * is tested against a view-projection first, then select_patches() walks a small quadtree with a
 * view and fills an array of patches, whose order, size, level and morph values are compared. The
 * last test checks the index list of the grid. In the walk tests the view and nodes are set up
 * before walk() and may be changed between two walks.
 */
#include "application/terrain/render_terrain_object.h"

#include "support/test_allocator.h"

#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

Matrix4x4 identity() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// The corners are relative to the centre, which goes into the matrix's fourth row as a translation
// for row vectors. The flags start at 0, so VISIBLE can come only from the test itself.
TerrainPatchBox box_at(Vector3 centre, Vector3 min, Vector3 max) {
    TerrainPatchBox b;
    b.transform = identity();
    b.transform.m[3][0] = centre.x;
    b.transform.m[3][1] = centre.y;
    b.transform.m[3][2] = centre.z;
    b.local_min = {min.x, min.y, min.z, 1};
    b.local_max = {max.x, max.y, max.z, 1};
    b.flags = 0;
    return b;
}

// With the identity as view-projection, clip space is the box's own space with w = 1.
TEST(TerrainPatchBoxTest, CulledOnlyWhenEveryCornerIsOutsideOnePlane) {
    // A box is inside for x and y from -w to w and z from 0 to w. In the second case z runs from
    // -3 to -1, so one plane rejects all eight corners. In the last one the corners lie beyond
    // several planes, but no single plane has them all outside, so the box stays.
    struct Case {
        const char *what;
        Vector3 centre, min, max;
        bool visible;
    } cases[] = {
        {"inside", {0.1f, 0, 0}, {-0.5f, -0.25f, 0.2f}, {0.5f, 0.75f, 0.4f}, true},
        {"every corner behind (z < 0)", {0, 0, -3}, {-1, -1, 0}, {1, 1, 2}, false},
        {"every corner past the far plane", {0, 0, 2}, {-1, -1, 0}, {1, 1, 1}, false},
        {"every corner right of x = w", {3, 0, 0.5f}, {-1, -1, 0}, {1, 1, 0.1f}, false},
        {"every corner below y = -w", {0, -3, 0.5f}, {-1, -1, 0}, {1, 1, 0.1f}, false},
        {"corners outside different planes", {0, 0, 0.5f}, {-5, -5, -5}, {5, 5, 5}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TerrainPatchBox b = box_at(c.centre, c.min, c.max);
        EXPECT_EQ(TerrainObject::test_patch_box(b, identity()), c.visible);
        EXPECT_EQ(b.flags, c.visible ? TerrainPatchBox::VISIBLE : 0);
    }
    // The screen rectangle divides by w + 0.0001.
    TerrainPatchBox b = box_at({0.1f, 0, 0}, {-0.5f, -0.25f, 0.2f}, {0.5f, 0.75f, 0.4f});
    TerrainObject::test_patch_box(b, identity());
    // Smallest x and y, then largest x and y. The centre is added first: -0.5 + 0.1 = -0.4 and 0.5
    // + 0.1 = 0.6.
    EXPECT_THAT(b.screen, ElementsAre(testing::FloatEq(-0.4f / 1.0001f), testing::FloatEq(-0.25f / 1.0001f),
                                      testing::FloatEq(0.6f / 1.0001f), testing::FloatEq(0.75f / 1.0001f)));
}

// A 100 x 100 tree: node 0 has children 1-4, node 1 has children 5-8.
class TerrainWalkTest : public testing::Test {
protected:
    TerrainWalkTest() : out(a) {
        const u32 leaf = TerrainPatchNode::LEAF;
        nodes = {{-1, 2, {1, 2, 3, 4}}};
        // Node i has heights from -i to i, so a patch shows which node it came from.
        for (u32 i = 1; i < 9; ++i)
            nodes.push_back({-float(i), float(i), {leaf, leaf, leaf, leaf}});
        nodes[1].children[0] = 5;
        nodes[1].children[1] = 6;
        nodes[1].children[2] = 7;
        nodes[1].children[3] = 8;
        // Everything within 1000 of the origin is on screen.
        view.view_projection = identity();
        view.view_projection.m[0][0] = view.view_projection.m[1][1] = 0.001f;
        // Depth is 0.5 at any height, which leaves x and y alone to decide what is culled.
        view.view_projection.m[2][2] = 0;
        view.view_projection.m[3][2] = 0.5f;
        view.plane[0] = 0;
        view.plane[1] = 1;
        view.plane[2] = 0;
        view.plane[3] = -2;
        view.base_size = 100;
    }
    void walk(Vector3 camera) {
        out.clear();
        view.camera = camera;
        // The tree is centred on the origin and spans -50 to 50, so the root's children lie at 25
        // to either side, and theirs 12.5 from those.
        TerrainObject::select_patches(nodes.data(), nodes.size(), 0, {0, 0, 0}, 100, 100, 0, view, out);
    }
    std::vector<std::vector<float>> centres() const {
        std::vector<std::vector<float>> c;
        for (const TerrainPatch &p : out)
            c.push_back({p.x, p.y, p.width, float(p.level)});
        return c;
    }

    TestAllocator a;
    std::vector<TerrainPatchNode> nodes;
    TerrainPatchView view;
    Array<TerrainPatch> out;
};

TEST_F(TerrainWalkTest, ACameraInsideDescendsChildrenInOrderZeroToThree) {
    // Near enough for the root to descend, too far for node 1 to.
    walk({120, 120, 0});
    using C = std::vector<std::vector<float>>;
    EXPECT_EQ(centres(), (C{{-25, -25, 50, 1}, {25, -25, 50, 1}, {25, 25, 50, 1}, {-25, 25, 50, 1}}));
    // Directly over node 1, which is now replaced by its own four children. They come out in its
    // place, before nodes 2 to 4, so the walk goes depth first.
    walk({-25, -25, 0});
    EXPECT_EQ(centres(), (C{{-37.5f, -37.5f, 25, 2},
                            {-12.5f, -37.5f, 25, 2},
                            {-12.5f, -12.5f, 25, 2},
                            {-37.5f, -12.5f, 25, 2},
                            {25, -25, 50, 1},
                            {25, 25, 50, 1},
                            {-25, 25, 50, 1}}));
    // Node 6, the second child of node 1, hence the heights of -6 and 6. Its centre x and its
    // local minimum x are both -12.5, the second being half its width of 25.
    const TerrainPatch &p = out[1];
    EXPECT_EQ(p.lowest, -6.0f);
    EXPECT_EQ(p.highest, 6.0f);
    EXPECT_EQ(p.zero, 0u);
    EXPECT_EQ(p.plane_distance, -37.5f + 2) << "a x + b y + c z - d";
    EXPECT_EQ(p.box.flags, TerrainPatchBox::VISIBLE);
    EXPECT_EQ(p.box.transform.m[3][0], -12.5f);
    EXPECT_EQ(p.box.local_min.x, -12.5f);
    EXPECT_EQ(p.box.local_max.z, 6.0f);
}

TEST_F(TerrainWalkTest, MorphValuesByLevel) {
    // Level 0, far away: start min(2s, g), range its negative.
    walk({5000, 0, 0});
    ASSERT_EQ(out.size(), 1u);
    // Twice the base size is 200 and the diagonal 141.4, so the diagonal is the smaller. With a
    // base size of 50 the other wins with 100.
    EXPECT_FLOAT_EQ(out[0].morph_start, std::sqrt(2.0f) * 100);
    EXPECT_FLOAT_EQ(out[0].morph_range, -std::sqrt(2.0f) * 100);
    view.base_size = 50; // 2s below the diagonal
    walk({5000, 0, 0});
    EXPECT_EQ(out[0].morph_start, 100.0f);
    // Deeper levels: start -L, range 3L, with L = 2s / 2^level.
    view.base_size = 100;
    walk({-25, -25, 0});
    EXPECT_EQ(out[0].level, 2u);
    EXPECT_EQ(out[0].morph_start, -50.0f);
    EXPECT_EQ(out[0].morph_range, 150.0f);
    // The seventh patch is node 4 at level 1, where L is 200 / 2 = 100.
    EXPECT_EQ(out[6].morph_start, -100.0f);
    EXPECT_EQ(out[6].morph_range, 300.0f);
}

TEST_F(TerrainWalkTest, LeavesAtAnyDistanceAndNothingOfACulledSubtree) {
    // The first child alone decides: the other three still name nodes, yet the root counts as a
    // leaf.
    nodes[0].children[0] = TerrainPatchNode::LEAF;
    walk({1e6f, 1e6f, 0});
    ASSERT_EQ(out.size(), 1u) << "a visible leaf is emitted however far";
    nodes[0].children[0] = 1;

    // Only x < -1 is on screen: children 1 and 2 (the +x half) are culled.
    view.view_projection.m[0][0] = 0.01f;
    // Clip x is 0.01 x + 1.01, at most 1 up to x = -1. Nodes 2 and 3 span 0 to 50 and start at
    // 1.01, so they go. Nodes 6 and 7 span -25 to 0 and are partly in, which leaves four
    // grandchildren and node 4.
    view.view_projection.m[3][0] = 1.01f;
    walk({-25, -25, 0});
    EXPECT_EQ(out.size(), 5u);
    for (const TerrainPatch &p : out)
        EXPECT_LT(p.x, 0.0f);
    // Behind the camera: the root and everything below it.
    view.view_projection = identity();
    view.view_projection.m[3][2] = -100;
    walk({0, 0, 0});
    EXPECT_TRUE(out.empty());
}

TEST(TerrainGridTest, IndicesStartWithDegenerateTrianglesAndReachEveryVertex) {
    TestAllocator a;
    Array<u16> indices(a);
    RenderTerrainObject::grid_indices(indices);
    // 2070 triangles. The 32 x 32 cells need 2048 of them, leaving 22; the first two, (0, 0, 1)
    // and (1, 1, 2), repeat a vertex and cover no area. The highest index is that of the last of
    // 33 x 33 vertices.
    ASSERT_EQ(indices.size(), 6210u);
    EXPECT_THAT(std::vector<u16>(indices.begin(), indices.begin() + 6), ElementsAre(0, 0, 1, 1, 1, 2));
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 1088);
}

} // namespace
} // namespace tarrowen::test
