/*
 * Turns mouse buttons and cursor into up to two touch contacts. Each update works on the own_
 * arrays, then copies them into the base's contact data that readers see. An ending contact is
 * flagged in ends and dropped after that copy, so its last frame still shows the contact together
 * with its touch_up count. The mouse has to be updated earlier in the frame for its values to be
 * current.
 */
#include "engine/input/simulated_touch_panel.h"
#include "engine/input/win32_mouse.h"

#include <cstring>

namespace tarrowen {

SimulatedTouchPanel::SimulatedTouchPanel(Allocator &a, Win32Mouse *mouse_)
    : TouchPanel(a, "virtual_touch_panel", "Simulated Touch Panel"), mouse(mouse_), anchor(), accelerometer(),
      own_location(), own_location_delta(), own_pressure(), own_has_contact(), ends(), own_touch_up(),
      own_touch_down(), enabled(0) {
    set_button_count(1);
    set_button_name(0, "back");
    set_axis_count(1);
    set_axis_name(0, "accelerometer");
    dead_zones[0].mode = DEAD_ZONE_NONE;
}

// Both sets are cleared: if the own_ arrays kept their contents, the next enabled update would
// copy the old contacts back.
void SimulatedTouchPanel::clear_contacts() {
    TouchPanel::clear_contacts();
    memset(accelerometer, 0, sizeof accelerometer);
    memset(own_location, 0, sizeof own_location);
    memset(own_location_delta, 0, sizeof own_location_delta);
    memset(own_pressure, 0, sizeof own_pressure);
    memset(own_has_contact, 0, sizeof own_has_contact);
    memset(own_touch_up, 0, sizeof own_touch_up);
    memset(own_touch_down, 0, sizeof own_touch_down);
}

// Once disabled, update returns early and could no longer end a held contact, so the contacts are
// cleared at the transition.
void SimulatedTouchPanel::set_enabled(bool value) {
    if (enabled && !value) clear_contacts();
    enabled = value;
}

void SimulatedTouchPanel::update() {
    if (!enabled) return;
    connected = 1;
    // The up and down counts cover one frame, so they restart here.
    memset(own_touch_up, 0, sizeof own_touch_up);
    memset(own_touch_down, 0, sizeof own_touch_down);

    // Either button means back; with both held the sum is 2 and is clamped to 1.
    float back = mouse->button(MOUSE_MIDDLE) + mouse->button(MOUSE_EXTRA_2);
    set_button_value(0, back < 0.0f ? 0.0f : back > 1.0f ? 1.0f : back);

    const float left = mouse->button(MOUSE_LEFT), right = mouse->button(MOUSE_RIGHT);
    const bool had_contact_0 = own_has_contact[0];
    if (!own_has_contact[0] && left != 0.0f) {
        own_touch_down[0] += 1;
        own_has_contact[0] = 1;
    }
    // Lifting contact 0 also ends contact 1 if it is down.
    if (had_contact_0 && left == 0.0f) {
        ends[0] = 1;
        own_touch_up[0] += 1;
        if (own_has_contact[1]) {
            ends[1] = 1;
            own_touch_up[1] += 1;
        }
    }
    float cursor[3];
    apply_dead_zone(mouse->axis_values[MOUSE_AXIS_CURSOR].v, mouse->dead_zones[MOUSE_AXIS_CURSOR], cursor);
    // The cursor position at this moment becomes the fixed centre of the mirroring, so both
    // contacts start at the same point.
    if (own_has_contact[0] && right != 0.0f && !own_has_contact[1]) {
        anchor[0] = cursor[0];
        anchor[1] = cursor[1];
        own_touch_down[1] += 1;
        own_has_contact[1] = 1;
    }
    if (own_has_contact[1] && right == 0.0f) {
        ends[1] = 1;
        own_touch_up[1] += 1;
    }
    if (own_has_contact[0]) {
        for (int i = 0; i < 2; ++i) {
            own_location_delta[0][i] = cursor[i] - own_location[0][i];
            own_location[0][i] = cursor[i];
        }
        // While the button is held the drag adds up: steps of 5 and 3 give 8. Releasing it during
        // a drag returns the accelerometer to zero.
        if (mouse->button(MOUSE_EXTRA_1) != 0.0f) {
            accelerometer[0] += own_location_delta[0][0];
            accelerometer[1] += own_location_delta[0][1];
        } else {
            accelerometer[0] = accelerometer[1] = accelerometer[2] = 0.0f;
        }
        if (own_has_contact[1])
            for (int i = 0; i < 2; ++i) {
                // Reflects the cursor through the anchor: with the anchor at 400 and the cursor at
                // 430, contact 1 lies at 370, so moving outwards spreads the two like a pinch.
                const float mirrored = 2.0f * anchor[i] - cursor[i];
                own_location_delta[1][i] = mirrored - own_location[1][i];
                own_location[1][i] = mirrored;
            }
    }
    set_axis(0, accelerometer[0], accelerometer[1], accelerometer[2]);

    primary_contact = 0;
    memcpy(has_contact, own_has_contact, sizeof has_contact);
    memcpy(location, own_location, sizeof location);
    memcpy(location_delta, own_location_delta, sizeof location_delta);
    memcpy(touch_up, own_touch_up, sizeof touch_up);
    memcpy(touch_down, own_touch_down, sizeof touch_down);
    // Has to follow the copies above; dropping the contact earlier would hide it in the frame that
    // reports its end.
    for (int i = 0; i < 2; ++i)
        if (ends[i]) {
            own_has_contact[i] = 0;
            ends[i] = 0;
        }
}

} // namespace tarrowen
