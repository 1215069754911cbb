#pragma once

#include "foundation/thread/sub_thread.h"

#include <atomic>

namespace tarrowen {

// The watchdog of the frame loop: every 100 ms it counts a tick unless it is paused or a debugger is
// attached. After 10 x timeout_seconds ticks without a reset it raises `timed_out` (which the script
// runtime polls, so a stuck script fails with its own call stack); ten ticks later it crashes the
// process with crash kind 3.
class DeadlockDetector : public SubThread {
public:
    DeadlockDetector(Allocator &allocator, ThreadManager &thread_manager, u32 timeout_seconds);
    ~DeadlockDetector() override;
    void run() override;

    std::atomic<u32> ticks; // 100 ms periods since the last reset
    u32 timeout_seconds;
    std::atomic<u32> pause_count;
    std::atomic<u8> timed_out; // never cleared
};

// The process-wide detector. Every call takes the detector lock and does nothing when none exists.
namespace deadlock_detector {

// Makes the detector and starts its thread "Deadlock detector"; also routes the crash handler's
// watchdog pause and resume here.
void create_deadlock_detector(Allocator &allocator, ThreadManager &thread_manager, u32 timeout_seconds);
// Stops and frees it.
void destroy_deadlock_detector();

// Called at the start of every frame.
void reset();
// Pair these around anything that knowingly blocks the frame loop; resume restarts the count.
void pause();
void resume();
bool timed_out();

} // namespace deadlock_detector

} // namespace tarrowen
