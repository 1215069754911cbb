#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra::Os {

// The monotonic clock stands in for the performance counter (nanosecond ticks) and for the
// multimedia timer's millisecond system time, which wraps after about 49.7 days like it.
i64 PerformanceCounter();
i64 PerformanceFrequency();
u32 MillisecondTime();

} // namespace Ostra::Os
