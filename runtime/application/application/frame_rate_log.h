#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The frame-rate line a game turns on with the settings' `frame_rate_log` (seconds between lines;
// 0, the default, logs none): "Frame rate: 59.8 frames a second over 5.00 s (frame 16.7 ms on
// average, 33.4 ms at most)", on the channel "Application".
struct FrameRateLog {
    float period = 0.0f;
    float elapsed = 0.0f, slowest = 0.0f;
    u32 frames = 0;

    // Counts one frame of that many seconds, and logs once a period has passed.
    void add(float frame_seconds);
};

} // namespace tarrowen
