#pragma once

#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class InputController;
class KeystateKeyboard;
class SimulatedTouchPanel;
class Tablet;
class TouchPanel;
class Win32Keyboard;
class Win32Mouse;
class WindowsPS4Controller;
class XboxController;

// Creates, owns and destroys every input device: keyboard, mouse, tablet, the generic and the
// simulated touch panel, Xbox pads 0-3 and PS4 pads 0-3, in that order (13 devices). The set never
// changes after construction; only the PS4 slots' attachments change with a scan.
class InputManager {
public:
    // `input_settings` is the platform section's "input" object ("keyboard": "windows" or
    // "keystate", "mouse": "windows"); anything else is fatal.
    InputManager(Allocator &backing, ConstConfigItem input_settings);
    ~InputManager();
    InputManager(const InputManager &) = delete;
    InputManager &operator=(const InputManager &) = delete;

    // Advances every device in order with the game step.
    void update(float game_step);
    // A key-down for whichever keyboard exists (the key-state one only takes keystrokes).
    void key_down(u32 virtual_key, u16 repeat_count, u8 scan_code, bool extended, bool previously_down);
    // Every device's values, edges and axes cleared (on activation and focus changes).
    void reset();
    // Releases the PS4 slots' devices, then attaches the PS4 pads plugged in now, in order.
    void scan_ps4_controllers();

    ChildAllocator allocator; // "input"
    Array<InputController *> controllers;
    Array<XboxController *> xbox_controllers;
    Array<TouchPanel *> touch_panels;
    InputController *keyboard;
    InputController *mouse;
    InputController *tablet;
    SimulatedTouchPanel *simulated_touch_panel;
    u8 pads_started; // this manager holds one start of the pad layer
    Win32Keyboard *win32_keyboard;
    KeystateKeyboard *keystate_keyboard;
    Win32Mouse *win32_mouse;
    Tablet *typed_tablet;
    Array<WindowsPS4Controller *> ps4_controllers;
};

} // namespace tarrowen
