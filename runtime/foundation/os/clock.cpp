#include "foundation/os/clock.h"

#include <atomic>
#include <ctime>

namespace tarrowen::os {

namespace {
std::atomic<u64 (*)()> counter_override{nullptr};
}

// By arithmetic rather than gmtime_r, which takes the C library's time-zone lock and may allocate
// on first use: crash reports and dumps stamp their time from inside a fault handler.
UtcTime utc_time(i64 seconds, u32 nanoseconds) {
    i64 days = seconds / 86400;
    i64 in_day = seconds % 86400;
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01, in 400-year eras of 146097 days starting in March.
    days += 719468;
    const i64 era = (days >= 0 ? days : days - 146096) / 146097;
    const i64 day_of_era = days - era * 146097;
    const i64 year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const i64 day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const i64 month_from_march = (5 * day_of_year + 2) / 153;
    const i64 month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    UtcTime u;
    u.year = u16(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
    u.month = u16(month);
    u.day = u16(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    u.hour = u16(in_day / 3600);
    u.minute = u16(in_day % 3600 / 60);
    u.second = u16(in_day % 60);
    u.millisecond = u16(nanoseconds / 1000000);
    return u;
}

UtcTime utc_now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return utc_time(i64(ts.tv_sec), u32(ts.tv_nsec));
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
