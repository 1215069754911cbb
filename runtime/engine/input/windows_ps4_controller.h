#pragma once

#include "engine/input/input_controller.h"
#include "sdlw/pads.h"

namespace tarrowen {

// One PS4 pad slot (0 to 3), read as a joystick once the input manager attaches a device.
class WindowsPS4Controller : public InputController {
public:
    WindowsPS4Controller(Allocator &allocator, u32 slot);
    ~WindowsPS4Controller() override;
    void update() override;
    // Releases the device; the slot is then empty and not connected.
    void detach();
    // Takes the joystick of the instance; false when it cannot be opened.
    bool attach(i32 instance_id);

    sdlw::JoystickDevice *device;
    i32 instance; // -1 when none
};

} // namespace tarrowen
