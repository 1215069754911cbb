#include "d3d12_render_device/range_allocator.h"
#include "foundation/memory/memory_globals.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen {
namespace {

// Pages of a fixed size, or of the request when it is larger (as the buffer pools make them);
// records which pages were made and released.
struct Pages final : RangePageProvider {
    explicit Pages(u32 units, bool releasable) : units(units), releasable(releasable) {}
    void allocate(Range &, u32) override {}
    void free(const Range &) override {}
    u32 add_page(u32 count) override {
        sizes.push_back(count > units ? count : units);
        return u32(sizes.size() - 1);
    }
    bool release_page(u32 page) override {
        if (releasable) released.push_back(page);
        return releasable;
    }
    u32 page_units(u32 page) override { return sizes[page]; }
    u32 units;
    bool releasable;
    std::vector<u32> sizes, released;
};

struct RangeAllocatorTest : testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    Range take(RangeAllocator &r, u32 n) {
        Range out;
        r.allocate(out, n);
        return out;
    }
    // The free list as {page, offset, size} in list order.
    static std::vector<std::vector<u32>> free_list(const RangeAllocator &r) {
        std::vector<std::vector<u32>> out;
        for (u32 i = r.head; i != RangeAllocator::NONE; i = r.blocks[i].next)
            out.push_back({r.blocks[i].page, r.blocks[i].offset, r.blocks[i].size});
        return out;
    }
};

TEST_F(RangeAllocatorTest, best_fit_reuses_the_smallest_gap_before_making_a_page) {
    Pages pages(1024, false);
    RangeAllocator r(pages, memory_globals::default_allocator());
    const Range first = take(r, 1);
    EXPECT_EQ(std::vector<u32>({first.page, first.offset, first.size}), std::vector<u32>({0, 0, 1}));
    ASSERT_EQ(pages.sizes, std::vector<u32>{1024});
    r.free(first);

    const Range a = take(r, 3), b = take(r, 5), c = take(r, 3);
    EXPECT_EQ(std::vector<u32>({a.offset, b.offset, c.offset}), std::vector<u32>({0, 3, 8}));
    r.free(b);
    const Range d = take(r, 4);
    EXPECT_EQ(std::vector<u32>({d.page, d.offset}), std::vector<u32>({0, 3}));
    EXPECT_EQ(pages.sizes.size(), 1u);
    // An exact fit takes the whole block; the 1-unit rest of the gap is still free.
    EXPECT_EQ(take(r, 1).offset, 7u);
}

TEST_F(RangeAllocatorTest, a_range_between_two_free_blocks_merges_them_into_one) {
    Pages pages(64, false);
    RangeAllocator r(pages, memory_globals::default_allocator());
    const Range a = take(r, 8), b = take(r, 8), c = take(r, 8);
    r.free(a); // before the tail block with a gap: a block in front, in offset order
    EXPECT_EQ(free_list(r), (std::vector<std::vector<u32>>{{0, 0, 8}, {0, 24, 40}}));
    r.free(b); // joins [0,8), and no further since [16,24) is held
    EXPECT_EQ(free_list(r), (std::vector<std::vector<u32>>{{0, 0, 16}, {0, 24, 40}}));
    r.free(c); // joins [0,16) and reaches [24,64): the page is whole again, and kept
    EXPECT_EQ(free_list(r), (std::vector<std::vector<u32>>{{0, 0, 64}}));

    Pages pages2(64, false);
    RangeAllocator r2(pages2, memory_globals::default_allocator());
    const Range x = take(r2, 8), y = take(r2, 8), z = take(r2, 8), w = take(r2, 8);
    (void)w;
    r2.free(z);
    r2.free(x);
    EXPECT_EQ(free_list(r2), (std::vector<std::vector<u32>>{{0, 0, 8}, {0, 16, 8}, {0, 32, 32}}));
    r2.free(y); // between two free neighbours: all three become one block
    EXPECT_EQ(free_list(r2), (std::vector<std::vector<u32>>{{0, 0, 24}, {0, 32, 32}}));
    EXPECT_EQ(r2.spare.size(), 1u); // the absorbed block's slot is reusable
}

TEST_F(RangeAllocatorTest, an_entirely_free_buffer_page_is_released_and_a_descriptor_page_is_not) {
    for (const bool releasable : {true, false}) {
        Pages pages(32, releasable);
        RangeAllocator r(pages, memory_globals::default_allocator());
        const Range a = take(r, 16), b = take(r, 16);
        r.free(b); // the page's last block was taken whole: a new tail block
        r.free(a); // precedes it and covers the page
        EXPECT_EQ(pages.released, releasable ? std::vector<u32>{0} : std::vector<u32>{});
        // A kept page stays on the free list whole and serves the next request.
        if (releasable) {
            EXPECT_TRUE(free_list(r).empty());
        } else
            EXPECT_EQ(free_list(r), (std::vector<std::vector<u32>>{{0, 0, 32}}));
        EXPECT_EQ(take(r, 4).page, releasable ? 1u : 0u);
        // A request larger than a page gets a page of its own size.
        const Range big = take(r, 100);
        EXPECT_EQ(pages.sizes.back(), 100u);
        EXPECT_EQ(big.page, u32(pages.sizes.size() - 1));
        EXPECT_EQ(big.offset, 0u);
    }
}

} // namespace
} // namespace tarrowen
