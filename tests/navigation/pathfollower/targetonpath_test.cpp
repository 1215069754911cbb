/*
 * Checks where a bot's shortcut target ends up on the path it follows, which candidates cost a ray
 * query, and what the checks draw. The fixture stands a bot at (2, 20) with a trajectory and a
 * shortcut that refer to each other. Each test has the bot follow a short path, then runs either
 * the shortcut or a TargetOnPathComputer built from the bot's shortcut configuration. Outcomes are
 * read from the target itself, from the database's query counters and from display lists caught by
 * a recording manager.
 */
#include "navigation/pathfollower/botonmesh.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

using namespace Ostra;
using navtest::P;

namespace {

using Shortcut = TraverseLogicShortcutTrajectory<DefaultTraverseLogic>;

// Holds the trajectory and its shortcut for each test. The shortcut is constructed from the
// trajectory and then registered in it, so the two are created in that order and released in the
// opposite one.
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
        // The event index is worked out from the event list and the position together, so both are
        // set before ComputeEventIndex runs.
        TargetOnPath target;
        target.m_positionOnLivePath.SetEventList(&Events());
        target.m_positionOnLivePath.GetPositionOnPath().InitOnPathNode(path, node);
        target.m_positionOnLivePath.ComputeEventIndex();
        target.m_targetStatus = TargetOnPath::Status_FromPath;
        return target;
    }
    // Counts the ray queries charged to the forward shortcut search. The tests compare it with an
    // earlier reading, so queries made during set-up don't matter.
    u32 ForwardQueries() const {
        return database->m_queryStatistics
            .callCountPerCategory[PerformQueryStat_TargetOnPathShortcutForward][QueryType_RayCanGo];
    }
    // Declared before the shortcut: members are destroyed in reverse order, which also drops the
    // shortcut first.
    Ptr<Trajectory> trajectory;
    Ptr<Shortcut> shortcut;
};

TEST_F(TargetOnPathTest, ATargetOnTheUpperBoundStays) {
    Ptr<Path> path = Follow({P(2, 20), P(12, 20), P(22, 20)});
    // Node 2 is the path's last, so the target has no room left to advance. Only its status
    // changes, from Status_FromPath to Status_Visible.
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
    // With the bot at x = 2 this candidate is 10.5 away. Result 3 means it was turned down on
    // distance alone: no ray is counted and cost keeps the -1 it came with.
    EXPECT_EQ(computer.ComputeCostToPosition(bot.Get(), P(12.5f, 20), 0, cost), 3);
    EXPECT_EQ(ForwardQueries(), before);
    EXPECT_EQ(cost, -1.0f);
    // 11.5 - 2 = 9.5 is within the distance, so one ray is spent, and for this straight clear line
    // the cost equals the distance.
    EXPECT_EQ(computer.ComputeCostToPosition(bot.Get(), P(11.5f, 20), 0, cost), 0);
    EXPECT_EQ(ForwardQueries(), before + 1);
    EXPECT_NEAR(cost, 9.5f, 1e-3f);
    // The comparison includes the limit itself: a candidate at 2 + limit still gets its ray, which
    // brings the count to two.
    const float limit = bot->GetConfig()->m_shortcutTrajectoryConfig.m_avoidanceLookAheadDistance;
    EXPECT_EQ(computer.ComputeCostToPosition(bot.Get(), P(2 + limit, 20), 0, cost), 0); // exactly at it
    EXPECT_EQ(ForwardQueries(), before + 2);
}

