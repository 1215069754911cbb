#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

enum InputDeadZoneMode : u32 { CIRCULAR = 0, INDEPENDENT = 1, DEAD_ZONE_NONE = 2 };

struct InputDeadZone {
    u32 mode;
    float size;
    u8 set_by_script; // a script chose it; the devices' defaults leave it false
};

// The dead-zoned value of an axis; axes are stored raw and read through this.
void apply_dead_zone(const float (&value)[3], const InputDeadZone &dead_zone, float (&out)[3]);

struct RumbleEffect {
    u32 id;
    float frequency; // Hz; 0: no modulation
    float offset;    // phase, in periods
    float attack_level, sustain_level;
    float attack, decay, sustain, release; // seconds
    float time;                            // seconds since the effect started
};

// The effect's output at its current time: attack, decay, sustain and release, then the wave.
float rumble_envelope(const RumbleEffect &effect);

struct RumbleMotor {
    explicit RumbleMotor(Allocator &a) : effects(a), base_value(0.0f), value(0.0f) {}
    Array<RumbleEffect> effects;
    float base_value;
    float value; // the output of the last `advance`
};

// A discrete button event waiting for the device's next update.
struct ButtonEvent {
    u32 button;
    u8 down;
};

enum InputCategory : u32 {
    INPUT_CATEGORY_GAMEPAD = 0,
    INPUT_CATEGORY_TOUCH_PANEL = 1,
    INPUT_CATEGORY_MOUSE = 2,
    INPUT_CATEGORY_KEYBOARD = 3,
};

// What every input device shares: named buttons with an analog value and per-frame pressed and
// released edges, named axes with a dead zone, and named rumble motors driven by enveloped
// effects. A device fills the state in its `update`, which `advance` calls once per frame.
class InputController {
public:
    InputController(Allocator &allocator, const char *type, const char *name, u32 category);
    virtual ~InputController();
    InputController(const InputController &) = delete;
    InputController &operator=(const InputController &) = delete;

    // Clears the edges, lets the device update, runs the rumble effects and sends the motors.
    virtual void advance(float dt);
    virtual void update() = 0;
    virtual void apply_rumble() {}

    void set_button_count(u32 n);
    void set_axis_count(u32 n);
    void set_motor_count(u32 n);
    void set_button_name(u32 index, const char *name);
    void set_axis_name(u32 index, const char *name);
    void set_motor_name(u32 index, const char *name);

    // Stores the value; crossing the down threshold upwards sets the pressed bit, downwards the
    // released bit.
    void set_button_value(u32 index, float value);
    // A discrete event: value 1 and the pressed bit, or value 0 and the released bit.
    void press_button(u32 index);
    void release_button(u32 index);

    bool has_button(IdString32 name) const;
    u32 button_index(IdString32 name) const;
    bool has_axis(IdString32 name) const;
    u32 axis_index(IdString32 name) const;
    bool has_motor(IdString32 name) const;
    u32 motor_index(IdString32 name) const;
    float button(u32 index) const { return button_values[index]; }
    bool pressed(u32 index) const { return (pressed_bits[index / 32] >> (index % 32)) & 1; }
    bool released(u32 index) const { return (released_bits[index / 32] >> (index % 32)) & 1; }
    u32 button_count() const { return button_values.size(); }

    // Appends an effect to a motor and returns its id; 0 and nothing added for a motor the device
    // does not have.
    u32 add_rumble_effect(u32 motor, float frequency, float offset, float attack_level, float sustain_level,
                          float attack, float decay, float sustain, float release);
    // Removes the first effect with the id; nothing for an unknown id or motor.
    void stop_rumble_effect(u32 motor, u32 id);

    // Every button value 0, every edge cleared, every axis (0, 0, 0). Queues, motors and contacts
    // stay.
    void reset();

    Allocator *allocator;
    const char *type;
    const char *name;
    u32 category;
    Array<float> button_values;
    Array<DynamicString> button_locale_names;
    Array<DynamicString> button_names;
    HashMap<IdString32, u32> button_index_by_name;
    Array<u32> pressed_bits;
    Array<u32> released_bits;
    u8 was_connected;
    u8 connected;
    float down_threshold;
    struct AxisValue {
        float v[3];
    };
    Array<AxisValue> axis_values;
    Array<DynamicString> axis_names;
    Array<InputDeadZone> dead_zones;
    HashMap<IdString32, u32> axis_index_by_name;
    u32 last_effect_id;
    u32 rumble_enabled;
    Array<RumbleMotor> rumble_motors;
    Array<DynamicString> rumble_motor_names;
    HashMap<IdString32, u32> rumble_motor_index_by_name;

protected:
    void set_axis(u32 index, float x, float y, float z);
    // Presses or releases the buttons of the events in order (both edges can show in one frame),
    // then empties the queue. Events for buttons the device lacks are dropped.
    void apply_button_events(Array<ButtonEvent> &events);

private:
    void advance_rumble(float dt);
};

} // namespace tarrowen
