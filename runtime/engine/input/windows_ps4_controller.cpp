/*
 * Reads one joystick device per slot and maps its raw record to named buttons and axes. attach
 * opens a device and detach empties the slot; between them update polls the device, tries to
 * acquire it again after a loss, and converts the record. The point-of-view hat becomes four
 * direction buttons, from which the dpad axis is then computed.
 */
#include "engine/input/windows_ps4_controller.h"

#include "foundation/utility/assert.h"

namespace tarrowen {

namespace {

const char *const PS4_NAMES[4] = {"Windows PS4 Controller 0", "Windows PS4 Controller 1",
                                  "Windows PS4 Controller 2", "Windows PS4 Controller 3"};
const char *const PS4_BUTTON_NAMES[18] = {"square", "cross", "circle", "triangle", "l1",    "l2",
                                          "l3",     "r1",    "r2",     "r3",       "share", "options",
                                          "touch",  "ps",    "up",     "down",     "left",  "right"};
// The button byte of each digital button; -1 for the two analog ones.
const i32 BUTTON_BYTES[14] = {0, 1, 2, 3, 4, -1, 10, 5, -1, 11, 8, 9, 13, 12};
// Positions in PS4_BUTTON_NAMES, which must stay in step with it.
enum : u32 { L2 = 5, R2 = 8, UP = 14, DOWN, LEFT, RIGHT };
// About 1/65535, so a full reading of 65535 gives 1 and 32768 gives about 0.5.
const float ANALOG_SCALE = 1.5259022e-5f;

bool pov_is(u32 pov, u32 a, u32 b, u32 c) {
    return pov == a || pov == b || pov == c;
}

} // namespace

WindowsPS4Controller::WindowsPS4Controller(Allocator &a, u32 slot)
    : InputController(a, "windows_ps4_controller", slot < 4 ? PS4_NAMES[slot] : "", INPUT_CATEGORY_GAMEPAD),
      device(nullptr), instance(-1) {
    // The initializer above runs before this check, which is why it guards the name lookup itself.
    TW_ASSERT(slot < 4, "Too many controllers.");
    set_button_count(18);
    for (u32 i = 0; i < 18; ++i)
        set_button_name(i, PS4_BUTTON_NAMES[i]);
    set_axis_count(3);
    set_axis_name(0, "dpad");
    set_axis_name(1, "left");
    set_axis_name(2, "right");
    dead_zones[0].mode = DEAD_ZONE_NONE;
}

WindowsPS4Controller::~WindowsPS4Controller() {
    detach();
}

void WindowsPS4Controller::detach() {
    sdlw::close_joystick(device);
    device = nullptr;
    instance = -1;
    connected = 0;
}

// Overwrites the device pointer without closing it, so a slot that holds a device must be detached
// first.
bool WindowsPS4Controller::attach(i32 instance_id) {
    instance = instance_id;
    connected = 1;
    device = sdlw::open_joystick(instance_id);
    if (device) sdlw::acquire(device);
    return device != nullptr;
}

void WindowsPS4Controller::update() {
    if (!device) return;
    // After a loss, each update tries to acquire the device again and leaves the values untouched
    // until that works.
    if (!connected) {
        if (!sdlw::acquire(device)) return;
        connected = 1;
    }
    // A failed poll alone is not a loss: if acquiring succeeds, reading goes on in the same
    // update.
    if (!sdlw::poll(device) && !sdlw::acquire(device)) {
        connected = 0;
        return;
    }
    sdlw::JoystickRecord r;
    if (!sdlw::device_state(device, &r)) return;
    for (u32 i = 0; i < 14; ++i) {
        // The analog triggers have no button byte; they are set from rx and ry below.
        if (BUTTON_BYTES[i] < 0) continue;
        set_button_value(i, (r.buttons[BUTTON_BYTES[i]] & 0x80) ? 1.0f : 0.0f);
    }
    set_button_value(L2, float(r.rx) * ANALOG_SCALE);
    set_button_value(R2, float(r.ry) * ANALOG_SCALE);
    const u32 pov = r.pov[0];
    // Each direction also accepts its two neighbouring diagonals: 4500 sets up and right, 22500
    // sets down and left. A value outside the eight listed angles sets none.
    set_button_value(UP, pov_is(pov, 0, 4500, 31500) ? 1.0f : 0.0f);
    set_button_value(DOWN, pov_is(pov, 13500, 18000, 22500) ? 1.0f : 0.0f);
    set_button_value(LEFT, pov_is(pov, 22500, 27000, 31500) ? 1.0f : 0.0f);
    set_button_value(RIGHT, pov_is(pov, 4500, 9000, 13500) ? 1.0f : 0.0f);
    // Uses the direction buttons just set, so it must follow them: 4500 gives (1, 1).
    set_axis(0, button_values[RIGHT] - button_values[LEFT], button_values[UP] - button_values[DOWN], 0.0f);
    // Maps 0 to 65535 onto -1 to 1. The vertical axis is negated, so a raw y of 0 becomes 1.
    set_axis(1, 2.0f * float(r.x) / 65535.0f - 1.0f, -(2.0f * float(r.y) / 65535.0f - 1.0f), 0.0f);
    set_axis(2, 2.0f * float(r.z) / 65535.0f - 1.0f, -(2.0f * float(r.rz) / 65535.0f - 1.0f), 0.0f);
}

} // namespace tarrowen
