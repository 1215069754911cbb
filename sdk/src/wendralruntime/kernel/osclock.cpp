/*
 * Serves tick and millisecond times from one nanosecond reading of the monotonic clock.
 */
#include "wendralruntime/kernel/osclock.h"

#include <ctime>

namespace Ostra::Os {

static u64 MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

i64 PerformanceCounter() {
    return i64(MonotonicNanoseconds());
}

i64 PerformanceFrequency() {
    return 1000000000;
}

u32 MillisecondTime() {
    // Divided in 64 bits first, so only the millisecond count wraps.
    return u32(MonotonicNanoseconds() / 1000000ull);
}

} // namespace Ostra::Os
