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

// Key i alone (`single`), or keys i and i + 1 with weight f on the second. Operators sample in
// their inner loops, so the lookup is inline and counts keys instead of branching on each one:
// with ascending times, the first i with t <= times[i + 1] is the number of inner keys before t.
// Key counts are 1 to 10: the record checks of the operators that carry curves hold them to that.
struct CurveSpan {
    u32 i;
    float f;
    bool single;
};
// `times` holds `slots` entries, of which the first n are keys (n <= slots). With the ten slots of a
// curve record the key count loop has a fixed trip count and unrolls.
template <u32 slots> inline CurveSpan find_span(const float *times, u32 n, float t) {
    if (n <= 1 || !(t > times[0])) return {0, 0.0f, true}; // a NaN t too
    if (t >= times[n - 1]) return {n - 1, 0.0f, true};
    u32 i = 0;
    if constexpr (slots == 0) {
        for (u32 k = 1; k + 1 < n; ++k)
            i += times[k] < t ? 1 : 0;
    } else {
        for (u32 k = 1; k + 1 < slots; ++k) // keys past n - 2 do not count
            i += (k + 1 < n) & (times[k] < t);
    }
    return {i, (t - times[i]) / (times[i + 1] - times[i]), false};
}

// The value at t: the first key's value up to its time (also for a NaN t and for a one-key curve),
// the last key's from its time on, linear in between; over separate arrays for operators that lay
// their keys out differently.
inline float sample(const float *times, const float *values, u32 count, float t) {
    const CurveSpan s = find_span<0>(times, count, t);
    if (s.single) return values[s.i];
    return (1.0f - s.f) * values[s.i] + s.f * values[s.i + 1];
}
inline float sample(const ParticleCurve &curve, float t) {
    const CurveSpan s = find_span<10>(curve.times, curve.count, t);
    if (s.single) return curve.values[s.i];
    return (1.0f - s.f) * curve.values[s.i] + s.f * curve.values[s.i + 1];
}
// The values at `count` times into `out`, each as `sample` gives it. Two-key curves, the common
// case, take four times at once.
void sample(const ParticleCurve &curve, const float *times, float *out, u32 count);
// Calls apply(i, value) for i in [0, count) with the value at age[i] / lifetime[i], the samples
// taken a block at a time through the many-sample path. apply(i) may write channel element i of
// the ages or lifetimes: element i is read before it.
template <typename Apply>
inline void sample_ages(const ParticleCurve &curve, const float *age, const float *lifetime, u32 count,
                        Apply apply) {
    constexpr u32 BLOCK = 256;
    float t[BLOCK], v[BLOCK];
    for (u32 first = 0; first < count; first += BLOCK) {
        const u32 n = count - first < BLOCK ? count - first : BLOCK;
        for (u32 i = 0; i < n; ++i)
            t[i] = age[first + i] / lifetime[first + i];
        sample(curve, t, v, n);
        for (u32 i = 0; i < n; ++i)
            apply(first + i, v[i]);
    }
}
inline Vector3 sample(const ParticleCurve3 &curve, float t) {
    const CurveSpan s = find_span<10>(curve.times, curve.count, t);
    if (s.single) return curve.values[s.i];
    const Vector3 &a = curve.values[s.i], &b = curve.values[s.i + 1];
    const float g = 1.0f - s.f;
    return {g * a.x + s.f * b.x, g * a.y + s.f * b.y, g * a.z + s.f * b.z};
}

} // namespace particle_curve
} // namespace tarrowen
