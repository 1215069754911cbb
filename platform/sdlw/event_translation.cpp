/*
 * Sorts SDL events by type, finds the window each belongs to and posts the matching Windows-style
 * messages to it. Keys pass the keyboard hook first, which can swallow them. Motion events also
 * feed the cursor state: they update the known position, which wheel events later read, and claim
 * the echo of a warp so that it is not reported as raw input.
 */
#include "sdlw/event_translation.h"
#include "sdlw/cursor.h"
#include "sdlw/keys.h"
#include "sdlw/message_queue.h"
#include "sdlw/window.h"

#include <SDL2/SDL.h>

namespace sdlw {

namespace {

void post_key(Hwnd window, const SDL_KeyboardEvent &k) {
    const KeyCode key = key_code(k.keysym.scancode);
    // A key without a virtual key code gives no message, and the hook does not see it either.
    if (!key.virtual_key) return;
    const bool down = k.type == SDL_KEYDOWN;
    // The Alt key itself counts as Alt held, since on its release the modifier state may already
    // be clear; its release is thus still a system key.
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0 || key.virtual_key == VK_MENU;
    const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
    // Ctrl with Alt is what AltGr gives on many layouts, so that pair stays an ordinary key.
    const bool system = alt && !ctrl;
    const uint32_t code = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);

    uint32_t flags = key.extended ? uint32_t(LLKHF_EXTENDED) : 0u;
    if (alt) flags |= LLKHF_ALTDOWN;
    if (!down) flags |= LLKHF_UP;
    // The hook sees the key before it is queued. When it returns true, neither the key message nor
    // the control character below is posted.
    if (KeyboardHook hook = keyboard_hook(); hook && hook(code, key.virtual_key, flags)) return;

    // A press of scan code 0x1C without Alt gives 0x001C0001; its release adds bits 30 and 31 for
    // 0xC01C0001.
    uint64_t lparam = 1 | (uint64_t(key.scan_code) << 16) | (uint64_t(key.extended) << 24);
    if (alt) lparam |= 1ull << 29;
    if (!down || k.repeat) lparam |= 1ull << 30;
    if (!down) lparam |= 1ull << 31;
    post_message(window, code, key.virtual_key, int64_t(lparam));

    // The control characters that typing these keys gives.
    if (down && !alt && !ctrl) {
        switch (key.virtual_key) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
            post_message(window, WM_CHAR, key.virtual_key, int64_t(lparam));
            break;
        default:
            break;
        }
    }
}

// One code point from UTF-8 text; 0 at the end or for a broken sequence (which ends the text).
uint32_t next_code_point(const char *&p) {
    // The lead byte tells how many continuation bytes follow, each adding six bits. E2 82 AC
    // starts with 2, then becomes 0x82 and finally 0x20AC.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!c) return 0;
    uint32_t cp;
    int extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return 0;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        const unsigned char d = static_cast<unsigned char>(*p);
        // The terminating zero fails this test as well, so a sequence cut short never reads past
        // the end of the text.
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    return cp;
}

void post_button(Hwnd window, const SDL_MouseButtonEvent &b) {
    const bool down = b.type == SDL_MOUSEBUTTONDOWN;
    // Only the second click counts as double; a third in a row is a plain press again. Releases
    // are not affected.
    const bool double_click = down && b.clicks == 2;
    uint32_t code;
    uint64_t wparam = 0;
    switch (b.button) {
    case SDL_BUTTON_LEFT:
        code = double_click ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        code = double_click ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        code = double_click ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        code = double_click ? WM_XBUTTONDBLCLK : down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        // Both extra buttons share one message, and the high word tells which of them it was.
        wparam = uint64_t(b.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2) << 16;
        break;
    default:
        return;
    }
    post_message(window, code, wparam, make_lparam(b.x, b.y));
}

void post_window_event(Hwnd window, const SDL_WindowEvent &w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        post_message(window, WM_ACTIVATE, WA_ACTIVE, 0);
        post_message(window, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        post_message(window, WM_ACTIVATE, WA_INACTIVE, 0);
        post_message(window, WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        post_message(window, WM_SIZE, 0, make_lparam(w.data1, w.data2));
        break;
    case SDL_WINDOWEVENT_MOVED:
        post_message(window, WM_MOVE, 0, make_lparam(w.data1, w.data2));
        break;
    case SDL_WINDOWEVENT_CLOSE:
        post_message(window, WM_CLOSE, 0, 0);
        break;
    // No message is posted here; the new size arrives through its own size event.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        note_restored(window);
        break;
    default:
        break;
    }
}

} // namespace

void translate_event(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (Hwnd window = window_of_id(e.key.windowID)) post_key(window, e.key);
        break;
    case SDL_TEXTINPUT:
        if (Hwnd window = window_of_id(e.text.windowID)) {
            const char *p = e.text.text;
            // The pointer moves on with each call, and the zero at the end of the text stops the
            // loop. A code point above 0xFFFF goes out whole in one message, not as a surrogate
            // pair.
            while (uint32_t cp = next_code_point(p))
                post_message(window, WM_CHAR, cp, 1);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (Hwnd window = window_of_id(e.button.windowID)) post_button(window, e.button);
        break;
    case SDL_MOUSEMOTION:
        if (Hwnd window = window_of_id(e.motion.windowID)) {
            const Rect client = client_rect_on_screen(window);
            // Motion events are relative to the window, while the cursor state is in screen
            // coordinates. With the client area at (100, 50), a motion to (20, 30) is noted as
            // (120, 80).
            const int32_t x = client.left + e.motion.x, y = client.top + e.motion.y;
            note_cursor_position(x, y);
            post_message(window, WM_MOUSEMOVE, 0, make_lparam(e.motion.x, e.motion.y));
            // Asked for every motion, whether or not the window takes raw input, so that an echo
            // is used up as soon as it arrives. The warp still gives its WM_MOUSEMOVE.
            const bool warped = take_warp_echo(x, y);
            if (raw_mouse_registered(window) && !warped && (e.motion.xrel || e.motion.yrel)) {
                uint64_t wparam;
                int64_t lparam;
                raw_mouse_parameters(e.motion.xrel, e.motion.yrel, &wparam, &lparam);
                post_message(window, WM_INPUT, wparam, lparam);
            }
        }
        break;
    case SDL_MOUSEWHEEL:
        if (Hwnd window = window_of_id(e.wheel.windowID)) {
            // A flipped ("natural") scroll direction is turned back, so that the sign means the
            // same on every setup.
            const int32_t sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            int32_t x, y; // wheel messages carry the screen position
            cursor_position(&x, &y);
            // The casts keep a negative step within the high word: one notch down is -120, or
            // 0xFF88, giving 0xFF880000. An event with both axes set posts two messages.
            if (e.wheel.y)
                post_message(window, WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(e.wheel.y * sign * 120))) << 16,
                             make_lparam(x, y));
            if (e.wheel.x)
                post_message(window, WM_MOUSEHWHEEL,
                             uint64_t(uint16_t(int16_t(e.wheel.x * sign * 120))) << 16, make_lparam(x, y));
        }
        break;
    case SDL_WINDOWEVENT:
        if (Hwnd window = window_of_id(e.window.windowID)) post_window_event(window, e.window);
        break;
    default:
        break;
    }
}

} // namespace sdlw
