#include "application/particle/particle_curve.h"

namespace tarrowen::particle_curve {

namespace {
// Key i alone (`single`), or keys i and i + 1 with weight f on the second.
struct Span {
    u32 i;
    float f;
    bool single;
};

inline Span find_span(const float *times, u32 n, float t) {
    if (n <= 1 || !(t > times[0])) return {0, 0.0f, true};
    if (t >= times[n - 1]) return {n - 1, 0.0f, true};
    u32 i = 0;
    while (i + 2 < n && !(t <= times[i + 1]))
        ++i;
    return {i, (t - times[i]) / (times[i + 1] - times[i]), false};
}
} // namespace

float sample(const float *times, const float *values, u32 count, float t) {
    const Span s = find_span(times, count, t);
    if (s.single) return values[s.i];
    return (1.0f - s.f) * values[s.i] + s.f * values[s.i + 1];
}

float sample(const ParticleCurve &curve, float t) {
    return sample(curve.times, curve.values, curve.count, t);
}

Vector3 sample(const ParticleCurve3 &curve, float t) {
    const Span s = find_span(curve.times, curve.count, t);
    if (s.single) return curve.values[s.i];
    const Vector3 &a = curve.values[s.i], &b = curve.values[s.i + 1];
    const float g = 1.0f - s.f;
    return {g * a.x + s.f * b.x, g * a.y + s.f * b.y, g * a.z + s.f * b.z};
}

} // namespace tarrowen::particle_curve
