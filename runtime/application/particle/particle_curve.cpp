#include "application/particle/particle_curve.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace tarrowen::particle_curve {

namespace {

u32 bits_of(float x) {
    u32 bits;
    memcpy(&bits, &x, 4);
    return bits;
}

// True when x is a power of two whose reciprocal is a normal float: dividing by x then rounds the
// same real number as multiplying by 1 / x, so both give the same bits.
bool exact_reciprocal(float x) {
    const u32 exponent = bits_of(x) >> 23;
    return (bits_of(x) & 0x7FFFFFu) == 0 && exponent >= 1 && exponent <= 253;
}

// Two keys at t0 < t1 with finite values, neither -0: the weight (t - t0) / (t1 - t0) lies in [0, 1]
// between the keys, is at most 0 before and at least 1 after them (rounding is monotonic), and is
// NaN for a NaN time. Clamped into [0, 1], NaN to 0, it gives through the lerp v0 before and v1 after
// the keys: 0 * v and v + 0 leave a finite value that is not -0 as it is. So the lerp alone serves.
bool clamped_lerp_exact(const ParticleCurve &c) {
    const float t0 = c.times[0], t1 = c.times[1], v0 = c.values[0], v1 = c.values[1];
    return std::isfinite(t0) && std::isfinite(t1) && std::isfinite(t1 - t0) && t1 > t0 && std::isfinite(v0) &&
           std::isfinite(v1) && bits_of(v0) != 0x80000000u && bits_of(v1) != 0x80000000u;
}

struct TwoKeys {
    __m128 t0, t1, v0, v1, zero, one;

    // The scalar path's lerp, in its order of operations.
    __m128 lerp(__m128 f) const { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, f), v0), _mm_mul_ps(f, v1)); }
    // max takes its second operand for a NaN first one.
    __m128 clamped(__m128 f) const { return _mm_min_ps(_mm_max_ps(f, zero), one); }
    // Any two keys: the scalar path's two branches as masks; a NaN time fails both comparisons.
    __m128 masked(__m128 t, __m128 f) const {
        const __m128 last = _mm_cmpge_ps(t, t1), inside = _mm_cmpgt_ps(t, t0);
        const __m128 r = _mm_or_ps(_mm_and_ps(last, v1), _mm_andnot_ps(last, lerp(f)));
        return _mm_or_ps(_mm_and_ps(inside, r), _mm_andnot_ps(inside, v0));
    }
};

// Four samples at a time while they last, two fours an iteration; returns how many were written.
template <typename F> u32 by_four(const float *times, float *out, u32 count, F four) {
    u32 i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128 a = four(_mm_loadu_ps(times + i)), b = four(_mm_loadu_ps(times + i + 4));
        _mm_storeu_ps(out + i, a);
        _mm_storeu_ps(out + i + 4, b);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, four(_mm_loadu_ps(times + i)));
    return i;
}

u32 two_keys(const ParticleCurve &c, const float *times, float *out, u32 count) {
    const TwoKeys k = {_mm_set1_ps(c.times[0]),  _mm_set1_ps(c.times[1]), _mm_set1_ps(c.values[0]),
                       _mm_set1_ps(c.values[1]), _mm_setzero_ps(),        _mm_set1_ps(1.0f)};
    const float width = c.times[1] - c.times[0];
    if (clamped_lerp_exact(c)) {
        // Keys at 0 and 1, the usual normalised curve: t - 0 and t / 1 are t.
        if (bits_of(c.times[0]) == 0 && width == 1.0f)
            return by_four(times, out, count, [&](__m128 t) { return k.lerp(k.clamped(t)); });
        if (exact_reciprocal(width)) {
            const __m128 scale = _mm_set1_ps(1.0f / width);
            return by_four(times, out, count, [&](__m128 t) {
                return k.lerp(k.clamped(_mm_mul_ps(_mm_sub_ps(t, k.t0), scale)));
            });
        }
        const __m128 span = _mm_set1_ps(width);
        return by_four(times, out, count,
                       [&](__m128 t) { return k.lerp(k.clamped(_mm_div_ps(_mm_sub_ps(t, k.t0), span))); });
    }
    const __m128 span = _mm_set1_ps(width);
    return by_four(times, out, count,
                   [&](__m128 t) { return k.masked(t, _mm_div_ps(_mm_sub_ps(t, k.t0), span)); });
}

} // namespace

void sample(const ParticleCurve &curve, const float *times, float *out, u32 count) {
    const ParticleCurve keys = curve; // a copy the stores to `out` cannot alias
    u32 i = keys.count == 2 ? two_keys(keys, times, out, count) : 0;
    for (; i < count; ++i)
        out[i] = sample(keys, times[i]);
}

} // namespace tarrowen::particle_curve
