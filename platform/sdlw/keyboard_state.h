#pragma once

#include <cstdint>

// The keyboard's state by virtual key, as the engine's keyboards poll it.
namespace sdlw {

// Negative (the high bit set) while the key is down; 0 otherwise. The generic modifiers
// (VK_SHIFT, VK_CONTROL, VK_MENU) are down while either side is; the sided ones (VK_LSHIFT ...)
// follow their own key. Both the message-time and the asynchronous state are SDL's current state.
int16_t key_state(uint32_t virtual_key);
// Tests: holds a key down (or lets it go) whatever SDL says.
void set_test_key_state(uint32_t virtual_key, bool down);
void clear_test_key_states();

// The key's name in the current keyboard layout: its character for keys that type one, else
// SDL's key name; empty when it has none.
const char *key_name(uint32_t virtual_key);

// A remote desktop session changes how raw mouse input arrives; there is none here.
inline bool remote_session() {
    return false;
}

} // namespace sdlw
