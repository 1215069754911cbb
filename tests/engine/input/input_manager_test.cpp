/*
 * Runs an InputManager on settings text, key messages and virtual pads. input() compiles the text
 * into a constant block, from which the manager's constructor picks the keyboard and mouse; the
 * constructor also fills the pad slots, so the pads are plugged in before it. Events given to the
 * manager, its devices or a pad show in button and axis values after the next update().
 */
#include "engine/input/input_manager.h"
#include "engine/input/keystate_keyboard.h"
#include "engine/input/win32_keyboard.h"
#include "engine/input/win32_mouse.h"
#include "engine/input/windows_ps4_controller.h"
#include "engine/input/xbox_controller.h"
#include "foundation/config/config_value.h"
#include "foundation/config/global_allocators.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"
#include "virtual_pad.h"

#include <gmock/gmock.h>
#include <string>

namespace tarrowen::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Settings text compiled as the engine compiles settings.ini; `input()` is "win32" / "input".
class InputManagerTest : public WithGlobalAllocators {
protected:
    ~InputManagerTest() override { allocator.deallocate(block); }
    // Each call frees the block of the call before, so an item from an earlier call must no longer
    // be used. The fixture owns the last block and frees it in its destructor, whose body runs
    // while the allocator member still exists.
    ConstConfigItem input(const std::string &text) {
        ConfigValue root(allocator);
        EXPECT_EQ(config::parse(text.c_str(), u32(text.size()), root), nullptr) << text;
        allocator.deallocate(block);
        block = make_const_config(allocator, root).pointer;
        // The text need not have these sections: with "other = 1" or no text at all the manager
        // still gets an item, and falls back to its default devices.
        return ConstConfigItem::root(block)["win32"]["input"];
    }

    PadLayer layer;
    TestAllocator allocator;
    void *block = nullptr;
};

TEST_F(InputManagerTest, MakesThirteenDevicesInTheirOrderWithTheWindowsKeyboardByDefault) {
    InputManager m(allocator, input("other = 1"));
    std::vector<std::string> types;
    for (InputController *c : m.controllers)
        types.push_back(c->type);
    EXPECT_THAT(types,
                ElementsAre("win32_keyboard", "win32_mouse", "win32_tablet", "generic_touch_panel",
                            "virtual_touch_panel", "xbox_controller", "xbox_controller", "xbox_controller",
                            "xbox_controller", "windows_ps4_controller", "windows_ps4_controller",
                            "windows_ps4_controller", "windows_ps4_controller"));
    EXPECT_NE(m.win32_keyboard, nullptr);
    EXPECT_EQ(m.keystate_keyboard, nullptr);
    // `keyboard` points at whichever keyboard was made, and the pointer of the other kind stays
    // null, so code that needs one kind must test its pointer.
    EXPECT_EQ(m.keyboard, m.win32_keyboard);
    EXPECT_EQ(m.mouse, m.win32_mouse);
}

TEST_F(InputManagerTest, TheKeystateKeyboardTakesOnlyKeystrokesFromKeyMessages) {
    InputManager m(allocator, input("win32 = { input = { keyboard = \"keystate\" } }"));
    ASSERT_NE(m.keystate_keyboard, nullptr);
    EXPECT_EQ(m.win32_keyboard, nullptr);
    // Of the two messages only F5 leaves a keystroke, 18. The message for A adds none and does not
    // press its button either, since this keyboard takes no button values from messages.
    m.key_down(0x74, 1, 0x3F, false, false); // F5
    m.key_down('A', 1, 0x1E, false, false);
    m.update(0.016f);
    EXPECT_EQ(m.keystate_keyboard->last_keystrokes[0], 18u);
    EXPECT_EQ(m.keystate_keyboard->last_keystrokes[1], 0u);
    EXPECT_EQ(m.keystate_keyboard->button('A'), 0.0f);
}

