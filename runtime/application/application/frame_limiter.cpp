/*
 * Measures a frame, pads it with sleeps up to the limit's period, and picks the limit a game
 * starts with.
 */
#include "application/application/frame_limiter.h"

#include "application/application/frame_clock.h"

namespace tarrowen {

float limit_frame_rate(i64 &limiter_counter, u32 frame_limit) {
    const FrameClock &clock = frame_clock();
    const double frequency = double(clock.frequency());
    i64 now = i64(clock.counter());
    float measured = float(double(now - limiter_counter) / frequency);
    limiter_counter = now;
    if (frame_limit == 0) return measured;

    const float period = 1.0f / float(frame_limit);
    // At a limit of 50 the period is 20 ms: a 12.5 ms frame sleeps 7 ms, then measures again. A
    // remainder under 1 ms becomes a sleep of 0, so the loop polls the clock.
    for (float wait = period - measured; wait > 0.0f; wait = period - measured) {
        clock.sleep_milliseconds(u32(wait * 1000.0f));
        now = i64(clock.counter());
        measured += float(double(now - limiter_counter) / frequency);
        limiter_counter = now;
    }
    return measured;
}

u32 initial_frame_limit(ConstConfigItem platform_settings, u32 display_refresh_rate) {
    const ConstConfigItem limit = platform_settings["frame_limit"];
    if (limit.type == ConstConfigItem::INTEGER && limit.to_integer() >= 0) return u32(limit.to_integer());
    return display_refresh_rate;
}

} // namespace tarrowen
