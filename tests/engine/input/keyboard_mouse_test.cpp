/*
 * Feeds key, character, wheel and motion events to the keyboards and the mouse and checks what
 * advance() makes of them. Events wait until advance(), which turns them into button values,
 * edges, keystrokes and axis values; edges, keystrokes, wheel and motion last one frame, while
 * held buttons and the cursor stay. The shift keys and the keystate keyboard also depend on key
 * states, which the tests set by hand.
 */
#include "engine/input/keystate_keyboard.h"
#include "engine/input/win32_keyboard.h"
#include "engine/input/win32_mouse.h"
#include "sdlw/keyboard_state.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using ::testing::ElementsAre;

struct Edges {
    float value;
    bool pressed, released;
    bool operator==(const Edges &o) const {
        return value == o.value && pressed == o.pressed && released == o.released;
    }
};
// Lets a failed comparison print the value and both edges in readable form.
std::ostream &operator<<(std::ostream &s, const Edges &e) {
    return s << "{" << e.value << " " << e.pressed << " " << e.released << "}";
}
Edges edges(const InputController &c, u32 b) {
    return {c.button(b), c.pressed(b), c.released(b)};
}

class KeyboardTest : public ::testing::Test {
protected:
    // The key states are set through free functions and belong to no keyboard object, so a key
    // left down would reach the next test.
    void TearDown() override { sdlw::clear_test_key_states(); }
    TestAllocator allocator;
};

TEST_F(KeyboardTest, HeldKeysPressOnceWhileTheirRepeatsStillTypeKeystrokes) {
    Win32Keyboard k(allocator);
    k.key_down(0x25, 1, 0x4B, true, false); // left arrow, then two auto-repeats
    k.add_keystroke('x');
    k.key_down(0x25, 1, 0x4B, true, true);
    k.key_down(0x25, 1, 0x4B, true, true);
    k.advance(0.016f);
    EXPECT_EQ(edges(k, 0x25), (Edges{1.0f, true, false}));
    // Messages and characters share one list in order of arrival: left arrow, x, then a keystroke
    // for each repeat. The repeats add no second press, and the unused places are 0.
    EXPECT_THAT(k.last_keystrokes, ElementsAre(1, 'x', 1, 1, 0, 0, 0, 0, 0, 0));
    k.key_down(0x74, 1, 0x3F, false, false); // F5
    k.advance(0.016f);
    EXPECT_EQ(edges(k, 0x25), (Edges{1.0f, false, false}));
    EXPECT_EQ(k.last_keystrokes[0], 18u);

    // Eleven characters in one frame: ten are kept.
    for (u32 c = 'a'; c <= 'k'; ++c)
        k.add_keystroke(c);
    k.advance(0.016f);
    // The list has ten places, so the eleventh character, k, is dropped and j stays last.
    EXPECT_EQ(k.last_keystrokes[9], u32('j'));
}

TEST_F(KeyboardTest, ATapInOneFrameShowsBothEdgesAndEndsUp) {
    Win32Keyboard k(allocator);
    k.key_down('A', 1, 0x1E, false, false);
    k.key_up('A', 0x1E, false);
    k.advance(0.016f);
    // The key is up again by the end of the frame, but both edges remain, so a tap shorter than a
    // frame is not lost.
    EXPECT_EQ(edges(k, 'A'), (Edges{0.0f, true, true}));
}

TEST_F(KeyboardTest, SidedModifiersAndTheNumpadEnterAreTheirOwnButtons) {
    Win32Keyboard k(allocator);
    // Both shifts arrive as key 0x10 and differ in scan code, 0x2A for left and 0x36 for right.
    // The state is set along with the message so that the poll finds the shift held.
    sdlw::set_test_key_state(0xA0, true); // left shift
    k.key_down(0x10, 1, 0x2A, false, false);
    sdlw::set_test_key_state(0xA1, true);
    k.key_down(0x10, 1, 0x36, false, false);
    k.advance(0.016f);
    EXPECT_EQ(edges(k, 0xA0), (Edges{1.0f, true, false}));
    EXPECT_EQ(edges(k, 0xA1), (Edges{1.0f, true, false}));
    EXPECT_EQ(edges(k, 0x10), (Edges{0.0f, false, false}));

    sdlw::set_test_key_state(0xA0, false);
    k.key_up(0x10, 0x2A, false);
    k.advance(0.016f);
    EXPECT_EQ(edges(k, 0xA0), (Edges{0.0f, false, true}));
    EXPECT_EQ(edges(k, 0xA1), (Edges{1.0f, false, false}));
    // A shift released while its key message was lost is noticed by the poll of the next update.
    sdlw::set_test_key_state(0xA1, false);
    k.advance(0.016f);
    EXPECT_EQ(edges(k, 0xA1), (Edges{0.0f, false, true}));

    // The fourth argument, the extended flag, tells twin keys apart: 13 with it is the numpad
    // enter, button 256, and 18 with it is the right alt, 165. Button 13 itself stays up.
    k.key_down(13, 1, 0x1C, true, false);
    k.key_down(18, 1, 0x38, true, false); // AltGr: right alt
    k.advance(0.016f);
    EXPECT_EQ(edges(k, 256), (Edges{1.0f, true, false}));
    EXPECT_EQ(edges(k, 165), (Edges{1.0f, true, false}));
    EXPECT_EQ(k.button(13), 0.0f);

    KeystateKeyboard s(allocator);
    // No message is sent: this keyboard sees the key from its state alone.
    sdlw::set_test_key_state(13, true);
    s.advance(0.016f);
    EXPECT_EQ(edges(s, 13), (Edges{1.0f, true, false}));
}

