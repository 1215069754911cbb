#pragma once

#include "application/network/game_session_config.h"

namespace tarrowen {

// Smooths the interpolated fields of a received copy of a game object: each sample sets a field's
// target value and the session-clock time by which the copy should show it, and every pass moves
// the record's values toward their targets. A change beyond a field's snap threshold jumps.
class GameObjectInterpolation {
public:
    // Stops the engine when an interpolated field has a type that cannot be interpolated.
    GameObjectInterpolation(const NetworkConfig &config, const NetworkObjectDef &object,
                            Allocator &allocator);
    ~GameObjectInterpolation();
    GameObjectInterpolation(const GameObjectInterpolation &) = delete;
    GameObjectInterpolation &operator=(const GameObjectInterpolation &) = delete;

    void add_sample(u32 field, float target_time, const void *value);
    // Moves the fields of `record` toward their targets; true when every field has arrived.
    bool evaluate(void *record, float now, float dt);
    const void *target_value(u32 field) const;

private:
    struct FieldState {
        u8 jump;
        float target_time;
        float value[4]; // BOOL uses the first byte, INT and the floats as many words as they have
    };
    struct Field {
        u8 interpolated;
        u32 state;  // index into the states
        u32 offset; // in the object's field record
        float snap_threshold;
    };

    const NetworkConfig *_config;
    const NetworkObjectDef *_object;
    Allocator *_allocator;
    FieldState *_states;
    Array<Field> _fields;
};

} // namespace tarrowen
