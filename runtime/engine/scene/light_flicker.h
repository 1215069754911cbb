#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

// The process-wide named flicker configurations shared by all lights, and the generator that
// makes each light's flicker value. Written on the main thread, read by the renderer every frame.
namespace light_flicker {

enum : u32 { TABLE_SIZE = 256, NOT_FOUND = 0xFFFFFFFF };

struct Config {
    u32 name; // IdString32
    float intensity_persistence;
    u32 intensity_octaves;
    float min_intensity;
    float intensity_frequency;
    float position_persistence;
    u32 position_octaves; // 0 turns the position jitter off
    float horizontal_amplitude;
    float vertical_amplitude;
    float position_frequency;
};
static_assert(sizeof(Config) == 40);

Config *table();
u32 &count();
u32 &random_state();
// Empties the table and restarts the generator.
void reset();

// The entry index of a name, or NOT_FOUND.
u32 find(u32 name);
// The next value of the generator, shifted left by 8 and never 0.
u32 next_value();
// Moves the light's position offset by the configuration's jitter at the time.
void offset(Vector3 &offset, u32 value, float time);

} // namespace light_flicker

} // namespace tarrowen
