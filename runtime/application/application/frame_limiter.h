#pragma once

#include "foundation/config/const_config_item.h"
#include "foundation/types.h"

namespace tarrowen {

// Holds the frame until 1 / `frame_limit` seconds have passed since `limiter_counter` (frame clock
// ticks, moved to now). It sleeps whole milliseconds and measures again after each sleep, so a
// frame never ends earlier than the limit allows. Returns the frame's length with the sleeps. A
// limit of 0 never sleeps.
float limit_frame_rate(i64 &limiter_counter, u32 frame_limit);

// The frame limit a game starts with: the settings' `frame_limit` (frames a second, 0 for none)
// when it names one, else the display's refresh rate, so that a window on a display idles between
// frames; 0 without a display, where a game steps as fast as it can unless it asks for a limit
// (`Application.set_time_step_policy("throttle", n)`).
u32 initial_frame_limit(ConstConfigItem platform_settings, u32 display_refresh_rate);

} // namespace tarrowen
