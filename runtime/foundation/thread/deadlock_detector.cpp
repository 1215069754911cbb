#include "foundation/thread/deadlock_detector.h"

#include "foundation/os/debugger.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

DeadlockDetector::DeadlockDetector(Allocator &allocator_, ThreadManager &thread_manager_,
                                   u32 timeout_seconds_)
    : SubThread(allocator_, thread_manager_, 0), ticks(0), timeout_seconds(timeout_seconds_), pause_count(0),
      timed_out(0) {
    start("Deadlock detector");
}

DeadlockDetector::~DeadlockDetector() {
    stop();
}

void DeadlockDetector::run() {
    const u32 limit = 10 * timeout_seconds;
    // Waiting on the stop event instead of sleeping lets destruction end the wait at once.
    while (!stop_event.wait(100)) {
        if (pause_count.load() != 0 || os::is_debugger_present()) continue;
        const u32 t = ticks.fetch_add(1);
        if (t < limit) continue;
        timed_out.store(1);
        if (t >= limit + 10)
            error_handler::crash(
                CRASH_KIND_DEADLOCK, "Crash due to deadlock",
                temp_printf("Deadlock detected. Update was not called for %d seconds. You need "
                            "to supply a crash dump or a dumpline link in the report since the "
                            "callstack for this crash is irrelevant.",
                            int(timeout_seconds)),
                nullptr, 0, nullptr);
    }
}

namespace deadlock_detector {

static Mutex detector_lock;
static DeadlockDetector *detector = nullptr;
static Allocator *detector_allocator = nullptr;

void create_deadlock_detector(Allocator &allocator, ThreadManager &thread_manager, u32 timeout_seconds) {
    // Before the thread starts: its crash reads the hooks without a lock. Until the detector is
    // set below they find none and do nothing.
    error_handler::CrashServices &services = error_handler::crash_services();
    services.pause_watchdog = pause;
    services.resume_watchdog = resume;
    ScopedLock l(detector_lock);
    detector_allocator = &allocator;
    detector = make_new<DeadlockDetector>(allocator, allocator, thread_manager, timeout_seconds);
}

void destroy_deadlock_detector() {
    DeadlockDetector *d;
    Allocator *a;
    {
        ScopedLock l(detector_lock);
        d = detector;
        a = detector_allocator;
        detector = nullptr;
        detector_allocator = nullptr;
    }
    // Outside the lock: a crash raised by the watchdog pauses the detector, which takes the lock.
    if (d) make_delete(*a, d);
}

void reset() {
    ScopedLock l(detector_lock);
    if (detector) detector->ticks.store(0);
}

void pause() {
    ScopedLock l(detector_lock);
    if (detector) detector->pause_count.fetch_add(1);
}

void resume() {
    ScopedLock l(detector_lock);
    if (!detector) return;
    detector->ticks.store(0);
    // A resume without its pause (scripts can call it) must not wrap the count and switch the
    // watchdog off for good.
    u32 count = detector->pause_count.load();
    while (count > 0 && !detector->pause_count.compare_exchange_weak(count, count - 1)) {
    }
}

bool timed_out() {
    ScopedLock l(detector_lock);
    return detector && detector->timed_out.load();
}

} // namespace deadlock_detector

} // namespace tarrowen
