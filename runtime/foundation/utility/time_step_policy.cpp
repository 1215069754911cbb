/*
 * Turns a measured frame time into a step in a fixed order: clamp and scale, trimmed mean, debt
 * share, blend with the previous step, clamp again, then an optional split into whole fixed steps.
 * History, debt, remainder and previous step carry over between calls, so update must run once per
 * frame.
 */
#include "foundation/utility/time_step_policy.h"

#include <algorithm>
#include <cmath>

namespace tarrowen {

namespace {

// Above the maximum gives the maximum; anything not at least the minimum, NaN included, gives the
// minimum.
float clamped(float v, float lo, float hi) {
    if (v > hi) v = hi;
    return v >= lo ? v : lo;
}

} // namespace

TimeStepPolicy::TimeStepPolicy()
    : fixed(0), fixed_fps(0), throttle_fps(0), smoothing(1), history_frames(11), outliers(2), lerp(0.1f),
      debt_frames(0), external_min(0.0f), external_max(0.2f), external_multiplier(1.0f), system_min(0.0f),
      system_max(0.2f), history_count(0), history_index(0), history(), debt(0.0f), remainder(0.0f),
      previous(0.0f), step(0.0f), step_count(0), alpha(0.0f), jump(0.0f) {}

void TimeStepPolicy::clear_history() {
    history_count = 0;
    history_index = 0;
    debt = 0.0f;
    remainder = 0.0f;
    // Zero also switches off blending for the next update, so old steps do not leak in.
    previous = 0.0f;
}

void TimeStepPolicy::update(float dt) {
    const float x = clamped(dt, external_min, external_max) * external_multiplier;
    float v = x;

    // The script sets the sizes: keep them inside the history and leave at least one value.
    const u32 n = std::min<u32>(history_frames, MAX_HISTORY);
    if (smoothing && n > 0) {
        if (history_count < n) {
            history_index = history_count++;
        } else {
            // The modulo brings the index back in range when the script has lowered
            // history_frames.
            history_index = (history_index + 1) % n;
        }
        history[history_index] = x;
        if (history_count >= n) {
            float sorted[MAX_HISTORY];
            std::copy(history, history + n, sorted);
            std::sort(sorted, sorted + n);
            // With n = 11 and 2 outliers the middle 7 values are averaged; with n = 4 only 1 is
            // dropped per end, which leaves 2.
            const u32 d = std::min(outliers, (n - 1) / 2);
            float sum = 0.0f;
            for (u32 i = d; i < n - d; ++i)
                sum += sorted[i];
            v = sum / float(n - 2 * d);
        }
    }
    if (debt_frames) v += debt / float(debt_frames);
    if (smoothing && previous > 0.0f) v = (1.0f - lerp) * previous + lerp * v;
    v = clamped(v, system_min, system_max);
    previous = v;

    if (!fixed || fixed_fps == 0) {
        step = v;
        step_count = 1;
        alpha = 0.0f;
    } else {
        const float a = v + remainder;
        const float fps = float(fixed_fps);
        // Whole steps of 1 / fps seconds in a, never negative.
        const float whole = std::floor(a * fps);
        // At 60 fps, a = 0.04 holds 2.4 steps: step_count 2, step 0.0333, remainder 0.0067 and
        // alpha 0.4. The cap keeps the conversion to u32 in range.
        step_count = whole > 0.0f ? u32(std::min(whole, 1.0e6f)) : 0;
        step = float(step_count) / fps;
        remainder = a - step;
        alpha = clamped(remainder * fps, 0.0f, 1.0f);
    }
    // Booked before jump is added, so a jump is never paid back as debt.
    if (debt_frames) debt += x - step;
    step += jump;
    jump = 0.0f;
}

} // namespace tarrowen
