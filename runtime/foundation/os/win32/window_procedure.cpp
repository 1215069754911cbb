/*
 * Receives the messages that Window::update pumps and turns them into listener calls, size and
 * position changes and close requests. window_procedure finds the Window behind the handle, shows
 * the message to the debug GUI when that is active, and passes it to handle_message, which decodes
 * it and either answers it or leaves it to the default procedure. Mouse input reaches the
 * listeners only while has_focus is set, whereas key and character messages are not gated. Sizes
 * go through resize_pending, so that a drag of the frame can be applied once at its end.
 */
#include "foundation/os/win32/debug_gui_switches.h"
#include "foundation/os/win32/imgui_win32.h"
#include "foundation/os/win32/window.h"
#include "foundation/os/win32/wintab.h"
#include "foundation/thread/deadlock_detector.h"
#include "sdlw/message_queue.h"
#include "sdlw/window.h"

namespace tarrowen::win32 {

namespace {

// One wheel notch of 120 gives 1.
const float WHEEL_SCALE = 0.008333334f;

// For example, an lparam of 0x01380001 unpacks to repeat count 1, scan code 0x38, extended, and
// not previously down.
u16 repeat_count(i64 lparam) {
    return u16(u64(lparam));
}
u8 scan_code(i64 lparam) {
    return u8(u64(lparam) >> 16);
}
bool extended(i64 lparam) {
    return (u64(lparam) >> 24) & 1;
}
bool previously_down(i64 lparam) {
    return (u64(lparam) >> 30) & 1;
}

// A button press or release on the title bar or frame.
bool frame_button(u32 code) {
    switch (code) {
    case sdlw::WM_NCLBUTTONDOWN:
    case sdlw::WM_NCLBUTTONUP:
    case sdlw::WM_NCRBUTTONDOWN:
    case sdlw::WM_NCRBUTTONUP:
    case sdlw::WM_NCMBUTTONDOWN:
    case sdlw::WM_NCMBUTTONUP:
    case sdlw::WM_NCXBUTTONDOWN:
    case sdlw::WM_NCXBUTTONUP:
        return true;
    default:
        return false;
    }
}

} // namespace

i64 Window::window_procedure(sdlw::Hwnd handle, u32 code, u64 wparam, i64 lparam) {
    Window *window = static_cast<Window *>(sdlw::user_data(handle));
    // The user data is null until attach stores the window, and again once the destructor clears
    // it. A closing window gets default handling too, so later messages no longer reach its
    // listeners.
    if (!window || window->closing) return sdlw::default_window_procedure(handle, code, wparam, lparam);
    // The debug GUI only observes: its result is dropped and the window still handles the message.
    if (debug_gui::active) imgui_win32::handle_message(handle, code, wparam, lparam);
    return window->handle_message(code, wparam, lparam);
}

// Windows sends a Ctrl ahead of every AltGr; that Ctrl is not a key the player pressed.
static bool ctrl_of_alt_gr(sdlw::Hwnd handle, u32 code, u64 wparam) {
    if (wparam != sdlw::VK_CONTROL) return false;
    sdlw::Message next;
    // Peeking with false leaves the next message queued. A match needs the same press or release
    // code, VK_MENU and the extended bit that marks the right Alt; with an empty queue the Ctrl
    // counts as a real key.
    return sdlw::peek_message(&next, handle, false) && next.code == code && next.wparam == sdlw::VK_MENU &&
           ((u64(next.lparam) >> 24) & 1);
}

void Window::key_down(u64 wparam, i64 lparam) {
    for (const Listener<KeyDownFunction> &l : key_down_listeners)
        l.function(l.context, u32(wparam), repeat_count(lparam), scan_code(lparam), extended(lparam),
                   previously_down(lparam));
}

void Window::key_up(u64 wparam, i64 lparam) {
    for (const Listener<KeyUpFunction> &l : key_up_listeners)
        l.function(l.context, u32(wparam), scan_code(lparam), extended(lparam));
}

void Window::button(bool down, u32 index) {
    // Releases are dropped along with presses while has_focus is 0; Window::update refreshes that
    // flag before it pumps messages.
    if (!has_focus) return;
    for (const Listener<ButtonFunction> &l : down ? button_down_listeners : button_up_listeners)
        l.function(l.context, index);
}

i64 Window::handle_message(u32 code, u64 wparam, i64 lparam) {
    using namespace sdlw;
    switch (code) {
    case WM_MOVE:
        x = low_word(u64(lparam));
        y = high_word(u64(lparam));
        return 0;
    case WM_SIZE: {
        const u32 w = u32(i32(low_word(u64(lparam)))), h = u32(i32(high_word(u64(lparam))));
        if (resize_pending) {
            pending_width = w;
            pending_height = h;
        } else {
            resize(w, h);
        }
        return 0;
    }
    case WM_ACTIVATE: {
        // The high word carries the minimized flag, so only the low 16 bits are compared.
        const u32 state = u16(wparam);
        on_activate(state == WA_ACTIVE || state == WA_CLICKACTIVE);
        if (wintab::context())
            for (const Listener<BoolFunction> &l : pen_proximity_listeners)
                l.function(l.context, false);
        return default_window_procedure(handle, code, wparam, lparam);
    }
    case WM_SETFOCUS:
        for (const Listener<FocusFunction> &l : focus_listeners)
            l.function(l.context);
        return 0;
    case WM_PAINT:
    case WM_SYNCPAINT:
        return 0;
    case WM_CLOSE:
        // The default procedure must not see this message, because it would destroy the window
        // even when a listener refused.
        request_close();
        return 0;
    case WM_SETCURSOR:
        sdlw::set_cursor(cursor_ ? cursor_ : default_cursor);
        return 0;
    case WM_NCHITTEST: {
        const i64 hit = default_window_procedure(handle, code, wparam, lparam);
        // Reporting the sizing edges and corners as client area stops the system from starting a
        // resize drag there.
        if (!resizable && (hit == HTSIZE || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT))) return HTCLIENT;
        return hit;
    }
    case WM_INPUT: {
        RawInput raw;
        if (raw_input_data(wparam, lparam, &raw) && raw.type == RIM_TYPEMOUSE && has_focus) {
            const float motion[3] = {float(raw.last_x), float(raw.last_y), 0.0f};
            for (const Listener<VectorFunction> &l : raw_motion_listeners)
                l.function(l.context, motion);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (!ctrl_of_alt_gr(handle, code, wparam)) key_down(wparam, lparam);
        return 0;
    case WM_KEYUP:
        if (!ctrl_of_alt_gr(handle, code, wparam)) key_up(wparam, lparam);
        return 0;
    case WM_CHAR:
        for (const Listener<CharacterFunction> &l : character_listeners)
            l.function(l.context, u32(wparam));
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 goes through request_close, as WM_CLOSE does, and its press reaches no key
        // listener.
        if (wparam == VK_MENU)
            key_down(wparam, lparam);
        else if (wparam == VK_F4)
            request_close();
        else if (!ctrl_of_alt_gr(handle, code, wparam))
            key_down(wparam, lparam);
        return 0;
    case WM_SYSKEYUP:
        if (wparam == VK_MENU || !ctrl_of_alt_gr(handle, code, wparam)) key_up(wparam, lparam);
        return 0;
    case WM_SYSCOMMAND: {
        const u32 command = u32(wparam) & 0xFFF0;
        // A menu opened from the keyboard (Alt or F10) would stop the game; the screen saver and
        // monitor power-down are the game's to prevent.
        if (command == SC_KEYMENU && (i32(u32(u64(lparam))) >> 16) <= 0) return 0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
        return default_window_procedure(handle, code, wparam, lparam);
    }
    case WM_MOUSEMOVE:
        if (has_focus) {
            // Flips y so that 0 is the bottom row: at height 720, a message y of 0 gives 719 and
            // 719 gives 0.
            const i32 cx = low_word(u64(lparam)), cy = i32(height) - high_word(u64(lparam)) - 1;
            for (const Listener<CursorFunction> &l : cursor_listeners)
                l.function(l.context, cx, cy);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        button(true, code == WM_LBUTTONDOWN ? 0 : code == WM_RBUTTONDOWN ? 1 : 2);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        button(false, code == WM_LBUTTONUP ? 0 : code == WM_RBUTTONUP ? 1 : 2);
        return 0;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        button(code == WM_XBUTTONDOWN, u16(wparam >> 16) == XBUTTON1 ? 3 : 4);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK: {
        const u32 plain = code == WM_LBUTTONDBLCLK        ? 0
                          : code == WM_RBUTTONDBLCLK      ? 1
                          : code == WM_MBUTTONDBLCLK      ? 2
                          : u16(wparam >> 16) == XBUTTON1 ? 3
                                                          : 4;
        // Windows sends the double-click in place of the second press, and a plain release follows
        // later. So the plain button is only pressed here, while its double-click twin is pressed
        // and released at once: left gives 0 down, 5 down, 5 up.
        button(true, plain);
        button(true, plain + DOUBLE_CLICK_BUTTON_OFFSET);
        button(false, plain + DOUBLE_CLICK_BUTTON_OFFSET);
        return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (has_focus) {
            // A high word of 240 gives 2; horizontal scrolling goes into x and vertical into y.
            const float delta = float(high_word(wparam)) * WHEEL_SCALE;
            const float wheel[3] = {code == WM_MOUSEHWHEEL ? delta : 0.0f,
                                    code == WM_MOUSEWHEEL ? delta : 0.0f, 0.0f};
            for (const Listener<VectorFunction> &l : wheel_listeners)
                l.function(l.context, wheel);
        }
        return 0;
    case WM_ENTERSIZEMOVE:
        // Seeding with the current size means a plain move ends with nothing to apply. A drag from
        // 1280x720 to 1600x900 resizes once, at WM_EXITSIZEMOVE, however many WM_SIZE messages
        // came between.
        pending_width = width;
        pending_height = height;
        resize_pending = 1;
        // The modal loop keeps the frame from running: the watchdog must not count it.
        if (!deadlock_detector_paused) {
            deadlock_detector::pause();
            deadlock_detector_paused = 1;
        }
        return 0;
    case WM_EXITSIZEMOVE:
        if (resize_pending && (pending_width != width || pending_height != height))
            resize(pending_width, pending_height);
        // Under explicit_resize later sizes stay pending until trigger_resize is called.
        resize_pending = explicit_resize;
        // Resuming only what this window paused keeps the pause and resume calls paired.
        if (deadlock_detector_paused) {
            deadlock_detector::resume();
            deadlock_detector_paused = 0;
        }
        return 0;
    case WT_PACKET:
    case WT_PROXIMITY:
        // Only a tablet context sends these, and none opens here.
        return 0;
    default:
        if (!border_interactable && frame_button(code)) return 0;
        return default_window_procedure(handle, code, wparam, lparam);
    }
}

} // namespace tarrowen::win32
