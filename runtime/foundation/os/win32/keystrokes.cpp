/*
 * Keeps one allowed flag per keystroke, which set_enabled changes and the keyboard hook reads
 * afresh on each key event, so a changed rule applies from the next event.
 */
#include "foundation/os/win32/keystrokes.h"
#include "foundation/os/win32/window.h"

#include "sdlw/message_queue.h"

namespace tarrowen::win32::keystrokes {

namespace {
// One true per Keystroke value: a new keystroke without its own entry would start as false, that
// is, disallowed.
bool allowed[KEYSTROKE_COUNT] = {true, true, true, true};
} // namespace

void set_enabled(u32 keystroke, bool enable) {
    if (keystroke >= KEYSTROKE_COUNT) return;
    allowed[keystroke] = enable;
    if (any_disallowed() && !sdlw::keyboard_hook()) sdlw::set_keyboard_hook(swallow);
}

bool enabled(u32 keystroke) {
    return keystroke < KEYSTROKE_COUNT && allowed[keystroke];
}

bool any_disallowed() {
    for (bool a : allowed)
        if (!a) return true;
    return false;
}

bool swallow(u32 code, u32 virtual_key, u32 flags) {
    const bool alt_only = flags == sdlw::LLKHF_ALTDOWN;
    if (!allowed[KEYSTROKE_ALT_TAB] && alt_only && virtual_key == sdlw::VK_TAB) return true;
    if (!allowed[KEYSTROKE_ALT_ENTER] && alt_only && virtual_key == sdlw::VK_RETURN) return true;
    if (!allowed[KEYSTROKE_ALT_F4] && alt_only && virtual_key == sdlw::VK_F4) return true;
    // The Windows keys are matched on the press alone and without comparing flags, so their
    // releases pass on.
    if (!allowed[KEYSTROKE_WINDOWS] && code == sdlw::WM_KEYDOWN &&
        (virtual_key == sdlw::VK_LWIN || virtual_key == sdlw::VK_RWIN))
        return true;
    return false;
}

void reset() {
    for (bool &a : allowed)
        a = true;
}

} // namespace tarrowen::win32::keystrokes
