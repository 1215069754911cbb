/*
 * Copies the input manager's device pointers into one flat structure and looks them up by hashed
 * type name and index. take() fills the structure, and find_input_device() then reads it without
 * going back to the manager. The pointers are borrowed: nothing here frees them, so the devices
 * must outlive the structure.
 */
#include "application/world/flow_input_devices.h"

#include "engine/input/input_manager.h"
#include "engine/input/simulated_touch_panel.h"
#include "engine/input/windows_ps4_controller.h"
#include "engine/input/xbox_controller.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

void FlowInputDevices::take(const InputManager *manager) {
    // Everything is reset first, so a second call replaces the lists instead of appending to them.
    keyboard = mouse = tablet = nullptr;
    simulated_touch_panel = nullptr;
    pads.clear();
    touch_panels.clear();
    win_pads.clear();
    if (!manager) return;
    keyboard = manager->keyboard;
    mouse = manager->mouse;
    tablet = manager->tablet;
    simulated_touch_panel = manager->simulated_touch_panel;
    for (XboxController *pad : manager->xbox_controllers)
        pads.push_back(pad);
    for (TouchPanel *panel : manager->touch_panels)
        touch_panels.push_back(panel);
    for (WindowsPS4Controller *pad : manager->ps4_controllers)
        win_pads.push_back(pad);
}

InputController *find_input_device(const FlowInputDevices &d, u32 device_type, u32 device_index) {
    if (device_type == IdString32("keyboard").id()) return d.keyboard;
    if (device_type == IdString32("mouse").id()) return d.mouse;
    if (device_type == IdString32("tablet").id()) return d.tablet;
    if (device_type == IdString32("simulated_touch_panel").id()) return d.simulated_touch_panel;
    const Array<InputController *> *list = device_type == IdString32("pad").id()           ? &d.pads
                                           : device_type == IdString32("touch_panel").id() ? &d.touch_panels
                                           : device_type == IdString32("win_pad").id()     ? &d.win_pads
                                                                                           : nullptr;
    // Covers both an unknown type and an index past the end: with four pads, index 3 is the last
    // that finds one.
    if (!list || device_index >= list->size()) return nullptr;
    return (*list)[device_index];
}

} // namespace tarrowen
