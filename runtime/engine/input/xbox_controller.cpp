/*
 * Polls one pad by user index and converts its state to buttons and axes, with rumble sent
 * separately by apply_rumble. A missing pad is queried only at intervals, and its state is zeroed
 * so that the normal conversion releases everything. Pad 0 can also drive the debug interface's
 * navigation, using the values just converted.
 */
#include "engine/input/xbox_controller.h"

#include "foundation/os/win32/debug_gui_switches.h"
#include "foundation/utility/assert.h"

#include <cstring>
#include <imgui.h>

namespace tarrowen {

namespace {

const char *const XBOX_NAMES[MAX_PADS] = {"Xbox Controller 0", "Xbox Controller 1", "Xbox Controller 2",
                                          "Xbox Controller 3"};
// The order follows the bits of the pad's button word, apart from the two triggers, which are
// analog and take positions 10 and 11.
const char *const XBOX_BUTTON_NAMES[16] = {"d_up",
                                           "d_down",
                                           "d_left",
                                           "d_right",
                                           "start",
                                           "back",
                                           "left_thumb",
                                           "right_thumb",
                                           "left_shoulder",
                                           "right_shoulder",
                                           "left_trigger",
                                           "right_trigger",
                                           "a",
                                           "b",
                                           "x",
                                           "y"};
enum : u32 {
    D_UP = 0,
    D_DOWN,
    D_LEFT,
    D_RIGHT,
    LEFT_SHOULDER = 8,
    RIGHT_SHOULDER,
    LEFT_TRIGGER,
    RIGHT_TRIGGER,
    A,
    B,
    X,
    Y
};
enum : u32 { AXIS_LEFT = 0, AXIS_RIGHT, AXIS_DPAD };
// About 1/32767, so 32767 gives 1, while -32768 lands slightly below -1.
const float STICK_SCALE = 3.051851e-5f;
// About 1/255: a fully pulled trigger at 255 gives 1.
const float TRIGGER_SCALE = 0.003921569f;
// Counted in updates, not in seconds.
const i32 ABSENT_POLL_INTERVAL = 300;

} // namespace

// The pad is assumed present, so the first update queries it. The countdown starts at 0, 75, 150
// or 225 by index, which spreads the later queries for absent pads over different updates.
XboxController::XboxController(Allocator &a, u32 user_index_)
    : InputController(a, "xbox_controller", user_index_ < MAX_PADS ? XBOX_NAMES[user_index_] : "",
                      INPUT_CATEGORY_GAMEPAD),
      state(), poll_countdown(i32(user_index_) * 75), user_index(user_index_), present(1) {
    // Comes after the initializers, so the name lookup above has its own range check.
    TW_ASSERT(user_index < MAX_PADS, "Too many controllers.");
    set_button_count(16);
    for (u32 i = 0; i < 16; ++i)
        set_button_name(i, XBOX_BUTTON_NAMES[i]);
    set_axis_count(3);
    set_axis_name(AXIS_LEFT, "left");
    set_axis_name(AXIS_RIGHT, "right");
    set_axis_name(AXIS_DPAD, "dpad");
    dead_zones[AXIS_LEFT] = {CIRCULAR, 0.23953979f, 0};
    dead_zones[AXIS_RIGHT] = {CIRCULAR, 0.26517534f, 0};
    dead_zones[AXIS_DPAD] = {DEAD_ZONE_NONE, 0.0f, 0};
    set_motor_count(2);
    set_motor_name(0, "left");
    set_motor_name(1, "right");
    advance(0.0f);
}

void XboxController::update() {
    if (!present) {
        // Between queries nothing is converted; the values stay as the zeroed state left them.
        if (--poll_countdown > 0) return;
        poll_countdown = ABSENT_POLL_INTERVAL;
    }
    present = connected = sdlw::get_state(user_index, &state) == sdlw::PAD_ERROR_SUCCESS;
    // Without this, buttons held at the moment of disconnection would stay pressed.
    if (!present) memset(&state, 0, sizeof state);

    const sdlw::PadGamepad &g = state.gamepad;
    // Button i is bit i: a word of 0x1001 presses "d_up" (bit 0) and "a" (bit 12).
    for (u32 i = 0; i < 16; ++i)
        if (i != LEFT_TRIGGER && i != RIGHT_TRIGGER) set_button_value(i, (g.buttons >> i) & 1 ? 1.0f : 0.0f);
    set_button_value(LEFT_TRIGGER, float(g.left_trigger) * TRIGGER_SCALE);
    set_button_value(RIGHT_TRIGGER, float(g.right_trigger) * TRIGGER_SCALE);
    set_axis(AXIS_LEFT, float(g.thumb_lx) * STICK_SCALE, float(g.thumb_ly) * STICK_SCALE, 0.0f);
    set_axis(AXIS_RIGHT, float(g.thumb_rx) * STICK_SCALE, float(g.thumb_ry) * STICK_SCALE, 0.0f);
    // Computed from the buttons set above, so opposite directions held together cancel to 0.
    set_axis(AXIS_DPAD, button_values[D_RIGHT] - button_values[D_LEFT],
             button_values[D_UP] - button_values[D_DOWN], 0.0f);
    // Must stay last, since it passes on the values converted above.
    if (user_index == 0 && (debug_gui::input_mask & debug_gui::GAMEPAD)) feed_debug_gui_navigation();
}

void XboxController::feed_debug_gui_navigation() {
    // ImGui's IO object belongs to a context, so there is nothing to feed without one.
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO &io = ImGui::GetIO();
    io.NavActive = true;
    io.NavVisible = true;
    // The assignments below cover only some of the inputs, so all are cleared first to leave no
    // stale value.
    for (float &v : io.NavInputs)
        v = 0.0f;
    const float left_x = axis_values[AXIS_LEFT].v[0], left_y = axis_values[AXIS_LEFT].v[1];
    io.NavInputs[ImGuiNavInput_Activate] = button_values[A];
    io.NavInputs[ImGuiNavInput_Cancel] = button_values[B];
    io.NavInputs[ImGuiNavInput_Input] = button_values[Y];
    io.NavInputs[ImGuiNavInput_Menu] = button_values[X];
    io.NavInputs[ImGuiNavInput_DpadUp] = button_values[D_UP];
    io.NavInputs[ImGuiNavInput_DpadDown] = button_values[D_DOWN];
    io.NavInputs[ImGuiNavInput_DpadLeft] = button_values[D_LEFT];
    io.NavInputs[ImGuiNavInput_DpadRight] = button_values[D_RIGHT];
    // ImGui takes each stick direction as a separate non-negative input, so the sign picks the
    // side: a left_x of -0.4 gives 0.4 to the left and 0 to the right.
    io.NavInputs[ImGuiNavInput_LStickLeft] = left_x < 0.0f ? -left_x : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickRight] = left_x > 0.0f ? left_x : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickUp] = left_y > 0.0f ? left_y : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickDown] = left_y < 0.0f ? -left_y : 0.0f;
    io.NavInputs[ImGuiNavInput_FocusPrev] = button_values[LEFT_SHOULDER];
    io.NavInputs[ImGuiNavInput_FocusNext] = button_values[RIGHT_SHOULDER];
}

// With rumble disabled the zero speeds are still sent, which stops motors that were running.
void XboxController::apply_rumble() {
    u16 speeds[2] = {0, 0};
    if (rumble_enabled)
        for (u32 i = 0; i < 2; ++i) {
            float v = rumble_motors[i].value;
            // Clamping has to come before the conversion, because a float outside the u16 range
            // has no defined result. A value of 0.5 becomes 32767, the fraction being cut off.
            v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
            speeds[i] = u16(v * 65535.0f);
        }
    sdlw::set_state(user_index, speeds[0], speeds[1]);
}

} // namespace tarrowen
