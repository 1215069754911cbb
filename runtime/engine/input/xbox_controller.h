#pragma once

#include "engine/input/input_controller.h"
#include "sdlw/pads.h"

namespace tarrowen {

enum : u32 { MAX_PADS = 4 };

// One pad user slot (0 to 3) with two rumble motors. A present pad is polled every frame; an
// absent one every 300 updates, the four slots on different frames.
class XboxController : public InputController {
public:
    XboxController(Allocator &allocator, u32 user_index);
    void update() override;
    void apply_rumble() override;

    sdlw::PadState state;
    i32 poll_countdown;
    u32 user_index;
    u8 present;

private:
    void feed_debug_gui_navigation();
};

} // namespace tarrowen
