/*
 * Checks how a command stream lays out, grows and replays its records, and how the block pool
 * beneath it recycles memory. A stream can own its buffer or borrow one from an RpsDataPool, which
 * keeps a separate slot list for each thread that allocates. Blocks are returned through an atomic
 * free flag (1 free, 0 in use), so a release needs no access to the pool. Growth takes a larger
 * block, copies the old one and then frees it. Garbage collection is driven by a clock the tests
 * set by hand.
 */
#include "engine/renderer/device/command_stream.h"

#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gmock/gmock.h>
#include <thread>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

struct Written {
    u32 kind, position, payload_size;
    std::vector<u8> payload;
};

// Rewinds the stream, then walks it to the end, so it can be called after any number of writes.
// Payload bytes are copied out because the record only points at them.
std::vector<Written> read_all(CommandStream &s) {
    std::vector<Written> out;
    s.read_position = 0;
    CommandRecord r;
    while (s.next_record(r)) {
        const u8 *p = static_cast<const u8 *>(r.payload);
        out.push_back({r.kind, r.position, r.payload_size, std::vector<u8>(p, p + r.payload_size)});
    }
    return out;
}

void fill(void *payload, u32 size, u8 seed) {
    for (u32 i = 0; i < size; ++i)
        static_cast<u8 *>(payload)[i] = u8(seed + i);
}

class CommandStreamTest : public WithGlobalAllocators {
protected:
    TestAllocator allocator;
};

// In each case the payload starts at the first aligned position at least 16 bytes after the
// record, and the next record starts at a multiple of 4. From position 4 with 12 bytes aligned to
// 8: 4 + 16 = 20 rounds up to 24, an offset of 20, and the payload ends at 36. Padding from the
// record's own start instead would give offset 16 and a misaligned payload.
TEST_F(CommandStreamTest, RecordsArePaddedFromTheirAbsolutePosition) {
    struct Case {
        u32 position, payload_size, alignment;
        u32 payload_offset, next_position;
    };
    const Case cases[] = {
        {0, 8, 8, 16, 24},   {4, 12, 8, 20, 36}, {4, 5, 4, 16, 28},
        {8, 32, 16, 24, 64}, {0, 3, 16, 16, 20}, {12, 8, 16, 20, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " alignment " << c.alignment);
        CommandStream s(allocator, 256, nullptr);
        s.size = c.position;
        u8 *payload = static_cast<u8 *>(s.write(42, c.payload_size, c.alignment));
        const u32 *header = reinterpret_cast<const u32 *>(s.data + c.position);
        EXPECT_EQ(header[0], 42u);
        // The stored record size leaves out the trailing padding: 5 bytes at position 4 give 16 +
        // 5 = 21, while the next record starts at 28, not 25.
        EXPECT_EQ(header[1], c.payload_offset + c.payload_size);
        EXPECT_EQ(header[2], c.payload_offset);
        EXPECT_EQ(payload, s.data + c.position + c.payload_offset);
        // Padding is computed from stream positions, so this also needs the buffer itself to start
        // on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(payload) % c.alignment, 0u);
        EXPECT_EQ(s.size, c.next_position);
    }
}

// The second payload already runs from 40 to 49, past the initial capacity of 40, so growth
// happens with records in place. The sizes include an empty payload, which must still be returned
// as a record.
TEST_F(CommandStreamTest, ReaderWalksRecordsInOrderAcrossGrowth) {
    CommandStream s(allocator, 40, nullptr);
    const u32 sizes[] = {4, 9, 24, 3, 100, 0, 17};
    const u32 alignments[] = {4, 8, 16, 4, 8, 4, 16};
    for (u32 i = 0; i < 7; ++i)
        fill(s.write(i, sizes[i], alignments[i]), sizes[i], u8(i * 10));
    std::vector<Written> all = read_all(s);
    ASSERT_EQ(all.size(), 7u);
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(all[i].kind, i);
        ASSERT_EQ(all[i].payload_size, sizes[i]);
        for (u32 b = 0; b < sizes[i]; ++b)
            EXPECT_EQ(all[i].payload[b], u8(i * 10 + b));
    }
    EXPECT_EQ(s.read_position, s.size);
}

