/*
 * Checks how the arena carves blocks out of chunks from a backing allocator, using the backing's
 * block map to see the chunks. Allocation places a size header before a block, which lets
 * deallocate() report the size and lets the newest block be taken back. Older blocks stay until
 * reset() or destruction returns the chunks. Exact sizes are asserted, so a change to a header or
 * to chunk sizing shows up here.
 */
#include "foundation/collection/array.h"
#include "foundation/memory/arena_allocator.h"
#include "support/test_allocator.h"

#include <thread>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

TEST(ArenaAllocator, LargeRequestTakesAChunkOfItsOwnSize) {
    TestAllocator backing;
    ArenaAllocator arena(nullptr, 1, backing, 0x20000, 1);
    // 200 * 1024 = 204800 exceeds the normal chunk of 0x20000 = 131072, so the chunk is sized to
    // the request plus 32 bytes.
    MemoryBlock block = arena.allocate(200 * 1024, 8);
    EXPECT_EQ(block.size, 200u * 1024);
    ASSERT_EQ(backing.blocks.size(), 1u);
    EXPECT_EQ(backing.blocks.begin()->second, 200u * 1024 + 32);
    EXPECT_EQ(arena.total_size(), 200u * 1024 + 32);
    EXPECT_EQ(arena.allocated_size(block.pointer), 200u * 1024);

    arena.allocate(100, 8); // does not fit behind it: a normal chunk
    EXPECT_EQ(backing.blocks.size(), 2u);
    EXPECT_EQ(arena.total_size(), 200u * 1024 + 32 + 0x20000);
}

TEST(ArenaAllocator, OnlyTheLastBlockCanBeGivenBack) {
    TestAllocator backing;
    ArenaAllocator arena(nullptr, 0, backing, 4096, 0);
    void *a = arena.allocate_pointer(100, 16);
    void *b = arena.allocate_pointer(40, 64);
    EXPECT_EQ(u64(a) % 16, 0u);
    EXPECT_EQ(u64(b) % 64, 0u);
    u64 used = arena.used_size();

    EXPECT_EQ(arena.deallocate(a), 100u); // older block: stays
    EXPECT_EQ(arena.used_size(), used);
    EXPECT_EQ(arena.deallocate(b), 40u);
    // Giving back b removes its 40 bytes and the 8-byte size header. The same request then lands
    // on the same address.
    EXPECT_EQ(arena.used_size(), used - 48);
    EXPECT_EQ(arena.allocate_pointer(40, 64), b);
    EXPECT_EQ(arena.deallocate(nullptr), 0u);
}

// A 4-aligned block after an odd-sized one puts its size header off 8-byte alignment; the header
// must still read back (the sanitizers flag a misaligned 64-bit access).
TEST(ArenaAllocator, SmallAlignmentsKeepTheirSizes) {
    TestAllocator backing;
    ArenaAllocator arena(nullptr, 0, backing, 4096, 0);
    void *odd = arena.allocate_pointer(13, 4);
    void *next = arena.allocate_pointer(4, 4);
    EXPECT_EQ(arena.allocated_size(odd), 13u);
    EXPECT_EQ(arena.allocated_size(next), 4u);
    EXPECT_EQ(arena.deallocate(next), 4u);
}

TEST(ArenaAllocator, ResetReturnsEveryChunk) {
    TestAllocator backing;
    {
        ArenaAllocator arena("scratch", 0, backing, 1024, 0);
        for (int i = 0; i < 10; ++i)
            arena.allocate(700, 8);
        // Two blocks of 700 do not fit in 1024, so each of the ten takes its own chunk.
        EXPECT_EQ(backing.blocks.size(), 10u);
        EXPECT_TRUE(arena.is_temporary());
        arena.reset();
        EXPECT_TRUE(backing.blocks.empty());
        EXPECT_EQ(arena.total_size(), 0u);
        EXPECT_EQ(arena.used_size(), 0u);

        arena.allocate(10, 8);
        // A fresh chunk's 16-byte header, the block's 8-byte size header and the 10 bytes
        // requested: 34.
        EXPECT_EQ(arena.used_size(), 16u + 8 + 10);
        Array<Allocator *> backers(backing);
        arena.append_backing_allocators(backers);
        EXPECT_EQ(backers[0], &backing);
    }
    EXPECT_TRUE(backing.blocks.empty()); // destruction returns the chunks too
}

TEST(ArenaAllocator, LockedArenaServesSeveralThreads) {
    TestAllocator backing;
    ArenaAllocator arena("shared", 1, backing, 4096, 1);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread appends to its own inner vector and needs no
    // lock for it.
    std::vector<std::vector<u32 *>> blocks(4);
    for (u32 t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (u32 i = 0; i < 500; ++i) {
                u32 *p = static_cast<u32 *>(arena.allocate_pointer(24, 8));
                // Marks the first and last u32 of the 24 bytes; blocks overlapping between threads
                // would disturb the sums checked after the join.
                p[0] = p[5] = t * 1000 + i;
                blocks[t].push_back(p);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (u32 t = 0; t < 4; ++t)
        for (u32 i = 0; i < 500; ++i)
            ASSERT_EQ(blocks[t][i][0] + blocks[t][i][5], 2 * (t * 1000 + i));
    // 4 * 500 blocks of 24 + 8 bytes, plus 16 per chunk. Space left unused at a chunk's end is not
    // counted.
    EXPECT_EQ(arena.used_size(), 2000u * 32 + 16 * backing.blocks.size());
}
