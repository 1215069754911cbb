#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// Curves embedded in operator records: up to ten keys with ascending times.
struct ParticleCurve {
    float times[10];
    float values[10];
    u32 count; // 1 to 10
};
static_assert(sizeof(ParticleCurve) == 84);

struct ParticleCurve3 {
    float times[10];
    Vector3 values[10];
    u32 count; // 1 to 10
};
static_assert(sizeof(ParticleCurve3) == 164);

namespace particle_curve {

// The value at t: the first key's value up to its time (also for a NaN t and for a one-key curve),
// the last key's from its time on, linear in between.
float sample(const ParticleCurve &curve, float t);
Vector3 sample(const ParticleCurve3 &curve, float t);

// The same lookup over separate arrays, for operators that lay their keys out differently.
float sample(const float *times, const float *values, u32 count, float t);

} // namespace particle_curve
} // namespace tarrowen
