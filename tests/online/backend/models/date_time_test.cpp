#include "test_support.h"

#include "online/backend/models/json_values.h"

#include <cstdlib>
#include <ctime>
#include <string>

using namespace PlayFab::ClientModels;
using backend_models_test::printed;
using tarrowen::i64;

namespace {

// Sets TZ for the scope: conversions must not depend on it.
struct TimeZone {
    explicit TimeZone(const char *zone) {
        const char *old = getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool had;
    std::string saved;
};

i64 read(cJSON *item) {
    i64 time = 12345;
    ReadDateTime(item, time);
    cJSON_Delete(item);
    return time;
}

TEST(DateTime, ReadsUtcWhateverTheTimeZone) {
    const struct {
        const char *text;
        i64 time;
    } cases[] = {
        {"2019-05-03T10:20:30.456Z", 1556878830},
        {"2019-05-03T10:20:30Z", 1556878830},
        {"2019-05-03", 1556841600},              // a date without time is midnight
        {"2019-05-03T10:20", 1556878800},        // the fields after the stop are 0
        {" 2019-05-03T10:20:30.1Z", 1556878830}, // white space and a sign as the C library reads them
        {"+2019-05-03T10:20:30.1Z", 1556878830},
        {"2019-13-01", 1577836800}, // normalised: month 13 is January of the next year
        {"2019-03-00", 1551312000}, // day 0 is the last of the month before
        {"1970-01-01T00:00:00.000Z", 0},
        {"1969-12-31T23:59:59.000Z", -1},
        {"4294967295-01-01T00:00:00Z", -1}, // no calendar holds this year
        {"2019-4294967295-01", -1},
        {"2019-05-99999999999999999999", -1},
        {"-1-01-01", -1},
        {"2147483647-12-31T23:59:59Z", 67767976233532799}, // the last second a year field holds
        {"2147483647-2147483647-01", -1},                  // past what struct tm's year holds once normalised
    };
    for (const char *zone : {"UTC", "America/New_York", "Asia/Kathmandu", "XYZ+13:30"}) {
        TimeZone tz(zone);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.text);
            EXPECT_EQ(read(cJSON_CreateString(c.text)), c.time);
        }
        EXPECT_EQ(printed(WriteDateTime(1556878830)), "\"2019-05-03T10:20:30.000Z\"");
    }
}

TEST(DateTime, NoStringReadsAsZero) {
    i64 time = 5;
    ReadDateTime(nullptr, time);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(read(cJSON_CreateNumber(1556878830)), 0);
    EXPECT_EQ(read(cJSON_CreateNull()), 0);
    EXPECT_EQ(read(cJSON_CreateTrue()), 0);
}

TEST(DateTime, Writes) {
    const struct {
        i64 time;
        const char *text;
    } cases[] = {
        {0, "\"1970-01-01T00:00:00.000Z\""},
        {-1, "\"1969-12-31T23:59:59.000Z\""},
        {1556878830, "\"2019-05-03T10:20:30.000Z\""},
        {253402300799, "\"9999-12-31T23:59:59.000Z\""},
        {67767976233532799, "\"2147483647-12-31T23:59:59.000Z\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printed(WriteDateTime(c.time)), c.text);
    // A time without a calendar date writes nothing.
    EXPECT_EQ(WriteDateTime(INT64_MAX), nullptr);
}

} // namespace
