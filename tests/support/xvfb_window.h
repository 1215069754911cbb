#pragma once

#include "support/xvfb_server.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>

namespace tarrowen::test {

// Points DISPLAY at the shared Xvfb server for its lifetime, then puts the old value back.
struct XvfbDisplay {
    XvfbDisplay() {
        const char *previous = getenv("DISPLAY");
        had = previous != nullptr;
        value = previous ? previous : "";
        if (server.running()) setenv("DISPLAY", server.display(), 1);
    }
    ~XvfbDisplay() {
        if (had)
            setenv("DISPLAY", value.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    XvfbServer &server = XvfbServer::shared();
    bool had;
    std::string value;
};

// The window's pixel as the X server holds it: 0xRRGGBB (all ones when it cannot be read).
inline unsigned long window_pixel(SDL_Window *window, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return ~0ul;
    XSync(info.info.x11.display, False);
    XImage *image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

} // namespace tarrowen::test
