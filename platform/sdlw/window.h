#pragma once

#include "sdlw/messages.h"
#include "sdlw/video.h"

struct SDL_Window;

// Native windows: an SDL window with a window procedure and one pointer of user data. At most
// MAX_WINDOWS exist at once.
namespace sdlw {

enum : uint32_t { MAX_WINDOWS = 16 };

using WindowProcedure = int64_t (*)(Hwnd window, uint32_t code, uint64_t wparam, int64_t lparam);

// Windows created afterwards can carry a Vulkan swap chain (the Direct3D 12 executable's).
void set_vulkan_windows(bool on);

// Creates a hidden window whose client area is the rectangle; the style decides the frame
// (WS_POPUP: none; WS_THICKFRAME: sizing borders). Null when it cannot, with `last_error`.
Hwnd create_window(const char *title_utf8, const Rect &client, uint32_t style, WindowProcedure procedure);
void destroy_window(Hwnd window);
bool is_window(Hwnd window);
// The window of an SDL window id, null for none of ours.
Hwnd window_of_id(uint32_t sdl_window_id);
SDL_Window *sdl_window(Hwnd window);
WindowProcedure window_procedure(Hwnd window);

void set_user_data(Hwnd window, void *data);
void *user_data(Hwnd window);

void show_window(Hwnd window);
void set_title(Hwnd window, const char *title_utf8);
uint32_t style(Hwnd window);
void set_style(Hwnd window, uint32_t style);
// The client rectangle in screen coordinates.
Rect client_rect_on_screen(Hwnd window);
// Places the client area; `show` also shows the window.
void set_client_rect(Hwnd window, const Rect &client, bool show);
// The frame around a client rectangle for a style. The window manager draws the frame here, so a
// window's rectangle is its client rectangle.
Rect adjust_window_rect(const Rect &client, uint32_t style);

// Show states. A minimise is a request the window manager may ignore (a bare X server has none to
// carry it out), so the window counts as minimised from the request until it is restored,
// maximised or the system restores it, as well as whenever SDL reports it minimised.
void minimize_window(Hwnd window);
void restore_window(Hwnd window);
void maximize_window(Hwnd window);
bool is_minimized(Hwnd window);
// The system restored the window (its restore event).
void note_restored(Hwnd window);

// The focused window: SDL's keyboard focus, or the window a test set.
Hwnd focus();
// Asks for the keyboard focus (raise and focus the window).
void set_focus(Hwnd window);
// Tests: with `overridden`, `focus` returns `window` (which may be null) whatever SDL says.
void override_focus(bool overridden, Hwnd window = nullptr);

// Flashing the caption and task-bar entry until the window is focused (`start`) or no more. The
// window manager decides how it shows; a flash count has no equivalent.
void flash_window(Hwnd window, bool start);
// Brings the window above the others (focus stays with the window manager's rules).
void raise_window(Hwnd window);
// Whether the window's frame acts as a sizing border.
void set_resizable(Hwnd window, bool resizable);
// Switching the input method off commits a running composition; typed characters keep arriving
// as WM_CHAR either way. The setting is the window's; the text input itself stays on.
void set_ime_enabled(Hwnd window, bool enabled);
bool ime_enabled(Hwnd window);

// Raw mouse motion reaches the window as WM_INPUT.
void register_raw_mouse(Hwnd window, bool enabled);
bool raw_mouse_registered(Hwnd window);

// The keyboard stays with the window while it has the focus: the window manager's shortcuts
// (Alt+Tab and the like) do not see the keys.
void grab_keyboard(Hwnd window, bool grab);

} // namespace sdlw
