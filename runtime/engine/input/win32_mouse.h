#pragma once

#include "engine/input/input_controller.h"

namespace tarrowen {

enum MouseButton : u32 {
    MOUSE_LEFT = 0,
    MOUSE_RIGHT,
    MOUSE_MIDDLE,
    MOUSE_EXTRA_1,
    MOUSE_EXTRA_2,
    MOUSE_WHEEL_UP = 10,
    MOUSE_WHEEL_DOWN,
    MOUSE_WHEEL_LEFT,
    MOUSE_WHEEL_RIGHT,
};
enum MouseAxis : u32 { MOUSE_AXIS_MOTION = 0, MOUSE_AXIS_WHEEL, MOUSE_AXIS_CURSOR };

// The mouse: button events, raw motion and wheel motion collected between frames and applied in
// `update`; the cursor position as the window last reported it (y from the bottom).
class Win32Mouse : public InputController {
public:
    explicit Win32Mouse(Allocator &allocator);

    void button_event(u32 button, bool down);
    void add_motion(const float (&delta)[3]);
    // Raw input of a remote session carries positions: motion grows by the scaled difference.
    void add_absolute_motion(const float (&position)[3]);
    // A wheel button gets a down and an up event; the axis collects the notches.
    void add_wheel(const float (&delta)[3]);
    void set_cursor(i32 x, i32 y);
    void update() override;

    Array<ButtonEvent> events;
    float motion[3];
    float wheel[3];
    i32 cursor_x, cursor_y;
    float last_absolute_x, last_absolute_y;
};

} // namespace tarrowen
