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

} // namespace tarrowen::os
