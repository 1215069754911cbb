#pragma once

#include "foundation/types.h"

// Sampling of a story's keyframed curves. Keys are (dimension + 1) floats apart: the time, then
// the value (kind 0), a quaternion x, y, z, w (kind 1) or value, in and out tangent (kind 2).
namespace tarrowen {

struct StoryCurve;

enum CurveExtrapolation : u32 {
    CURVE_CONSTANT = 0,
    CURVE_LINEAR = 1,
    CURVE_CYCLE = 2,
    CURVE_CYCLE_WITH_OFFSET = 3,
    CURVE_OSCILLATE = 4,
};

// A curve's sample, zero-filled when its story starts; the cursor is the key starting the segment
// found last, so that a time moving a little finds its segment again in a step or two.
struct CurveSample {
    float time;
    u32 cursor;
    float value[4]; // one float, or a quaternion x, y, z, w
};

// Samples the curve at t; outside its keys (or with one key) extrapolates. An unknown kind is fatal.
void evaluate_curve(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample);
void evaluate_curve_oob(float t, const StoryCurve &curve, const float *key_area, CurveSample &sample,
                        const float *first, const float *last);

} // namespace tarrowen
