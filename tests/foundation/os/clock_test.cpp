/*
 * Compares os::utc_time with gmtime_r, first at chosen boundaries and then in a long sweep,
 * through one shared lambda that prints the seconds of a mismatch.
 */
#include "foundation/os/clock.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace tarrowen;

// The crash-safe split of a time agrees with the C library's, across leap days and centuries.
TEST(OsClock, UtcTimeSplitsAsTheCLibraryDoes) {
    const i64 points[] = {0,
                          951782400 /* 2000-02-29 */,
                          951868800 /* 2000-03-01 */,
                          4107542399 /* 2100-02-28 23:59:59 */,
                          4107542400 /* 2100-03-01 */,
                          1797535129,
                          253402300799 /* 9999-12-31 23:59:59 */};
    auto expect_same = [](i64 seconds) {
        const time_t t = time_t(seconds);
        tm c;
        gmtime_r(&t, &c);
        // The second argument is in nanoseconds and is cut, not rounded: 987654321 gives 987
        // milliseconds.
        const os::UtcTime u = os::utc_time(seconds, 987654321);
        // The C library counts years from 1900 and months from 0, while UtcTime holds the calendar
        // numbers, so 1970 is compared with 70 + 1900.
        EXPECT_EQ(u.year, c.tm_year + 1900) << seconds;
        EXPECT_EQ(u.month, c.tm_mon + 1) << seconds;
        EXPECT_EQ(u.day, c.tm_mday) << seconds;
        EXPECT_EQ(u.hour, c.tm_hour) << seconds;
        EXPECT_EQ(u.minute, c.tm_min) << seconds;
        EXPECT_EQ(u.second, c.tm_sec) << seconds;
        EXPECT_EQ(u.millisecond, 987) << seconds;
    };
    for (i64 seconds : points)
        expect_same(seconds);
    // Every 10 days and 7 seconds from 1970 to past 2400.
    for (i64 seconds = 0; seconds < 13700000000; seconds += 864007)
        expect_same(seconds);
}
