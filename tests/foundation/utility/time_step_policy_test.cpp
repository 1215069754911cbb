/*
 * Feeds frame times to TimeStepPolicy::update and checks the step it derives from them. A measured
 * time is clamped, scaled and clamped again, with smoothing, debt, a one-off jump or fixed
 * stepping added when in use. The policy carries history, debt and remainder from one update to
 * the next, so the order of calls within a test matters. Most tests start from plain() and then
 * set the options they examine.
 */
#include "foundation/utility/time_step_policy.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;

namespace {

// Every option off, ranges wide open.
TimeStepPolicy plain() {
    TimeStepPolicy p;
    p.smoothing = 0;
    p.external_max = 1.0f;
    p.system_max = 1.0f;
    return p;
}

TEST(TimeStepPolicy, StartsWithTheApplicationDefaults) {
    TimeStepPolicy p;
    EXPECT_EQ(p.fixed, 0u);
    EXPECT_EQ(p.throttle_fps, 0u);
    EXPECT_EQ(p.smoothing, 1);
    EXPECT_EQ(p.history_frames, 11u);
    EXPECT_EQ(p.outliers, 2u);
    EXPECT_FLOAT_EQ(p.lerp, 0.1f);
    EXPECT_EQ(p.debt_frames, 0u);
    EXPECT_EQ(p.external_min, 0.0f);
    EXPECT_FLOAT_EQ(p.external_max, 0.2f);
    EXPECT_EQ(p.external_multiplier, 1.0f);
    EXPECT_FLOAT_EQ(p.system_max, 0.2f);
    EXPECT_EQ(p.history_count, 0u);
}

TEST(TimeStepPolicy, WithEverythingOffTheStepIsTheMeasuredTime) {
    TimeStepPolicy p = plain();
    for (float dt : {0.016f, 0.5f, 0.0f}) {
        p.update(dt);
        EXPECT_EQ(p.step, dt);
        EXPECT_EQ(p.step_count, 1u);
        EXPECT_EQ(p.alpha, 0.0f);
    }
}

TEST(TimeStepPolicy, ClampsScalesAndClampsAgain) {
    struct Case {
        float dt, step;
    };
    // Traced for 0.5: the external maximum cuts it to 0.3, the multiplier makes 0.6 and the system
    // maximum cuts that to 0.2. Negative time and NaN both become the external minimum 0.01,
    // doubled to 0.02.
    const Case cases[] = {{0.05f, 0.1f}, {0.5f, 0.2f}, {-1.0f, 0.02f}, {NAN, 0.02f}};
    for (const Case &c : cases) {
        TimeStepPolicy p = plain();
        p.external_min = 0.01f;
        p.external_max = 0.3f;
        p.external_multiplier = 2.0f;
        p.system_min = 0.005f;
        p.system_max = 0.2f;
        p.update(c.dt);
        EXPECT_FLOAT_EQ(p.step, c.step) << c.dt;
    }
}

TEST(TimeStepPolicy, SmoothingBlendsTheMeanOfTheMiddleOnceTheHistoryIsFull) {
    TimeStepPolicy p = plain();
    p.smoothing = 1;
    p.history_frames = 5;
    p.outliers = 1;
    p.lerp = 0.5f;
    const std::vector<float> inputs = {0.01f, 0.02f, 0.9f, 0.03f, 0.04f, 0.05f, 0.06f, 0.001f};
    float previous = 0.0f;
    for (size_t frame = 0; frame < inputs.size(); ++frame) {
        p.update(inputs[frame]);
        float blended = inputs[frame];
        // Five samples exist from index 4 on. The first window sorts to 0.01, 0.02, 0.03, 0.04,
        // 0.9; dropping one outlier at each end leaves a mean of 0.03, untouched by the 0.9 spike.
        if (frame >= 4) {
            std::vector<float> last(inputs.begin() + long(frame) - 4, inputs.begin() + long(frame) + 1);
            std::sort(last.begin(), last.end());
            blended = (last[1] + last[2] + last[3]) / 3.0f;
        }
        // With no earlier step there is nothing to blend with, so the first frame is taken as
        // measured.
        const float expected = previous > 0.0f ? 0.5f * previous + 0.5f * blended : blended;
        EXPECT_NEAR(p.step, expected, 1e-6f) << "frame " << frame + 1;
        previous = p.step;
    }
}

TEST(TimeStepPolicy, AJumpAddsToOneStepAndIsNoDebt) {
    TimeStepPolicy p = plain();
    p.debt_frames = 4;
    p.update(0.1f);
    p.jump += 2.0f;
    p.update(0.1f);
    // 2.1 lies above system_max, which is 1.0 here, so the jump is added after the clamp.
    EXPECT_FLOAT_EQ(p.step, 2.1f);
    EXPECT_EQ(p.jump, 0.0f);
    EXPECT_EQ(p.debt, 0.0f);
    p.update(0.1f);
    EXPECT_FLOAT_EQ(p.step, 0.1f);
}

TEST(TimeStepPolicy, HeldBackTimeIsPaidBackAsDebt) {
    TimeStepPolicy p = plain();
    p.system_max = 0.1f;
    p.debt_frames = 2;
    p.update(0.3f); // 0.2 held back
    EXPECT_FLOAT_EQ(p.step, 0.1f);
    EXPECT_FLOAT_EQ(p.debt, 0.2f);
    p.update(0.0f); // pays 0.1 of it
    EXPECT_FLOAT_EQ(p.step, 0.1f);
    EXPECT_FLOAT_EQ(p.debt, 0.1f);
}

TEST(TimeStepPolicy, FixedModeCountsWholeStepsAndKeepsTheRest) {
    TimeStepPolicy p = plain();
    p.fixed = 1;
    p.fixed_fps = 10;
    // At 10 fps a step lasts 0.1: 0.25 holds two, and the 0.05 left over is half a step, hence
    // alpha 0.5.
    p.update(0.25f);
    EXPECT_EQ(p.step_count, 2u);
    EXPECT_FLOAT_EQ(p.step, 0.2f);
    EXPECT_NEAR(p.remainder, 0.05f, 1e-6f);
    EXPECT_NEAR(p.alpha, 0.5f, 1e-5f);
    p.update(0.06f); // 0.11 accumulated
    EXPECT_EQ(p.step_count, 1u);
    EXPECT_NEAR(p.alpha, 0.1f, 1e-5f);
    p.update(0.0f);
    EXPECT_EQ(p.step_count, 0u);
    EXPECT_EQ(p.step, 0.0f);
}

TEST(TimeStepPolicy, ClearHistoryForgetsButKeepsTheLastStep) {
    TimeStepPolicy p;
    p.debt_frames = 3;
    for (int i = 0; i < 12; ++i)
        p.update(0.5f);
    const float step = p.step;
    p.clear_history();
    EXPECT_EQ(p.history_count, 0u);
    EXPECT_EQ(p.history_index, 0u);
    EXPECT_EQ(p.debt, 0.0f);
    EXPECT_EQ(p.remainder, 0.0f);
    EXPECT_EQ(p.previous, 0.0f);
    EXPECT_EQ(p.step, step);
}

TEST(TimeStepPolicy, ScriptSizesBeyondTheHistoryStayInside) {
    TimeStepPolicy p = plain();
    p.smoothing = 1;
    // Both sizes exceed the storage, and the outliers exceed the history kept, so update has to
    // limit them before it indexes or averages.
    p.history_frames = 1000;
    p.outliers = 600;
    for (int i = 0; i < 40; ++i)
        p.update(0.01f);
    EXPECT_EQ(p.history_count, u32(TimeStepPolicy::MAX_HISTORY));
    EXPECT_FLOAT_EQ(p.step, 0.01f);
    // With no frames to average, the step must still be a finite number.
    p.history_frames = 0;
    p.update(0.02f);
    EXPECT_TRUE(std::isfinite(p.step));
}

} // namespace
