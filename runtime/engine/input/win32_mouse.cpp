/*
 * Collects mouse input between frames and publishes it in update. Button and wheel events are
 * queued in order, while motion and wheel amounts are summed and reset after being published. The
 * cursor is a position rather than a sum, so it carries over from frame to frame.
 */
#include "engine/input/win32_mouse.h"

namespace tarrowen {

namespace {
// The order must match MouseButton. Each double-click button sits five after its single one:
// "left" is 0 and "left_double" is 5.
const char *const BUTTON_NAMES[] = {
    "left",        "right",        "middle",        "extra_1",        "extra_2",
    "left_double", "right_double", "middle_double", "extra_1_double", "extra_2_double",
    "wheel_up",    "wheel_down",   "wheel_left",    "wheel_right",
};
const char *const AXIS_NAMES[] = {"mouse", "wheel", "cursor"};
} // namespace

Win32Mouse::Win32Mouse(Allocator &a)
    : InputController(a, "win32_mouse", "Win32 Mouse", INPUT_CATEGORY_MOUSE), events(a), motion(), wheel(),
      cursor_x(0), cursor_y(0), last_absolute_x(0.0f), last_absolute_y(0.0f) {
    set_button_count(14);
    for (u32 i = 0; i < 14; ++i)
        set_button_name(i, BUTTON_NAMES[i]);
    set_axis_count(3);
    for (u32 i = 0; i < 3; ++i) {
        set_axis_name(i, AXIS_NAMES[i]);
        dead_zones[i].mode = DEAD_ZONE_NONE;
    }
}

void Win32Mouse::button_event(u32 button, bool down) {
    events.push_back({button, u8(down)});
}

void Win32Mouse::add_motion(const float (&delta)[3]) {
    for (int i = 0; i < 3; ++i)
        motion[i] += delta[i];
}

// Motion is the change since the last position, scaled separately per axis: a move from 100 to 110
// adds 2 in x or 0.5 in y. The position is then stored as the next reference.
void Win32Mouse::add_absolute_motion(const float (&position)[3]) {
    motion[0] += (position[0] - last_absolute_x) * 0.2f;
    motion[1] += (position[1] - last_absolute_y) * 0.05f;
    last_absolute_x = position[0];
    last_absolute_y = position[1];
}

// One button is chosen per call, and horizontal movement takes precedence: a delta of (1, 1)
// presses "wheel_right", although both components are added to the axis.
void Win32Mouse::add_wheel(const float (&delta)[3]) {
    u32 button;
    if (delta[0] > 0.0f)
        button = MOUSE_WHEEL_RIGHT;
    else if (delta[0] < 0.0f)
        button = MOUSE_WHEEL_LEFT;
    else if (delta[1] > 0.0f)
        button = MOUSE_WHEEL_UP;
    else if (delta[1] < 0.0f)
        button = MOUSE_WHEEL_DOWN;
    else
        return;
    for (int i = 0; i < 3; ++i)
        wheel[i] += delta[i];
    // A wheel has no held state, so the press is released at once; the down event must be queued
    // first.
    events.push_back({button, 1});
    events.push_back({button, 0});
}

void Win32Mouse::set_cursor(i32 x, i32 y) {
    cursor_x = x;
    cursor_y = y;
}

void Win32Mouse::update() {
    connected = 1;
    apply_button_events(events);
    set_axis(MOUSE_AXIS_MOTION, motion[0], motion[1], motion[2]);
    set_axis(MOUSE_AXIS_WHEEL, wheel[0], wheel[1], wheel[2]);
    set_axis(MOUSE_AXIS_CURSOR, float(cursor_x), float(cursor_y), 0.0f);
    // Without this reset the same movement would be reported again next frame.
    for (int i = 0; i < 3; ++i)
        motion[i] = wheel[i] = 0.0f;
}

} // namespace tarrowen
