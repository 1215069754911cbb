#pragma once

#include "engine/input/touch_panel.h"

namespace tarrowen {

class Win32Mouse;

// Touch from the mouse: a left-button drag moves contact 0 with the cursor; holding the right
// button as well adds contact 1 mirrored about where it began; holding "extra_1" turns the drag
// into accelerometer input. Inert until enabled.
class SimulatedTouchPanel : public TouchPanel {
public:
    SimulatedTouchPanel(Allocator &allocator, Win32Mouse *mouse);
    void update() override;
    void clear_contacts() override;
    // Disabling an enabled panel clears every contact at once.
    void set_enabled(bool value);

    Win32Mouse *mouse;
    float anchor[2];
    float accelerometer[3];
    float own_location[MAX_TOUCH_CONTACTS][2];
    float own_location_delta[MAX_TOUCH_CONTACTS][2];
    float own_pressure[MAX_TOUCH_CONTACTS];
    u8 own_has_contact[MAX_TOUCH_CONTACTS];
    u8 ends[2];
    u32 own_touch_up[MAX_TOUCH_CONTACTS];
    u32 own_touch_down[MAX_TOUCH_CONTACTS];
    u8 enabled;
};

} // namespace tarrowen
