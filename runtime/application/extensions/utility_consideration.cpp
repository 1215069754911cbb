/*
 * Scores an input by scaling, clamping and reading it off a piecewise-linear curve, or by a plain
 * yes/no test.
 */
#include "application/extensions/utility_consideration.h"

namespace tarrowen::utility_consideration {

UtilityConsideration *table() {
    static UtilityConsideration considerations[MAX_CONSIDERATIONS];
    return considerations;
}

i32 &last_index() {
    static i32 index = -1;
    return index;
}

float curve(const float *p, i32 count, float x) {
    if (count <= 2) return 0.0f;
    i32 i = 2;
    while (x > p[i]) {
        i += 2;
        if (i >= count) return 0.0f;
    }
    // Follows the segment's slope back from its end point: with (0, 0), (0.5, 1) and x = 0.25 this
    // gives 1 + 2 * -0.25 = 0.5.
    return p[i + 1] + (p[i + 1] - p[i - 1]) / (p[i] - p[i - 2]) * (x - p[i]);
}

float from_spline(const UtilityConsideration &c, float v) {
    float x = v / c.max_value;
    if (x > 1.0f)
        x = 1.0f;
    else
        x = x > 0.0f ? x : 0.0f;
    return curve(c.spline, c.spline_count, x);
}

float calculate(const UtilityConsideration &c, float v) {
    if (!c.is_condition) return from_spline(c, v);
    const bool yes = v > -99999997952.0f;
    return yes != bool(c.invert) ? 1.0f : 0.0f;
}

} // namespace tarrowen::utility_consideration