TEST_F(TargetOnPathTest, ACheckedCandidateIsDrawnInTheColourOfItsRay) {
    Follow({P(2, 20), P(12, 20)});
    TargetOnPathComputer<DefaultTraverseLogic> computer(bot->GetConfig()->m_shortcutTrajectoryConfig);
    navtest::RecordingVisualDebugServer server;
    navtest::RecordingDisplayListManager manager(&server);
    const struct {
        Vec3f candidate;
        i32 marginMode;
        VisualColor color;
        size_t capsules;
    } cases[] = {{P(11.5f, 20), 0, VisualColor(0, 255, 0), 0}, {P(-5, 20), 5, VisualColor(255, 0, 0), 1}};
    for (const auto &c : cases) {
        manager.committed.clear();
        float cost = 0.0f;
        {
            // The inner block matters: the list is committed when the scope object is destroyed,
            // and the assertions below need it committed.
            DisplayListScope list(&manager, true);
            list.SetNameAndGroup("Candidate", "TargetOnPath");
            EXPECT_NE(computer.ComputeCostToPosition(bot.Get(), c.candidate, c.marginMode, cost, &list), 3);
        }
        ASSERT_EQ(manager.committed.size(), 1u);
        const auto lines = manager.committed[0].ShapesOfKind(DisplayShape_Line);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]->color.m_lineColor, c.color);
        // Params 3 to 5 of a line are its end point, so this checks that the second line, the
        // marker, ends 1 above the candidate.
        EXPECT_EQ(lines[1]->params[5], c.candidate.z + 1.0f);
        const auto capsules = manager.committed[0].ShapesOfKind(DisplayShape_Capsule);
        ASSERT_EQ(capsules.size(), c.capsules);
        if (c.capsules) {
            EXPECT_FLOAT_EQ(capsules[0]->params[6], 30.0f * database->m_genMetrics.integerPrecision);
            EXPECT_EQ(capsules[0]->params[7], 24.0f);
            EXPECT_EQ(capsules[0]->color.m_triangleColor, VisualColor(168, 51, 54, 0));
            EXPECT_EQ(capsules[0]->color.m_lineColor, c.color);
        }
    }
}

TEST_F(TargetOnPathTest, TheComputerDrawsItsChecksOnlyAtTheDetailedDebugLevel) {
    Ptr<Path> path = Follow({P(2, 20), P(6, 20), P(22, 20)});
    navtest::RecordingDisplayListManager manager;
    DisplayListManager *own = world->GetDisplayListManager();
    world->SetDisplayListManager(&manager);
    const float precision = database->m_genMetrics.integerPrecision;
    for (const i32 level : {1, 2}) {
        SCOPED_TRACE(level);
        manager.committed.clear();
        bot->SetVisualDebugLevel(level);
        // A fresh target for each level, because the computation moves the one it is given.
        TargetOnPath target = OnNode(path.Get(), 1);
        TargetOnPathComputer<DefaultTraverseLogic> computer(bot->GetConfig()->m_shortcutTrajectoryConfig);
        EXPECT_EQ(computer.ComputeTargetOnPath(bot.Get(), target, 0.1f, false), 1);
        EXPECT_GT(target.m_positionOnLivePath.GetPositionOnPath().GetPosition().x, 6.0f); // pushed forward
#ifdef WENDRAL_DEV
        // Level 1 has to give the same result and position as level 2, checked above, but must
        // commit no list at all.
        if (level != 2) {
            EXPECT_TRUE(manager.committed.empty());
            continue;
        }
        for (const navtest::CommittedList &list : manager.committed) {
            EXPECT_EQ(list.group, "TargetOnPath");
            EXPECT_EQ(list.elementId, bot->GetRegistryIndex());
        }
        // The visible target: its ray in green and the marker above it, no margin.
        ASSERT_EQ(manager.Named("VisibilityCheck").size(), 1u);
        const navtest::CommittedList &visibility = *manager.Named("VisibilityCheck")[0];
        ASSERT_EQ(visibility.ShapesOfKind(DisplayShape_Line).size(), 2u);
        // The ray ends at x = 6, the target's node: visibility is checked where the target stood
        // before it was pushed forward.
        EXPECT_EQ(visibility.shapes[0].params[3], 6.0f);
        EXPECT_EQ(visibility.shapes[0].color.m_lineColor, VisualColor(0, 255, 0));
        EXPECT_TRUE(visibility.ShapesOfKind(DisplayShape_Capsule).empty());
        // Every forward candidate queried, each with the band of margin mode 4.
        ASSERT_EQ(manager.Named("ValidCandidate").size(), 1u);
        const navtest::CommittedList &candidates = *manager.Named("ValidCandidate")[0];
        const auto capsules = candidates.ShapesOfKind(DisplayShape_Capsule);
        ASSERT_FALSE(capsules.empty());
        EXPECT_EQ(candidates.ShapesOfKind(DisplayShape_Line).size(), 2 * capsules.size());
        for (const navtest::DrawnShape *capsule : capsules)
            EXPECT_FLOAT_EQ(capsule->params[6], 35.0f * precision);
        EXPECT_TRUE(manager.Named("BackwardSearch").empty()); // the target was visible
#endif
    }
    world->SetDisplayListManager(own);
}

