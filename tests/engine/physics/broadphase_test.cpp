/*
 * Adds small spheres at chosen positions and compares the handles that broadphase queries return.
 * Objects sit in buckets found through a map of cells whose coordinates wrap at the grid size, so
 * objects sharing a bucket must still be told apart by category and distance. Some cases read the
 * map, buckets and free list directly and so depend on how ids and buckets are reused.
 */
#include "engine/physics/broadphase.h"
#include "foundation/config/global_allocators.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;

namespace {

class BroadphaseTest : public WithGlobalAllocators {
protected:
    TestAllocator allocator;
    // Keeps the order in which the query reports its results, because the matchers compare order
    // too. The default mask has all 64 bits set.
    std::vector<u64> query(const Broadphase &b, Vector3 p, float r, u64 mask = ~u64(0)) {
        Array<BroadphaseResult> out(allocator);
        b.query(p, r, out, mask);
        std::vector<u64> handles;
        for (const BroadphaseResult &o : out)
            handles.push_back(o.handle);
        return handles;
    }
};

TEST_F(BroadphaseTest, TheGridSizeGrowsWithTheExpectedCount) {
    const std::pair<u32, i32> cases[] = {{1, 1},   {24, 1},    {25, 2},     {50, 3},
                                         {100, 5}, {1000, 34}, {10000, 204}};
    for (const auto &c : cases)
        EXPECT_EQ(Broadphase(allocator, 1, c.first).grid_size, c.second) << c.first;
}

TEST_F(BroadphaseTest, AQueryFindsTouchingSpheresOfItsCategoriesOnly) {
    Broadphase b(allocator, 1, 100);
    const u64 red = b.add_category("red"), blue = b.add_category("blue");
    EXPECT_EQ(red, 1u);
    EXPECT_EQ(blue, 2u);
    b.add(10, {1, 1, 0}, 0, red);
    EXPECT_THAT(query(b, {1, 1, 0}, 0), ElementsAre()) << "the distance must be below the radii's sum";
    b.add(11, {1, 1, 0}, 0.1f, red);
    b.add(12, {1, 1, 0}, 0.1f, blue);
    // Object 10 fails because 0 is not below 0, object 12 fails on its category, and object 11
    // passes with 0 < 0.1.
    EXPECT_THAT(query(b, {1, 1, 0}, 0, red), ElementsAre(11u));
    EXPECT_THAT(query(b, {1, 1, 0.15f}, 0, ~u64(0)), ElementsAre()) << "z counts in the distance";
}

TEST_F(BroadphaseTest, CellsWrapSoFarObjectsShareABucketButNotAResult) {
    Broadphase b(allocator, 1, 100); // 5 x 5 cells of 2
    const u32 near = b.add(1, {1, 1, 0}, 0, 1);
    // x = 21 falls in cell 10, which wraps to cell 0 in a grid of 5, the cell of object 1.
    b.add(2, {1 + 2 * 5 * 2, 1, 0}, 0, 1);
    EXPECT_EQ(b.cell_map.count, 1u);
    EXPECT_THAT(query(b, {1, 1, 0}, 0.5f), ElementsAre(1u));
    const u32 bucket = b.cell_map.entries[b.cell_map.find(0)].value;
    b.move(near, {1.5f, 1.2f, 0});
    EXPECT_EQ(b.objects[near].position.x, 1.5f);
    EXPECT_EQ(b.cell_map.entries[b.cell_map.find(0)].value, bucket)
        << "moving inside a cell keeps the bucket";
    // The query spans x from -8.5 to -6.5, cells -5 and -4, and -5 wraps onto the shared bucket.
    EXPECT_THAT(query(b, {-7.5f, 1, 0}, 1), ElementsAre()) << "a query across the wrap tests and rejects";
    EXPECT_THAT(query(b, {1.5f, 1.2f, 0}, 0.1f), ElementsAre(1u));
}

TEST_F(BroadphaseTest, AnEmptiedBucketIsFreedAndReusedByTheNextNewCell) {
    Broadphase b(allocator, 1, 100);
    const u32 a = b.add(1, {1, 1, 0}, 0, 1);
    const u32 other = b.add(2, {5, 1, 0}, 0, 1);
    b.remove(a);
    EXPECT_EQ(b.cell_map.count, 1u);
    ASSERT_EQ(b.free_buckets.size(), 1u);
    const u32 freed = b.free_buckets[0];
    b.add(3, {1, 5, 0}, 0, 1);
    EXPECT_TRUE(b.free_buckets.empty());
    EXPECT_EQ(b.buckets.size(), 2u);
    EXPECT_THAT(std::vector<u32>(b.buckets[freed].begin(), b.buckets[freed].end()), ElementsAre(a))
        << "the new object took the freed id and bucket";
    // The moved object joins the end of the bucket that handle 3 is already in, hence the order 3,
    // 2.
    b.move(other, {1, 5, 0});
    EXPECT_THAT(query(b, {1, 5, 0}, 0.5f), ElementsAre(3u, 2u));
}

TEST_F(BroadphaseTest, AllListsLiveObjectsInIdOrderAndAZeroHandleNamesTheId) {
    Broadphase b(allocator, 1, 10);
    for (u64 h : {0, 20, 30, 40, 50})
        b.add(h, {float(h), 0, 0}, 1, h == 30 ? 2 : 1);
    // Ids count from 0, so handles 40 and 20 go and ids 0, 2 and 4 stay. Handle 30 is masked out
    // by its category, and the handle given as 0 is listed as 1.
    b.remove(3);
    b.remove(1);
    Array<BroadphaseResult> out(allocator);
    b.all(out, 1);
    std::vector<u64> handles;
    for (const BroadphaseResult &o : out)
        handles.push_back(o.handle);
    EXPECT_THAT(handles, ElementsAre(u64(1), 50u));
    EXPECT_EQ(b.add(60, {0, 0, 0}, 1, 1), 3u) << "the largest free id after the sort";
}

TEST_F(BroadphaseTest, SixtyFourCategoriesFitAndAKnownNameKeepsItsMaskAfterThat) {
    Broadphase b(allocator, 1, 10);
    for (u32 k = 0; k < 64; ++k)
        EXPECT_EQ(b.add_category(("c" + std::to_string(k)).c_str()), u64(1) << k);
    // The 64 names have used up the bits of the mask. A result of 0 stands for both a failed add
    // and an unknown name.
    EXPECT_EQ(b.add_category("one too many"), 0u);
    EXPECT_EQ(b.category_mask("one too many"), 0u);
    EXPECT_EQ(b.add_category("c5"), u64(1) << 5);
    EXPECT_EQ(b.category_mask("c63"), u64(1) << 63);
}

} // namespace