// A request equal to the capacity already grows: 100 needing 100 becomes 2 * 100 + 10 = 210.
// Needing 500 exceeds 210, so exactly 500 is taken. The extra ten is what lets a stream of
// capacity 0 grow at all.
TEST_F(CommandStreamTest, GrowDoublesPlusTenOrTakesWhatIsNeeded) {
    struct Case {
        u32 capacity, needed, grown;
    };
    const Case cases[] = {{100, 50, 100}, {100, 100, 210}, {100, 101, 210}, {100, 500, 500}, {0, 0, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " needing " << c.needed);
        CommandStream s(allocator, c.capacity, nullptr);
        // A stream of capacity 0 may have no buffer, and memset must not be given a null pointer
        // even for zero bytes.
        if (c.capacity) memset(s.data, 0xAB, c.capacity);
        std::vector<u32> calls;
        // The lambda captures nothing so that it converts to a plain function pointer; the vector
        // reaches it through callback_user_data.
        s.grow_callback = [](void *user, u32 needed) {
            static_cast<std::vector<u32> *>(user)->push_back(needed);
        };
        s.callback_user_data = &calls;
        s.grow(c.needed);
        EXPECT_EQ(s.capacity, c.grown);
        EXPECT_EQ(calls.size(), c.grown == c.capacity ? 0u : 1u);
        for (u32 i = 0; i < c.capacity; ++i)
            ASSERT_EQ(s.data[i], 0xAB);
    }
    EXPECT_TRUE(allocator.blocks.empty());
}

// A clock the test moves by hand, in milliseconds.
u64 fake_now = 0;
u64 fake_counter() {
    return fake_now;
}

class RpsDataPoolTest : public WithGlobalAllocators {
protected:
    // The clock is a global shared by the tests, so each one has to start it from zero again.
    RpsDataPoolTest() { fake_now = 0; }

    // Takes blocks of these sizes and frees them again; returns their memory.
    std::vector<void *> free_blocks(RpsDataPool &pool, std::vector<u32> sizes) {
        // All blocks are taken before any is released. Releasing inside the first loop would let a
        // later request reuse an earlier block, and the pool would end up with fewer slots than
        // sizes.
        std::vector<RpsBlock> taken(sizes.size());
        std::vector<void *> memory;
        for (size_t i = 0; i < sizes.size(); ++i) {
            pool.allocate(taken[i], sizes[i], nullptr);
            memory.push_back(taken[i].memory);
        }
        for (RpsBlock &b : taken)
            RpsDataPool::release(b);
        return memory;
    }

    std::vector<u32> slot_sizes(RpsDataPool &pool, u32 list = 0) {
        // Sizes come back in slot order, which collection can change. List 0 belongs to the first
        // thread that allocated from the pool.
        std::vector<u32> out;
        for (const RpsSlot &s : pool.lists[list]->slots)
            out.push_back(s.size);
        return out;
    }

    TestAllocator allocator;
};

TEST_F(RpsDataPoolTest, BestFitTakesTheSmallestFreeBlockThatHoldsTheRequest) {
    struct Case {
        std::vector<u32> free;
        u32 request;
        int chosen; // index into free, -1 for a new block
    };
    const Case cases[] = {
        {{8192, 16384, 10240}, 10240, 2},
        {{8192, 16384}, 10240, 1},
        {{16384, 12000, 12000, 20000}, 10240, 1}, // the first of equal sizes
        {{8192, 4096}, 10240, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "case with " << c.free.size() << " free blocks, request " << c.request);
        RpsDataPool pool(allocator);
        std::vector<void *> memory = free_blocks(pool, c.free);
        RpsBlock b;
        pool.allocate(b, c.request, nullptr);
        if (c.chosen < 0) {
            EXPECT_EQ(b.size, c.request);
            EXPECT_EQ(pool.lists[0]->slots.size(), c.free.size() + 1);
        } else {
            EXPECT_EQ(b.memory, memory[c.chosen]);
            // A recycled block keeps its full size: a request for 10240 served by the 12000 block
            // reports 12000.
            EXPECT_EQ(b.size, c.free[c.chosen]);
            EXPECT_EQ(pool.lists[0]->slots.size(), c.free.size());
        }
        EXPECT_EQ(b.free_flag->load(), 0);
        RpsBlock again;
        pool.allocate(again, c.request, nullptr);
        EXPECT_NE(again.memory, b.memory) << "a block in use is handed out twice";
    }
}

