#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

struct ScreenSize {
    i32 width, height;
};

enum : i32 { HEADLESS_DESKTOP_WIDTH = 1920, HEADLESS_DESKTOP_HEIGHT = 1080 };

// The primary screen's size. The OS layer holds no display connection: the window layer publishes
// the size once it has one, and until then (or without a display) this is the headless default.
ScreenSize desktop_size();
// A size without area returns to the headless default.
void set_desktop_size(ScreenSize size);

// The primary display's refresh rate in frames a second, as the window layer publishes it; 0
// without a display (headless, or SDL's dummy driver).
u32 display_refresh_rate();
void set_display_refresh_rate(u32 rate);

} // namespace tarrowen::os
