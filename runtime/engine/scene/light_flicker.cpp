/*
 * Keeps the process-wide table of flicker configurations and the generator behind flicker values,
 * and turns a value and a time into a position offset. The low byte of a value picks the table
 * entry, while the whole value seeds the noise, so lights that share an entry still get different
 * seeds.
 */
#include "engine/scene/light_flicker.h"

#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {

namespace light_flicker {

namespace {
const u32 A = 1664525, C = 1013904223;
Config entries[TABLE_SIZE];
u32 used = 0;
u32 state = 0;
} // namespace

Config *table() {
    return entries;
}

u32 &count() {
    return used;
}

u32 &random_state() {
    return state;
}

void reset() {
    for (Config &e : entries)
        e = {};
    used = 0;
    state = 0;
}

u32 find(u32 name) {
    for (u32 i = 0; i < used; ++i)
        if (entries[i].name == name) return i;
    return NOT_FOUND;
}

u32 next_value() {
    u32 v;
    // The shift clears the low byte, where an entry index goes. A state whose low 24 bits are all
    // zero would give 0, so the generator steps on.
    do {
        state = state * A + C;
        v = state << 8;
    } while (v == 0);
    return v;
}

void offset(Vector3 &offset, u32 value, float time) {
    const Config &e = entries[value & 0xFF];
    if (!e.position_octaves) return;
    const i32 octaves = i32(e.position_octaves);
    u32 s = value * A + C;
    if (e.horizontal_amplitude != 0) {
        const u32 s2 = s * A + C, s3 = s2 * A + C;
        const float x = time * e.position_frequency;
        const float radius = math::fractal_noise(x, e.position_persistence, octaves, s2);
        const float angle = math::fractal_noise(x, e.position_persistence, octaves, s3);
        offset.x += cosf(angle) * radius * e.horizontal_amplitude;
        offset.y += sinf(angle) * radius * e.horizontal_amplitude;
        // The vertical noise seeds from the last seed used, so it gets one of its own whether or
        // not the horizontal part ran.
        s = s3;
    }
    if (e.vertical_amplitude != 0) {
        const float z =
            math::fractal_noise(time * e.position_frequency, e.position_persistence, octaves, s * A + C);
        offset.z += (z - 0.5f) * e.vertical_amplitude;
    }
}

} // namespace light_flicker

} // namespace tarrowen
