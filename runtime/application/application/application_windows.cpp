/*
 * Creates and destroys the application's windows and keeps the list of open ones. A new window is
 * tied to input and rendering where those exist, and listed last; destruction undoes these ties
 * before freeing the window they refer to.
 */
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/rendering/render_interface.h"
#include "foundation/memory/allocator.h"
#include "foundation/os/win32/imgui_win32.h"
#include "foundation/os/win32/window.h"

namespace tarrowen {

win32::Window *Application::create_window(const char *title_utf8, i32 x, i32 y, u32 width, u32 height,
                                          bool main_class, bool visible) {
    win32::Window *window = make_new<win32::Window>(allocator, allocator, main_class, visible,
                                                    options->window_only_message_pump != 0, false);
    // A window that fails to open is freed before anything was connected to it, so a null result
    // leaves nothing to undo.
    if (!window->try_open(title_utf8, x, y, width, height, 0)) {
        make_delete(allocator, window);
        return nullptr;
    }
    if (input_manager) connect_window_input(input_manager, window);
    if (render_interface) render_interface->create_swap_chain(*window, false, 0, 0);
    windows.push_back(window);
    return window;
}

win32::Window *Application::create_window_from_handle(u64) {
    return nullptr;
}

void Application::destroy_window(win32::Window *window) {
    if (render_interface) render_interface->destroy_swap_chain(*window);
    if (input_manager) disconnect_window_input(input_manager, window);
    // Only the main window has the close listener and ImGui to detach, and main_window is cleared
    // so that it does not point to freed memory.
    if (window == main_window) {
        win32::Window::remove_listener(window->close_listeners, this, close_request_handler);
        imgui_win32::shutdown();
        main_window = nullptr;
    }
    for (u32 i = 0; i < windows.size(); ++i)
        if (windows[i] == window) {
            windows.erase(windows.begin() + i);
            break;
        }
    make_delete(allocator, window);
}

// Compares addresses without reading through `window`.
bool Application::has_window(const win32::Window *window) const {
    for (const win32::Window *w : windows)
        if (w == window) return true;
    return false;
}

} // namespace tarrowen
