#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Holds the frame until 1 / `frame_limit` seconds have passed since `limiter_counter` (frame clock
// ticks, moved to now). It sleeps whole milliseconds and measures again after each sleep, so a
// frame never ends earlier than the limit allows. Returns the frame's length with the sleeps. A
// limit of 0 never sleeps.
float limit_frame_rate(i64 &limiter_counter, u32 frame_limit);

} // namespace tarrowen
