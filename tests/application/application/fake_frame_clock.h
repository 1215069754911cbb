#pragma once

#include "application/application/frame_clock.h"

#include <vector>

namespace tarrowen::test {

// A frame clock in nanoseconds that moves only when told to or when slept on. A sleep of 0 still
// takes 0.1 ms, as yielding the processor does, so wait loops come to an end.
struct FakeFrameClock {
    static inline u64 now = 0;
    static inline std::vector<u32> sleeps;

    FakeFrameClock(double start_seconds = 100.0) {
        now = u64(start_seconds * 1e9);
        sleeps.clear();
        set_frame_clock(&clock);
    }
    ~FakeFrameClock() { set_frame_clock(nullptr); }

    static void advance(double seconds) { now += u64(seconds * 1e9 + 0.5); }
    static double seconds() { return double(now) * 1e-9; }

    static u64 counter() { return now; }
    static u64 frequency() { return 1000000000ull; }
    static void sleep(u32 ms) {
        sleeps.push_back(ms);
        now += ms ? u64(ms) * 1000000ull : 100000ull;
    }
    static inline const FrameClock clock = {counter, frequency, sleep};
};

} // namespace tarrowen::test
