#include "sdlw/video.h"
#include "sdlw/cursor.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>

namespace sdlw {

namespace {
int init_count = 0;
}

bool init() {
    if (init_count > 0) {
        ++init_count;
        return true;
    }
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the last window is a close request to the engine, not a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Without a compositor the engine's window stays as it is.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Alt+Tab and the like are left to the engine's own keystroke rules.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Probing for an unreachable compositor prints an "error:" line of the Wayland library's own:
    // the drivers SDL would try otherwise, in its order. A driver the person names
    // (SDL_VIDEODRIVER) still wins.
    if (!wayland_reachable()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    // Pads are optional: a machine without joystick support still gets its window.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    init_count = 1;
    return true;
}

void quit() {
    if (init_count == 0) return;
    if (--init_count > 0) return;
    SDL_Quit();
    reset_cursor_state();
}

bool initialized() {
    return init_count > 0;
}

const char *last_error() {
    return SDL_GetError();
}

const char *video_driver() {
    const char *name = init_count > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

int display_refresh_rate() {
    const char *driver = video_driver();
    if (!*driver || !strcmp(driver, "dummy") || !strcmp(driver, "offscreen")) return 0;
    SDL_DisplayMode mode;
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
}

Rect desktop_rect() {
    SDL_Rect r;
    if (init_count == 0 || SDL_GetDisplayBounds(0, &r) != 0) return {0, 0, 1920, 1080};
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

} // namespace sdlw
