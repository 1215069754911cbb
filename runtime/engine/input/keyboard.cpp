/*
 * Builds the button names both keyboards share and holds the codes typed during a frame. The
 * constructor names keys in layers: the fixed table first, then digits, letters and function keys
 * computed from their key numbers, and last the key-state variants, which replace earlier entries.
 * Codes collect through add_keystroke until advance hands them over as the previous frame's.
 * keystroke_code turns editing and function keys into small numbers that fit the same buffer.
 */
#include "engine/input/keyboard.h"

#include "sdlw/keyboard_state.h"

#include <cstdio>

namespace tarrowen {

namespace {

// The key number is used directly as the button index.
struct KeyName {
    u16 key;
    const char *name;
};

// The button names by virtual key; keys not listed stay nameless.
const KeyName KEY_NAMES[] = {
    {1, "left button **"},
    {2, "right button **"},
    {3, "break"},
    {4, "middle button **"},
    {5, "x button 1 **"},
    {6, "x button 2 **"},
    {8, "backspace"},
    {9, "tab"},
    {12, "clear"},
    {13, "enter"},
    {19, "pause"},
    {20, "caps lock"},
    {21, "kana"},
    {23, "junja"},
    {24, "final"},
    {25, "kanji"},
    {27, "esc"},
    {28, "convert"},
    {29, "non convert"},
    {30, "accept"},
    {31, "mode change"},
    {32, "space"},
    {33, "page up"},
    {34, "page down"},
    {35, "end"},
    {36, "home"},
    {37, "left"},
    {38, "up"},
    {39, "right"},
    {40, "down"},
    {41, "select"},
    {42, "print"},
    {43, "execute"},
    {44, "print screen"},
    {45, "insert"},
    {46, "delete"},
    {47, "help"},
    {91, "left win"},
    {92, "right win"},
    {93, "context menu"},
    {95, "sleep"},
    {106, "numpad *"},
    {107, "numpad +"},
    {108, "separator"},
    {109, "num -"},
    {110, "numpad ."},
    {111, "numpad /"},
    {144, "num lock"},
    {145, "scroll lock"},
    {146, "jisho"},
    {147, "mashu"},
    {148, "touroku"},
    {149, "loya"},
    {150, "roya"},
    {160, "left shift"},
    {161, "right shift"},
    {162, "left ctrl"},
    {163, "right ctrl"},
    {164, "left alt"},
    {165, "right alt"},
    {166, "browser back"},
    {167, "browser forward"},
    {168, "browser refresh"},
    {169, "browser stop"},
    {170, "browser search"},
    {171, "browser favorites"},
    {172, "browser home"},
    {173, "volume mute"},
    {174, "volume down"},
    {175, "volume up"},
    {176, "next track"},
    {177, "previous track"},
    {178, "stop"},
    {179, "play / pause"},
    {180, "mail"},
    {181, "media"},
    {182, "app1"},
    {183, "app2"},
    {186, "oem_1 (: ;)"},
    {187, "oem_plus (+ =)"},
    {188, "oem_comma (< ,)"},
    {189, "oem_minus (_ -)"},
    {190, "oem_period (> .)"},
    {191, "oem_2 (? /)"},
    {192, "oem_3 (~ `)"},
    {219, "oem_4 ({ [)"},
    {220, "oem_5 (| )"},
    {221, "oem_6 (} ])"},
    {222, "oem_7 (\" ')"},
    {223, "oem_8 (?!)"},
    {225, "ax"},
    {226, "oem_102 (> <)"},
    {227, "icohlp"},
    {228, "ico00 *"},
    {229, "process"},
    {230, "icoclr"},
    {231, "packet"},
    {233, "reset"},
    {234, "jump"},
    {235, "oempa1"},
    {236, "oempa2"},
    {237, "oempa3"},
    {238, "wsctrl"},
    {239, "cu sel"},
    {240, "oem attn"},
    {241, "finish"},
    {242, "copy"},
    {243, "auto"},
    {244, "enlw"},
    {245, "back tab"},
    {246, "attn"},
    {247, "cr sel"},
    {248, "ex sel"},
    {249, "er eof"},
    {250, "play"},
    {251, "zoom"},
    {252, "noname"},
    {253, "pa1"},
    {254, "oemclr"},
    {256, "numpad enter"},
};

// Where the key-state keyboard names a key differently.
const KeyName KEYSTATE_NAMES[] = {
    {16, "shift"},       {37, "arrow left"}, {38, "arrow up"},
    {39, "arrow right"}, {40, "arrow down"}, {145, "scrol lock"},
};

// Skips names beyond the button count: with 256 buttons the last index is 255, so "numpad enter"
// at 256 is left out.
void name_button(Keyboard &k, u32 index, const char *name) {
    if (index < k.button_count()) k.set_button_name(index, name);
}

} // namespace

// The button count has to be set before any naming, because name_button checks each index against
// it.
Keyboard::Keyboard(Allocator &a, u32 buttons, bool keystate_names)
    : InputController(a, "win32_keyboard", "Win32 Keyboard", INPUT_CATEGORY_KEYBOARD), keystrokes(),
      last_keystrokes() {
    set_button_count(buttons);
    for (const KeyName &k : KEY_NAMES)
        name_button(*this, k.key, k.name);
    char text[16];
    // The main row starts at 48 and the numpad at 96, so digit 7 names button 55 "7" and button
    // 103 "numpad 7".
    for (u32 digit = 0; digit < 10; ++digit) {
        text[0] = char('0' + digit);
        text[1] = 0;
        name_button(*this, 48 + digit, text);
        snprintf(text, sizeof text, "numpad %u", digit);
        name_button(*this, 96 + digit, text);
    }
    for (u32 letter = 0; letter < 26; ++letter) {
        text[0] = char('a' + letter);
        text[1] = 0;
        name_button(*this, 65 + letter, text);
    }
    // Function keys count from 1, hence the base of 111: f1 is button 112 and f24 is button 135.
    for (u32 f = 1; f <= 24; ++f) {
        snprintf(text, sizeof text, "f%u", f);
        name_button(*this, 111 + f, text);
    }
    // Must come after the main table to win: button 37 is "left" until this turns it into "arrow
    // left". Key 16 gets a name here and nowhere else.
    if (keystate_names)
        for (const KeyName &k : KEYSTATE_NAMES)
            name_button(*this, k.key, k.name);
    // The layout names are fetched once, at construction; nothing here refreshes them later.
    for (u32 i = 0; i < buttons; ++i)
        button_locale_names[i] = key_locale_name(a, i);
}

// Zero marks a free slot, so a code of 0 takes up no room. Slots fill from the front and are
// emptied together, which keeps the codes in order of arrival.
void Keyboard::add_keystroke(u32 code) {
    for (u32 &slot : keystrokes)
        if (!slot) {
            slot = code;
            return;
        }
}

// Codes added since the last advance stay in keystrokes until this call, then live one more frame
// in last_keystrokes. Zeroing each slot is what makes it free again.
void Keyboard::advance(float dt) {
    InputController::advance(dt);
    for (u32 i = 0; i < KEYSTROKE_SLOTS; ++i) {
        last_keystrokes[i] = keystrokes[i];
        keystrokes[i] = 0;
    }
}

// The result 0 means no code, which callers can test before storing, since 0 in the buffer would
// read as an empty slot.
u32 keystroke_code(u32 vk) {
    switch (vk) {
    case 0x25:
        return 1;
    case 0x27:
        return 2;
    case 0x26:
        return 3;
    case 0x28:
        return 4;
    case 0x2D:
        return 5;
    case 0x24:
        return 6;
    case 0x23:
        return 7;
    case 0x21:
        return 11;
    case 0x22:
        return 12;
    case 0x2E:
        return 26;
    default:
        // F1 to F12 are consecutive, so the offset from 0x70 is enough: F5 is 0x74 and gives 14 +
        // 4 = 18. F13, at 0x7C, falls outside and gives 0.
        return vk >= 0x70 && vk <= 0x7B ? 14 + (vk - 0x70) : 0;
    }
}

// The returned string is built with the caller's allocator.
DynamicString key_locale_name(Allocator &a, u32 virtual_key) {
    return DynamicString(a, sdlw::key_name(virtual_key));
}

} // namespace tarrowen
