#pragma once

#include "engine/input/keyboard.h"

namespace tarrowen {

enum : u32 { NUMPAD_ENTER_BUTTON = 256 };

// The keyboard driven by the window's key messages: key events are queued as they arrive and
// applied in the next `update`, so a tap within one frame still shows both edges. Auto-repeats do
// not press again; both shifts and both ctrls are told apart by polling their sided keys.
class Win32Keyboard : public Keyboard {
public:
    explicit Win32Keyboard(Allocator &allocator);

    void key_down(u32 virtual_key, u16 repeat_count, u8 scan_code, bool extended, bool previously_down);
    void key_up(u32 virtual_key, u8 scan_code, bool extended);
    void update() override;

    Array<ButtonEvent> events;
    u8 modifier_down[4]; // left shift, right shift, left ctrl, right ctrl
    u8 left_alt_down, right_alt_down;

private:
    void poll_modifier(u32 index);
    // Shift and Ctrl messages do not say which side: both sides are polled (true) instead.
    bool poll_sides(u32 virtual_key);
};

} // namespace tarrowen
