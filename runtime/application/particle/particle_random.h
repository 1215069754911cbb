#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen::particle_random {

// The generator every particle operator shares: one step is state * 1664525 + 1013904223.
inline u32 step(u32 state) {
    return state * 1664525u + 1013904223u;
}

// Each draw advances *state once. The order of the draws is part of an effect's look.
inline float uniform(u32 *state) {
    *state = step(*state);
    return float(*state) * 2.3283064e-10f; // 1.0 is possible for states near 2^32
}
inline float range(u32 *state, float min, float max) {
    const float u = uniform(state);
    return min + u * (max - min);
}
// 0 .. 2 pi.
inline float angle(u32 *state) {
    *state = step(*state);
    return float(*state) * 1.4629181e-9f;
}
// -pi .. pi.
inline float signed_angle(u32 *state) {
    return angle(state) - 3.1415927f;
}
// 0 .. n - 1, computed in double so that large n keep every index reachable.
inline u32 index_below(u32 *state, u32 n) {
    *state = step(*state);
    return u32(double(*state) * (1.0 / 4294967296.0) * double(n));
}
// -1 .. 1 from a hash value; the system state is not touched.
inline float signed_unit(u32 hash) {
    return 2.0f * (float(hash) * 2.3283064e-10f) - 1.0f;
}

// Smooth one-dimensional value noise; z is always 0.
Vector3 value_noise(float x, u32 seed);
// Four octaves: the sum of amplitude[k] * value_noise(x * frequency[k], k ^ seed).
Vector3 fractal_noise(float x, const float amplitude[4], const float frequency[4], u32 seed);

} // namespace tarrowen::particle_random
