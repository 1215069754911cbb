/*
 * Keeps the state that input devices share and turns raw values into button edges, dead-zoned axes
 * and motor outputs. Each advance drops the last frame's edges, lets the device's update write new
 * values, then steps the rumble effects and sends them if the device is connected. Counts have to
 * be set before names and values, since the setters do not check their index.
 */
#include "engine/input/input_controller.h"

#include <cmath>

namespace tarrowen {

namespace {

u32 bit_words(u32 n) {
    return (n + 31) / 32;
}

// HASH_MAP_END doubles as the not-found result, so callers must test for it before using the
// index.
u32 index_of(const HashMap<IdString32, u32> &map, IdString32 key) {
    const u32 i = map.find(key);
    return i == HASH_MAP_END ? HASH_MAP_END : map.entries[i].value;
}

} // namespace

void apply_dead_zone(const float (&value)[3], const InputDeadZone &dz, float (&out)[3]) {
    if (dz.mode == CIRCULAR) {
        float length = std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2]);
        float direction[3] = {0.0f, 0.0f, 0.0f};
        if (length > 0.0f)
            for (int i = 0; i < 3; ++i)
                direction[i] = value[i] / length;
        // The cap brings a diagonal such as (1, 1, 0) down to length 1. What lies past the zone is
        // stretched back to 0..1: size 0.2 and length 0.6 give 0.4 / 0.8 = 0.5.
        if (length > 1.0f) length = 1.0f;
        const bool inside = -dz.size <= length && length <= dz.size;
        for (int i = 0; i < 3; ++i)
            out[i] = inside ? 0.0f : direction[i] * (length - dz.size) / (1.0f - dz.size);
    } else if (dz.mode == INDEPENDENT) {
        // Each component has its own zone and keeps its sign: with size 0.2, -0.6 becomes -0.5.
        // Unlike the circular mode, nothing is capped at 1.
        for (int i = 0; i < 3; ++i) {
            const float c = value[i];
            if (-dz.size <= c && c <= dz.size)
                out[i] = 0.0f;
            else
                out[i] = c > 0.0f ? (c - dz.size) / (1.0f - dz.size) : (c + dz.size) / (1.0f - dz.size);
        }
    } else {
        for (int i = 0; i < 3; ++i)
            out[i] = value[i];
    }
}

// Finds the stage by comparing the time with the summed durations, last stage first. A decay or
// release of zero length is never entered, so neither divides by zero. With attack 1, decay 1,
// sustain 2 and release 1, time 4.5 is halfway through the release and gives half the sustain
// level.
float rumble_envelope(const RumbleEffect &e) {
    const float t = e.time, a = e.attack, d = e.decay, s = e.sustain, r = e.release;
    float v;
    if (t > a + d + s + r) {
        v = 0.0f;
    } else if (t > a + d + s) {
        const float u = (t - (a + d + s)) / r;
        v = (1.0f - u) * e.sustain_level;
    } else if (t > a + d) {
        v = e.sustain_level;
    } else if (t > a) {
        const float u = (t - a) / d;
        v = (1.0f - u) * e.attack_level + u * e.sustain_level;
    } else {
        // Without an attack the effect starts at its attack level (0 / 0 would be no number).
        v = a > 0.0f ? t / a * e.attack_level : e.attack_level;
    }
    // The wave scales the envelope by 0 to 1. Taking off a quarter period makes it start at 0 for
    // offset 0, where the sine is -1; an offset of 0.5 starts at the peak.
    if (e.frequency != 0.0f) v *= (std::sin((e.frequency * t + e.offset - 0.25f) * 6.2831855f) + 1.0f) * 0.5f;
    return v;
}

InputController::InputController(Allocator &a, const char *type_, const char *name_, u32 category_)
    : allocator(&a), type(type_), name(name_), category(category_), button_values(a), button_locale_names(a),
      button_names(a), button_index_by_name(a), pressed_bits(a), released_bits(a), was_connected(0),
      connected(0), down_threshold(0.5f), axis_values(a), axis_names(a), dead_zones(a), axis_index_by_name(a),
      last_effect_id(0), rumble_enabled(1), rumble_motors(a), rumble_motor_names(a),
      rumble_motor_index_by_name(a) {}

InputController::~InputController() = default;

void InputController::advance(float dt) {
    // Cleared before the update, so that the edges it sets stay readable until the next advance.
    for (u32 &w : pressed_bits)
        w = 0;
    for (u32 &w : released_bits)
        w = 0;
    // Copied before the update, which may change it, so that comparing the two shows a device
    // coming or going.
    was_connected = connected;
    update();
    // Effects age even while the device is disconnected; only the sending is held back.
    advance_rumble(dt);
    if (connected) apply_rumble();
}

void InputController::advance_rumble(float dt) {
    for (RumbleMotor &motor : rumble_motors) {
        float sum = motor.base_value;
        for (u32 i = 0; i < motor.effects.size();) {
            RumbleEffect &e = motor.effects[i];
            e.time += dt;
            if (e.time > e.attack + e.decay + e.sustain + e.release) {
                // i stays put after the erase, so the effect now in this slot is not skipped.
                motor.effects.erase(&motor.effects[i]);
                continue;
            }
            sum += rumble_envelope(e);
            ++i;
        }
        motor.value = sum;
    }
}

