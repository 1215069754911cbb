#include "application/particle/particle_operator_record.h"
#include "application/particle/particle_simulate_operators.h"
#include "application/particle/particle_spawn_operators.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>

namespace tarrowen::particle_operators {

namespace {

using namespace particle_record;

enum : u32 { SPLINE_MAX_POINTS = 10, SPLINE_MAX_SEGMENTS = SPLINE_MAX_POINTS - 3 };

struct SplinePlacement {
    u32 points[SPLINE_MAX_POINTS];
    u32 point_count, particle_count, mode, unread, channel;
    u8 transform;
};
static_assert(sizeof(SplinePlacement) == 64);

// spline_follow's fields; the record is read field by field as its tail is bytes.
enum : u32 {
    FOLLOW_POSITION = 0,
    FOLLOW_SERIAL = 4,
    FOLLOW_AGE = 8,
    FOLLOW_LIFETIME = 12,
    FOLLOW_VELOCITY = 16,
    FOLLOW_POINTS = 20,
    FOLLOW_POINT_COUNT = 60,
    FOLLOW_PERIOD = 64,
    FOLLOW_MODE = 68,
    FOLLOW_STEER = 72,
    FOLLOW_NORMALISE = 73,
    FOLLOW_STRENGTH = 76,
    FOLLOW_TRANSFORM = 80,
    FOLLOW_SIZE = 81,
};

// Per segment and coordinate: scale * (c0 + c1 t + c2 t^2 + c3 t^3), the scale folded in.
struct SplineSegment {
    float c[3][4];
};

// The curve's segments: one for a single curve, n - 3 for a Catmull-Rom chain.
struct SplineCurve {
    SplineSegment segment[SPLINE_MAX_SEGMENTS];
    u32 segments;
    bool chain;
};

void spline_coefficients(u32 mode, const float *p, float *c) {
    float s = 1.0f;
    if (mode == 1) {
        c[0] = p[0], c[1] = 2.0f * (p[1] - p[0]), c[2] = p[0] - 2.0f * p[1] + p[2], c[3] = 0.0f;
    } else if (mode == 2) {
        c[0] = p[0], c[1] = 3.0f * (p[1] - p[0]), c[2] = 3.0f * p[0] - 6.0f * p[1] + 3.0f * p[2];
        c[3] = -p[0] + 3.0f * p[1] - 3.0f * p[2] + p[3];
    } else if (mode == 3) {
        c[0] = 2.0f * p[1], c[1] = p[2] - p[0], c[2] = 2.0f * p[0] - 5.0f * p[1] + 4.0f * p[2] - p[3];
        c[3] = -p[0] + 3.0f * p[1] - 3.0f * p[2] + p[3];
        s = 0.5f;
    } else {
        c[0] = p[0], c[1] = p[1] - p[0], c[2] = 0.0f, c[3] = 0.0f;
    }
    for (u32 k = 0; k < 4; ++k)
        c[k] *= s;
}

// Control points from the system's variables, through `frame` when it is set.
SplineCurve build_spline(const u32 *indices, u32 n, u32 mode, const Vector3 *variables,
                         const Matrix4x4 *frame) {
    float xyz[3][SPLINE_MAX_POINTS] = {};
    for (u32 k = 0; k < n; ++k) {
        Vector3 v = variables[indices[k]];
        if (frame) v = math::transform_point(*frame, v);
        xyz[0][k] = v.x, xyz[1][k] = v.y, xyz[2][k] = v.z;
    }
    SplineCurve curve;
    curve.chain = mode == 3 && n > 4;
    curve.segments = curve.chain ? n - 3 : 1;
    for (u32 s = 0; s < curve.segments; ++s)
        for (u32 axis = 0; axis < 3; ++axis)
            spline_coefficients(mode, xyz[axis] + s, curve.segment[s].c[axis]);
    return curve;
}

inline Vector3 spline_point(const SplineSegment &s, float t) {
    float out[3];
    for (u32 axis = 0; axis < 3; ++axis) {
        const float *c = s.c[axis];
        out[axis] = c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    }
    return {out[0], out[1], out[2]};
}

// Points a curve mode reads: 2 for the line, 3, 4, or more for a chain.
u32 points_read(u32 mode) {
    return mode == 1 ? 3 : mode == 2 || mode == 3 ? 4 : 2;
}
bool spline_points_fit(const u32 *indices, u32 n, u32 mode, const OperatorCheckScope &scope) {
    if (n > SPLINE_MAX_POINTS || n < points_read(mode)) return false;
    for (u32 k = 0; k < n; ++k)
        if (!variable(scope, indices[k])) return false;
    return true;
}

// The curve at t of the particle's life: a chain spreads t over its segments, the segment
// clamped to the last (so t = 1 is the last segment's start).
inline Vector3 age_point(const SplineCurve &curve, float t) {
    if (!curve.chain) return spline_point(curve.segment[0], t);
    const float s = t * float(curve.segments);
    const u32 last = curve.segments - 1;
    const u32 segment = s < float(last) ? (s >= 1.0f ? u32(s) : 0) : last;
    return spline_point(curve.segment[segment], fmodf(s, 1.0f));
}

inline float ratio_or_zero(u32 k, u32 n) {
    return n ? float(k) / float(n) : 0.0f;
}

} // namespace

void init_spline_position(SpawnOperatorContext *c) {
    SplinePlacement r;
    if (!take_batch(c, &r)) return;
    const SplineCurve curve = build_spline(r.points, r.point_count, r.mode, c->variables,
                                           r.transform == 1 ? c->spawn_frame : nullptr);
    const u32 first = first_new(c);
    Vector4 *out = c->channels->element<Vector4>(r.channel, first);
    // The data pairs the record with a batch of N particles; a smaller batch takes only its own.
    u32 written = 0;
    if (curve.chain) {
        const u32 per = r.particle_count / curve.segments;
        for (u32 s = 0; s < curve.segments; ++s) {
            // The last segment ends exactly on the last point; one particle per segment sits at 0.
            const u32 steps = s + 1 == curve.segments ? (per > 0 ? per - 1 : 0) : per;
            for (u32 j = 0; j < per && written < c->new_count; ++j, ++written) {
                const Vector3 p = spline_point(curve.segment[s], ratio_or_zero(j, steps));
                out[written].x = p.x, out[written].y = p.y, out[written].z = p.z;
            }
        }
        return;
    }
    // The particle's index in the cloud decides its place on the curve.
    const u32 n = r.particle_count;
    for (u32 k = first; k < n && written < c->new_count; ++k, ++written) {
        const Vector3 p = spline_point(curve.segment[0], ratio_or_zero(k, n - 1));
        out[written].x = p.x, out[written].y = p.y, out[written].z = p.z;
    }
}

void spline_follow(SimulateOperatorContext *c) {
    const u8 *record = c->data_area + c->record_offset;
    const u32 count = c->channels->count;
    if (!count) return;
    u32 points[SPLINE_MAX_POINTS];
    memcpy(points, record + FOLLOW_POINTS, sizeof points);
    const SplineCurve curve =
        build_spline(points, load<u32>(record + FOLLOW_POINT_COUNT), load<u32>(record + FOLLOW_MODE),
                     c->variables, record[FOLLOW_TRANSFORM] == 1 ? c->cloud_pose : nullptr);
    const u32 last = curve.segments - 1;
    Vector4 *position = channel<Vector4>(c, load<u32>(record + FOLLOW_POSITION));
    const u32 period = load<u32>(record + FOLLOW_PERIOD);
    if (period) {
        const float *serial = channel<float>(c, load<u32>(record + FOLLOW_SERIAL));
        for (u32 i = 0; i < count; ++i) {
            const float u = ratio_or_zero(truncate_count(serial[i]) % period, period - 1);
            Vector3 p;
            if (curve.chain) {
                // Kept as the data expects: u (0..1) is taken as the segment number, so only u = 1
                // reaches the second segment, at its start.
                const u32 s = u32(floorf(u)) < last ? u32(floorf(u)) : last;
                p = spline_point(curve.segment[s], fmodf(u, 1.0f));
            } else {
                p = spline_point(curve.segment[0], u);
            }
            position[i].x = p.x, position[i].y = p.y, position[i].z = p.z;
        }
        return;
    }
    const float *age = channel<float>(c, load<u32>(record + FOLLOW_AGE));
    const float *lifetime = channel<float>(c, load<u32>(record + FOLLOW_LIFETIME));
    const bool steer = record[FOLLOW_STEER] == 1, normalise = record[FOLLOW_NORMALISE] == 1;
    Vector4 *velocity = steer ? channel<Vector4>(c, load<u32>(record + FOLLOW_VELOCITY)) : nullptr;
    const float step = load<float>(record + FOLLOW_STRENGTH) * c->dt;
    // Kept as the data expects: a chain adds its steering increment twice per update.
    const float increment = curve.chain ? 2.0f * step : step;
    if (!steer) {
        for (u32 i = 0; i < count; ++i) {
            const Vector3 p = age_point(curve, age[i] / lifetime[i]);
            position[i] = {p.x, p.y, p.z, 0.0f};
        }
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        const Vector3 p = age_point(curve, age[i] / lifetime[i]);
        float d[4] = {p.x - position[i].x, p.y - position[i].y, p.z - position[i].z, -position[i].w};
        if (normalise) {
            const float inverse = 1.0f / sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
            for (float &v : d)
                v *= inverse;
        }
        velocity[i].x += increment * d[0], velocity[i].y += increment * d[1];
        velocity[i].z += increment * d[2], velocity[i].w += increment * d[3];
    }
}

bool check_init_spline_position(const u8 *record, u64, const OperatorCheckScope &scope) {
    const SplinePlacement r = load<SplinePlacement>(record);
    return starts_channel(scope.layout, r.channel, 16) &&
           spline_points_fit(r.points, r.point_count, r.mode, scope);
}

bool check_spline_follow(const u8 *record, u64 size, const OperatorCheckScope &scope) {
    if (size < FOLLOW_SIZE) return false;
    u32 points[SPLINE_MAX_POINTS];
    memcpy(points, record + FOLLOW_POINTS, sizeof points);
    if (!spline_points_fit(points, load<u32>(record + FOLLOW_POINT_COUNT), load<u32>(record + FOLLOW_MODE),
                           scope))
        return false;
    const u32 *layout = scope.layout;
    if (!starts_channel(layout, load<u32>(record + FOLLOW_POSITION), 16)) return false;
    if (load<u32>(record + FOLLOW_PERIOD))
        return starts_channel(layout, load<u32>(record + FOLLOW_SERIAL), 4);
    if (!starts_channel(layout, load<u32>(record + FOLLOW_AGE), 4) ||
        !starts_channel(layout, load<u32>(record + FOLLOW_LIFETIME), 4))
        return false;
    return record[FOLLOW_STEER] != 1 || starts_channel(layout, load<u32>(record + FOLLOW_VELOCITY), 16);
}

} // namespace tarrowen::particle_operators
