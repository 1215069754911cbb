#include "navigation/pathfollower/botonmesh.h"

#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"

using namespace Ostra;
using navtest::P;

namespace {

using Shortcut = TraverseLogicShortcutTrajectory<DefaultTraverseLogic>;

class TargetOnPathTest : public navtest::BotOnMeshTest {
protected:
    void SetUp() override {
        BotOnMeshTest::SetUp();
        Row({1});
        NewBot(P(2, 20));
        trajectory.Adopt(new Trajectory(bot.Get()));
        shortcut.Adopt(new Shortcut(trajectory.Get()));
        trajectory->SetShortcutTrajectory(shortcut.Get());
    }
    void Release() override {
        shortcut.Reset();
        trajectory.Reset();
    }
    // The target on node i of the followed path, located in its events.
    TargetOnPath OnNode(Path *path, u32 node) {
        TargetOnPath target;
        target.m_positionOnLivePath.SetEventList(&Events());
        target.m_positionOnLivePath.GetPositionOnPath().InitOnPathNode(path, node);
        target.m_positionOnLivePath.ComputeEventIndex();
        target.m_targetStatus = TargetOnPath::Status_FromPath;
        return target;
    }
    u32 ForwardQueries() const {
        return database->m_queryStatistics
            .callCountPerCategory[PerformQueryStat_TargetOnPathShortcutForward][QueryType_RayCanGo];
    }
    Ptr<Trajectory> trajectory;
    Ptr<Shortcut> shortcut;
};

TEST_F(TargetOnPathTest, ATargetOnTheUpperBoundStays) {
    Ptr<Path> path = Follow({P(2, 20), P(12, 20), P(22, 20)});
    shortcut->m_target = OnNode(path.Get(), 2);
    ASSERT_TRUE(shortcut->m_target.m_positionOnLivePath.IsOnUpperBound());
    shortcut->ComputeTargetOnPath(0.1f);
    EXPECT_EQ(shortcut->m_target.m_positionOnLivePath.GetPositionOnPath().GetIndex(), 2u);
    EXPECT_EQ(shortcut->m_target.m_targetStatus, TargetOnPath::Status_Visible);
}

TEST_F(TargetOnPathTest, CandidatesBeyondTheForwardDistanceAreNotQueried) {
    Follow({P(2, 20), P(12, 20)});
    TargetOnPathComputer<DefaultTraverseLogic> computer(bot->GetConfig()->m_shortcutTrajectoryConfig);
    const u32 before = ForwardQueries();
    float cost = -1.0f;
    EXPECT_EQ(computer.ComputeCostToPosition(bot.Get(), P(12.5f, 20), 0, cost), 3);
    EXPECT_EQ(ForwardQueries(), before);
    EXPECT_EQ(cost, -1.0f);
    EXPECT_EQ(computer.ComputeCostToPosition(bot.Get(), P(11.5f, 20), 0, cost), 0);
    EXPECT_EQ(ForwardQueries(), before + 1);
    EXPECT_NEAR(cost, 9.5f, 1e-3f);
}

TEST_F(TargetOnPathTest, ANearTargetBeforeAnEdgeOffTheMeshJumpsAlongIt) {
    const struct {
        float end; // of the edge leaving the mesh
        float x;   // of the target afterwards
    } cases[] = {{40.0f, 22.0f}, {16.0f, 16.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end);
        Ptr<Path> path = Follow({P(2, 20), P(12, 20), P(c.end, 20)}, 0.0f,
                                {PathEdgeType_OnNavMesh, PathEdgeType_FromNavMeshToOutside});
        MoveBot(P(12, 20.2f));
        TargetOnPath target = OnNode(path.Get(), 1);
        TargetOnPathComputer<DefaultTraverseLogic> computer(bot->GetConfig()->m_shortcutTrajectoryConfig);
        EXPECT_EQ(computer.UpdateTargetWithoutShortcut(bot.Get(), target, 0.1f, false), 1);
        EXPECT_NEAR(target.m_positionOnLivePath.GetPositionOnPath().GetPosition().x, c.x, 1e-3f);
        EXPECT_EQ(target.m_targetStatus, TargetOnPath::Status_Unconfirmed);
        // Kept where it is when it is to be kept.
        TargetOnPath kept = OnNode(path.Get(), 1);
        computer.UpdateTargetWithoutShortcut(bot.Get(), kept, 0.1f, true);
        EXPECT_EQ(kept.m_positionOnLivePath.GetPositionOnPath().GetIndex(), 1u);
    }
}

} // namespace
