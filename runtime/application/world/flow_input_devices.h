#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

class InputController;
class InputManager;
class TouchPanel;

// The devices Flow's input nodes can name, taken from the input manager once: its set of devices
// never changes after construction. The pad lists are kept as plain controllers so that a lookup
// does not depend on the pad kind.
struct FlowInputDevices {
    explicit FlowInputDevices(Allocator &a)
        : keyboard(nullptr), mouse(nullptr), tablet(nullptr), simulated_touch_panel(nullptr), pads(a),
          touch_panels(a), win_pads(a) {}
    FlowInputDevices(const FlowInputDevices &) = delete;
    FlowInputDevices &operator=(const FlowInputDevices &) = delete;

    // Takes the manager's devices; a null manager leaves none.
    void take(const InputManager *manager);

    InputController *keyboard, *mouse, *tablet;
    TouchPanel *simulated_touch_panel;
    Array<InputController *> pads;         // "pad": the Xbox pad slots
    Array<InputController *> touch_panels; // "touch_panel"
    Array<InputController *> win_pads;     // "win_pad": the Windows (PS4) pad slots
};

// The device a Flow input node names: "keyboard", "mouse", "tablet" and "simulated_touch_panel"
// are single devices (the index is ignored); "pad", "touch_panel" and "win_pad" are indexed. Null
// for anything else or an index past the list.
InputController *find_input_device(const FlowInputDevices &devices, u32 device_type, u32 device_index);

} // namespace tarrowen
