/*
 * Holds contacts as parallel arrays indexed by contact id, zeroed at construction and again
 * through clear_contacts.
 */
#include "engine/input/touch_panel.h"

#include <cstring>

namespace tarrowen {

TouchPanel::TouchPanel(Allocator &a, const char *type_, const char *name_)
    : InputController(a, type_, name_, INPUT_CATEGORY_TOUCH_PANEL), resolution{1.0f, 1.0f},
      accelerator_resolution{1.0f, 1.0f, 1.0f} {
    // The qualified call names the base version, the one that applies while derived members do not
    // exist yet.
    TouchPanel::clear_contacts();
}

// The two resolutions are not contact data and keep their values.
void TouchPanel::clear_contacts() {
    memset(edge, 0, sizeof edge);
    memset(location, 0, sizeof location);
    memset(location_delta, 0, sizeof location_delta);
    memset(pressure, 0, sizeof pressure);
    memset(size, 0, sizeof size);
    memset(major_axis_size, 0, sizeof major_axis_size);
    memset(minor_axis_size, 0, sizeof minor_axis_size);
    memset(touch_up, 0, sizeof touch_up);
    memset(touch_down, 0, sizeof touch_down);
    memset(has_contact, 0, sizeof has_contact);
    primary_contact = 0;
}

GenericTouchPanel::GenericTouchPanel(Allocator &a)
    : TouchPanel(a, "generic_touch_panel", "dummy_touch_panel") {}

} // namespace tarrowen