TEST_F(RpsDataPoolTest, PooledStreamTakesTheBestFitBlockAsItsCapacity) {
    RpsDataPool pool(allocator);
    std::vector<void *> memory = free_blocks(pool, {8192, 16384});
    TestAllocator stream_allocator;
    CommandStream s(stream_allocator, COMMAND_STREAM_INITIAL_CAPACITY, &pool);
    // The 8192 block is passed over, so the initial capacity must lie above 8192 and no higher
    // than 16384 for this expectation to hold.
    EXPECT_EQ(s.capacity, 16384u);
    EXPECT_EQ(s.data, memory[1]);
    EXPECT_EQ(s.from_pool, 1);
    EXPECT_TRUE(stream_allocator.blocks.empty()) << "a pooled stream allocates nothing of its own";
}

TEST_F(RpsDataPoolTest, GrowthCopiesTheRecordsAndFreesTheOldBlockForThisThread) {
    // With and without a free block that the growth finds by best fit.
    for (bool spare : {false, true}) {
        SCOPED_TRACE(spare ? "grown into a recycled block" : "grown into a new block");
        RpsDataPool pool(allocator);
        CommandStream s(allocator, 100, &pool);
        // Made after the stream, because a free 210-byte block would otherwise be the best fit for
        // the stream's own first request of 100.
        void *recycled = spare ? free_blocks(pool, {2 * 100 + 10})[0] : nullptr;
        void *first = s.data;
        for (u32 i = 0; i < 5; ++i)
            fill(s.write(i, 20, 4), 20, u8(i));
        // Each record takes 16 + 20 = 36 bytes. The third would end at 108, past 100, so the
        // stream grows once to 210, and all five fit in 180.
        ASSERT_EQ(s.capacity, 210u);
        if (spare) {
            EXPECT_EQ(s.data, recycled);
        }
        std::vector<Written> all = read_all(s);
        ASSERT_EQ(all.size(), 5u);
        for (u32 i = 0; i < 5; ++i)
            EXPECT_EQ(all[i].payload[19], u8(i + 19)) << "record " << i;

        RpsBlock next;
        pool.allocate(next, 100, nullptr);
        EXPECT_EQ(next.memory, first) << "the old block is free for this thread's next request";
        RpsBlock other;
        pool.allocate(other, 210, nullptr);
        EXPECT_NE(other.memory, s.data) << "the stream's new block is in use";
    }
}

TEST_F(RpsDataPoolTest, GrowthCopiesLargeBlocksWholeAndWritesNothingPastThem) {
    // The block grown into is recycled, so what lies past the copy was there before.
    for (u32 size : {RPS_STREAMED_COPY_FROM - 1, RPS_STREAMED_COPY_FROM + 37}) {
        // One size lies just below the threshold for streamed copies and the other above it, so
        // both ways of copying are covered.
        SCOPED_TRACE(testing::Message() << "a block of " << size << " bytes");
        RpsDataPool pool(allocator);
        RpsBlock old, spare;
        pool.allocate(old, size, nullptr);
        fill(old.memory, size, u8(size));
        pool.allocate(spare, 2 * size + 10, nullptr);
        memset(spare.memory, 0xEE, spare.size);
        RpsDataPool::release(spare);

        RpsBlock grown;
        // Passing the old block makes allocate copy its contents into the new one and then set its
        // free flag, which the last expectation of the loop checks.
        pool.allocate(grown, 2 * size + 10, &old);
        ASSERT_EQ(grown.memory, spare.memory);
        const u8 *to = static_cast<const u8 *>(grown.memory);
        // Starting at size means "nothing wrong"; the loop stops at the first mismatch, so a bad
        // copy is reported once with its index instead of once per byte.
        u32 first_wrong = size;
        for (u32 i = 0; i < size && first_wrong == size; ++i)
            if (to[i] != u8(u8(size) + i)) first_wrong = i;
        EXPECT_EQ(first_wrong, size) << "the first byte that did not arrive";
        u32 first_written = grown.size;
        for (u32 i = size; i < grown.size && first_written == grown.size; ++i)
            if (to[i] != 0xEE) first_written = i;
        EXPECT_EQ(first_written, grown.size) << "the first byte written past the copy";
        EXPECT_EQ(old.free_flag->load(), 1);
    }
}

