/*
 * Samples one keyframed curve at a time into a CurveSample that the caller keeps between calls.
 * sample_at finds the segment around t and interpolates by the curve's kind; a time outside the
 * keys, or a curve with one key, goes to extrapolate. For the cyclic modes extrapolate folds the
 * time back into the key range and calls sample_at again, so the two recurse into each other while
 * depth counts the rounds. The segment search starts at the cursor the last call left in the
 * sample.
 */
#include "application/story/curves.h"

#include "application/story/story_data.h"
#include "foundation/utility/error_handler.h"

#include <cfloat>
#include <cmath>

namespace tarrowen {

namespace {

const char *const CURVES_PATH = "runtime/application/story/curves";
// Cyclic modes sample again inside the keys; rounding may put that time just outside once more,
// and a degenerate span could keep doing so: past this depth the sample is left as it is.
const u32 MAX_DEPTH = 8;

void sample_at(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample, u32 depth);
void extrapolate(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample,
                 const float *first, const float *last, u32 depth);

void copy_value(const StoryCurve &curve, const float *key, CurveSample &sample) {
    const u32 n = curve.kind == 1 ? 4 : 1;
    for (u32 i = 0; i < n; ++i)
        sample.value[i] = key[1 + i];
}

// Blends linearly, then normalises. q and -q are the same rotation, so on a negative dot product
// q0 is negated to turn the shorter way: the second formula is -q0 + (q1 + q0) * u.
void interpolate_quaternion(const float *k0, const float *k1, float u, float *out) {
    const float *q0 = k0 + 1, *q1 = k1 + 1;
    const float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    float q[4];
    for (u32 i = 0; i < 4; ++i)
        q[i] = d >= 0.0f ? q0[i] + (q1[i] - q0[i]) * u : (q0[i] + q1[i]) * u - q0[i];
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Two all-zero keys end here: the identity is returned instead of dividing by zero.
    if (length == 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    for (u32 i = 0; i < 4; ++i)
        out[i] = q[i] / length;
}

float hermite(const float *k0, const float *k1, float delta, float u) {
    const float in1 = k1[2];
    // A step key holds the value before it.
    if (in1 == FLT_MAX || std::isnan(in1)) return k0[1];
    // Tangents are per unit of time, so delta scales them to the segment. With p0 = 0, p1 = 1 and
    // flat tangents, a = -2 and b = 3, so u = 0.25 gives 0.1875 - 0.03125 = 0.15625.
    const float p0 = k0[1], p1 = k1[1], m0 = k0[3] * delta, m1 = in1 * delta;
    const float a = ((m1 - 2 * p1) + 2 * p0) + m0;
    const float b = ((p1 - p0) - m0) - a;
    return (b * u * u + (m0 * u + p0)) + a * u * u * u;
}

void sample_at(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample, u32 depth) {
    const u32 stride = curve.dimension + 1;
    const float *keys = key_area + curve.key_offset;
    // Needs at least one key, or this wraps; story_data::check rejects curves without keys.
    const u32 last = curve.key_count - 1;
    const float *first_key = keys, *last_key = keys + u64(last) * stride;
    if (t < first_key[0] || t > last_key[0] || last == 0) {
        if (depth < MAX_DEPTH) extrapolate(t, curve, key_area, sample, first_key, last_key, depth + 1);
        return;
    }
    // A segment needs a key after it, so a cursor at or past the last key starts from last - 1.
    u32 c = sample.cursor < last ? sample.cursor : last - 1;
    while (c != last && t > keys[u64(c + 1) * stride])
        ++c;
    while (c != 0 && t < keys[u64(c) * stride])
        --c;
    sample.time = t;
    sample.cursor = c;
    const float *k0 = keys + u64(c) * stride, *k1 = k0 + stride;
    const float delta = k1[0] - k0[0];
    // Two keys at the same time make an empty segment; u = 0 takes the first of them.
    const float u = delta != 0.0f ? (t - k0[0]) / delta : 0.0f;
    switch (curve.kind) {
    case 0:
        sample.value[0] = (1 - u) * k0[1] + u * k1[1];
        break;
    case 1:
        interpolate_quaternion(k0, k1, u, sample.value);
        break;
    case 2:
        sample.value[0] = hermite(k0, k1, delta, u);
        break;
    default:
        // The report names the line the engine's crash reports have always given for it.
        error_handler::error(CRASH_KIND_ASSERTION, CURVES_PATH, 148, "evaluate_curve", "Unknown curve type.");
    }
}

void extrapolate(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample,
                 const float *first, const float *last, u32 depth) {
    const bool before = first[0] >= t;
    const float *end = before ? first : last;
    const u32 mode = before ? curve.before : curve.after;
    if (first == last) {
        copy_value(curve, end, sample);
        return;
    }
    const float span = last[0] - first[0];
    // Whole spans between the first key and t, negative before it. With keys from 2 to 6, t = 11
    // gives n = 2 and wraps to 3; t = 1 gives n = -1 and wraps to 5.
    const float n = span != 0.0f ? std::floor((t - first[0]) / span) : 0.0f;
    switch (mode) {
    case CURVE_CONSTANT:
        copy_value(curve, end, sample);
        break;
    case CURVE_LINEAR: {
        const u32 stride = curve.dimension + 1;
        if (curve.kind == 0) {
            const float *next = before ? first + stride : last - stride;
            sample.value[0] = end[1] + (t - end[0]) / (next[0] - end[0]) * (next[1] - end[1]);
        } else if (curve.kind == 1) {
            copy_value(curve, end, sample);
        } else if (curve.kind == 2) {
            // The tangent on the outer side of the end key: in before the curve, out after it.
            const float g = before ? first[2] : last[3];
            sample.value[0] = (end[1] - g * end[0]) + g * t;
        } else {
            // The report names the line the engine's crash reports have always given for it.
            error_handler::error(CRASH_KIND_ASSERTION, CURVES_PATH, 89, "evaluate_curve_oob", "Unknown curve type.");
        }
        break;
    }
    case CURVE_CYCLE:
        sample_at(t - n * span, curve, key_area, sample, depth);
        break;
    case CURVE_CYCLE_WITH_OFFSET:
        sample_at(t - n * span, curve, key_area, sample, depth);
        // Each span passed adds the curve's total rise, after sample_at has written the value;
        // quaternions just cycle.
        if (curve.kind != 1) sample.value[0] += (last[1] - first[1]) * n;
        break;
    case CURVE_OSCILLATE: {
        const float wrapped = t - n * span;
        // Odd spans run backwards. With keys from 2 to 6, t = 7 gives n = 1 and wraps to 3, which
        // is mirrored to 5.
        if (std::fmod(std::fabs(n), 2.0f) == 0.0f)
            sample_at(wrapped, curve, key_area, sample, depth);
        else
            sample_at((span - (wrapped - first[0])) + first[0], curve, key_area, sample, depth);
        break;
    }
    default:
        break; // the sample stays as it was
    }
}

} // namespace

void evaluate_curve(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample) {
    sample_at(t, curve, key_area, sample, 0);
}

void evaluate_curve_oob(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample,
                        const float *first, const float *last) {
    extrapolate(t, curve, key_area, sample, first, last, 0);
}

} // namespace tarrowen
