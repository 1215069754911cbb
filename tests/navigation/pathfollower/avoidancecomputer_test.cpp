/*
 * Checks two free functions behind avoidance without a world or a bot: one decides whether
 * colliders are collected this frame, the other turns a lasting stop into waiting and then forcing
 * through. Both take all they need as arguments, so each case is plain numbers. Only the force
 * passage timer carries over from one call to the next, which makes the order of those calls
 * matter.
 */
#include "wendralruntime/pathfollower/avoidancecomputer.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace Ostra;

TEST(AvoidanceComputer, CollectionTriggers) {
    struct Case {
        const char *name;
        bool requested;
        u32 period;
        u32 frame;
        float moved; // from the last collection, radius 15
        bool collects;
    };
    // The expected frames fit (frame + index) % period == 0: 3 + 1 = 4 collects, 4 + 1 = 5 does
    // not, even after a move of 20. Distance counts only with period 0, and strictly: 7.5 is
    // exactly half of 15 and does not collect.
    const Case cases[] = {
        {"period 4, index 1, frame 3", false, 4, 3, 0, true},
        {"period 4, index 1, frame 7", false, 4, 7, 0, true},
        {"period 4, index 1, frame 11", false, 4, 11, 0, true},
        {"period 4, index 1, frame 4", false, 4, 4, 20, false},
        {"period 4, index 1, frame 5", false, 4, 5, 0, false},
        {"requested", true, 4, 5, 0, true},
        {"period 0, still", false, 0, 3, 0, false},
        {"period 0, moved half the radius", false, 0, 3, 7.5f, false},
        {"period 0, moved beyond", false, 0, 3, 7.6f, true},
    };
    for (const Case &c : cases) {
        ColliderCollectorConfig config;
        config.m_collectionFramePeriod = c.period;
        EXPECT_EQ(
            ShouldCollectColliders(c.requested, config, c.frame, 1, Vec3f{0, 0, c.moved}, Vec3f{0, 0, 0}),
            c.collects)
            << c.name;
    }
    // Before the first collection the last position is unset: the bot counts as far from it.
    ColliderCollectorConfig still;
    // Period 0 leaves the decision to distance, so the FLT_MAX position alone must trigger the
    // collection.
    still.m_collectionFramePeriod = 0;
    EXPECT_TRUE(ShouldCollectColliders(false, still, 0, 0, Vec3f{}, Vec3f{FLT_MAX, FLT_MAX, FLT_MAX}));
}

// Wait 1 s, force 0.5 s, 0.25 s steps, the solver stopping the bot every frame.
TEST(AvoidanceComputer, ForcePassageWaitsThenForces) {
    AvoidanceConfig config;
    // Taken by reference and advanced by the call, so it must outlive the loop's iterations.
    float timer = 0.0f;
    const Vec2f desired{2, 0};
    // Four steps of 0.25 s reach the 1 s wait, yet the fifth frame still waits; two frames then
    // force, and frame 7 starts waiting again.
    const AvoidanceResult expected[] = {AvoidanceResult_WaitForcePassage, AvoidanceResult_WaitForcePassage,
                                        AvoidanceResult_WaitForcePassage, AvoidanceResult_WaitForcePassage,
                                        AvoidanceResult_WaitForcePassage, AvoidanceResult_ForcePassage,
                                        AvoidanceResult_ForcePassage,     AvoidanceResult_WaitForcePassage};
    for (u32 frame = 0; frame < 8; ++frame) {
        // Zeroed every frame, so an x of 2 can only come from the desired velocity written by this
        // call.
        Vec2f output{0, 0};
        const AvoidanceResult result =
            ApplyForcePassage(config, AvoidanceResult_Stop, 0.25f, timer, desired, output);
        EXPECT_EQ(result, expected[frame]) << frame;
        EXPECT_EQ(output.x, result == AvoidanceResult_ForcePassage ? 2.0f : 0.0f) << frame;
    }
    // Any other outcome, or force passage off, resets the timer and keeps the result.
    Vec2f output{0, 0};
    EXPECT_EQ(ApplyForcePassage(config, AvoidanceResult_Turn, 0.25f, timer, desired, output),
              AvoidanceResult_Turn);
    EXPECT_EQ(timer, 0.0f);
    config.m_enableForcePassage = false;
    // With the switch off, even a failed solve adds no time: the timer stays at 0 despite the 0.25
    // s step.
    EXPECT_EQ(ApplyForcePassage(config, AvoidanceResult_SolutionNotFound, 0.25f, timer, desired, output),
              AvoidanceResult_SolutionNotFound);
    EXPECT_EQ(timer, 0.0f);
}
