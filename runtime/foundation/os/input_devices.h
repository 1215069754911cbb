#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// Kinds of input device, as the system report names them.
enum InputDeviceType : u32 {
    INPUT_DEVICE_GENERIC = 1,
    INPUT_DEVICE_FIRST_PERSON,
    INPUT_DEVICE_DEVICE_CONTROLLER,
    INPUT_DEVICE_DRIVING,
    INPUT_DEVICE_FLIGHT,
    INPUT_DEVICE_GAMEPAD,
    INPUT_DEVICE_JOYSTICK,
    INPUT_DEVICE_KEYBOARD,
    INPUT_DEVICE_MOUSE,
    INPUT_DEVICE_REMOTE_CONTROL,
    INPUT_DEVICE_SCREEN_POINTER,
    INPUT_DEVICE_SUPPLEMENTAL,
};

struct InputDevice {
    u32 type;               // InputDeviceType
    u32 subtype;            // the kernel reports no subtypes: 0
    char product_name[260]; // whole UTF-8 characters only
};

// The attached input devices from the kernel's device list (/proc/bus/input/devices), at most
// `capacity` of them; returns how many were written. Devices that give no keys, buttons or axes
// (speakers, switches) are left out. None when the list cannot be read.
u32 input_devices(InputDevice *out, u32 capacity);

// The same from the text of such a list: blocks of lines separated by an empty line, of which
// the name ("N: Name=") and the capability bitmaps ("B: EV=", "KEY=", "REL=", "ABS=", "PROP=")
// tell the device.
u32 parse_input_devices(const char *text, InputDevice *out, u32 capacity);

} // namespace tarrowen::os