// Along the mesh's border, closer to it than the margin, the target is not seen with that margin:
// the search back along the path draws its scan, each sample it tried in red.
TEST_F(TargetOnPathTest, AHiddenTargetDrawsItsBackwardSearch) {
    const float margin = 30.0f * database->m_genMetrics.integerPrecision; // of margin mode 5
    // Half of 30 units is 15 from the border, less than both the 30 of mode 5 and the 35 drawn for
    // mode 4, so either margin hides the target.
    const float y = 40.96f - 0.5f * margin;
    MoveBot(P(2, y));
    Ptr<Path> path = Follow({P(2, y), P(6, y), P(12, y)});
    navtest::RecordingDisplayListManager manager;
    DisplayListManager *own = world->GetDisplayListManager();
    world->SetDisplayListManager(&manager);
    bot->SetVisualDebugLevel(2);
    TargetOnPath target = OnNode(path.Get(), 2);
    target.m_marginMode = 4;
    TargetOnPathComputer<DefaultTraverseLogic> computer(bot->GetConfig()->m_shortcutTrajectoryConfig);
    computer.ComputeTargetOnPath(bot.Get(), target, 0.1f, true);
    // Put back before the assertions: a failed ASSERT leaves the test at once, and the world would
    // keep a pointer to the destroyed local manager.
    world->SetDisplayListManager(own);
#ifdef WENDRAL_DEV
    ASSERT_EQ(manager.Named("VisibilityCheck").size(), 1u);
    const navtest::CommittedList &visibility = *manager.Named("VisibilityCheck")[0];
    EXPECT_EQ(visibility.shapes[0].color.m_lineColor, VisualColor(255, 0, 0));
    EXPECT_EQ(visibility.ShapesOfKind(DisplayShape_Capsule).size(), 1u);
    ASSERT_EQ(manager.Named("BackwardSearch").size(), 1u);
    const navtest::CommittedList &search = *manager.Named("BackwardSearch")[0];
    EXPECT_EQ(search.group, "TargetOnPath");
    const auto points = search.ShapesOfKind(DisplayShape_Point);
    ASSERT_GE(points.size(), 3u);           // both ends, then the samples tried
    EXPECT_EQ(points[0]->params[0], 12.0f); // the far end: the target
    EXPECT_EQ(points[2]->color.m_lineColor, VisualColor(255, 0, 0));
    // One line for each sample tried; the two end points have none, hence the 2 taken off.
    EXPECT_EQ(search.ShapesOfKind(DisplayShape_Line).size(), points.size() - 2);
#endif
}

TEST_F(TargetOnPathTest, ANearTargetBeforeAnEdgeOffTheMeshJumpsAlongIt) {
    const struct {
        float end; // of the edge leaving the mesh
        // The target starts at x = 12 and jumps 10 along the edge, to 22 when the edge runs to 40.
        // The edge ending at 16 is only 4 long, so the jump stops at its end.
        float x;   // of the target afterwards
    } cases[] = {{40.0f, 22.0f}, {16.0f, 16.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end);
        Ptr<Path> path = Follow({P(2, 20), P(12, 20), P(c.end, 20)}, 0.0f,
                                {PathEdgeType_OnNavMesh, PathEdgeType_FromNavMeshToOutside});
        // Only 0.2 beside the target's node, which makes the target a near one.
        MoveBot(P(12, 20.2f));
        TargetOnPath target = OnNode(path.Get(), 1);
        TargetOnPathComputer<DefaultTraverseLogic> computer(bot->GetConfig()->m_shortcutTrajectoryConfig);
        EXPECT_EQ(computer.UpdateTargetWithoutShortcut(bot.Get(), target, 0.1f, false), 1);
        EXPECT_NEAR(target.m_positionOnLivePath.GetPositionOnPath().GetPosition().x, c.x, 1e-3f);
        // The jump is made without a visibility result, so the status is neither Status_Visible
        // nor the initial Status_FromPath.
        EXPECT_EQ(target.m_targetStatus, TargetOnPath::Status_Unconfirmed);
        // Kept where it is when it is to be kept.
        TargetOnPath kept = OnNode(path.Get(), 1);
        computer.UpdateTargetWithoutShortcut(bot.Get(), kept, 0.1f, true);
        EXPECT_EQ(kept.m_positionOnLivePath.GetPositionOnPath().GetIndex(), 1u);
    }
}

} // namespace
