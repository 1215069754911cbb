/*
 * Checks the frame limiter, the choice of its first limit and the frame rate log without waiting
 * in real time. The limiter tests install a fake clock that moves only when it is advanced or
 * slept on, so lengths and sleeps can be predicted exactly. The settings tests build a constant
 * configuration and compare the chosen limit, and the log test feeds in frame times directly.
 */
#include "application/application/frame_limiter.h"
#include "application/application/frame_rate_log.h"
#include "fake_frame_clock.h"
#include "foundation/utility/log_capture.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// A frame of `work` seconds since the last limiter call, then the limiter.
struct LimitedFrame {
    float measured;
    std::vector<u32> sleeps;
    double length; // by the clock, from the previous limiter call to the return
};

// A new fake clock starts at 100 s with an empty list of sleeps, which is why 100 is subtracted
// from the final time. The stamp is taken before the work, so the limiter sees the work as time
// already spent in this frame.
LimitedFrame limited_frame(u32 limit, double work) {
    FakeFrameClock clock;
    i64 limiter_counter = i64(clock.counter());
    FakeFrameClock::advance(work);
    const float measured = limit_frame_rate(limiter_counter, limit);
    // The limiter must leave the stamp at the moment it returns, since the next frame is measured
    // from there.
    EXPECT_EQ(limiter_counter, i64(clock.counter()));
    return {measured, FakeFrameClock::sleeps, FakeFrameClock::seconds() - 100.0};
}

TEST(FrameLimiter, SleepsWholeMillisecondsAndMeasuresAgainUntilTheFrameIsLongEnough) {
    // The first sleep is the time left, rounded down to whole milliseconds. At 30 fps a frame
    // lasts 33.3 ms, so after 10 ms of work 23.3 ms remain and 23 are slept.
    const struct {
        u32 limit;
        double work;
        u32 first_sleep;
    } cases[] = {
        {60, 0.010, 6}, // 1/60 - 0.010 = 0.00667 s
        {30, 0.010, 23},
        {60, 0.0, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " fps, " << c.work << " s of work");
        const LimitedFrame f = limited_frame(c.limit, c.work);
        const double period = 1.0 / c.limit;
        // At 60 fps with 10 ms of work, the 6 ms sleep ends at 16 ms and 0.67 ms remain. Sleeps of
        // 0 take 0.1 ms each on the fake clock, so seven of them bring the frame to 16.7 ms.
        ASSERT_GE(f.sleeps.size(), 2u) << "the millisecond left over is slept off too";
        EXPECT_EQ(f.sleeps[0], c.first_sleep);
        for (size_t i = 1; i < f.sleeps.size(); ++i)
            EXPECT_EQ(f.sleeps[i], 0u);
        EXPECT_GE(f.length, period - 1e-6);
        // The overshoot is at most about one sleep of 0, or 0.1 ms; the bound leaves room for two.
        EXPECT_LT(f.length, period + 0.0002);
        EXPECT_NEAR(f.measured, f.length, 1e-5);
    }
}

TEST(FrameLimiter, NeverSleepsWithoutALimitOrWhenTheFrameIsLongEnough) {
    // A limit of 0 means none. At 60 fps the period is 16.67 ms, so 17 ms of work is just long
    // enough to need no sleep.
    for (const auto &[limit, work] : {std::pair<u32, double>{0, 0.010}, {0, 0.0}, {60, 0.020}, {60, 0.017}}) {
        SCOPED_TRACE(testing::Message() << limit << " fps, " << work << " s of work");
        const LimitedFrame f = limited_frame(limit, work);
        EXPECT_TRUE(f.sleeps.empty());
        EXPECT_NEAR(f.measured, work, 1e-6);
    }
}

TEST(FrameLimiter, ElapsedSecondsMovesTheStampToNow) {
    FakeFrameClock clock;
    i64 stamp = i64(clock.counter());
    FakeFrameClock::advance(0.25);
    EXPECT_DOUBLE_EQ(elapsed_seconds(stamp), 0.25);
    EXPECT_EQ(stamp, i64(clock.counter()));
    EXPECT_DOUBLE_EQ(elapsed_seconds(stamp), 0.0);
}

// Parsing and building the constant configuration use the default allocator, so these tests need
// the global allocators that the plain tests above do without.
class FrameLimitSettingsTest : public WithGlobalAllocators {};

TEST_F(FrameLimitSettingsTest, AWindowOnADisplayStartsLimitedToItsRefreshRateUnlessTheSettingsSay) {
    const struct {
        const char *platform;
        u32 refresh_rate, limit;
    } cases[] = {
        {"", 60, 60},                     // a display: its rate
        {"", 0, 0},                       // headless: no limit
        {"frame_limit = 30", 144, 30},    // the settings' limit
        {"frame_limit = 0", 60, 0},       // none asked for
        {"frame_limit = 30", 0, 30},      // a limit asked for headless too
        {"frame_limit = -5", 75, 75},     // not a limit: the display's
        {"frame_limit = \"30\"", 60, 60}, // a string is no number
    };
    for (const auto &c : cases) {
        const ConfigValue value = parsed(c.platform);
        const MemoryBlock block = make_const_config(memory_globals::default_allocator(), value);
        EXPECT_EQ(initial_frame_limit(ConstConfigItem::root(block.pointer), c.refresh_rate), c.limit)
            << c.platform << " at " << c.refresh_rate;
        memory_globals::default_allocator().deallocate(block.pointer);
    }
}

TEST(FrameRateLog, OneLineEachPeriodWithTheMeanAndTheSlowestFrame) {
    LogCapture log;
    FrameRateLog rate;
    // This frame is dropped, not saved up: it is missing from the 1.25 s total reported below.
    rate.add(0.5f); // off: no line
    rate.period = 1.0f;
    // These add up to 0.875 s, just under the period.
    for (float frame : {0.25f, 0.5f, 0.125f})
        rate.add(frame);
    EXPECT_EQ(log.text().find("Frame rate"), std::string::npos) << "not a whole period yet";
    // The total becomes 1.25 s over four frames: 4 / 1.25 = 3.2 frames a second and 312.5 ms on
    // average. The line covers the time that really passed, not the nominal 1 s.
    rate.add(0.375f);
    const std::string text = log.text();
    EXPECT_NE(
        text.find("[Application] Frame rate: 3.2 frames a second over 1.25 s (frame 312.5 ms on average, "
                  "500.0 ms at most)"),
        std::string::npos)
        << text;
    rate.add(0.25f);
    EXPECT_EQ(log.text(), text) << "the next period starts afresh";
}

} // namespace
} // namespace tarrowen::test
