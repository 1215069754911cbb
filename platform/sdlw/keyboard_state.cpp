/*
 * Answers whether a key is down and what it is called. A key counts as down when either the test
 * table or SDL's keyboard state says so, so tests can press keys without a keyboard. Virtual keys
 * are mapped to SDL scancodes on the way, and without initialized video only the test table
 * counts.
 */
#include "sdlw/keyboard_state.h"
#include "sdlw/keys.h"
#include "sdlw/messages.h"
#include "sdlw/video.h"

#include <SDL2/SDL.h>

namespace sdlw {

namespace {

bool test_down[256];

bool scancode_down(SDL_Scancode scancode) {
    if (!initialized()) return false;
    int count = 0;
    // SDL owns this array and updates it as events are pumped, so a caller that handles no events
    // sees no change.
    const Uint8 *state = SDL_GetKeyboardState(&count);
    return int(scancode) < count && state[scancode];
}

bool sdl_down(uint32_t vk) {
    switch (vk) {
    // The generic modifiers are down when either side is.
    case VK_SHIFT:
        return scancode_down(SDL_SCANCODE_LSHIFT) || scancode_down(SDL_SCANCODE_RSHIFT);
    case VK_CONTROL:
        return scancode_down(SDL_SCANCODE_LCTRL) || scancode_down(SDL_SCANCODE_RCTRL);
    case VK_MENU:
        return scancode_down(SDL_SCANCODE_LALT) || scancode_down(SDL_SCANCODE_RALT);
    case VK_LSHIFT:
        return scancode_down(SDL_SCANCODE_LSHIFT);
    case VK_RSHIFT:
        return scancode_down(SDL_SCANCODE_RSHIFT);
    case VK_LCONTROL:
        return scancode_down(SDL_SCANCODE_LCTRL);
    case VK_RCONTROL:
        return scancode_down(SDL_SCANCODE_RCTRL);
    case VK_LMENU:
        return scancode_down(SDL_SCANCODE_LALT);
    case VK_RMENU:
        return scancode_down(SDL_SCANCODE_RALT);
    default: {
        const uint32_t scancode = scancode_of_virtual_key(vk);
        // Scancode 0 means that the virtual key has no counterpart, so it is never down.
        return scancode && scancode_down(SDL_Scancode(scancode));
    }
    }
}

bool test_key_down(uint32_t vk) {
    // Indexes the table directly: callers must pass a key below 256, as key_state checks.
    switch (vk) {
    case VK_SHIFT:
        return test_down[VK_SHIFT] || test_down[VK_LSHIFT] || test_down[VK_RSHIFT];
    case VK_CONTROL:
        return test_down[VK_CONTROL] || test_down[VK_LCONTROL] || test_down[VK_RCONTROL];
    case VK_MENU:
        return test_down[VK_MENU] || test_down[VK_LMENU] || test_down[VK_RMENU];
    default:
        return test_down[vk];
    }
}

} // namespace

int16_t key_state(uint32_t virtual_key) {
    if (virtual_key >= 256) return 0;
    // Only the top bit (0x8000) is set, which makes the value negative while the key is down.
    return test_key_down(virtual_key) || sdl_down(virtual_key) ? int16_t(-32768) : int16_t(0);
}

void set_test_key_state(uint32_t virtual_key, bool down) {
    // Clearing a key here does not hide one that is really held, as the two sources are combined.
    if (virtual_key < 256) test_down[virtual_key] = down;
}

void clear_test_key_states() {
    for (bool &d : test_down)
        d = false;
}

const char *key_name(uint32_t virtual_key) {
    const uint32_t scancode = scancode_of_virtual_key(virtual_key);
    if (!scancode || !initialized()) return "";
    // Shared by all calls: the next one overwrites the text, so callers must copy what they want
    // to keep. Four UTF-8 bytes and the terminator fit.
    static char text[8];
    const SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    // Control keys, space and keys without a character fall through to SDL's own name for them.
    if (key > 32 && key < 0x110000 && !(key & SDLK_SCANCODE_MASK)) {
        // The character the key types, as UTF-8.
        const uint32_t c = uint32_t(key);
        int n = 0;
        if (c < 0x80) {
            text[n++] = char(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits give 3, the lower six 0x29.
            text[n++] = char(0xC0 | (c >> 6));
            text[n++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text[n++] = char(0xE0 | (c >> 12));
            text[n++] = char(0x80 | ((c >> 6) & 0x3F));
            text[n++] = char(0x80 | (c & 0x3F));
        } else {
            text[n++] = char(0xF0 | (c >> 18));
            text[n++] = char(0x80 | ((c >> 12) & 0x3F));
            text[n++] = char(0x80 | ((c >> 6) & 0x3F));
            text[n++] = char(0x80 | (c & 0x3F));
        }
        text[n] = 0;
        return text;
    }
    return SDL_GetKeyName(key);
}

} // namespace sdlw
