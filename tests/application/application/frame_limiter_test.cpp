#include "application/application/frame_limiter.h"
#include "fake_frame_clock.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// A frame of `work` seconds since the last limiter call, then the limiter.
struct LimitedFrame {
    float measured;
    std::vector<u32> sleeps;
    double length; // by the clock, from the previous limiter call to the return
};

LimitedFrame limited_frame(u32 limit, double work) {
    FakeFrameClock clock;
    i64 limiter_counter = i64(clock.counter());
    FakeFrameClock::advance(work);
    const float measured = limit_frame_rate(limiter_counter, limit);
    EXPECT_EQ(limiter_counter, i64(clock.counter()));
    return {measured, FakeFrameClock::sleeps, FakeFrameClock::seconds() - 100.0};
}

TEST(FrameLimiter, SleepsWholeMillisecondsAndMeasuresAgainUntilTheFrameIsLongEnough) {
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
        ASSERT_GE(f.sleeps.size(), 2u) << "the millisecond left over is slept off too";
        EXPECT_EQ(f.sleeps[0], c.first_sleep);
        for (size_t i = 1; i < f.sleeps.size(); ++i)
            EXPECT_EQ(f.sleeps[i], 0u);
        EXPECT_GE(f.length, period - 1e-6);
        EXPECT_LT(f.length, period + 0.0002);
        EXPECT_NEAR(f.measured, f.length, 1e-5);
    }
}

TEST(FrameLimiter, NeverSleepsWithoutALimitOrWhenTheFrameIsLongEnough) {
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

} // namespace
} // namespace tarrowen::test
