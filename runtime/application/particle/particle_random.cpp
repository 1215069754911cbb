#include "application/particle/particle_random.h"

namespace tarrowen::particle_random {

Vector3 value_noise(float x, u32 seed) {
    // Outside the i32 range (and for NaN) truncation gives the integer-indefinite value, as the
    // hardware conversion does, instead of undefined behaviour.
    const i32 i = x >= -2147483648.0f && x < 2147483648.0f ? i32(x) : i32(0x80000000u);
    const float f = x - float(i);
    const float s = (3.0f - 2.0f * f) * f * f;
    const u32 h0 = step(u32(i) ^ seed), h1 = step((u32(i) + 1u) ^ seed);
    const u32 g0 = step(h0), g1 = step(h1);
    const float k = 2.3283064e-10f;
    return {(2.0f * float(h0) * k - 1.0f) * (1.0f - s) + (2.0f * float(h1) * k - 1.0f) * s,
            (2.0f * float(g0) * k - 1.0f) * (1.0f - s) + (2.0f * float(g1) * k - 1.0f) * s, 0.0f};
}

Vector3 fractal_noise(float x, const float amplitude[4], const float frequency[4], u32 seed) {
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    for (u32 k = 0; k < 4; ++k) {
        const Vector3 n = value_noise(x * frequency[k], k ^ seed);
        sum.x += amplitude[k] * n.x;
        sum.y += amplitude[k] * n.y;
    }
    return sum;
}

} // namespace tarrowen::particle_random
