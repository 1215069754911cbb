#pragma once

#include "foundation/os/win32/window.h"

namespace tarrowen {

class RenderInterface;

// How windows with a swap chain reach the render interface: resizes become swap-chain resizes,
// activation drives the alt-tab handling of fullscreen windows.
class WindowListener : public win32::WindowObserver {
public:
    void on_resize(win32::Window &window, u32 width, u32 height) override;
    void on_activate(win32::Window &window, bool active) override;

    RenderInterface *render_interface = nullptr; // cleared when the interface shuts down
    u8 active = 0;                               // set once a swap chain exists
};

} // namespace tarrowen
