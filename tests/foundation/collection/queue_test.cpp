/*
 * Checks a first-in, first-out queue kept in a ring of slots, reading its offset and raw ring as
 * well as what it returns. The offset is the ring index of the front element, and position p lies
 * at (offset + p) modulo the ring length. Early pushes and pops move the offset forward, so later
 * pushes wrap past the ring's end and growth has wrapped elements to deal with.
 */
#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/queue.h"
#include "support/test_allocator.h"

#include <deque>
#include <random>
#include <string>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

TEST(Queue, FirstPushMakesSixteenSlotsAndAFullCycleReturnsToOffsetZero) {
    TestAllocator a;
    Queue<u32> q(a);
    EXPECT_EQ(q.ring_length(), 0u);
    q.push_back(7);
    EXPECT_EQ(q.ring_length(), 16u);
    EXPECT_EQ(q.front(), 7u);
    q.pop_front();
    // The offset is 1 after the first pop. Fifteen more pops take it to 16, which wraps to 0 in a
    // ring of 16.
    for (u32 i = 0; i < 15; ++i)
        q.push_back(i);
    for (u32 i = 0; i < 15; ++i) {
        EXPECT_EQ(q.front(), i);
        q.pop_front();
    }
    EXPECT_EQ(q.offset, 0u);
    EXPECT_EQ(q.count, 0u);
    EXPECT_EQ(q.ring_length(), 16u);
}

TEST(Queue, FullRingGrowsMovingOnlyTheWrappedPart) {
    TestAllocator a;
    Queue<u32> q(a);
    for (u32 i = 0; i < 10; ++i)
        q.push_back(1000 + i);
    for (u32 i = 0; i < 10; ++i)
        q.pop_front();
    for (u32 i = 0; i < 16; ++i)
        q.push_back(i); // positions 0..5 at ring indices 10..15, 6..15 wrapped to 0..9
    ASSERT_EQ(q.offset, 10u);
    ASSERT_EQ(q.ring_length(), 16u);

    // Growth copies the wrapped positions 6..15 from indices 0..9 to 16..25, right behind index
    // 15. Position p is then at 10 + p without wrapping, so the new element at position 16 lands
    // at 26.
    q.push_back(16);
    ASSERT_EQ(q.ring_length(), 32u);
    EXPECT_EQ(q.offset, 10u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(q.ring[10 + i], i);
    for (u32 i = 0; i < 10; ++i)
        EXPECT_EQ(q.ring[16 + i], 6 + i);
    EXPECT_EQ(q.ring[26], 16u);
    for (u32 i = 0; i <= 16; ++i) {
        EXPECT_EQ(q.front(), i);
        q.pop_front();
    }
}

TEST(Queue, KeepsFifoOrderAgainstAReferenceThroughManyGrowths) {
    TestAllocator a;
    Queue<u64> q(a);
    std::deque<u64> reference;
    std::mt19937 random(42);
    u64 next = 0;
    for (int step = 0; step < 20000; ++step) {
        // Pushes slightly outweigh pops, so the ring grows while it is wrapped at every offset.
        if (reference.empty() || random() % 100 < 55) {
            q.push_back(next);
            reference.push_back(next++);
        } else {
            ASSERT_EQ(q.front(), reference.front()) << step;
            q.pop_front();
            reference.pop_front();
        }
        ASSERT_EQ(q.size(), reference.size());
    }
    for (u32 p = 0; p < q.size(); ++p)
        ASSERT_EQ(q[p], reference[p]);
}

TEST(Queue, ElementsThatOwnMemorySurviveGrowth) {
    TestAllocator a;
    {
        Queue<DynamicString> q(a);
        for (int i = 0; i < 10; ++i)
            q.push_back(DynamicString(a, "x"));
        for (int i = 0; i < 10; ++i)
            q.pop_front();
        // The offset is 10 here, so the ring is wrapped when the strings first outgrow its 16
        // slots.
        for (int i = 0; i < 40; ++i)
            q.push_back(DynamicString(a, ("item " + std::to_string(i)).c_str()));
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(q.front(), ("item " + std::to_string(i)).c_str());
            q.pop_front();
        }
    }
    EXPECT_TRUE(a.blocks.empty()); // each block freed once
}
