/*
 * Checks the pieces of particle collision that need no physics scene: the layout of a height grid
 * record, the keys that group nearby rays, and the plane cache. The cache test builds on the key
 * rules, since a lookup succeeds from another position when both fall in the same cell and
 * direction class. It also counts stored keys exactly, because the cache retires its entries by
 * generations of 1000.
 */
#include "application/world/particle_physics.h"
#include "engine/physics/navigation_mesh.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;

TEST(ParticleCollisionQuery, HeightfieldSetupSpansTheEdgeWithNoGround) {
    // Two samples per side over 10 units around (0, 0) sit at -5 and 5; the record may be unaligned.
    std::vector<u8> bytes(1 + 24 + 4 * 4);
    // The one-byte offset makes the record unaligned, so the header and the heights are read with
    // memcpy rather than through typed pointers.
    u8 *record = bytes.data() + 1;
    init_height_grid(record, 0.0f, 0.0f, 10.0f, 2);
    ParticleHeightfield field;
    memcpy(&field, record, sizeof field);
    // The origin is the centre less half the size, 0 - 10 / 2 = -5, and two samples leave one gap,
    // so the cell is 10 / (2 - 1) = 10.
    EXPECT_EQ(field.origin[0], -5.0f);
    EXPECT_EQ(field.origin[1], -5.0f);
    EXPECT_EQ(field.cell, 10.0f);
    EXPECT_EQ(field.resolution, 2u);
    // The heights pointer leads into the record itself, just past the 24-byte header, so the
    // copied field is valid only while the bytes stay where they are.
    EXPECT_EQ(reinterpret_cast<u8 *>(field.heights), record + 24);
    for (u32 k = 0; k < 4; ++k) {
        float h;
        memcpy(&h, record + 24 + 4 * k, 4);
        EXPECT_EQ(h, -10000.0f) << k;
    }
}

TEST(ParticleCollisionQuery, KeysShareThreeUnitCellsAndCoarseDirections) {
    const Vector3 up = {0, 0, 1};
    // Cells round towards zero: 2.9 / 3 and -2.9 / 3 both give 0, while 3.0 / 3 gives 1. The cell
    // at zero is therefore almost six units wide.
    EXPECT_EQ(particle_plane_key({2.9f, 0, 0}, up), particle_plane_key({-2.9f, 0, 0}, up));
    EXPECT_NE(particle_plane_key({2.9f, 0, 0}, up), particle_plane_key({3.0f, 0, 0}, up));
    EXPECT_NE(particle_plane_key({0, 0, 0}, up), particle_plane_key({0, 0, 0}, {0, 0, -1}));
    // The classes are tried in the order z, x, y, so (1, 1, 1) is class 1 although x and y are as
    // large. The direction need not have unit length, and a zero vector gets class 0.
    struct Case {
        Vector3 direction;
        u32 expected;
    } cases[] = {
        {{0.6f, 0.6f, 0}, 3}, // x is tested before y
        {{0, 0, 0}, 0},       {{0, 0, 5}, 1},  {{0, 0, -5}, 2}, {{-1, 0, 0}, 4},
        {{0, 2, 0}, 5},       {{0, -2, 0}, 6}, {{1, 1, 1}, 1},  {{0.5f, 0.5f, 0.5f}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(particle_direction_class(c.direction), c.expected)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
}

TEST(ParticleCollisionQuery, CacheKeepsTwoGenerationsAndAStoredMissReadsUncached) {
    test::TestAllocator allocator;
    {
        ParticleRaycastCache &cache = *create_plane_cache(allocator);
        const Vector3 down = {0, 0, -3};
        EXPECT_EQ(cache.find_plane({1, 1, 1}, down).hit, 0);

        cache.insert({1, 1, 1}, down, ParticleRayHit{1, {0, 0, 1}, 2.5f});
        // Position and direction both differ from the insert, but (2.5, 0.1, 2) is still in cell
        // (0, 0, 0) and the ray still points mostly down, so the key is the same.
        const ParticlePlane found = particle_raycast_lookup(cache, {2.5f, 0.1f, 2}, {0.1f, 0, -1});
        EXPECT_EQ(found.hit, 1);
        EXPECT_EQ(found.normal.z, 1.0f);
        EXPECT_EQ(found.offset, 2.5f);

        // A stored miss reads like an absent key, yet it takes an entry: it is the second of the
        // 1000 keys counted below.
        cache.insert({40, 0, 0}, down, ParticleRayHit{0, {0, 0, 0}, 0.0f});
        EXPECT_EQ(cache.find_plane({40, 0, 0}, down).hit, 0);

        // 998 more keys fill the current generation to 1000: the next store goes to a fresh one,
        // and the first generation is still searched.
        for (u32 k = 0; k < 998; ++k)
            cache.store_plane({float(k) * 3.0f, 300, 0}, down, {1, {}, {0, 0, 1}, float(k)});
        cache.store_plane({0, 600, 0}, down, {1, {}, {1, 0, 0}, 7.0f});
        EXPECT_EQ(cache.find_plane({1, 1, 1}, down).offset, 2.5f);
        EXPECT_EQ(cache.find_plane({0, 600, 0}, down).offset, 7.0f);
        // A miss in the current generation does not hide a hit in the older one.
        cache.store_plane({1, 1, 1}, down, {0, {}, {0, 0, 0}, 0.0f});
        EXPECT_EQ(cache.find_plane({1, 1, 1}, down).offset, 2.5f);

        // Another 1000 keys drop the first generation.
        for (u32 k = 0; k < 998; ++k)
            cache.store_plane({float(k) * 3.0f, 900, 0}, down, {1, {}, {0, 0, 1}, 1.0f});
        // The second generation now holds 2 + 998 = 1000 keys. Reaching that number is enough to
        // make it the older one, which is still searched, and to drop the first with its key at
        // (3, 300, 0).
        EXPECT_EQ(cache.find_plane({0, 600, 0}, down).offset, 7.0f);
        EXPECT_EQ(cache.find_plane({3, 300, 0}, down).hit, 0);
        // The caller owns the cache and must return it to the same allocator before the total is
        // checked.
        make_delete(allocator, &cache);
    }
    EXPECT_EQ(allocator.total_size(), 0u);
}
