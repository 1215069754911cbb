/*
 * Feeds the window Win32 messages and SDL events and compares the resulting input, written as
 * lines of text, with what is expected. The handle calls start from finished messages, while
 * handle_events also covers the translation from SDL. Both paths should end in the same lines, as
 * the double-click test shows by sharing one expected list.
 */
#include "window_test_support.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace sdlw;

// The wheel distance is a signed 16-bit value in the high word. Going through u16 keeps its bits
// without spreading the sign: -240 becomes 0xFF10, and the result is 0xFF100000.
u64 wheel_wparam(i32 delta) {
    return u64(u16(i16(delta))) << 16;
}

// One notch is 120 units, so -240 gives -2. The vertical wheel reports on the second axis and the
// horizontal wheel on the first.
TEST_F(WindowTest, WheelNotchesAndCursorRowsMapToEngineAxes) {
    struct Case {
        Message message;
        std::string expected;
    } cases[] = {
        {{nullptr, WM_MOUSEWHEEL, wheel_wparam(120), 0}, "wheel 0 1 0"},
        {{nullptr, WM_MOUSEWHEEL, wheel_wparam(-240), 0}, "wheel 0 -2 0"},
        {{nullptr, WM_MOUSEHWHEEL, wheel_wparam(-120), 0}, "wheel -1 0 0"},
        // The cursor counts rows from the bottom of the 100-pixel client area.
        {{nullptr, WM_MOUSEMOVE, 0, make_lparam(5, 0)}, "cursor 5 99"},
        {{nullptr, WM_MOUSEMOVE, 0, make_lparam(7, 99)}, "cursor 7 0"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(handle({c.message}), ElementsAre(c.expected)) << std::hex << c.message.code;
}

TEST_F(WindowTest, ADoubleClickGivesThePlainAndTheDoubleClickButton) {
    // The second press gives button 0 and also button 5, its double-click twin. The next release
    // ends the twin first, then the button itself.
    const std::vector<std::string> expected = {"down 0", "up 0", "down 0", "down 5", "up 5", "up 0"};
    EXPECT_EQ(handle({{nullptr, WM_LBUTTONDOWN, 0, 0},
                      {nullptr, WM_LBUTTONUP, 0, 0},
                      {nullptr, WM_LBUTTONDBLCLK, 0, 0},
                      {nullptr, WM_LBUTTONUP, 0, 0}}),
              expected);
    // SDL's second click becomes the double-click message.
    EXPECT_EQ(handle_events({button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 3, 4),
                             button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 3, 4),
                             button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 3, 4),
                             button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 3, 4)}),
              expected);
    // The twin is the button's number plus five, so X2 gives 4 and 9. The release that follows is
    // of the right button, yet it still ends the pending 9 before reporting up 1.
    EXPECT_THAT(handle_events({button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 2, 0, 0),
                               button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 0, 0)}),
                ElementsAre("down 4", "down 9", "up 9", "up 1"));
}

TEST_F(WindowTest, MouseInputNeedsTheFocusButKeysAndCharactersDoNot) {
    uint64_t raw_wparam;
    int64_t raw_lparam;
    raw_mouse_parameters(3, -4, &raw_wparam, &raw_lparam);
    const std::initializer_list<Message> messages = {
        {nullptr, WM_LBUTTONDOWN, 0, 0},
        {nullptr, WM_MOUSEMOVE, 0, make_lparam(1, 1)},
        {nullptr, WM_MOUSEWHEEL, wheel_wparam(120), 0},
        {nullptr, WM_INPUT, raw_wparam, raw_lparam},
        {nullptr, WM_KEYDOWN, 'A', 0x1E0001},
        {nullptr, WM_CHAR, 'a', 1},
    };
    // Row 1 of the 100-pixel client area becomes 100 - 1 - 1 = 98. The key's 0x1E0001 splits into
    // repeat count 1 and scan code 0x1E, which is 30.
    EXPECT_THAT(handle(messages), ElementsAre("down 0", "cursor 1 98", "wheel 0 1 0", "raw 3 -4 0",
                                              "key_down 65 1 30 0 0", "char 97"));

    set_focus(false);
    EXPECT_THAT(handle(messages), ElementsAre("key_down 65 1 30 0 0", "char 97"));

    // Focus is given back first, so that the cleared mouse_focus alone has to hold back the mouse
    // input.
    set_focus(true);
    window->mouse_focus = 0;
    EXPECT_THAT(handle(messages), ElementsAre("key_down 65 1 30 0 0", "char 97"));
}

TEST_F(WindowTest, KeyEventsCarryScanCodesExtendedAndRepeatBits) {
    struct Case {
        SDL_Event event;
        // A key_down line holds key code, repeat count, scan code, extended bit and whether the
        // key was already down. A key_up line holds key code, scan code and extended bit. Right
        // Ctrl thus reads 17 and 29 with the extended bit set.
        std::vector<std::string> expected;
    } cases[] = {
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_A), {"key_down 65 1 30 0 0"}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 1), {"key_down 65 1 30 0 1"}},
        {key_event(SDL_KEYUP, SDL_SCANCODE_A), {"key_up 65 30 0"}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL), {"key_down 17 1 29 1 0"}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER), {"key_down 13 1 28 1 0", "char 13"}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), {"key_down 8 1 14 0 0", "char 8"}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_LEFT), {"key_down 37 1 75 1 0"}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_GRAVE), {"key_down 192 1 41 0 0"}},
        // Alt alone is a key like any other: no menu opens.
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT), {"key_down 18 1 56 0 0"}},
        {key_event(SDL_KEYUP, SDL_SCANCODE_RALT), {"key_up 18 56 1"}},
    };
    for (Case &c : cases)
        EXPECT_EQ(handle_events({c.event}), c.expected) << c.event.key.keysym.scancode;

    SDL_Event text = {};
    text.text.type = SDL_TEXTINPUT;
    text.text.windowID = window_id();
    // UTF-8 sequences of one, two and three bytes must each become a single character: 97, 233 and
    // 8364.
    snprintf(text.text.text, sizeof text.text.text, "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_THAT(handle_events({text}), ElementsAre("char 97", "char 233", "char 8364"));
}

// Windows reports AltGr as a Ctrl press followed by an extended Alt press. Both messages go into
// one handle call because the fate of the Ctrl depends on what comes next. In 0x1380001 the scan
// code is 0x38, or 56, and bit 24 marks the key as extended.
TEST_F(WindowTest, TheControlAheadOfAltGrIsDropped) {
    EXPECT_THAT(
        handle({{nullptr, WM_KEYDOWN, VK_CONTROL, 0x1D0001}, {nullptr, WM_KEYDOWN, VK_MENU, 0x1380001}}),
        ElementsAre("key_down 18 1 56 1 0"));
    // A Ctrl on its own stays.
    EXPECT_THAT(handle({{nullptr, WM_KEYDOWN, VK_CONTROL, 0x1D0001}, {nullptr, WM_KEYDOWN, 'A', 0x1E0001}}),
                ElementsAre("key_down 17 1 29 0 0", "key_down 65 1 30 0 0"));
}

} // namespace
} // namespace tarrowen::test
