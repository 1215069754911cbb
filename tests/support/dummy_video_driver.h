#pragma once

#include <cstdlib>

// Test programs open their windows on SDL's dummy video driver: no display is needed and nothing
// shows, and engines they start inherit it. Tests that need a real display choose the driver for
// the process they start (see xvfb_server.h).
namespace tarrowen::test {
inline const int dummy_video_driver = setenv("SDL_VIDEODRIVER", "dummy", 1);
} // namespace tarrowen::test
