/*
 * Turns key messages into queued button events, which update applies in order of arrival. Shift
 * and Ctrl bypass the message's own key: their sided keys are polled and an event is queued when a
 * side's state differs from modifier_down.
 */
#include "engine/input/win32_keyboard.h"

#include "sdlw/keyboard_state.h"

namespace tarrowen {

namespace {

enum : u32 {
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_LSHIFT = 160,
    VK_LMENU = 164,
    VK_RMENU = 165,
};

// The button of a key message: Alt by its side, the numpad's Enter apart from the main one.
u32 button_of(u32 vk, bool extended) {
    if (vk == VK_MENU) return extended ? VK_RMENU : VK_LMENU;
    if (vk == VK_RETURN && extended) return NUMPAD_ENTER_BUTTON;
    return vk;
}

} // namespace

Win32Keyboard::Win32Keyboard(Allocator &a)
    : Keyboard(a, 257, false), events(a), modifier_down(), left_alt_down(0), right_alt_down(0) {}

// Queues an event only on a change, so repeated polls of a held key add nothing. The four keys are
// consecutive: index 2 is key 162, left ctrl.
void Win32Keyboard::poll_modifier(u32 index) {
    const u32 key = VK_LSHIFT + index;
    const u8 down = sdlw::key_state(key) < 0;
    if (down == modifier_down[index]) return;
    events.push_back({key, down});
    modifier_down[index] = down;
}

bool Win32Keyboard::poll_sides(u32 vk) {
    if (vk != VK_SHIFT && vk != VK_CONTROL) return false;
    const u32 first = vk == VK_SHIFT ? 0 : 2;
    poll_modifier(first);
    poll_modifier(first + 1);
    return true;
}

void Win32Keyboard::key_down(u32 vk, u16, u8, bool extended, bool previously_down) {
    // Comes before the repeat checks, so auto-repeat keeps producing keystrokes while the button
    // is pressed once.
    if (const u32 code = keystroke_code(vk)) add_keystroke(code);
    if (poll_sides(vk)) return;
    const u32 button = button_of(vk, extended);
    if (button == VK_LMENU || button == VK_RMENU) {
        u8 &down = button == VK_LMENU ? left_alt_down : right_alt_down;
        // A repeat is dropped only if this side is already known to be down; otherwise even a
        // message marked as a repeat counts as the press.
        if (down && previously_down) return;
        down = 1;
        events.push_back({button, 1});
        return;
    }
    if (previously_down) return;
    events.push_back({button, 1});
}

void Win32Keyboard::key_up(u32 vk, u8, bool extended) {
    if (poll_sides(vk)) return;
    const u32 button = button_of(vk, extended);
    if (button == VK_LMENU) left_alt_down = 0;
    if (button == VK_RMENU) right_alt_down = 0;
    events.push_back({button, 0});
}

void Win32Keyboard::update() {
    connected = 1;
    // Held modifiers are polled every frame, so a release is noticed even if no key message
    // reports it. This must precede applying the events for it to show in the same frame.
    for (u32 i = 0; i < 4; ++i)
        if (modifier_down[i]) poll_modifier(i);
    apply_button_events(events);
}

} // namespace tarrowen
