/*
 * Feeds samples into a fixed-size window and checks its average, extremes and next write slot
 * while it fills, after it wraps, and when its size is zero.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/querysystem/floatstat.h"

using namespace Ostra;

namespace {

class FloatStatTest : public navtest::BaseSystemTest {
protected:
    static void Push(FloatStat &stat, std::initializer_list<float> values) {
        for (float v : values) {
            stat.m_current = v;
            stat.Update();
        }
    }
};

TEST_F(FloatStatTest, FillingKeepsTheResetMinimum) {
    FloatStat stat;
    stat.Init("Spent", 300);
    Push(stat, {2, 4, 6});
    EXPECT_FLOAT_EQ(stat.m_average, 4.0f);
    EXPECT_EQ(stat.m_max, 6.0f);
    EXPECT_EQ(stat.m_maxIndex, 2u);
    // The smallest sample is 2, yet the minimum is still the 0 it had before the first update.
    EXPECT_EQ(stat.m_min, 0.0f);
    EXPECT_EQ(stat.m_nextIndex, 3u);
}

TEST_F(FloatStatTest, OverwritingTheMaximumRecomputesItOverTheWindow) {
    FloatStat stat;
    stat.Init("x", 3);
    Push(stat, {1, 5, 3, 1}); // full, slot 0 rewritten with the same value
    ASSERT_EQ(stat.m_maxIndex, 1u);
    ASSERT_EQ(stat.m_nextIndex, 1u);
    // The window holds 1, 5, 3 and the next slot is 1, so 2 replaces the 5. That leaves 1, 2, 3,
    // with the maximum 3 in slot 2.
    Push(stat, {2});
    EXPECT_EQ(stat.m_max, 3.0f);
    EXPECT_EQ(stat.m_maxIndex, 2u);
    EXPECT_TRUE(stat.m_windowFull);
}

TEST_F(FloatStatTest, AnEmptyWindowIgnoresUpdates) {
    FloatStat stat;
    stat.Init("none", 0);
    Push(stat, {5, 6});
    EXPECT_EQ(stat.m_average, 0.0f);
    EXPECT_EQ(stat.m_max, 0.0f);
    EXPECT_EQ(stat.m_nextIndex, 0u);
}

} // namespace
