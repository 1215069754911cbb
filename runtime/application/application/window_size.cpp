/*
 * Reports the main window's size with each side raised to at least 8, or 1280 x 720 when there is
 * no window or graphics are off.
 */
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "foundation/os/win32/window.h"

namespace tarrowen {

void Application::window_size(u32 &width, u32 &height) const {
    const win32::Window *window = main_window;
    if (!window || !options || !options->graphics) {
        width = 1280;
        height = 720;
        return;
    }
    width = window->width < 8 ? 8 : window->width;
    height = window->height < 8 ? 8 : window->height;
}

} // namespace tarrowen