void InputController::set_button_count(u32 n) {
    const u32 old = button_values.size();
    button_values.resize(n);
    button_locale_names.resize(n);
    button_names.resize(n);
    pressed_bits.resize(bit_words(n));
    released_bits.resize(bit_words(n));
    // Only new buttons are initialised; old ones keep their value and edges. Growing from 30 to 40
    // clears bits 30 and 31 of word 0 and bits 0 to 7 of word 1.
    for (u32 i = old; i < n; ++i) {
        button_values[i] = 0.0f;
        pressed_bits[i / 32] &= ~(1u << (i % 32));
        released_bits[i / 32] &= ~(1u << (i % 32));
    }
}

void InputController::set_axis_count(u32 n) {
    const u32 old = axis_values.size();
    axis_values.resize(n);
    axis_names.resize(n);
    dead_zones.resize(n);
    for (u32 i = old; i < n; ++i) {
        axis_values[i] = {{0.0f, 0.0f, 0.0f}};
        // When applied, a circular zone of size 0 still caps the axis at length 1.
        dead_zones[i] = {CIRCULAR, 0.0f, 0};
    }
}

void InputController::set_motor_count(u32 n) {
    rumble_motors.resize(n);
    rumble_motor_names.resize(n);
}

void InputController::set_button_name(u32 index, const char *text) {
    button_names[index] = text;
    button_index_by_name[IdString32(text)] = index;
}

void InputController::set_axis_name(u32 index, const char *text) {
    axis_names[index] = text;
    axis_index_by_name[IdString32(text)] = index;
}

void InputController::set_motor_name(u32 index, const char *text) {
    rumble_motor_names[index] = text;
    rumble_motor_index_by_name[IdString32(text)] = index;
}

void InputController::set_button_value(u32 index, float value) {
    const float old = button_values[index];
    button_values[index] = value;
    // With a threshold of 0.5, going from 0.3 to 0.5 is a press and from 0.5 to 0.4 a release.
    // Moves that stay on one side leave the bits alone.
    if (value >= down_threshold && old < down_threshold)
        pressed_bits[index / 32] |= 1u << (index % 32);
    else if (value < down_threshold && old >= down_threshold)
        released_bits[index / 32] |= 1u << (index % 32);
}

void InputController::press_button(u32 index) {
    button_values[index] = 1.0f;
    // Set even when the button was already down, unlike set_button_value, which needs a crossing.
    pressed_bits[index / 32] |= 1u << (index % 32);
}

void InputController::release_button(u32 index) {
    button_values[index] = 0.0f;
    released_bits[index / 32] |= 1u << (index % 32);
}

bool InputController::has_button(IdString32 n) const {
    return button_index_by_name.find(n) != HASH_MAP_END;
}
u32 InputController::button_index(IdString32 n) const {
    return index_of(button_index_by_name, n);
}
bool InputController::has_axis(IdString32 n) const {
    return axis_index_by_name.find(n) != HASH_MAP_END;
}
u32 InputController::axis_index(IdString32 n) const {
    return index_of(axis_index_by_name, n);
}
bool InputController::has_motor(IdString32 n) const {
    return rumble_motor_index_by_name.find(n) != HASH_MAP_END;
}
u32 InputController::motor_index(IdString32 n) const {
    return index_of(rumble_motor_index_by_name, n);
}

u32 InputController::add_rumble_effect(u32 motor, float frequency, float offset, float attack_level,
                                       float sustain_level, float attack, float decay, float sustain,
                                       float release) {
    // Scripts reach this with any index: a motor the device lacks gets nothing.
    if (motor >= rumble_motors.size()) return 0;
    // Incremented before use, so the first id is 1 and 0 stays free to mean failure. The motors
    // share one counter.
    const u32 id = ++last_effect_id;
    rumble_motors[motor].effects.push_back(
        {id, frequency, offset, attack_level, sustain_level, attack, decay, sustain, release, 0.0f});
    return id;
}

void InputController::stop_rumble_effect(u32 motor, u32 id) {
    if (motor >= rumble_motors.size()) return;
    Array<RumbleEffect> &effects = rumble_motors[motor].effects;
    for (u32 i = 0; i < effects.size(); ++i)
        if (effects[i].id == id) {
            effects.erase(&effects[i]);
            return;
        }
}

// Values are written directly, so a held button drops to 0 without a released edge. Connection
// state and dead zones stay as well.
void InputController::reset() {
    for (float &v : button_values)
        v = 0.0f;
    for (u32 &w : pressed_bits)
        w = 0;
    for (u32 &w : released_bits)
        w = 0;
    for (AxisValue &a : axis_values)
        a = {{0.0f, 0.0f, 0.0f}};
}

void InputController::apply_button_events(Array<ButtonEvent> &events) {
    for (const ButtonEvent &e : events) {
        if (e.button >= button_count()) continue;
        // A press and then a release of one button in the same batch leave value 0 with both bits
        // set.
        if (e.down)
            press_button(e.button);
        else
            release_button(e.button);
    }
    events.clear();
}

void InputController::set_axis(u32 index, float x, float y, float z) {
    axis_values[index] = {{x, y, z}};
}

} // namespace tarrowen
