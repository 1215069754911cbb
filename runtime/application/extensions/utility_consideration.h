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

// The process-wide table and the index of its last filled slot (-1 before the first).
UtilityConsideration *table();
i32 &last_index();

// The piecewise-linear curve at x: 0 with fewer than two points or beyond the last point's x.
float curve(const float *p, i32 count, float x);
// The curve at v / max_value, clamped to 0..1.
float from_spline(const UtilityConsideration &c, float v);
// Condition or curve by the consideration's kind.
float calculate(const UtilityConsideration &c, float v);

} // namespace utility_consideration
} // namespace tarrowen
