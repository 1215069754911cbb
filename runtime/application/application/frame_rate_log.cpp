/*
 * Accumulates frame times and logs their average and peak once their sum reaches the period, then
 * starts a new window.
 */
#include "application/application/frame_rate_log.h"

#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

void FrameRateLog::add(float frame_seconds) {
    // Written as a negation so that a NaN period also logs nothing.
    if (!(period > 0.0f)) return;
    ++frames;
    elapsed += frame_seconds;
    if (frame_seconds > slowest) slowest = frame_seconds;
    if (elapsed < period) return;
    logging::log(
        LOG_INFO, "Application",
        temp_printf("Frame rate: %.1f frames a second over %.2f s (frame %.1f ms on average, %.1f ms "
                    "at most)",
                    float(frames) / elapsed, elapsed, 1000.0f * elapsed / float(frames), 1000.0f * slowest));
    elapsed = slowest = 0.0f;
    frames = 0;
}

} // namespace tarrowen
