/*
 * Passes small records through a 64-byte ring buffer and checks what the writer and the reader
 * see. Each test compares values on the way out and looks at the two events, drained and data,
 * which tell a waiting writer or reader when to try again. A write or read that can't go ahead
 * returns false, so waiting and retrying is left to the caller.
 */
#include "application/rendering/command_ring_buffer.h"

#include "support/test_allocator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace tarrowen::test {
namespace {

// A 16-byte record whose payload word tells records apart.
struct Record {
    RenderCommandHeader header;
    u32 value, padding;
};

Record record(u32 value) {
    return {{7, sizeof(Record)}, value, 0};
}

u32 read_value(CommandRingBuffer &ring) {
    Record out = {};
    EXPECT_TRUE(ring.read(&out));
    EXPECT_EQ(out.header.size, sizeof(Record));
    return out.value;
}

TEST(CommandRingBufferTest, EmptyRingsReportDrainedAndTheFirstWriteSignalsData) {
    TestAllocator a;
    CommandRingBuffer ring(a, 64);
    Record out;
    EXPECT_FALSE(ring.read(&out));
    EXPECT_TRUE(ring.drained.wait(0));
    EXPECT_FALSE(ring.data.wait(0));

    EXPECT_TRUE(ring.write(record(1).header));
    EXPECT_FALSE(ring.drained.wait(0));
    EXPECT_TRUE(ring.data.wait(0));
    EXPECT_EQ(read_value(ring), 1u);
    EXPECT_FALSE(ring.read(&out));
    EXPECT_TRUE(ring.drained.wait(0));
    EXPECT_FALSE(ring.data.wait(0));
}

TEST(CommandRingBufferTest, ARecordThatDoesNotFitBeforeTheEndGoesToTheStart) {
    TestAllocator a;
    CommandRingBuffer ring(a, 64);
    // Two records take 2 x (8 + 16) bytes; 16 are left before the end, too few for a third.
    const Record r1 = record(1), r2 = record(2), r3 = record(3);
    ASSERT_TRUE(ring.write(r1.header));
    ASSERT_TRUE(ring.write(r2.header));
    EXPECT_FALSE(ring.write(r3.header)) << "the start is still taken";
    EXPECT_EQ(read_value(ring), 1u);
    EXPECT_EQ(read_value(ring), 2u);

    ASSERT_TRUE(ring.write(r3.header));
    u8 *link;
    // Each of the first two records follows an 8-byte link, so together they end at byte 48. The
    // third link goes there, and the 8 bytes after it can't hold 16, so it points to the start.
    memcpy(&link, ring.start + 48, 8);
    EXPECT_EQ(link, ring.start) << "the link stays at the old write position";
    EXPECT_EQ(memcmp(ring.start, &r3, sizeof r3), 0);
    EXPECT_EQ(ring.write_position, ring.start + 16);
    EXPECT_EQ(read_value(ring), 3u);
}

TEST(CommandRingBufferTest, AWriterFindingTheRingFullWaitsUntilItIsDrained) {
    TestAllocator a;
    CommandRingBuffer ring(a, 64);
    const Record r1 = record(1), r2 = record(2), r3 = record(3);
    ASSERT_TRUE(ring.write(r1.header));
    ASSERT_TRUE(ring.write(r2.header));
    std::thread writer([&] {
        // The reads below may empty the ring before this thread's first try, and then the write
        // succeeds at once without a wait.
        while (!ring.write(r3.header))
            ring.drained.wait();
    });
    EXPECT_EQ(read_value(ring), 1u);
    EXPECT_EQ(read_value(ring), 2u);
    Record out;
    while (!ring.read(&out)) // empty until the writer gets its turn
        ring.data.wait();
    writer.join();
    EXPECT_EQ(out.value, 3u);
}

} // namespace
} // namespace tarrowen::test
