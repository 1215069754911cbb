#pragma once

#include <cstdint>
#include <cstdlib>

// Start-up of the layer: SDL's video, event, joystick and game-controller parts.
namespace sdlw {

struct Rect {
    int32_t left, top, right, bottom;
};

// Starts SDL once per process (later calls count); false with `last_error` when video cannot
// start. Joystick events arrive also without a focused window, so pads read in the background.
// SDL installs no signal handlers: the engine keeps its own.
bool init();
// Undoes one `init`; the last one shuts SDL down.
void quit();
bool initialized();
// SDL's text for the last failure.
const char *last_error();
// Whether a Wayland compositor could be reached: without XDG_RUNTIME_DIR or WAYLAND_DISPLAY the
// Wayland library cannot find one (and says so with an "error:" line on the standard error).
inline bool wayland_reachable() {
    return getenv("XDG_RUNTIME_DIR") || getenv("WAYLAND_DISPLAY");
}

// The name of the video driver in use ("x11", "wayland", "dummy"), empty before `init`.
const char *video_driver();

// The primary display's rectangle; 1920 x 1080 at the origin before `init`.
Rect desktop_rect();

// The primary display's refresh rate in frames a second (60 where SDL cannot tell); 0 for the
// drivers that show nothing ("dummy", "offscreen") and before `init`.
int display_refresh_rate();

} // namespace sdlw
