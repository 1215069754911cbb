/*
 * Drives the ring of command pointers from one thread, except in the last test, where a second
 * thread blocks on a full ring. Pushes and takes are checked for order, capacity, the layout of a
 * wrapped record and the state of the `empty` and `has_data` events. A ring of N 16-byte records
 * holds at most N - 1 commands.
 */
#include "foundation/thread/command_queue.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

namespace {

// Gives distinct, non-null pointer values for n from 1, such as address 48 for 3. They must never
// be dereferenced.
Command *fake(uintptr_t n) {
    return reinterpret_cast<Command *>(n * 16);
}

// A failed take is followed by `mark_drained`; after that the first test expects `empty` to be set
// and `has_data` to be clear.
bool take(CommandQueue &q, Command *&command) {
    if (q.take_or_hold(command)) return true;
    q.mark_drained();
    return false;
}

} // namespace

TEST(CommandQueue, SixtyFourBytesTakeThreeCommandsAndWrapOnceTwoAreTaken) {
    TestAllocator a;
    CommandQueue q(a, 64, "q");
    EXPECT_TRUE(q.empty.wait(0));
    EXPECT_FALSE(q.has_data.wait(0));
    EXPECT_TRUE(q.try_push(fake(1)));
    EXPECT_FALSE(q.empty.wait(0));
    EXPECT_TRUE(q.has_data.wait(0));
    EXPECT_TRUE(q.try_push(fake(2)));
    EXPECT_TRUE(q.try_push(fake(3)));
    EXPECT_FALSE(q.try_push(fake(4)));

    Command *c = nullptr;
    ASSERT_TRUE(take(q, c));
    EXPECT_EQ(c, fake(1));
    EXPECT_FALSE(q.try_push(fake(4))); // a wrapping record needs 17 bytes before `read`
    // This second take moves `read` from 16 to 32 bytes past `begin`, which meets the need for 17,
    // so the push below succeeds.
    ASSERT_TRUE(take(q, c));
    EXPECT_EQ(c, fake(2));
    EXPECT_TRUE(q.try_push(fake(4)));

    // The wrapping record: link word in the last 16 bytes, pointer at the start of the buffer.
    u8 *link;
    memcpy(&link, q.begin + 48, 8);
    EXPECT_EQ(link, q.begin);
    Command *stored;
    memcpy(&stored, q.begin, 8);
    EXPECT_EQ(stored, fake(4));
    // Only the 8-byte pointer went to the start, so `write` stands at 8 and not at 16.
    EXPECT_EQ(q.write, q.begin + 8);

    ASSERT_TRUE(take(q, c));
    EXPECT_EQ(c, fake(3));
    ASSERT_TRUE(take(q, c));
    EXPECT_EQ(c, fake(4));
    EXPECT_FALSE(take(q, c));
    EXPECT_TRUE(q.empty.wait(0));
    EXPECT_FALSE(q.has_data.wait(0));
    EXPECT_EQ(a.blocks.begin()->second, 64u + 8u);
}

TEST(CommandQueue, NeverOverwritesAndKeepsFifoOrderAcrossWraps) {
    for (u32 records : {2u, 3u, 4u, 5u, 8u}) {
        TestAllocator a;
        CommandQueue q(a, records * 16, "q");
        std::deque<Command *> reference;
        // Seeding with the ring size makes a failing step repeatable.
        std::mt19937 random(records);
        uintptr_t next = 1;
        for (int step = 0; step < 5000; ++step) {
            Command *c;
            if (random() % 2) {
                const bool pushed = q.try_push(fake(next));
                // Only a push beyond capacity is an error. A refusal is not checked against the
                // model, because the ring may refuse earlier: with four records, one taken and two
                // queued, a wrapping push finds no room.
                ASSERT_FALSE(pushed && reference.size() == records - 1) << records << " step " << step;
                if (pushed) reference.push_back(fake(next++));
            } else if (take(q, c)) {
                ASSERT_FALSE(reference.empty());
                ASSERT_EQ(c, reference.front()) << records << " step " << step;
                reference.pop_front();
            } else {
                // A failed take with entries left in the model would mean that a command was lost.
                ASSERT_TRUE(reference.empty());
            }
        }
    }
}

// With a partial record at the end, a wrapping write would land on an unread record (72 bytes:
// read at 64, write at 56).
TEST(CommandQueue, ASizeThatIsNotWholeRecordsIsAnAssertion) {
    // 72 is four records and 8 bytes over, 8 is less than one record, and 0 must be refused with
    // the same text.
    for (u32 size : {72u, 8u, 0u}) {
        SCOPED_TRACE(size);
        TestAllocator a;
        tarrowen::test::CrashCapture capture;
        EXPECT_EQ(capture.exit_code_of([&] { CommandQueue q(a, size, "odd queue"); }), 0xFA718003u);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].message,
                  "Command queue `odd queue`: size " + std::to_string(size) + " is not a multiple of 16");
        EXPECT_TRUE(a.blocks.empty());
    }
}

TEST(CommandQueue, BlockingPushWaitsWhileTheRingIsFull) {
    TestAllocator a;
    CommandQueue q(a, 64, "q");
    for (uintptr_t i = 1; i <= 3; ++i)
        q.try_push(fake(i));
    std::atomic<bool> done{false};
    std::thread producer([&] {
        q.push_blocking(fake(4));
        done = true;
    });
    // Gives the producer time to reach the wait. If it starts late, `done` is still false, so the
    // check cannot fail by chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load()); // the ring is full
    // Draining lets the producer go on (a slow producer may find room even earlier).
    std::vector<Command *> taken;
    Command *c;
    while (take(q, c))
        taken.push_back(c);
    producer.join();
    // The first loop may find the ring empty before the producer has stored its command; after the
    // join it must be there.
    while (take(q, c))
        taken.push_back(c);
    EXPECT_EQ(taken, (std::vector<Command *>{fake(1), fake(2), fake(3), fake(4)}));
}
