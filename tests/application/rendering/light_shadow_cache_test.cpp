/*
 * Pins down the order in which a shadow cache hands out the tiles of its atlas and takes them
 * back. build_tile_grid fills free_tiles, acquire takes a tile from the end of that list and
 * stores it in the light's entry under the face, and evict puts an entry's tiles back at the end.
 * The grid has to be built before tiles can be acquired, and the expected positions follow from
 * the order of the calls before them.
 */
#include "application/rendering/resource_generator/shadow_mapping/light_shadow_cache.h"
#include "foundation/config/global_allocators.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <utility>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::resource_generator;
using namespace tarrowen::test;

namespace {

using Position = std::pair<float, float>;

Position at(const PackingNode *n) {
    return {n->x, n->y};
}

class LightShadowCacheTest : public WithGlobalAllocators {
protected:
    TestAllocator allocator;
};

TEST_F(LightShadowCacheTest, FourTilesAreListedRowByRowAndHandedOutFromTheEnd) {
    LightShadowCache cache(allocator);
    ASSERT_TRUE(cache.build_tile_grid(256, 128));
    std::vector<Position> listed;
    for (const PackingNode *t : cache.free_tiles)
        listed.push_back(at(t));
    EXPECT_THAT(listed, testing::ElementsAre(Position(0, 0), Position(0.5f, 0), Position(0, 0.5f),
                                             Position(0.5f, 0.5f)));
    std::vector<Position> handed;
    for (u64 light = 1; light <= 4; ++light)
        handed.push_back(at(cache.acquire(light, 0).tile[0]));
    EXPECT_THAT(handed, testing::ElementsAre(Position(0.5f, 0.5f), Position(0, 0.5f), Position(0.5f, 0),
                                             Position(0, 0)));
    // With the list empty a fifth face has an entry but no tile; a face that has one keeps it.
    EXPECT_EQ(cache.acquire(5, 0).tile[0], nullptr);
    EXPECT_EQ(at(cache.acquire(1, 0).tile[0]), Position(0.5f, 0.5f));
}

TEST_F(LightShadowCacheTest, EvictionFreesFacesInOrderSoTheHighestFaceIsHandedOutNext) {
    LightShadowCache cache(allocator);
    ASSERT_TRUE(cache.build_tile_grid(256, 128));
    const PackingNode *face0 = cache.acquire(7, 0).tile[0];
    const PackingNode *face3 = cache.acquire(7, 3).tile[3];
    cache.find(7)->last_used_frame = 1;
    ASSERT_TRUE(cache.evict(2));
    EXPECT_EQ(cache.find(7), nullptr);
    // The grid gave four tiles and two were taken, so the evicted ones land at indices 2 and 3.
    // Face 0 goes back before face 3, which leaves face 3's tile last and therefore next, even for
    // another face of another light.
    ASSERT_EQ(cache.free_tiles.size(), 4u);
    EXPECT_EQ(cache.free_tiles[2], face0);
    EXPECT_EQ(cache.free_tiles[3], face3);
    EXPECT_EQ(cache.acquire(8, 1).tile[1], face3);
}

TEST_F(LightShadowCacheTest, EvictsTheOldestFirstAndNothingUsedThisFrame) {
    LightShadowCache cache(allocator);
    ASSERT_TRUE(cache.build_tile_grid(256, 128));
    cache.acquire(1, 0).last_used_frame = 8; // age 2 at frame 10
    cache.acquire(2, 0).last_used_frame = 5; // age 5
    cache.acquire(3, 0).last_used_frame = 10;
    // Age is counted from the frame passed in: 10 - 5 = 5 for light 2 against 10 - 8 = 2 for light
    // 1, so light 2 goes first. One call removes one entry.
    ASSERT_TRUE(cache.evict(10));
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_NE(cache.find(1), nullptr);
    ASSERT_TRUE(cache.evict(10));
    EXPECT_EQ(cache.find(1), nullptr);
    // Only an entry used in this frame is left: eviction fails and changes nothing.
    const u32 free_before = cache.free_tiles.size();
    EXPECT_FALSE(cache.evict(10));
    EXPECT_NE(cache.find(3), nullptr);
    EXPECT_EQ(cache.free_tiles.size(), free_before);
    LightShadowCache empty(allocator);
    EXPECT_FALSE(empty.evict(3));
}

TEST_F(LightShadowCacheTest, GridSizesAndTheNodeLimit) {
    // Each tile after the first costs two tree nodes: 32 * 32 tiles need 2 * (1024 - 1) = 2046,
    // and a single tile needs none. Grids of 46 * 46 and 64 * 64 tiles are refused, which must
    // leave free_tiles empty.
    struct Case {
        u32 atlas, tile, tiles, nodes;
        bool fits;
    } cases[] = {
        {4096, 128, 32 * 32, 2046, true},
        {4096, 4096, 1, 0, true},
        {46 * 16, 16, 0, 0, false},
        {4096, 64, 0, 0, false},
    };
    for (const Case &c : cases) {
        LightShadowCache cache(allocator);
        EXPECT_EQ(cache.build_tile_grid(c.atlas, c.tile), c.fits) << c.atlas << " / " << c.tile;
        EXPECT_EQ(cache.free_tiles.size(), c.tiles) << c.atlas << " / " << c.tile;
        if (c.fits) EXPECT_EQ(cache.tree.nodes.size(), c.nodes) << c.atlas << " / " << c.tile;
    }
}

} // namespace
