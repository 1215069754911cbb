#include "foundation/thread/job_queue.h"
#include "support/test_allocator.h"

#include <vector>

using namespace tarrowen;

namespace {

void push(JobQueue &q, uintptr_t first, uintptr_t end) {
    std::vector<JobEntry> entries;
    for (uintptr_t i = first; i < end; ++i)
        entries.push_back({nullptr, reinterpret_cast<void *>(i), nullptr});
    q.push(entries.data(), u32(entries.size()));
}

uintptr_t pop(JobQueue &q) {
    JobEntry e{};
    EXPECT_TRUE(q.pop(e));
    return reinterpret_cast<uintptr_t>(e.argument);
}

} // namespace

TEST(JobQueue, RingThatWrappedKeepsItsOrderWhenItGrows) {
    test::TestAllocator a;
    {
        JobQueue q(a);
        JobEntry none{};
        EXPECT_FALSE(q.take(none));
        // A full ring of 16 with its head at 5: entries 5..20 in order.
        push(q, 0, 16);
        for (uintptr_t i = 0; i < 5; ++i)
            EXPECT_EQ(pop(q), i);
        push(q, 16, 21);
        ASSERT_EQ(q.slots.size(), 16u);
        EXPECT_EQ(q.head, 5u);

        push(q, 21, 22);
        EXPECT_EQ(q.slots.size(), 32u);
        // Wrap again, then grow by more than one doubling in one push.
        for (uintptr_t i = 5; i < 20; ++i)
            EXPECT_EQ(pop(q), i);
        push(q, 22, 50);
        push(q, 50, 90);
        EXPECT_EQ(q.slots.size(), 128u);
        for (uintptr_t i = 20; i < 90; ++i)
            EXPECT_EQ(pop(q), i);
        EXPECT_FALSE(q.pop(none));
        EXPECT_TRUE(q.looks_empty());
    }
    EXPECT_TRUE(a.blocks.empty());
}
