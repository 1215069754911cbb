/*
 * Sets every button from the sign of its polled key state: negative means held and gives 1.
 */
#include "engine/input/keystate_keyboard.h"

#include "sdlw/keyboard_state.h"

namespace tarrowen {

KeystateKeyboard::KeystateKeyboard(Allocator &a) : Keyboard(a, 256, true) {}

void KeystateKeyboard::update() {
    connected = 1;
    for (u32 key = 0; key < 256; ++key)
        set_button_value(key, sdlw::key_state(key) < 0 ? 1.0f : 0.0f);
}

} // namespace tarrowen
