#include "foundation/thread/job_queue.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <atomic>
#include <thread>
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

// Takers that lose the race for the last entries give up without it; every entry is still taken
// exactly once and each taker sees the entries in queue order.
TEST(JobQueue, ConcurrentTakersTakeEachEntryOnceInOrder) {
    test::TestAllocator a;
    {
        JobQueue q(a);
        const u32 takers = 6, total = 20000;
        std::atomic<u32> taken{0};
        std::vector<std::vector<uintptr_t>> seen(takers);
        std::vector<std::thread> threads;
        for (u32 t = 0; t < takers; ++t)
            threads.emplace_back([&, t] {
                JobEntry e{};
                while (taken.load() < total)
                    if (q.take(e)) {
                        seen[t].push_back(reinterpret_cast<uintptr_t>(e.argument));
                        taken.fetch_add(1);
                    }
            });
        // Single entries and runs of them, so that the takers often find the queue just emptied.
        for (uintptr_t next = 0; next < total;) {
            const uintptr_t end = next % 3 ? next + 1 : std::min<uintptr_t>(next + 37, total);
            q.acquire();
            push(q, next, end);
            q.release();
            next = end;
        }
        for (std::thread &t : threads)
            t.join();
        std::vector<u32> times(total, 0);
        for (const std::vector<uintptr_t> &s : seen)
            for (size_t i = 0; i < s.size(); ++i) {
                ++times[s[i]];
                if (i) {
                    EXPECT_LT(s[i - 1], s[i]);
                }
            }
        for (uintptr_t i = 0; i < total; ++i) {
            ASSERT_EQ(times[i], 1u) << "entry " << i;
        }
        EXPECT_TRUE(q.looks_empty());
    }
    EXPECT_TRUE(a.blocks.empty());
}
