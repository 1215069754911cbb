#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

#include <cmath>

// Stand-ins for the input devices until they exist: what Flow's input nodes read of a controller
// and of the touch panel, and the devices the input manager will hold for them. Buttons and axes
// are named by IdString32 ids.
namespace tarrowen {

enum : u32 { INPUT_NONE = 0xFFFFFFFF, TOUCH_CONTACTS = 64 };

enum DeadZoneMode : u32 { DEAD_ZONE_CIRCULAR = 0, DEAD_ZONE_INDEPENDENT = 1 };

struct DeadZone {
    u32 mode;
    float size;
};

namespace input_detail {
inline float rescale(float m, float s) {
    if (m >= -s && m <= s) return 0.0f;
    return m > 0.0f ? (m - s) / (1.0f - s) : (m + s) / (1.0f - s);
}
} // namespace input_detail

// An axis value with the axis's dead zone taken out.
inline Vector3 apply_dead_zone(const Vector3 &v, const DeadZone &dz) {
    if (dz.mode == DEAD_ZONE_CIRCULAR) {
        const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
        if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
        const float k = input_detail::rescale(length < 1.0f ? length : 1.0f, dz.size) / length;
        return {v.x * k, v.y * k, v.z * k};
    }
    if (dz.mode == DEAD_ZONE_INDEPENDENT)
        return {input_detail::rescale(v.x, dz.size), input_detail::rescale(v.y, dz.size),
                input_detail::rescale(v.z, dz.size)};
    return v;
}

// A device with this update's pressed and released buttons, button values and axes.
class InputController {
public:
    explicit InputController(Allocator &a)
        : button_names(a), axis_names(a), pressed(a), released(a), button_values(a), axis_values(a),
          dead_zones(a) {}
    virtual ~InputController() = default;

    bool has_button(u32 name) const { return button_index(name) != INPUT_NONE; }
    u32 button_index(u32 name) const { return find(button_names, name); }
    u32 axis_index(u32 name) const { return find(axis_names, name); }
    bool any_pressed() const { return !pressed.empty(); }
    bool any_released() const { return !released.empty(); }
    bool was_pressed(u32 button) const { return find(pressed, button) != INPUT_NONE; }
    bool was_released(u32 button) const { return find(released, button) != INPUT_NONE; }
    float button(u32 i) const { return i < button_values.size() ? button_values[i] : 0.0f; }
    Vector3 axis(u32 i) const { return i < axis_values.size() ? axis_values[i] : Vector3{0.0f, 0.0f, 0.0f}; }
    DeadZone dead_zone(u32 i) const { return i < dead_zones.size() ? dead_zones[i] : DeadZone{2, 0.0f}; }

    Array<u32> button_names, axis_names;
    Array<u32> pressed, released; // button indices of this update
    Array<float> button_values;
    Array<Vector3> axis_values;
    Array<DeadZone> dead_zones;

private:
    static u32 find(const Array<u32> &a, u32 value) {
        for (u32 i = 0; i < a.size(); ++i)
            if (a[i] == value) return i;
        return INPUT_NONE;
    }
};

// 64 contact slots, each with its active flag, its two event flags of this update (went down, went
// up) and its two-float value.
class TouchPanel : public InputController {
public:
    explicit TouchPanel(Allocator &a) : InputController(a), active{}, began{}, ended{}, value{} {}

    u8 active[TOUCH_CONTACTS];
    u8 began[TOUCH_CONTACTS];
    u8 ended[TOUCH_CONTACTS];
    Vector2 value[TOUCH_CONTACTS];
};

// The devices Flow's input nodes find by type name (and index, for the lists).
struct InputDevices {
    InputController *keyboard, *mouse, *tablet;
    TouchPanel *simulated_touch_panel;
    Array<InputController *> *pads, *touch_panels, *win_pads;
};
// The input manager's devices once it has them; until then none, and tests put theirs here.
inline InputDevices *input_devices = nullptr;

} // namespace tarrowen
