#pragma once

#include "foundation/os/clock.h"

#include <atomic>

namespace tarrowen::test {

// The process's performance counter, stepped by hand while one of these lives: ping times, the
// session clock and the impaired transport's delays all read it. Destruction (or `reset`) gives the
// system's counter back.
class TestClock {
public:
    explicit TestClock(u64 start_ticks = 1000000000ull) {
        ticks().store(start_ticks);
        os::set_performance_counter_override(&now);
    }
    ~TestClock() { reset(); }
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;

    static void reset() { os::set_performance_counter_override(nullptr); }

    static u64 now() { return ticks().load(); }
    void set(u64 t) { ticks().store(t); }
    void advance(u64 t) { ticks().fetch_add(t); }
    void advance_ms(u64 ms) { advance(ms * os::performance_frequency() / 1000); }

private:
    static std::atomic<u64> &ticks() {
        static std::atomic<u64> t{0};
        return t;
    }
};

} // namespace tarrowen::test