TEST(GrownBlockCopyTest, EveryByteArrivesWhateverTheLinesTheCopyStartsAndEndsIn) {
    // Large copies are written a line at a time past the caches, with a head up to the first
    // line and a tail after the last; at least 64 guard bytes on each side.
    const u32 large = RPS_STREAMED_COPY_FROM;
    struct Case {
        u32 to_offset, from_offset, bytes;
    };
    // Offset 0 needs no head, offset 1 a head of 63 bytes and offset 63 a head of one. The last
    // case stays below the threshold and takes the ordinary copy.
    const Case cases[] = {{0, 0, large},       {1, 0, large + 1},        {15, 3, large + 63},
                          {48, 16, large + 7}, {63, 63, 2 * large + 65}, {5, 0, large - 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes to line offset " << c.to_offset
                                        << " from offset " << c.from_offset);
        std::vector<u8> from(c.bytes + 128), to(c.bytes + 256, 0xEE);
        for (size_t i = 0; i < from.size(); ++i)
            from[i] = u8(i * 7 + i / 251);
        // Rounds up to a 64-byte line and skips one more, so line lies 64 to 127 bytes into the
        // buffer. With the largest offset, 63, the copy starts at 190 at the latest, which leaves
        // 66 of the 256 extra bytes behind it.
        u8 *line = to.data() + ((64 - (reinterpret_cast<uintptr_t>(to.data()) & 63)) & 63) + 64;
        copy_into_grown_block(line + c.to_offset, from.data() + c.from_offset, c.bytes);
        const u8 *start = line + c.to_offset;
        size_t first_wrong = c.bytes;
        for (size_t i = 0; i < c.bytes && first_wrong == c.bytes; ++i)
            if (start[i] != from[c.from_offset + i]) first_wrong = i;
        EXPECT_EQ(first_wrong, c.bytes) << "the first byte that did not arrive";
        for (const u8 *p = to.data(); p < start; ++p)
            ASSERT_EQ(*p, 0xEE) << "written " << start - p << " bytes before the copy";
        for (const u8 *p = start + c.bytes; p < to.data() + to.size(); ++p)
            ASSERT_EQ(*p, 0xEE) << "written " << p - (start + c.bytes) << " bytes past the copy";
    }
}

TEST_F(RpsDataPoolTest, ResetGivesTheBlockBackAndTheNextWriteTakesAFreshOne) {
    RpsDataPool pool(allocator);
    CommandStream s(allocator, 10240, &pool);
    void *block = s.data;
    s.write(1, 64, 8);
    s.reset();
    EXPECT_EQ(s.size, 0u);
    // After reset the stream holds no block at all; the next write has to fetch one. The block
    // just given back is the only slot, so the same memory returns and the slot count stays at
    // one.
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.from_pool, 0);
    s.write(2, 64, 8);
    EXPECT_EQ(s.data, block);
    EXPECT_EQ(s.capacity, 10240u);
    ASSERT_EQ(read_all(s).size(), 1u);
    EXPECT_EQ(pool.lists[0]->slots.size(), 1u);
}

