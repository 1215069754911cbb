#include "application/application/application.h"
#include "engine/input/input_manager.h"
#include "engine/input/simulated_touch_panel.h"
#include "foundation/os/win32/window.h"

// The start-up step "setup input": the input manager reads its own keys in the platform section's
// "input" object, and every window's listener lists are connected to it.
namespace tarrowen {

void Application::setup_input() {
    input_manager = make_new<InputManager>(allocator, allocator, platform_settings()["input"]);
    for (win32::Window *window : windows)
        connect_window_input(input_manager, window);
    if (main_window) {
        input_manager->simulated_touch_panel->resolution[0] = float(main_window->width);
        input_manager->simulated_touch_panel->resolution[1] = float(main_window->height);
    }
}

} // namespace tarrowen
