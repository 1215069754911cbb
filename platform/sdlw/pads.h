#pragma once

#include <cstdint>

// Game pads in the two shapes the engine's pad devices read: numbered user slots with a fixed
// button word, triggers and sticks (Xbox pads, over SDL's game controllers), and enumerated
// joysticks polled into a joystick record (PS4 pads, over SDL's joysticks).
namespace sdlw {

// Starts SDL's joystick and game-controller parts (counted, independent of video); joystick
// events are taken also without a focused window.
bool init_pads();
void quit_pads();

// ---- User slots ----
enum : uint32_t { PAD_ERROR_SUCCESS = 0, PAD_ERROR_DEVICE_NOT_CONNECTED = 1167, MAX_PAD_USERS = 4 };
enum PadButton : uint16_t {
    PAD_DPAD_UP = 0x0001,
    PAD_DPAD_DOWN = 0x0002,
    PAD_DPAD_LEFT = 0x0004,
    PAD_DPAD_RIGHT = 0x0008,
    PAD_START = 0x0010,
    PAD_BACK = 0x0020,
    PAD_LEFT_THUMB = 0x0040,
    PAD_RIGHT_THUMB = 0x0080,
    PAD_LEFT_SHOULDER = 0x0100,
    PAD_RIGHT_SHOULDER = 0x0200,
    PAD_A = 0x1000,
    PAD_B = 0x2000,
    PAD_X = 0x4000,
    PAD_Y = 0x8000,
};
struct PadGamepad {
    uint16_t buttons;
    uint8_t left_trigger, right_trigger;
    int16_t thumb_lx, thumb_ly, thumb_rx, thumb_ry;
};
struct PadState {
    uint32_t packet;
    PadGamepad gamepad;
};
// The state of user slot 0-3; PAD_ERROR_DEVICE_NOT_CONNECTED when no pad holds it. Slots go to
// attached game controllers in the order they attached, leaving out the PS4 pads that the
// joystick side reads (vendor 0x054C, product 0x09CC). Triggers 0..32767 become a byte
// (round(v x 255 / 32767)); stick y is turned so that up is positive over the full range.
uint32_t get_state(uint32_t user, PadState *state);
// Motor speeds 0-65535, low frequency (left) and high frequency (right).
uint32_t set_state(uint32_t user, uint16_t left, uint16_t right);

// ---- Enumerated joysticks ----
enum : uint16_t { PS4_VENDOR = 0x054C, PS4_PRODUCT = 0x09CC };
struct JoystickInstance {
    uint16_t vendor, product;
    int32_t instance_id; // SDL's instance id; never reused while the process runs
};
// The attached joysticks, in enumeration order; at most `capacity`; returns how many.
uint32_t enumerate_joysticks(JoystickInstance *out, uint32_t capacity);

struct JoystickRecord { // the standard joystick record: 272 bytes
    int32_t x, y, z, rx, ry, rz;
    int32_t sliders[2];
    uint32_t pov[4];
    uint8_t buttons[128];
    int32_t rest[24]; // velocities, accelerations and forces: not reported
};
static_assert(sizeof(JoystickRecord) == 272);

struct JoystickDevice;
// Opens a joystick by instance id; null when it is not attached.
JoystickDevice *open_joystick(int32_t instance_id);
void close_joystick(JoystickDevice *device);
// False while the joystick is detached.
bool acquire(JoystickDevice *device);
bool poll(JoystickDevice *device);
// Buttons -> 0x80 bytes, axes 0-5 -> x, y, z, rx, ry, rz as v + 32768, hat 0 -> hundredths of
// degrees clockwise from up (centred 0xFFFFFFFF).
bool device_state(JoystickDevice *device, JoystickRecord *record);

} // namespace sdlw