TEST_F(RpsDataPoolTest, BlocksStayWithTheThreadThatTookThem) {
    RpsDataPool pool(allocator);
    RpsBlock mine;
    pool.allocate(mine, 4096, nullptr);
    void *from_other_thread = nullptr;
    std::thread other([&] {
        RpsBlock b;
        pool.allocate(b, 4096, nullptr);
        from_other_thread = b.memory;
        RpsDataPool::release(b); // freed here, still this thread's block
    });
    // May run before or after the other thread's allocate. Either way that thread must not receive
    // this block, because it searches only its own list.
    RpsDataPool::release(mine); // freed by a thread other than its owner after all
    // from_other_thread and pool.lists may only be read once the other thread has finished.
    other.join();
    EXPECT_NE(from_other_thread, mine.memory);
    EXPECT_EQ(pool.lists.size(), 2u);
    RpsBlock again;
    pool.allocate(again, 4096, nullptr);
    // Two free 4096 blocks exist by now, but the other one sits in the other thread's list, so
    // this thread can only get its own back.
    EXPECT_EQ(again.memory, mine.memory);
}

TEST_F(RpsDataPoolTest, CollectionFreesOnlyFreeBlocksHandedOutOverThirtySecondsAgo) {
    LogCapture log;
    // 1000 ticks per second, so fake_now counts milliseconds.
    RpsDataPool pool(allocator, fake_counter, 1000);
    RpsBlock old_free, in_use, recent;
    pool.allocate(old_free, 4096, nullptr); // handed out at 0 s
    pool.allocate(in_use, 1024, nullptr);
    fake_now = 2000;
    pool.allocate(recent, 8192, nullptr); // handed out at 2 s
    fake_now = 30500;
    RpsDataPool::release(old_free); // released recently: only the hand-out time counts
    RpsDataPool::release(recent);

    fake_now = 31000;
    pool.collect_garbage();
    // At 31 s the 4096 block is 31 s old and free, so it goes. The 1024 block is as old but in
    // use, and the 8192 block is only 29 s old. Order is ignored because removal moves the last
    // slot into the gap.
    EXPECT_THAT(slot_sizes(pool), testing::UnorderedElementsAre(1024u, 8192u));
    EXPECT_THAT(log.text(), HasSubstr("Garbage Collected: 4096"));

    // At most one collection in 30 seconds, even though the 8192 block has aged by now.
    fake_now = 45000;
    pool.collect_garbage();
    EXPECT_THAT(slot_sizes(pool), testing::UnorderedElementsAre(1024u, 8192u));

    // Exactly 30 s after the collection at 31 s, which is enough for another one to run.
    fake_now = 61000;
    pool.collect_garbage();
    EXPECT_THAT(slot_sizes(pool), ElementsAre(1024u));
    EXPECT_EQ(in_use.free_flag->load(), 0);

    // The block still in use keeps its free flag where its owner's stream points at it.
    RpsDataPool::release(in_use);
    RpsBlock b;
    pool.allocate(b, 1024, nullptr);
    EXPECT_EQ(b.memory, in_use.memory);
}

TEST_F(RpsDataPoolTest, CollectionKeepsTheFlagsOfMovedSlotsValid) {
    RpsDataPool pool(allocator, fake_counter, 1000);
    RpsBlock a, b, c;
    pool.allocate(a, 100, nullptr);
    pool.allocate(b, 200, nullptr);
    fake_now = 10000;
    pool.allocate(c, 300, nullptr); // the last slot, moved into the hole the first one leaves
    RpsDataPool::release(a);
    fake_now = 31000;
    pool.collect_garbage();
    // Slot 0 was freed and the last slot took its place, so 300 now comes before 200.
    ASSERT_THAT(slot_sizes(pool), ElementsAre(300u, 200u));
    RpsDataPool::release(c); // through the flag pointer taken before the move
    RpsBlock again;
    pool.allocate(again, 300, nullptr);
    // Found only if the flag set by release is the one the moved slot reads. A flag stored inside
    // the slot would have moved with it, leaving c's pointer aimed at the old place and the block
    // marked as in use for good.
    EXPECT_EQ(again.memory, c.memory);
}

} // namespace
