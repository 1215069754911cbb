/*
 * Tests the steps that give shadow faces their place in an atlas: a level from screen coverage, a
 * resolution from the level, a sort key, a budget that lowers resolutions, and a binary tree that
 * hands out rectangles. Sizes in the tree are fractions of the atlas, so the root is 1 by 1. The
 * tree returns a leaf without marking it, and the caller sets full once the leaf is really used.
 * The last test holds the tree's answers against a plain recursive version of the same rule.
 */
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "foundation/config/global_allocators.h"
#include "support/test_allocator.h"

#include <cmath>
#include <gmock/gmock.h>
#include <memory>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::resource_generator;
using namespace tarrowen::test;

namespace {

class ShadowAtlasPackingTest : public WithGlobalAllocators {
protected:
    TestAllocator allocator;
};

TEST_F(ShadowAtlasPackingTest, LevelsFollowCoverageWithSinglePrecisionThresholds) {
    struct Case {
        float coverage;
        u32 level;
    } cases[] = {{1.0f, 0}, {0.7f, 0}, {0.66f, 1}, {0.5f, 1}, {0.33f, 2}, {0.1f, 2}, {0.0f, 2}};
    // The values 0.66 and 0.33 already belong to the coarser level, so a coverage has to lie above
    // them to keep the finer one.
    for (const Case &c : cases)
        EXPECT_EQ(coverage_level(c.coverage), c.level) << c.coverage;
    // The whole screen, half of it, and a rectangle that reaches past the screen's edges.
    EXPECT_FLOAT_EQ(screen_coverage(-1, 1, -1, 1), 1.0f);
    EXPECT_FLOAT_EQ(screen_coverage(-1, 0, -1, 1), 0.5f);
    // The rectangle is cut to the screen's -1 to 1 first, leaving 1 by 2 of the screen's 2 by 2,
    // which is 0.5.
    EXPECT_FLOAT_EQ(screen_coverage(-5, 0, -1, 9), 0.5f);
}

TEST_F(ShadowAtlasPackingTest, ResolutionHalvesPerLevelButNotBelowTheMinimum) {
    EXPECT_EQ(level_resolution(0, 128, 1024), 1024u);
    EXPECT_EQ(level_resolution(1, 128, 1024), 512u);
    EXPECT_EQ(level_resolution(2, 128, 1024), 256u);
    // Two halvings of 1024 would give 256, and the minimum lifts that to 512.
    EXPECT_EQ(level_resolution(2, 512, 1024), 512u);
}

TEST_F(ShadowAtlasPackingTest, KeysSortByLevelThenLightDescending) {
    const u32 low = 0, high = 1;
    // The top two bits hold 3 minus the level, so level 0 gives 3 and sorts first in descending
    // order. The light's 32 bits must not carry into them, which the ~0u case checks.
    EXPECT_EQ(packing_key(0, low) >> 62, 3u);
    EXPECT_EQ(packing_key(2, low) >> 62, 1u);
    EXPECT_EQ(packing_key(1, ~0u) >> 62, 2u) << "the level always wins";

    PackingKey keys[] = {{packing_key(2, high), 0},
                         {packing_key(0, low), 1},
                         {packing_key(1, low), 2},
                         {packing_key(0, high), 3},
                         {packing_key(1, high), 4}};
    sort_packing_keys(keys, 5);
    std::vector<u32> order;
    for (const PackingKey &k : keys)
        order.push_back(k.request);
    EXPECT_THAT(order, testing::ElementsAre(3, 1, 4, 2, 0));
}

TEST_F(ShadowAtlasPackingTest, BudgetHalvesTheLastFacesFirstOnePassAtATime) {
    std::vector<PackingKey> keys;
    std::vector<u32> res(48, 1024);
    // The keys fall as i grows, so the list is already in packing order and the highest indices
    // are the first to lose resolution.
    for (u32 i = 0; i < 48; ++i)
        keys.push_back({u64(100 - i), i});
    const u64 mb = 1024 * 1024;
    // A halving in pass 1 saves 3/4 M texels, and even 48 of them leave 12 M against a budget of 8
    // M. In pass 2 a halving saves 3/16 M, so 21 leave just over 8 M and the 22nd brings the area
    // to 7.875 M.
    const u64 area = fit_packing_budget(keys.data(), 48, res.data(), 128, 48 * mb, 4096 * 2048);
    // Pass 1 halves all 48 to 512 (12 M); pass 2 halves the last 22 to 256.
    EXPECT_EQ(area, 7 * mb + 7 * mb / 8);
    for (u32 i = 0; i < 48; ++i)
        EXPECT_EQ(res[i], i < 26 ? 512u : 256u) << i;
}

TEST_F(ShadowAtlasPackingTest, BudgetStopsWhenEveryFaceIsAtTheMinimum) {
    PackingKey keys[] = {{3, 0}, {2, 1}, {1, 2}};
    // Only the first face can still shrink. That leaves 3 * 16384 = 49152 texels, far above the
    // budget of 10000, so the loop has to end on its lack of progress and return an area over
    // budget.
    u32 res[] = {256, 128, 128};
    const u64 area = fit_packing_budget(keys, 3, res, 128, 256 * 256 + 2 * 128 * 128, 100 * 100);
    EXPECT_EQ(area, 3u * 128 * 128);
    EXPECT_THAT(res, testing::ElementsAre(128, 128, 128));
    // Not below the minimum either when the halving would pass it.
    u32 odd[] = {200};
    EXPECT_EQ(fit_packing_budget(keys, 1, odd, 128, 200 * 200, 1), 128u * 128);
    EXPECT_EQ(odd[0], 128u);
}

TEST_F(ShadowAtlasPackingTest, FaceOfTheAtlasSizeTakesTheRootAndNoNode) {
    PackingTree tree(allocator);
    EXPECT_EQ(insert_packing_node(tree.root, 1.0f, 1.0f, tree), &tree.root);
    EXPECT_EQ(tree.nodes.size(), 0u);
}

TEST_F(ShadowAtlasPackingTest, QuarterFacesFillAGridAndTheFifthFails) {
    PackingTree tree(allocator);
    const float corners[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
    for (const auto &corner : corners) {
        // On equal leftovers the height is cut first, so the root splits into an upper and a lower
        // half and the corners fill along x before y.
        PackingNode *leaf = insert_packing_node(tree.root, 0.5f, 0.5f, tree);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->x, corner[0]);
        EXPECT_EQ(leaf->y, corner[1]);
        EXPECT_EQ(leaf->width, 0.5f);
        EXPECT_EQ(leaf->height, 0.5f);
        // Without this mark the next insertion would be given the same leaf again, as
        // LeafLeftEmptyGoesToTheNextFaceOfEqualOrSmallerSize shows.
        leaf->full = 1;
    }
    EXPECT_EQ(insert_packing_node(tree.root, 0.5f, 0.5f, tree), nullptr);
    EXPECT_EQ(insert_packing_node(tree.root, 0.25f, 0.25f, tree), nullptr) << "the root is closed";
    EXPECT_LE(tree.nodes.size(), 16u);
}

TEST_F(ShadowAtlasPackingTest, LeafLeftEmptyGoesToTheNextFaceOfEqualOrSmallerSize) {
    PackingTree tree(allocator);
    PackingNode *first = insert_packing_node(tree.root, 0.5f, 0.5f, tree);
    ASSERT_NE(first, nullptr); // no casters: left not full
    EXPECT_EQ(insert_packing_node(tree.root, 0.5f, 0.5f, tree), first);
    PackingNode *smaller = insert_packing_node(tree.root, 0.25f, 0.25f, tree);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(smaller->x, 0.0f);
    EXPECT_EQ(smaller->y, 0.0f);
}

TEST_F(ShadowAtlasPackingTest, OversizedOrNanRequestsFail) {
    PackingTree tree(allocator);
    EXPECT_EQ(insert_packing_node(tree.root, 2.0f, 0.5f, tree), nullptr);
    // Comparisons with NaN are false, so the fit has to be tested as "not at least as large". A
    // test for "too large" would let NaN through and split nodes with it.
    EXPECT_EQ(insert_packing_node(tree.root, std::nanf(""), 0.5f, tree), nullptr);
    EXPECT_EQ(tree.nodes.size(), 0u);
}

TEST_F(ShadowAtlasPackingTest, RunningOutOfNodesFailsTheInsertionInsteadOfGrowing) {
    PackingTree tree(allocator);
    // Callers keep pointers to leaves and the tree links its nodes, so the array's address is
    // taken before the first insertion and compared after the last.
    const PackingNode *storage = tree.nodes.begin();
    u32 placed = 0;
    // 1/128-wide faces need 2 nodes or more each; far more than 4096 nodes in all.
    for (u32 i = 0; i < 128 * 128 && !tree.out_of_nodes; ++i) {
        PackingNode *leaf = insert_packing_node(tree.root, 1.0f / 128, 1.0f / 128, tree);
        if (!leaf) break;
        leaf->full = 1;
        ++placed;
    }
    // A null leaf can also mean that there is no room. The flag tells the two apart.
    EXPECT_TRUE(tree.out_of_nodes);
    EXPECT_GT(placed, 1000u);
    EXPECT_EQ(tree.nodes.size(), u32(PACKING_NODE_CAPACITY));
    EXPECT_EQ(tree.nodes.begin(), storage) << "nodes must never move";
}

// The split rule written as plain recursion, to hold the walk of long chains of second children to.
struct ReferenceNode {
    // A node has both children or neither. Once it is split it is an inner node and is no longer
    // handed out itself.
    std::unique_ptr<ReferenceNode> first, second;
    float x = 0, y = 0, width = 0, height = 0;
    bool full = false;
};
// Searches depth first, the first child before the second, and splits the first free leaf that is
// large enough. The result is null when nothing fits, and marking the returned leaf full is left
// to the caller.
ReferenceNode *reference_insert(ReferenceNode &node, float w, float h) {
    if (node.first) {
        if (!node.first->full)
            if (ReferenceNode *r = reference_insert(*node.first, w, h)) return r;
        if (!node.second->full)
            if (ReferenceNode *r = reference_insert(*node.second, w, h)) return r;
        // A node whose children both refuse a request is closed for good, even to smaller faces
        // that would still have fitted. Results therefore depend on the order of requests, and
        // this mark must be made at the same moment as in the tested tree.
        node.full = true;
        return nullptr;
    }
    if (!(node.width >= w) || !(node.height >= h) || node.full) return nullptr;
    // Exact float comparison works because the sizes used are power-of-two fractions, which stay
    // exact through the subtractions below.
    if (node.width == w && node.height == h) return &node;
    node.first = std::make_unique<ReferenceNode>();
    node.second = std::make_unique<ReferenceNode>();
    // The cut goes across the side with more left over. For a 0.125 by 0.25 face in a 1 by 1 node,
    // 0.875 is more than 0.75, so the width is cut first and the height in the recursive call.
    if (node.width - w > node.height - h) {
        *node.first = {nullptr, nullptr, node.x, node.y, w, node.height, false};
        *node.second = {nullptr, nullptr, node.x + w, node.y, node.width - w, node.height, false};
    } else {
        *node.first = {nullptr, nullptr, node.x, node.y, node.width, h, false};
        *node.second = {nullptr, nullptr, node.x, node.y + h, node.width, node.height - h, false};
    }
    // The first child now matches the face in one dimension, so at most one more cut leads to an
    // exact fit.
    return reference_insert(*node.first, w, h);
}

TEST_F(ShadowAtlasPackingTest, PlacementsMatchThePlainRecursiveRuleThroughFailures) {
    // Mixed sizes in a 2:1 atlas, some failing and some leaves left empty, so that full marks
    // spread along chains: every answer, placed or not, is the plain rule's.
    PackingTree tree(allocator);
    ReferenceNode root;
    root.width = root.height = 1.0f;
    u32 seed = 12345, placed = 0, failed = 0;
    for (u32 i = 0; i < 400; ++i) {
        // The fixed seed makes each run ask for the same sizes. The size comes from bits 16 and
        // up, as the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        const u32 side = 16u << ((seed >> 16) % 5); // 16 .. 256 texels
        const float w = float(side) / 2048.0f, h = float(side) / 1024.0f;
        PackingNode *ours = insert_packing_node(tree.root, w, h, tree);
        ReferenceNode *theirs = reference_insert(root, w, h);
        ASSERT_EQ(ours != nullptr, theirs != nullptr) << i;
        if (!ours) {
            ++failed;
            continue;
        }
        EXPECT_EQ(ours->x, theirs->x) << i;
        EXPECT_EQ(ours->y, theirs->y) << i;
        // Every third placed face draws nothing and leaves its leaf free.
        if (++placed % 3) ours->full = 1, theirs->full = true;
    }
    // Both outcomes have to occur often, or the comparison would say little about full marks
    // spreading through the tree.
    EXPECT_GT(placed, 50u) << failed;
    EXPECT_GT(failed, 50u);
}

} // namespace
