#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// Calendar time in UTC, split the way log stamps and dump names need it.
struct UtcTime {
    u16 year, month, day;
    u16 hour, minute, second, millisecond;
};

UtcTime utc_now();
// The time `seconds` after 1970-01-01 00:00 UTC. Needs no lock and no allocation.
UtcTime utc_time(i64 seconds, u32 nanoseconds);

// Monotonic performance counter: ticks and ticks per second (nanoseconds on Linux).
u64 performance_counter();
u64 performance_frequency();
// The same clock in the same ticks, read cheaply at a few milliseconds' resolution: for stamps
// taken on hot paths that only long intervals compare.
u64 coarse_counter();

// For tests: while set, `performance_counter` returns what this function gives, so that code timed
// by the counter can be stepped by hand. Null restores the system's counter.
void set_performance_counter_override(u64 (*counter)());

} // namespace tarrowen::os
