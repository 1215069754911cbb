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

} // namespace tarrowen::os