TEST_F(InputManagerTest, UnknownKeyboardsAndMiceAreFatal) {
    struct Case {
        const char *settings, *message;
    } cases[] = {
        {"win32 = { input = { mouse = \"Windows\" } }", "No mouse specified"},
        {"win32 = { input = { keyboard = \"raw\" } }", "No keyboard specified"},
    };
    for (const Case &c : cases) {
        // Compiled outside the captured call, so that only the constructor can bring about the
        // expected crash.
        const ConstConfigItem settings = input(c.settings);
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { InputManager m(allocator, settings); }), EXIT_CODE_CRASH);
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_THAT(crash.reports[0].message, HasSubstr(c.message));
    }
}

TEST_F(InputManagerTest, ResetClearsValuesEdgesAndAxesButNotQueues) {
    InputManager m(allocator, input(""));
    m.win32_mouse->button_event(MOUSE_LEFT, true);
    m.win32_mouse->set_cursor(3, 4);
    m.update(0.016f);
    ASSERT_EQ(m.win32_mouse->button(MOUSE_LEFT), 1.0f);
    // Sent after the last update, so the key is still queued when reset() runs. The reset clears
    // what earlier updates made visible, and the next update delivers the key.
    m.key_down('B', 1, 0x30, false, false);
    m.reset();
    EXPECT_EQ(m.win32_mouse->button(MOUSE_LEFT), 0.0f);
    EXPECT_FALSE(m.win32_mouse->pressed(MOUSE_LEFT));
    EXPECT_THAT(m.win32_mouse->axis_values[MOUSE_AXIS_CURSOR].v, ElementsAre(0.0f, 0.0f, 0.0f));
    m.update(0.016f);
    EXPECT_EQ(m.win32_keyboard->button('B'), 1.0f); // the queued key survived
}

TEST_F(InputManagerTest, PS4PadsFillTheSlotsInOrderAndAScanStartsOver) {
    // Held by pointer so that the pad can be unplugged halfway through the test. The Xbox pad
    // created between the two PS4 pads must take no PS4 slot, which is why slot 1 is expected to
    // hold the second pad.
    auto first = std::make_unique<VirtualPad>(sdlw::PS4_VENDOR, sdlw::PS4_PRODUCT, true);
    VirtualPad xbox(0x045E, 0x028E);
    VirtualPad second(sdlw::PS4_VENDOR, sdlw::PS4_PRODUCT, true);
    InputManager m(allocator, input(""));
    EXPECT_THAT(
        (std::vector<bool>{bool(m.ps4_controllers[0]->connected), bool(m.ps4_controllers[1]->connected),
                           bool(m.ps4_controllers[2]->connected), bool(m.ps4_controllers[3]->connected)}),
        ElementsAre(true, true, false, false));
    EXPECT_EQ(m.ps4_controllers[1]->instance, second.id);
    // The PS4 pads are not Xbox pads; the other pad is.
    EXPECT_TRUE(m.xbox_controllers[0]->connected);
    EXPECT_FALSE(m.xbox_controllers[1]->connected);

    WindowsPS4Controller &pad = *m.ps4_controllers[1];
    // One diagonal hat position has to press two buttons, up and right, and set both parts of the
    // dpad axis to 1.
    second.hat(SDL_HAT_RIGHTUP); // 4500
    second.button(1, true);      // cross
    m.update(0.016f);
    EXPECT_EQ(pad.button(pad.button_index(IdString32("up"))), 1.0f);
    EXPECT_EQ(pad.button(pad.button_index(IdString32("right"))), 1.0f);
    EXPECT_EQ(pad.button(pad.button_index(IdString32("down"))), 0.0f);
    EXPECT_EQ(pad.button(pad.button_index(IdString32("cross"))), 1.0f);
    EXPECT_THAT(pad.axis_values[pad.axis_index(IdString32("dpad"))].v, ElementsAre(1.0f, 1.0f, 0.0f));

    // With the first pad gone, the scan fills the slots from the start again: the second pad moves
    // from slot 1 to slot 0. `pad` still refers to slot 1, which is now empty.
    first.reset();
    m.scan_ps4_controllers();
    EXPECT_EQ(m.ps4_controllers[0]->instance, second.id);
    EXPECT_TRUE(m.ps4_controllers[0]->connected);
    EXPECT_FALSE(m.ps4_controllers[1]->connected);
    EXPECT_EQ(m.ps4_controllers[1]->device, nullptr);
}

} // namespace
} // namespace tarrowen::test
