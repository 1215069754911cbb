#pragma once

#include <cstdint>

// The key table: SDL scancodes (USB usage numbers) to virtual keys and the keyboard's set-1 scan
// codes with their extended flag, as the engine's keyboard code reads them.
namespace sdlw {

struct KeyCode {
    uint32_t virtual_key; // 0: no virtual key for this scancode
    uint8_t scan_code;
    bool extended;
};

// The virtual key, scan code and extended flag of an SDL scancode; all zero for unknown ones.
KeyCode key_code(uint32_t sdl_scancode);

// The SDL scancode of a virtual key, 0 for none. Generic modifier keys (shift, control, alt) give
// the left key; the numpad enter has no virtual key of its own and is not found here.
uint32_t scancode_of_virtual_key(uint32_t virtual_key);

} // namespace sdlw
