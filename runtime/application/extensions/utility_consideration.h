#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A response curve from an input to a utility, or a yes/no condition.
struct UtilityConsideration {
    enum : u32 { MAX_SPLINE = 48 };
    float spline[MAX_SPLINE]; // x0, y0, x1, y1, ...
    i32 spline_count;         // numbers given
    float max_value;          // the input that maps to x = 1
    u8 is_condition;
    u8 invert;
};

namespace utility_consideration {

enum : u32 { MAX_CONSIDERATIONS = 64 };

// In line, as are the curves below: a script calls utility_from_spline in its loops, and these are
// most of the call's own work.

// The process-wide table and the index of its last filled slot (-1 before the first).
inline UtilityConsideration *table() {
    static UtilityConsideration considerations[MAX_CONSIDERATIONS];
    return considerations;
}
inline i32 &last_index() {
    static i32 index = -1;
    return index;
}

// The piecewise-linear curve at x: 0 with fewer than two points or beyond the last point's x.
inline float curve(const float *p, i32 count, float x) {
    if (count <= 2) return 0.0f;
    i32 i = 2;
    while (x > p[i]) {
        i += 2;
        if (i >= count) return 0.0f;
    }
    return p[i + 1] + (p[i + 1] - p[i - 1]) / (p[i] - p[i - 2]) * (x - p[i]);
}

// The curve at v / max_value, clamped to 0..1.
inline float from_spline(const UtilityConsideration &c, float v) {
    float x = v / c.max_value;
    if (x > 1.0f)
        x = 1.0f;
    else
        x = x > 0.0f ? x : 0.0f;
    return curve(c.spline, c.spline_count, x);
}

// Condition or curve by the consideration's kind.
inline float calculate(const UtilityConsideration &c, float v) {
    if (!c.is_condition) return from_spline(c, v);
    const bool yes = v > -99999997952.0f;
    return yes != bool(c.invert) ? 1.0f : 0.0f;
}

} // namespace utility_consideration
} // namespace tarrowen
