#include "foundation/os/clock.h"

#include <atomic>
#include <ctime>

namespace tarrowen::os {

namespace {
std::atomic<u64 (*)()> counter_override{nullptr};
}

UtcTime utc_now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t;
    gmtime_r(&ts.tv_sec, &t);
    UtcTime u;
    u.year = u16(t.tm_year + 1900);
    u.month = u16(t.tm_mon + 1);
    u.day = u16(t.tm_mday);
    u.hour = u16(t.tm_hour);
    u.minute = u16(t.tm_min);
    u.second = u16(t.tm_sec);
    u.millisecond = u16(ts.tv_nsec / 1000000);
    return u;
}

u64 performance_counter() {
    if (u64(*counter)() = counter_override.load(std::memory_order_acquire)) return counter();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

u64 performance_frequency() {
    return 1000000000ull;
}

void set_performance_counter_override(u64 (*counter)()) {
    counter_override.store(counter, std::memory_order_release);
}

} // namespace tarrowen::os

namespace tarrowen::os {

u64 coarse_counter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

} // namespace tarrowen::os
