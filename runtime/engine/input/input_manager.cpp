/*
 * Creates the input devices, advances them each frame and passes outside key events on. One list
 * owns the devices and sets the order in which they advance; the other lists and typed pointers
 * refer to the same objects. The settings choose between two keyboards at construction, and key
 * events go to the one that was made. PS4 pads are a fixed set of slots that a scan attaches to
 * the joysticks it finds.
 */
#include "engine/input/input_manager.h"

#include "engine/input/keystate_keyboard.h"
#include "engine/input/simulated_touch_panel.h"
#include "engine/input/tablet.h"
#include "engine/input/touch_panel.h"
#include "engine/input/win32_keyboard.h"
#include "engine/input/win32_mouse.h"
#include "engine/input/windows_ps4_controller.h"
#include "engine/input/xbox_controller.h"
#include "foundation/memory/allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"
#include "sdlw/pads.h"

#include <cstring>

namespace tarrowen {

namespace {

// A missing key or a value that is not a string is the default.
const char *setting(ConstConfigItem settings, const char *key) {
    const ConstConfigItem item = settings[key];
    return item.type == ConstConfigItem::STRING ? item.c_str() : "windows";
}

} // namespace

InputManager::InputManager(Allocator &backing, ConstConfigItem input_settings)
    : allocator("input", backing), controllers(allocator), xbox_controllers(allocator),
      touch_panels(allocator), keyboard(nullptr), mouse(nullptr), tablet(nullptr),
      simulated_touch_panel(nullptr), pads_started(0), win32_keyboard(nullptr), keystate_keyboard(nullptr),
      win32_mouse(nullptr), typed_tablet(nullptr), ps4_controllers(allocator) {
    const char *keyboard_kind = setting(input_settings, "keyboard");
    const char *mouse_kind = setting(input_settings, "mouse");
    const bool keystate = strcmp(keyboard_kind, "keystate") == 0;
    // Both settings are checked before anything is made.
    TW_ASSERT(keystate || strcmp(keyboard_kind, "windows") == 0, "No keyboard specified");
    TW_ASSERT(strcmp(mouse_kind, "windows") == 0, "No mouse specified");
    {
        memory_globals::NewDeleteTrapOff trap; // starting pads may load the device libraries
        pads_started = sdlw::init_pads();
    }

    // Exactly one typed keyboard pointer is set and the other stays null; key_down picks the
    // receiver by that.
    if (keystate)
        keyboard = keystate_keyboard = make_new<KeystateKeyboard>(allocator, allocator);
    else
        keyboard = win32_keyboard = make_new<Win32Keyboard>(allocator, allocator);
    mouse = win32_mouse = make_new<Win32Mouse>(allocator, allocator);
    // Pushing order is advance order: the mouse comes before the simulated touch panel, which is
    // given the mouse.
    controllers.push_back(keyboard);
    controllers.push_back(mouse);

    TouchPanel *generic = make_new<GenericTouchPanel>(allocator, allocator);
    touch_panels.push_back(generic);
    simulated_touch_panel = make_new<SimulatedTouchPanel>(allocator, allocator, win32_mouse);
    tablet = typed_tablet = make_new<Tablet>(allocator, allocator);
    controllers.push_back(tablet);
    controllers.push_back(generic);
    controllers.push_back(simulated_touch_panel);

    // One object per possible pad, made whether or not a device is plugged in.
    for (u32 user = 0; user < MAX_PADS; ++user) {
        XboxController *pad = make_new<XboxController>(allocator, allocator, user);
        controllers.push_back(pad);
        xbox_controllers.push_back(pad);
    }
    for (u32 slot = 0; slot < 4; ++slot) {
        WindowsPS4Controller *pad = make_new<WindowsPS4Controller>(allocator, allocator, slot);
        controllers.push_back(pad);
        ps4_controllers.push_back(pad);
    }
    scan_ps4_controllers();
    // A zero step gives each device one advance before the first frame without moving time on.
    for (InputController *c : controllers)
        c->advance(0.0f);
}

InputManager::~InputManager() {
    // Only this list deletes, because the others hold the same pointers. The devices go before the
    // pad library is shut down.
    for (InputController *c : controllers)
        make_delete(allocator, c);
    controllers.set_capacity(0);
    xbox_controllers.set_capacity(0);
    touch_panels.set_capacity(0);
    ps4_controllers.set_capacity(0);
    // quit_pads is called only to match an init_pads that succeeded.
    if (pads_started) {
        memory_globals::NewDeleteTrapOff trap;
        sdlw::quit_pads();
    }
}

void InputManager::update(float game_step) {
    for (InputController *c : controllers)
        c->advance(game_step);
}

void InputManager::key_down(u32 vk, u16 repeat_count, u8 scan_code, bool extended, bool previously_down) {
    if (win32_keyboard) win32_keyboard->key_down(vk, repeat_count, scan_code, extended, previously_down);
    // A key whose keystroke code is 0 is dropped here. This keyboard gets neither the repeat count
    // nor the scan code.
    if (keystate_keyboard)
        if (const u32 code = keystroke_code(vk)) keystate_keyboard->add_keystroke(code);
}

void InputManager::reset() {
    for (InputController *c : controllers)
        c->reset();
}

void InputManager::scan_ps4_controllers() {
    // Every slot is detached first, then filled from 0 in enumeration order, so a pad may change
    // slot between scans. If another joystick is listed before two PS4 pads, slots 0 and 1 get the
    // second and third entries. Matching pads beyond the last slot are left out.
    for (WindowsPS4Controller *pad : ps4_controllers)
        pad->detach();
    sdlw::JoystickInstance found[16];
    const u32 count = sdlw::enumerate_joysticks(found, 16);
    u32 slot = 0;
    for (u32 i = 0; i < count && slot < ps4_controllers.size(); ++i) {
        if (found[i].vendor != sdlw::PS4_VENDOR || found[i].product != sdlw::PS4_PRODUCT) continue;
        ps4_controllers[slot++]->attach(found[i].instance_id);
    }
}

} // namespace tarrowen
