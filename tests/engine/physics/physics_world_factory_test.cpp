/*
 * Checks that the world factory passes its step settings on to the world, and that reads from a
 * memory stream continue where the last one stopped.
 */
#include "engine/physics/physics_world_factory.h"
#include "physics_test_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using PhysicsWorldFactoryTest = PhysicsTest;

TEST_F(PhysicsWorldFactoryTest, TheWorldIsMadeInTheSdksContextWithTheGivenSteps) {
    PhysicsStepSettings steps;
    steps.max_substeps = 3;
    // Kept in the fixture's member so that the fixture destroys it.
    world = physics::make_physics_world(sdk, lines, nullptr, steps);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->step_settings.max_substeps, 3);
}

TEST(MemoryInputStream, ReadsFollowOneAnother) {
    u8 bytes[12];
    for (u8 i = 0; i < 12; ++i)
        bytes[i] = i;
    MemoryInputStream stream(bytes, sizeof bytes);
    u8 first[4], second[8];
    // The reads of 4 and 8 bytes use up all 12, so the next one gives 0.
    EXPECT_EQ(stream.read(first, 4), 4u);
    EXPECT_EQ(stream.read(second, 8), 8u);
    EXPECT_THAT(first, testing::ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(second, testing::ElementsAre(4, 5, 6, 7, 8, 9, 10, 11));
    EXPECT_EQ(stream.read(first, 1), 0u); // bounded: nothing past the data
}

} // namespace
} // namespace tarrowen::test
