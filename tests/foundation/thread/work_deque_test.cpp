#include "foundation/thread/work_deque.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

JobEntry entry(uintptr_t value) {
    return {nullptr, reinterpret_cast<void *>(value), nullptr};
}

uintptr_t value_of(const JobEntry &e) {
    return reinterpret_cast<uintptr_t>(e.argument);
}

} // namespace

TEST(WorkDeque, OwnerTakesNewestThievesOldestAndAFullDequeRefusesWholePushes) {
    auto d = std::make_unique<WorkDeque>();
    JobEntry e{};
    EXPECT_FALSE(d->pop(e));
    EXPECT_FALSE(d->steal(e));

    std::vector<JobEntry> many;
    for (uintptr_t i = 0; i < WorkDeque::CAPACITY; ++i)
        many.push_back(entry(i));
    ASSERT_TRUE(d->push(many.data(), WorkDeque::CAPACITY - 1));
    EXPECT_FALSE(d->push(many.data(), 2)); // one slot left: nothing of the two goes in
    ASSERT_TRUE(d->push(many.data() + WorkDeque::CAPACITY - 1, 1));

    ASSERT_TRUE(d->steal(e));
    EXPECT_EQ(value_of(e), 0u);
    ASSERT_TRUE(d->pop(e));
    EXPECT_EQ(value_of(e), WorkDeque::CAPACITY - 1);
    // The stolen slot is free again, and wrapping keeps the order.
    const JobEntry wrapped[2] = {entry(1000), entry(1001)};
    ASSERT_TRUE(d->push(wrapped, 2));
    ASSERT_TRUE(d->pop(e));
    EXPECT_EQ(value_of(e), 1001u);
    ASSERT_TRUE(d->steal(e));
    EXPECT_EQ(value_of(e), 1u);
}

TEST(WorkDeque, DropNewestTakesOnlyTheNewestMatchingEntries) {
    struct Case {
        std::vector<uintptr_t> queued; // oldest first
        uintptr_t drop;
        u32 at_most;
        u32 dropped;
        uintptr_t newest_left; // 0: empty
    } cases[] = {
        {{7, 5, 5, 5}, 5, 2, 2, 5}, {{7, 5, 5, 5}, 5, 9, 3, 7}, {{5, 7}, 5, 9, 0, 7},
        {{5}, 5, 1, 1, 0},          {{}, 5, 3, 0, 0},
    };
    for (const Case &c : cases) {
        auto d = std::make_unique<WorkDeque>();
        for (uintptr_t v : c.queued) {
            const JobEntry e = entry(v);
            ASSERT_TRUE(d->push(&e, 1));
        }
        EXPECT_EQ(d->drop_newest(entry(c.drop), c.at_most), c.dropped) << c.queued.size() << " queued";
        JobEntry e{};
        if (c.newest_left) {
            ASSERT_TRUE(d->pop(e));
            EXPECT_EQ(value_of(e), c.newest_left);
        } else {
            EXPECT_FALSE(d->pop(e));
        }
    }
}

// The owner pushes and mostly takes the entry straight back, so that it and the thieves keep racing
// for a last entry, and now and then pushes a burst that wraps the ring: every entry is taken exactly
// once.
TEST(WorkDeque, OwnerAndThievesTakeEveryEntryOnce) {
    auto d = std::make_unique<WorkDeque>();
    const u32 total = 400000, thieves = 3;
    std::vector<std::atomic<u32>> taken(total + 1);
    std::atomic<u32> count{0};
    std::atomic<bool> done{false};
    auto take = [&](const JobEntry &e) {
        taken[value_of(e)].fetch_add(1, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed);
    };
    std::vector<std::thread> threads;
    for (u32 t = 0; t < thieves; ++t)
        threads.emplace_back([&] {
            JobEntry e{};
            while (!done.load(std::memory_order_acquire))
                if (d->steal(e)) take(e);
        });
    JobEntry e{};
    for (uintptr_t next = 1; next <= total;) {
        const u32 burst = next % 64 == 0 ? 3 : 1;
        JobEntry entries[3];
        u32 n = 0;
        for (; n < burst && next <= total; ++n)
            entries[n] = entry(next++);
        while (!d->push(entries, n))
            if (d->pop(e)) take(e);
        // A varying pause lets the thieves' reads and the owner's take line up in every way.
        for (uintptr_t k = next % 32; k; --k)
            os::cpu_pause();
        if (next % 8 && d->pop(e)) take(e);
    }
    while (d->pop(e))
        take(e);
    while (count.load() < total)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    for (std::thread &t : threads)
        t.join();
    u32 wrong = 0;
    for (u32 v = 1; v <= total; ++v)
        wrong += taken[v].load() != 1;
    EXPECT_EQ(wrong, 0u);
}
