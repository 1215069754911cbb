#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// Calendar time in UTC, split the way log stamps and dump names need it.
struct UtcTime {
    u16 year, month, day;
    u16 hour, minute, second, millisecond;
};

UtcTime utc_now();

// Monotonic performance counter: ticks and ticks per second (nanoseconds on Linux).
u64 performance_counter();
u64 performance_frequency();
// The same clock in the same ticks, read cheaply at a few milliseconds' resolution: for stamps
// taken on hot paths that only long intervals compare.
u64 coarse_counter();

} // namespace tarrowen::os
