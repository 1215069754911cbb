#pragma once

#include "engine/input/input_controller.h"

namespace tarrowen {

enum : u32 { KEYSTROKE_SLOTS = 10 };

// What both keyboards share: one button per virtual key (named as the keyboard's table says), the
// characters typed during the frame (keystrokes) and those of the previous frame.
class Keyboard : public InputController {
public:
    // `keystate_names` chooses the key-state keyboard's variant of the names; `buttons` is 256 or
    // 257 (with "numpad enter").
    Keyboard(Allocator &allocator, u32 buttons, bool keystate_names);

    // Into the first free slot; dropped when all ten are used.
    void add_keystroke(u32 code);
    // The base's advance, then the frame's keystrokes become the last ones.
    void advance(float dt) override;

    u32 keystrokes[KEYSTROKE_SLOTS];
    u32 last_keystrokes[KEYSTROKE_SLOTS];
};

// The keystroke code of an editing or function key (arrows 1-4, insert 5, home 6, end 7, page up
// 11, page down 12, F1-F12 14-25, delete 26); 0 for other keys.
u32 keystroke_code(u32 virtual_key);

// The key's name in the user's keyboard layout.
DynamicString key_locale_name(Allocator &allocator, u32 virtual_key);

} // namespace tarrowen