TEST_F(KeyboardTest, ButtonNamesFollowEachKeyboardsTable) {
    Win32Keyboard w(allocator);
    KeystateKeyboard s(allocator);
    struct Case {
        const InputController &keyboard;
        u32 key;
        const char *name;
    } cases[] = {
        {w, 192, "oem_3 (~ `)"}, {w, 222, "oem_7 (\" ')"}, {w, 37, "left"},
        {w, 145, "scroll lock"}, {w, 256, "numpad enter"}, {w, 65, "a"},
        {w, 105, "numpad 9"},    {w, 135, "f24"},          {s, 145, "scrol lock"},
        {s, 37, "arrow left"},   {s, 16, "shift"},
    };
    // Each name is tried in both directions, from index to name and back. Names differ between the
    // keyboards, as key 37 is "left" on one and "arrow left" on the other, so an index must be
    // looked up on the keyboard in use.
    for (const Case &c : cases) {
        EXPECT_STREQ(c.keyboard.button_names[c.key].c_str(), c.name) << c.key;
        EXPECT_EQ(c.keyboard.button_index(IdString32(c.name)), c.key) << c.name;
    }
    EXPECT_FALSE(w.has_button(IdString32("shift")));
    EXPECT_EQ(s.button_count(), 256u);
    EXPECT_EQ(w.button_count(), 257u);
}

TEST(Win32MouseTest, WheelNotchesPressAndReleaseTheirButtonInOneFrame) {
    TestAllocator allocator;
    Win32Mouse m(allocator);
    const u32 up = m.button_index(IdString32("wheel_up")), right = m.button_index(IdString32("wheel_right"));
    const u32 wheel = m.axis_index(IdString32("wheel"));
    m.add_wheel({0, 1, 0});
    m.add_wheel({0, 1, 0});
    m.add_wheel({1, 0, 0});
    m.add_wheel({0, 0, 0}); // nothing at all
    m.advance(0.016f);
    EXPECT_EQ(edges(m, up), (Edges{0.0f, true, true}));
    EXPECT_EQ(edges(m, right), (Edges{0.0f, true, true}));
    // Notches add up on the axis, two upward ones giving 2, though the button shows just one press
    // and one release for the frame.
    EXPECT_THAT(m.axis_values[wheel].v, ElementsAre(1.0f, 2.0f, 0.0f));
    m.advance(0.016f);
    EXPECT_THAT(m.axis_values[wheel].v, ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(edges(m, up), (Edges{0.0f, false, false}));
}

TEST(Win32MouseTest, MotionIsPerFrameAndTheCursorStays) {
    TestAllocator allocator;
    Win32Mouse m(allocator);
    m.add_motion({2, 3, 0});
    m.add_motion({1, -1, 0});
    m.set_cursor(10, 20);
    m.button_event(0, true);
    m.button_event(0, false);
    m.advance(0.016f);
    EXPECT_THAT(m.axis_values[MOUSE_AXIS_MOTION].v, ElementsAre(3.0f, 2.0f, 0.0f));
    EXPECT_THAT(m.axis_values[MOUSE_AXIS_CURSOR].v, ElementsAre(10.0f, 20.0f, 0.0f));
    EXPECT_EQ(edges(m, MOUSE_LEFT), (Edges{0.0f, true, true}));
    m.advance(0.016f);
    EXPECT_THAT(m.axis_values[MOUSE_AXIS_MOTION].v, ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_THAT(m.axis_values[MOUSE_AXIS_CURSOR].v, ElementsAre(10.0f, 20.0f, 0.0f));

    // Positions of a remote session: x counts a fifth, y a twentieth.
    m.add_absolute_motion({100, 100, 0});
    // The first position counts from 0: x gives 100 / 5 + 10 / 5 = 22 and y gives 100 / 20 + 40 /
    // 20 = 7.
    m.add_absolute_motion({110, 140, 0});
    m.advance(0.016f);
    EXPECT_THAT(m.axis_values[MOUSE_AXIS_MOTION].v, ElementsAre(22.0f, 7.0f, 0.0f));
}

} // namespace
} // namespace tarrowen::test
