#include "engine/input/tablet.h"

namespace tarrowen {

// Named in the form of the other devices; a pen is a pointing device, so its category is the
// mouse's.
Tablet::Tablet(Allocator &a)
    : InputController(a, "win32_tablet", "Win32 Tablet", INPUT_CATEGORY_MOUSE), pressure(0.0f) {
    set_button_count(1);
    set_button_name(0, "pressure");
}

void Tablet::set_pen_pressure(float p) {
    if (connected) pressure = p;
}

void Tablet::set_pen_proximity(bool in_proximity) {
    connected = in_proximity;
}

void Tablet::update() {
    button_values[0] = pressure;
}

} // namespace tarrowen
