/*
 * Holds the layer's windows in a fixed array whose slot addresses serve as handles. Creating fills
 * a free slot and destroying clears it, so no handle is allocated or freed. Most operations pass
 * through to SDL, while the slot remembers what SDL is not asked for: the procedure, user data,
 * style and input settings. Focus normally comes from SDL but can be overridden.
 */
#include "sdlw/window.h"

#include "sdlw/vulkan_driver_pin.h"

#include <SDL2/SDL.h>

namespace sdlw {

struct NativeWindow {
    // Null marks the slot as free; the other fields count only while it is set.
    SDL_Window *window;
    uint32_t id;
    WindowProcedure procedure;
    void *user_data;
    uint32_t style;
    bool raw_mouse;
    // Set as soon as minimizing is asked for, since the window system may act on the request
    // later.
    bool minimize_requested;
    bool ime_disabled;
};

namespace {

NativeWindow windows[MAX_WINDOWS];
// Kept apart from the handle so that an override with null can mean that no window has the focus.
bool focus_overridden = false;
Hwnd focus_override = nullptr;

bool vulkan_windows = false;

// Windows start hidden, whatever their style, until show_window or set_client_rect shows them.
uint32_t sdl_flags(uint32_t style) {
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

} // namespace

void set_vulkan_windows(bool on) {
    vulkan_windows = on;
}

// Returns null with SDL's error set when no slot is free or SDL cannot create the window.
Hwnd create_window(const char *title_utf8, const Rect &client, uint32_t style, WindowProcedure procedure) {
    NativeWindow *slot = nullptr;
    for (NativeWindow &w : windows)
        if (!w.window) {
            slot = &w;
            break;
        }
    if (!slot) {
        SDL_SetError("too many windows");
        return nullptr;
    }
    const int w = client.right - client.left, h = client.bottom - client.top;
    SDL_Window *window = nullptr;
    // A driver without Vulkan (the dummy one) still gets its window; it cannot carry a swap chain.
    if (vulkan_windows) {
        // Drivers loaded by now, for instance through an earlier window, are pinned before SDL
        // touches Vulkan again.
        pin_vulkan_drivers();
        window =
            SDL_CreateWindow(title_utf8, client.left, client.top, w, h, sdl_flags(style) | SDL_WINDOW_VULKAN);
    }
    // Reached without Vulkan windows switched on, or after the Vulkan attempt failed.
    if (!window) window = SDL_CreateWindow(title_utf8, client.left, client.top, w, h, sdl_flags(style));
    if (!window) return nullptr;
    *slot = {window, SDL_GetWindowID(window), procedure, nullptr, style, false, false, false};
    return slot;
}

void destroy_window(Hwnd window) {
    if (!is_window(window)) return;
    // Otherwise the focus would pass to the next window created in this slot. The override itself
    // stays on, so focus() then gives null.
    if (focus_override == window) focus_override = nullptr;
    SDL_DestroyWindow(window->window);
    *window = {};
}

// Compares addresses without reading through the handle, so null and pointers from elsewhere
// simply give false.
bool is_window(Hwnd window) {
    for (const NativeWindow &w : windows)
        if (&w == window) return w.window != nullptr;
    return false;
}

Hwnd window_of_id(uint32_t sdl_window_id) {
    // Free slots are skipped because their cleared id of 0 would match a lookup of 0.
    for (NativeWindow &w : windows)
        if (w.window && w.id == sdl_window_id) return &w;
    return nullptr;
}

SDL_Window *sdl_window(Hwnd window) {
    return window ? window->window : nullptr;
}
WindowProcedure window_procedure(Hwnd window) {
    return window ? window->procedure : nullptr;
}
// Unlike the getter, this needs a non-null handle.
void set_user_data(Hwnd window, void *data) {
    window->user_data = data;
}
void *user_data(Hwnd window) {
    return window ? window->user_data : nullptr;
}

void show_window(Hwnd window) {
    SDL_ShowWindow(window->window);
}

void set_title(Hwnd window, const char *title_utf8) {
    SDL_SetWindowTitle(window->window, title_utf8);
}

uint32_t style(Hwnd window) {
    return window->style;
}

// Applies the border and resizing bits to the live window; other style bits are just remembered
// for style().
void set_style(Hwnd window, uint32_t style) {
    window->style = style;
    SDL_SetWindowBordered(window->window, (style & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window->window, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

// SDL's position and size describe the client area, so the window frame plays no part here.
Rect client_rect_on_screen(Hwnd window) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_GetWindowSize(window->window, &w, &h);
    return {x, y, x + w, y + h};
}

void set_client_rect(Hwnd window, const Rect &client, bool show) {
    SDL_SetWindowPosition(window->window, client.left, client.top);
    SDL_SetWindowSize(window->window, client.right - client.left, client.bottom - client.top);
    if (show) SDL_ShowWindow(window->window);
}

// Window and client rectangles are the same in this layer, so no frame is added.
Rect adjust_window_rect(const Rect &client, uint32_t) {
    return client;
}

void minimize_window(Hwnd window) {
    if (!is_window(window)) return;
    window->minimize_requested = true;
    SDL_MinimizeWindow(window->window);
}

void restore_window(Hwnd window) {
    if (!is_window(window)) return;
    // Cleared before asking SDL, so is_minimized then depends on SDL's flag alone.
    window->minimize_requested = false;
    SDL_RestoreWindow(window->window);
}

void maximize_window(Hwnd window) {
    if (!is_window(window)) return;
    window->minimize_requested = false;
    SDL_MaximizeWindow(window->window);
}

// True from the request on, even before SDL reports the window as minimized; restoring, maximizing
// or note_restored ends the request.
bool is_minimized(Hwnd window) {
    if (!is_window(window)) return false;
    return window->minimize_requested || (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void note_restored(Hwnd window) {
    if (is_window(window)) window->minimize_requested = false;
}

Hwnd focus() {
    if (focus_overridden) return focus_override;
    SDL_Window *focused = SDL_GetKeyboardFocus();
    // A focused SDL window that has no slot here gives null.
    return focused ? window_of_id(SDL_GetWindowID(focused)) : nullptr;
}

void set_focus(Hwnd window) {
    if (!is_window(window)) return;
    SDL_RaiseWindow(window->window);
    SDL_SetWindowInputFocus(window->window);
}

// While overridden, focus() ignores SDL; passing false returns to SDL's answer.
void override_focus(bool overridden, Hwnd window) {
    focus_overridden = overridden;
    focus_override = window;
}

void flash_window(Hwnd window, bool start) {
    if (is_window(window))
        SDL_FlashWindow(window->window, start ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_CANCEL);
}

void raise_window(Hwnd window) {
    if (is_window(window)) SDL_RaiseWindow(window->window);
}

void set_resizable(Hwnd window, bool resizable) {
    if (is_window(window)) SDL_SetWindowResizable(window->window, resizable ? SDL_TRUE : SDL_FALSE);
}

void set_ime_enabled(Hwnd window, bool enabled) {
    // An unchanged setting returns early, so repeated calls do not interrupt the text input again.
    if (!is_window(window) || window->ime_disabled == !enabled) return;
    window->ime_disabled = !enabled;
    // Ending the text input ends the input method's composition, committing it; starting it
    // again keeps plain characters coming.
    if (!enabled && SDL_IsTextInputActive()) {
        // Text input is active again afterwards; the disabled state lives in the slot's flag,
        // which ime_enabled reads.
        SDL_StopTextInput();
        SDL_StartTextInput();
    }
}

bool ime_enabled(Hwnd window) {
    return is_window(window) && !window->ime_disabled;
}

void register_raw_mouse(Hwnd window, bool enabled) {
    window->raw_mouse = enabled;
}
bool raw_mouse_registered(Hwnd window) {
    return window && window->raw_mouse;
}

void grab_keyboard(Hwnd window, bool grab) {
    if (!is_window(window)) return;
    // Asks SDL for a change only when the grab differs from the wanted one.
    if ((SDL_GetWindowKeyboardGrab(window->window) == SDL_TRUE) != grab)
        SDL_SetWindowKeyboardGrab(window->window, grab ? SDL_TRUE : SDL_FALSE);
}

} // namespace sdlw
