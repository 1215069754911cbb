/*
 * Holds the process-wide pointer that elapsed_seconds reads its ticks through; a stamp taken under
 * one clock means nothing after set_frame_clock installs another.
 */
#include "application/application/frame_clock.h"

#include "foundation/os/clock.h"
#include "foundation/os/process.h"

namespace tarrowen {

namespace {

const FrameClock system_clock = {os::performance_counter, os::performance_frequency, os::sleep_milliseconds};
const FrameClock *current = &system_clock;

} // namespace

const FrameClock &frame_clock() {
    return *current;
}

void set_frame_clock(const FrameClock *clock) {
    current = clock ? clock : &system_clock;
}

double elapsed_seconds(i64 &stamp) {
    // One reading serves as both end and new start, so consecutive intervals leave no gap.
    const i64 now = i64(current->counter());
    const double seconds = double(now - stamp) / double(current->frequency());
    stamp = now;
    return seconds;
}

} // namespace tarrowen
