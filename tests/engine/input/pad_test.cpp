/*
 * Drives XboxController through virtual SDL pads and checks what comes out. Input takes one path:
 * VirtualPad sets an axis or button and updates SDL, the next advance() takes it into the
 * controller, and the test reads the buttons and axes back. Rumble runs the other way, from a
 * motor's base_value through advance() to the speeds the virtual pad captures. So the tests call
 * advance() between a change and the check of its effect.
 */
#include "engine/input/xbox_controller.h"
#include "foundation/os/win32/debug_gui_switches.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"
#include "virtual_pad.h"

#include <gmock/gmock.h>
#include <imgui.h>

namespace tarrowen::test {
namespace {

using ::testing::HasSubstr;

const u16 XBOX_VENDOR = 0x045E, XBOX_PRODUCT = 0x028E;

class XboxPadTest : public ::testing::Test {
protected:
    // Being a fixture member, the layer is up before the test body attaches a pad and goes down
    // only after the body's own pads are destroyed.
    PadLayer layer;
    TestAllocator allocator;
};

TEST_F(XboxPadTest, TriggersCountAsDownFromByte128AndSticksFillTheirRange) {
    VirtualPad virtual_pad(XBOX_VENDOR, XBOX_PRODUCT);
    XboxController pad(allocator, 0);
    ASSERT_TRUE(pad.connected);
    const u32 trigger = pad.button_index(IdString32("left_trigger"));

    // The lowest axis input that gives trigger byte 128.
    i32 low = -32768, high = 32767;
    // Binary search, assuming the byte rises with the axis: inputs below low give less than 128,
    // and high gives at least 128. The middle rounds down and so stays below high, which makes the
    // range shrink on every pass; the 65536 inputs take 16 passes.
    while (low < high) {
        const i32 middle = low + (high - low) / 2;
        virtual_pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, Sint16(middle));
        pad.advance(0.0f);
        if (pad.state.gamepad.left_trigger >= 128)
            high = middle;
        else
            low = middle + 1;
    }
    // The last probe need not have been at low, so both sides of the edge are driven again.
    // Passing from 127 to 128 also gives pressed() its change from up to down.
    virtual_pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, Sint16(low - 1));
    pad.advance(0.0f);
    EXPECT_EQ(pad.state.gamepad.left_trigger, 127);
    EXPECT_FALSE(pad.button(trigger) >= pad.down_threshold);
    virtual_pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, Sint16(low));
    pad.advance(0.0f);
    EXPECT_EQ(pad.state.gamepad.left_trigger, 128);
    // 128 / 255 = 0.50196, the first trigger value that counts as down.
    EXPECT_NEAR(pad.button(trigger), 0.50196f, 1e-5f);
    EXPECT_TRUE(pad.pressed(trigger));
    virtual_pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pad.advance(0.0f);
    EXPECT_EQ(pad.state.gamepad.left_trigger, 255);

    // Full right and full down.
    virtual_pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    virtual_pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    virtual_pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    virtual_pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.advance(0.0f);
    const u32 left = pad.axis_index(IdString32("left"));
    EXPECT_NEAR(pad.axis_values[left].v[0], 1.0f, 1e-6f);
    // SDL's y axis grows downwards and the controller's upwards. Full down arrives as -32768 /
    // 32767 = -1.00003, just past -1; the tolerance is tight enough to tell the two apart.
    EXPECT_NEAR(pad.axis_values[left].v[1], -1.00003f, 1e-6f);
    EXPECT_NEAR(pad.dead_zones[left].size, 7849.0f / 32767.0f, 1e-7f);
    EXPECT_NEAR(pad.dead_zones[pad.axis_index(IdString32("right"))].size, 8689.0f / 32767.0f, 1e-7f);
    EXPECT_THAT(pad.axis_values[pad.axis_index(IdString32("dpad"))].v,
                ::testing::ElementsAre(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(pad.button(pad.button_index(IdString32("a"))), 1.0f);
}

TEST_F(XboxPadTest, MotorsAreClampedAndSilentWithRumbleOff) {
    VirtualPad virtual_pad(XBOX_VENDOR, XBOX_PRODUCT);
    XboxController pad(allocator, 0);
    pad.rumble_motors[0].base_value = 2.0f;
    pad.rumble_motors[1].base_value = 0.25f;
    pad.advance(0.016f);
    // Motor 0 is cut from 2.0 to 1.0, which is the full 65535. Motor 1 gives 0.25 * 65535 =
    // 16383.75, and the fraction is dropped.
    EXPECT_EQ(virtual_pad.low, 65535);
    EXPECT_EQ(virtual_pad.high, 16383);
    pad.rumble_motors[0].base_value = -1.0f;
    pad.advance(0.016f);
    EXPECT_EQ(virtual_pad.low, 0);
    pad.rumble_motors[0].base_value = 1.0f;
    // Both motors still ask for a speed here, so the zeros below come from the switch. The high
    // motor was running at 16383, which shows that a stop is really sent.
    pad.rumble_enabled = 0;
    pad.advance(0.016f);
    EXPECT_EQ(virtual_pad.low, 0);
    EXPECT_EQ(virtual_pad.high, 0);
}

TEST_F(XboxPadTest, AbsentPadsAreLookedForOnStaggeredFrames) {
    // The controllers are made before any virtual pad is attached, so each starts unconnected and
    // has to find its pad from advance().
    XboxController *pads[4];
    for (u32 i = 0; i < 4; ++i)
        pads[i] = new XboxController(allocator, i);
    for (XboxController *p : pads)
        ASSERT_FALSE(p->connected);
    VirtualPad plugged[4] = {{XBOX_VENDOR, XBOX_PRODUCT},
                             {XBOX_VENDOR, XBOX_PRODUCT},
                             {XBOX_VENDOR, XBOX_PRODUCT},
                             {XBOX_VENDOR, XBOX_PRODUCT}};
    // 0 stands for not found yet, so frames count from 1 and only the first frame with a
    // connection is kept.
    int found_at[4] = {0, 0, 0, 0};
    for (int frame = 1; frame <= 400; ++frame)
        for (u32 i = 0; i < 4; ++i) {
            pads[i]->advance(0.016f);
            if (pads[i]->connected && !found_at[i]) found_at[i] = frame;
        }
    // Controller 0 looks on the first frame and controller i on frame 75 * i, so the searches do
    // not fall on the same frame.
    EXPECT_THAT(found_at, ::testing::ElementsAre(1, 75, 150, 225));
    for (XboxController *p : pads)
        delete p;
}

TEST_F(XboxPadTest, TheFirstPadDrivesTheDebugGuiNavigation) {
    VirtualPad virtual_pad(XBOX_VENDOR, XBOX_PRODUCT);
    ImGuiContext *context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no window-layout file in the working folder
    XboxController pad(allocator, 0);
    virtual_pad.button(SDL_CONTROLLER_BUTTON_A, true);
    // Button A is already held, so only the mask decides whether it reaches the GUI: not with the
    // mouse alone, but with all bits set.
    debug_gui::input_mask = debug_gui::MOUSE;
    pad.advance(0.016f);
    EXPECT_EQ(ImGui::GetIO().NavInputs[ImGuiNavInput_Activate], 0.0f);
    debug_gui::input_mask = 255;
    pad.advance(0.016f);
    EXPECT_EQ(ImGui::GetIO().NavInputs[ImGuiNavInput_Activate], 1.0f);
    EXPECT_TRUE(ImGui::GetIO().NavActive);
    ImGui::DestroyContext(context);
}

TEST_F(XboxPadTest, AFifthPadIsFatal) {
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { XboxController pad(allocator, 4); }), EXIT_CODE_CRASH);
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message, HasSubstr("Too many controllers."));
}

} // namespace
} // namespace tarrowen::test
