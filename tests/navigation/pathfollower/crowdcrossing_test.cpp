#include "navigation/support/basesystemtest.h"
#include "navigation/support/crowdcrossing.h"

using namespace Ostra;

namespace {

class CrowdCrossingTest : public navtest::BaseSystemTest {};

} // namespace

// Every bot of a dense crossing arrives within 1.5 times the simulated time Detour's crowd takes
// over the same mesh and trips (bench/nav_crowd_crossing: 460 frames for 100 agents, 715 for 200).
// Stalls showed as bots led back to a target they had passed, or circling their goal.
TEST_F(CrowdCrossingTest, EveryBotArrivesWithinTheReferenceBudget) {
    const struct {
        int bots;
        int budget; // frames of 1/30 s
    } cases[] = {{100, 690}, {200, 1072}};
    const navtest::CrowdCrossing scene = navtest::CrowdCrossing::Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bots);
        navtest::CrowdCrossingWorld crowd(scene, c.bots);
        ASSERT_TRUE(crowd.AllPathsRequested());
        int arrived = 0;
        EXPECT_GT(crowd.FramesUntilAllArrive(c.budget, &arrived), 0);
        EXPECT_EQ(arrived, c.bots);
    }
}
