#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "online/async_function.h"

#include <atomic>
#include <gtest/gtest.h>

namespace tarrowen {
namespace {

// What a test item did; `gate` holds a gated item's work until the test opens it.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<int> cleanups{0};
    std::atomic<bool> gate{true};
    std::atomic<bool> started{false};
    AsyncFunction *worker = nullptr;
};

void counted_work(void *p) {
    static_cast<Probe *>(p)->runs++;
}

void gated_work(void *p) {
    Probe &probe = *static_cast<Probe *>(p);
    probe.started = true;
    while (!probe.gate.load())
        os::sleep_milliseconds(1);
    probe.runs++;
}

// Returns only once the worker is being destroyed.
void until_stopped_work(void *p) {
    Probe &probe = *static_cast<Probe *>(p);
    probe.started = true;
    probe.worker->stop_event.wait();
    probe.runs++;
}

void counted_cleanup(void *p) {
    static_cast<Probe *>(p)->cleanups++;
}

// False when the item is not done after a bound no loaded machine comes near: a hang is a failure.
bool wait_done(AsyncFunction &worker, u32 id) {
    for (int i = 0; i < 20000 && !worker.is_done(id); ++i)
        os::sleep_milliseconds(1);
    return worker.is_done(id);
}

struct AsyncFunctionTest : testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    AsyncFunctionTest() : threads(memory_globals::default_allocator(), "main") { AsyncFunction::reset_ids(); }
    ThreadManager threads;
};

TEST_F(AsyncFunctionTest, IdsStartAtZeroAndUnknownIdsReadAsReleased) {
    AsyncFunction worker(memory_globals::default_allocator(), threads);
    EXPECT_TRUE(worker.is_done(7));
    EXPECT_TRUE(worker.is_released(7));
    EXPECT_EQ(worker.find(7), nullptr);
    worker.cancel(7); // ignored
    Probe a, b;
    EXPECT_EQ(worker.submit(counted_work, &a, counted_cleanup), 0u);
    EXPECT_EQ(worker.submit(counted_work, &b, counted_cleanup), 1u);
    wait_done(worker, 1);
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(b.runs, 1);
    ASSERT_NE(worker.find(1), nullptr);
    EXPECT_EQ(worker.find(1)->data, &b);
    worker.cancel(0);
    worker.cancel(0); // twice is once
    worker.cancel(1);
    worker.wait_released(1);
    EXPECT_EQ(a.cleanups, 1);
    EXPECT_EQ(b.cleanups, 1);
    EXPECT_TRUE(worker.is_released(0));
}

TEST_F(AsyncFunctionTest, ACancelledItemThatHasNotRunIsDroppedWhenItReachesTheFront) {
    Probe running, dropped;
    AsyncFunction worker(memory_globals::default_allocator(), threads);
    running.gate = false;
    const u32 first = worker.submit(gated_work, &running, counted_cleanup);
    const u32 second = worker.submit(counted_work, &dropped, counted_cleanup);
    while (!running.started)
        os::sleep_milliseconds(1);
    worker.cancel(first); // already taken: it still runs
    worker.cancel(second);
    running.gate = true;
    worker.wait_released(second);
    EXPECT_EQ(running.runs, 1);
    EXPECT_EQ(running.cleanups, 1);
    EXPECT_EQ(dropped.runs, 0);
    EXPECT_EQ(dropped.cleanups, 1);
}

// Behind an item nobody cancelled, a cancelled item never reaches the front: it still runs, and its
// data stays until the one in front is cancelled too.
TEST_F(AsyncFunctionTest, ACancelledItemBehindAnUncancelledOneStillRuns) {
    Probe front, behind;
    AsyncFunction worker(memory_globals::default_allocator(), threads);
    front.gate = false;
    const u32 front_id = worker.submit(gated_work, &front, counted_cleanup);
    const u32 behind_id = worker.submit(counted_work, &behind, counted_cleanup);
    while (!front.started)
        os::sleep_milliseconds(1);
    worker.cancel(behind_id); // before it ran
    front.gate = true;
    ASSERT_TRUE(wait_done(worker, behind_id));
    EXPECT_EQ(behind.runs, 1);
    EXPECT_EQ(behind.cleanups, 0);
    EXPECT_FALSE(worker.is_released(behind_id));
    worker.cancel(front_id);
    worker.wait_released(behind_id);
    EXPECT_EQ(front.cleanups, 1);
    EXPECT_EQ(behind.cleanups, 1);
}

TEST_F(AsyncFunctionTest, AFinishedItemKeepsItsDataUntilEveryItemInFrontIsCancelled) {
    Probe front, behind, marker, later;
    AsyncFunction worker(memory_globals::default_allocator(), threads);
    const u32 front_id = worker.submit(counted_work, &front, counted_cleanup);
    const u32 behind_id = worker.submit(counted_work, &behind, counted_cleanup);
    wait_done(worker, behind_id);
    worker.cancel(behind_id);
    // The worker looks for items to release before it takes the next one: once the marker is
    // done, it has seen the cancel.
    wait_done(worker, worker.submit(counted_work, &marker, counted_cleanup));
    EXPECT_EQ(behind.cleanups, 0);
    EXPECT_FALSE(worker.is_released(behind_id));
    ASSERT_NE(worker.find(behind_id), nullptr);
    EXPECT_EQ(worker.find(behind_id)->data, &behind);

    worker.cancel(front_id);
    wait_done(worker, worker.submit(counted_work, &later, counted_cleanup));
    EXPECT_EQ(front.cleanups, 1);
    EXPECT_EQ(behind.cleanups, 1);
    EXPECT_EQ(marker.cleanups, 0); // never cancelled
    EXPECT_TRUE(worker.is_released(behind_id));
}

TEST_F(AsyncFunctionTest, DestructionCleansEveryQueuedItemOnceAndRunsNoWorkAfterTheStop) {
    Probe current, waiting, cancelled, done;
    {
        AsyncFunction worker(memory_globals::default_allocator(), threads);
        current.worker = &worker;
        wait_done(worker, worker.submit(counted_work, &done, counted_cleanup));
        worker.submit(until_stopped_work, &current, counted_cleanup);
        worker.submit(counted_work, &waiting, counted_cleanup);
        worker.cancel(worker.submit(counted_work, &cancelled, counted_cleanup));
        // Enough items to grow the ring past its first 16 slots.
        for (int i = 0; i < 20; ++i)
            worker.submit(counted_work, &waiting, counted_cleanup);
        while (!current.started)
            os::sleep_milliseconds(1);
    }
    EXPECT_EQ(done.runs, 1);
    EXPECT_EQ(current.runs, 1);
    EXPECT_EQ(waiting.runs, 0);
    EXPECT_EQ(cancelled.runs, 0);
    for (const Probe *p : {&done, &current, &cancelled})
        EXPECT_EQ(p->cleanups, 1);
    EXPECT_EQ(waiting.cleanups, 21);
}

} // namespace
} // namespace tarrowen
