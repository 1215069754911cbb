/*
 * Checks the timer's conversions with a fake clock in place of the system's, then checks the real
 * clock for plain forward movement.
 */
#include "wendralruntime/base/timer.h"

#include <gtest/gtest.h>

using namespace Ostra;

namespace {
struct FakeClock : TimerOverride {
    u32 ms = 0;
    i64 ticks = 0;
    i64 frequency = 1000000000;
    u32 GetTicksMs() override { return ms; }
    i64 GetRawTicks() override { return ticks; }
    i64 GetRawFrequency() override { return frequency; }
};

struct TimerTest : ::testing::Test {
    FakeClock clock;
    void SetUp() override { Timer::SetTimerOverride(&clock); }
    // The fake clock is a member of the fixture, so the timer must let go of it before the fixture
    // is destroyed.
    void TearDown() override { Timer::SetTimerOverride(nullptr); }
};
} // namespace

TEST_F(TimerTest, WrapFreeClockKeepsRisingAcrossTheMillisecondWrap) {
    clock.ms = 0xFFFFFFF0u;
    const u64 before = Timer::GetTicks();
    clock.ms = 5;
    const u64 after = Timer::GetTicks();
    EXPECT_GT(after, before);
    // It takes 0x10 ms to reach the wrap and 5 more after it: 21 ms, or 21000 in the timer's
    // microseconds.
    EXPECT_EQ(after - before, u64(0x10 + 5) * 1000);
    clock.ms = 6;
    EXPECT_EQ(Timer::GetTicks() - after, 1000u);
}

TEST_F(TimerTest, ProfileTicksStayExactBeyondTheProductRange) {
    // 30 days of nanosecond ticks: ticks * 1e6 is far beyond 64 bits.
    clock.ticks = i64(30) * 86400 * 1000000000;
    EXPECT_EQ(Timer::GetProfileTicks(), i64(30) * 86400 * 1000000);
    clock.frequency = 3;
    clock.ticks = 10;
    // 10 ticks at 3 per second are 3.33 seconds; the fraction of a microsecond is cut off.
    EXPECT_EQ(Timer::GetProfileTicks(), 3333333);
    EXPECT_EQ(Timer::GetRawFrequency(), 3);
}

TEST(Timer, SystemClockMovesForward) {
    const i64 a = Timer::GetProfileTicks();
    const u64 t = Timer::GetTicks();
    EXPECT_GE(Timer::GetProfileTicks(), a);
    EXPECT_GE(Timer::GetTicks(), t);
    EXPECT_GT(Timer::GetRawFrequency(), 0);
    EXPECT_GE(Timer::GetSeconds(), 0.0);
}
