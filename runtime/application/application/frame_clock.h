#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The clock the frame loop measures with and the sleep its frame limiter waits in. Tests put a
// fake one in place, so that frame timing is checked without sleeping.
struct FrameClock {
    u64 (*counter)();   // monotonic ticks
    u64 (*frequency)(); // ticks per second
    void (*sleep_milliseconds)(u32 ms);
};

// The performance counter and the system's sleep, unless a test set another clock.
const FrameClock &frame_clock();
// Null restores the system's clock. The clock must outlive its use.
void set_frame_clock(const FrameClock *clock);

// Seconds since `stamp` (frame clock ticks); moves the stamp to now.
double elapsed_seconds(i64 &stamp);

} // namespace tarrowen
