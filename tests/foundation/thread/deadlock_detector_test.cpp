#include "foundation/os/process.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/error_handler.h"
#include "locked_test_allocator.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace tarrowen;
using tarrowen::test::LockedTestAllocator;
using Clock = std::chrono::steady_clock;

namespace {

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock::time_point start;

u32 elapsed_ms() {
    return u32(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

TEST(DeadlockDetector, WithoutADetectorEveryCallDoesNothing) {
    deadlock_detector::reset();
    deadlock_detector::pause();
    deadlock_detector::resume();
    EXPECT_FALSE(deadlock_detector::timed_out());
    deadlock_detector::destroy_deadlock_detector();
}

TEST(DeadlockDetector, APauseLongerThanTheTimeoutAndLaterResetsNeverTrip) {
    LockedTestAllocator allocator;
    {
        ThreadManager manager(allocator, "main");
        error_handler::CrashServices saved = error_handler::crash_services();
        deadlock_detector::create_deadlock_detector(allocator, manager, 1);
        EXPECT_EQ(error_handler::crash_services().pause_watchdog, &deadlock_detector::pause);
        EXPECT_EQ(error_handler::crash_services().resume_watchdog, &deadlock_detector::resume);

        // An unmatched resume (scripts can make one) must not wrap the count: the pause below
        // would then leave the watchdog running.
        deadlock_detector::resume();
        // Without the pause, the flag would rise after 1.1 s.
        deadlock_detector::pause();
        sleep_ms(1300);
        EXPECT_FALSE(deadlock_detector::timed_out());
        deadlock_detector::resume(); // the count starts again from 0
        // Short sleeps: a busy machine may hold this thread back for most of the second that is
        // left before the flag would rightly rise.
        sleep_ms(300);
        deadlock_detector::reset();
        sleep_ms(300);
        EXPECT_FALSE(deadlock_detector::timed_out());

        deadlock_detector::destroy_deadlock_detector();
        error_handler::crash_services() = saved;
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

// The watchdog thread's crash reads the hooks without a lock: they must be in place before the
// thread is started, which is when the thread manager makes its context.
TEST(DeadlockDetector, TheCrashHooksAreInPlaceBeforeTheThreadStarts) {
    struct HookWatchingAllocator : LockedTestAllocator {
        MemoryBlock allocate(u64 size, u32 alignment) override {
            if (!error_handler::crash_services().pause_watchdog) ++allocations_without_hooks;
            return LockedTestAllocator::allocate(size, alignment);
        }
        std::atomic<int> allocations_without_hooks{0};
    };
    LockedTestAllocator allocator;
    HookWatchingAllocator thread_allocator;
    {
        ThreadManager manager(thread_allocator, "main");
        error_handler::CrashServices saved = error_handler::crash_services();
        error_handler::crash_services() = {};
        thread_allocator.allocations_without_hooks = 0;
        deadlock_detector::create_deadlock_detector(allocator, manager, 1);
        EXPECT_EQ(thread_allocator.allocations_without_hooks, 0);
        deadlock_detector::destroy_deadlock_detector();
        error_handler::crash_services() = saved;
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(DeadlockDetectorDeathTest, WithoutResetsTheFlagRisesAndThenTheProcessCrashes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = [] {
        LockedTestAllocator allocator;
        ThreadManager manager(allocator, "main");
        error_handler::crash_services() = {};
        error_handler::crash_services().write_report = [](u32 kind, const char *message, const char *details,
                                                          void **, u32, void *) {
            fprintf(stderr, "after %u ms: kind %u, %s | %s\n", elapsed_ms(), kind, message, details);
        };
        start = Clock::now();
        deadlock_detector::create_deadlock_detector(allocator, manager, 1);
        while (!deadlock_detector::timed_out())
            sleep_ms(10);
        fprintf(stderr, "timed out after %u ms\n", elapsed_ms());
        for (;;)
            sleep_ms(100); // the watchdog ends the process
    };
    // Lower bounds only: a loaded machine slows the watchdog down, never speeds it up.
    EXPECT_EXIT(
        body(), ::testing::ExitedWithCode(int(os::process_exit_status(EXIT_CODE_CRASH))),
        "timed out after [1-9][0-9]{3,} ms\n"
        "Crash: Crash due to deadlock\n" // the reason reaches the terminal before the report
        "after [2-9][0-9]{3,} ms: kind 3, Crash due to deadlock \\| Deadlock detected. Update was not "
        "called for 1 seconds");
}
