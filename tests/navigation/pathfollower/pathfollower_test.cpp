/*
 * Checks how a path follower moves a bot's progress along its live path. Each test lays out a row
 * of mesh, creates a bot and gives it a path with Follow, then sets the bot's previous and current
 * positions by hand and runs one computation. The outcome depends on the progress left by the
 * computation before and on its status, so tests that try several cases put both back each time.
 * The last test asks directly which path events a bot has to stop at.
 */
#include "navigation/pathfollower/botonmesh.h"

#include "wendralruntime/pathfollower/pathfollower.h"

using namespace Ostra;
using navtest::P;

namespace {

// Update does nothing, so the progress changes only when a test calls ComputeProgressOnPath.
struct TestPathFollower final : PathFollower {
    void Update(Bot *, float) override {}
};

// Refuses to let the bot leave an event until a test sets allow.
struct Crossing final : PathEventCrossingCheck {
    bool CanLeaveEvent(Bot *, const PositionOnLivePath &) override { return allow; }
    bool allow = false;
};

class ProgressTest : public navtest::BotOnMeshTest {
protected:
    void SetUp() override {
        BotOnMeshTest::SetUp();
        follower.Adopt(new TestPathFollower());
    }
    // Where the progress stands after one computation with the bot at `at`, coming from `from`.
    const PositionOnPath &ProgressAfter(const Vec3f &from, const Vec3f &at) {
        // Both positions are needed, because the distance between them tells whether the bot has
        // moved since the last computation. The reference returned is to the bot's own progress,
        // so a later call changes what it shows.
        bot->m_previousPosition = from;
        bot->m_position = at;
        follower->ComputeProgressOnPath(bot.Get());
        return bot->m_progressOnPath.GetPositionOnPath();
    }
    void Release() override { follower.Reset(); }
    Ptr<TestPathFollower> follower;
};

TEST_F(ProgressTest, TheProgressFollowsTheBotAlongThePath) {
    Row({1});
    NewBot(P(2, 2));
    const struct {
        const char *name;
        std::vector<Vec3f> nodes;
        Vec3f bot;
        u32 edge; // the edge to move on afterwards
        // An x of 0 means the position is not checked, only the edge.
        Vec3f progress;
    } cases[] = {
        // Past node 1 toward edge 1: the nearest point of edge 1.
        {"corner cut", {P(2, 2), P(12, 2), P(12, 12), P(22, 12)}, P(13, 5), 1, P(12, 5)},
        // Almost straight on: node 1 is passed exactly on the line across edge 0.
        {"before the perpendicular", {P(2, 2), P(12, 2), P(22, 2.5f)}, P(11.99f, 5), 0, P(11.99f, 2)},
        {"on the perpendicular", {P(2, 2), P(12, 2), P(22, 2.5f)}, P(12, 5), 1, P(0, 0)},
        // Behind the progress: nothing moves.
        {"behind", {P(2, 2), P(12, 2)}, P(1, 5), 0, P(2, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Follow(c.nodes);
        // Set after Follow, so that no case owes its result to an interval still marked for
        // recomputation.
        bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
        const PositionOnPath &progress = ProgressAfter(c.bot, c.bot);
        EXPECT_EQ(progress.GetEdgeIndexToMoveOn(), c.edge);
        if (c.progress.x != 0.0f) {
            EXPECT_NEAR(progress.GetPosition().x, c.progress.x, 1e-3f);
            EXPECT_NEAR(progress.GetPosition().y, c.progress.y, 1e-3f);
        }
        EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_Computed);
    }
}

TEST_F(ProgressTest, AStillBotIsProjectedAgainOnlyAfterAMoveOrOnAFreshInterval) {
    Row({1});
    // At (5, 5.5) the bot is 3.5 from edge 0 and 0.5 from edge 2. A new projection therefore jumps
    // to edge 2, and staying on edge 0 shows that none was made.
    NewBot(P(5, 5.5f));
    // A U-turn: the bot stands beside the start of edge 0 and nearer to edge 2.
    Ptr<Path> path = Follow({P(2, 2), P(12, 2), P(12, 6), P(2, 6)});
    PositionOnPath beside;
    beside.InitOnPathEdge(path.Get(), P(5, 2), 0);
    // The bot ends at the same place in each case; only where it came from and the status differ.
    // 0.005 from 5.495 to 5.5 is too short to count as a move, 1 from x = 4 is enough.
    const struct {
        const char *name;
        u32 status;
        Vec3f from;
        u32 edge;
    } cases[] = {
        {"still", ProgressOnPathStatus_Computed, P(5, 5.5f), 0},
        {"moved less than the minimal distance", ProgressOnPathStatus_Computed, P(5, 5.495f), 0},
        {"fresh interval", ProgressOnPathStatus_ToBeRecomputed, P(5, 5.5f), 2},
        {"moved", ProgressOnPathStatus_Computed, P(4, 5.5f), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that projects moves the progress to edge 2, so it is put back beside edge 0
        // before each one.
        PlaceProgress(beside);
        bot->m_progressOnPathStatus = c.status;
        EXPECT_EQ(ProgressAfter(c.from, P(5, 5.5f)).GetEdgeIndexToMoveOn(), c.edge);
        EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_Computed);
    }
    // A lost progress is left alone.
    PlaceProgress(beside);
    bot->m_progressOnPathStatus = ProgressOnPathStatus_Lost;
    // The bot stands right on edge 0 at x = 11, yet the progress keeps the 5 it was placed at.
    EXPECT_EQ(ProgressAfter(P(0, 0), P(11, 2)).GetPosition().x, 5.0f);
}

TEST_F(ProgressTest, AStopEventHoldsTheProgressEvenWhenTheBotOvershootsIt) {
    Row({1, 2}); // the NavTag changes at x = 40.96
    NewBot(P(30, 10));
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        Follow({P(30, 10), P(38, 10), P(50, 10), P(60, 10)});
        ASSERT_EQ(Events().GetEventCount(), 3u);
        PathEvent &change = Events().GetEvent(1);
        ASSERT_EQ(change.m_eventType, PathEventType_NavTagSwitch);
        // The flag is set on the event in the bot's live list, after Follow has built that list
        // and before the progress is computed, since Follow starts again for each round.
        change.m_stopFlag = 1;
        bot->m_stopOnPathEvents = stop;
        bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
        const PositionOnPath &progress = ProgressAfter(P(55, 10), P(55, 10));
        // The bot is already at x = 55, past the tag change at 40.96. With stops on, the progress
        // waits at the event; with stops off, it goes straight to the bot.
        EXPECT_NEAR(progress.GetPosition().x, stop ? change.m_positionOnPath.GetPosition().x : 55.0f, 1e-3f);
        if (stop) {
            EXPECT_EQ(bot->m_progressOnPath.GetOnEventListStatus(), OnEventListStatus_OnEvent);
            // It stays there until the crossing check lets it go.
            Ptr<Crossing> crossing;
            crossing.Adopt(new Crossing());
            follower->SetEventCrossingCheck(crossing.Get());
            EXPECT_NEAR(ProgressAfter(P(55, 10), P(58, 10)).GetPosition().x,
                        change.m_positionOnPath.GetPosition().x, 1e-3f);
            crossing->allow = true;
            EXPECT_NEAR(ProgressAfter(P(55, 10), P(58, 10)).GetPosition().x, 58.0f, 1e-3f);
            // The crossing check is local to this block while the follower lives on, so it is
            // taken off before the next round.
            follower->SetEventCrossingCheck(nullptr);
        }
    }
}

TEST_F(ProgressTest, TheUpperBoundIsNeverLeft) {
    Row({1});
    NewBot(P(2, 2));
    // Validated over one edge only: the upper bound is node 1 and more may follow.
    Ptr<Path> path = Follow({P(2, 2), P(12, 2), P(22, 2), P(32, 2)}, 1.0f);
    ASSERT_EQ(bot->m_livePath.m_validityInterval.m_upperBound.GetIndex(), 1u);
    PositionOnPath upper;
    upper.InitOnPathNode(path.Get(), 1);
    PlaceProgress(upper);
    ASSERT_TRUE(bot->m_progressOnPath.IsOnUpperBound());
    // The bot is at x = 20, 8 past node 1, but the progress may not go beyond what has been
    // validated. The status stays Computed because node 1 is not the end of the path.
    EXPECT_EQ(ProgressAfter(P(20, 2), P(20, 2)).GetIndex(), 1u);
    EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_Computed);

    // At the path's end the status says so.
    path = Follow({P(2, 2), P(12, 2)});
    upper.InitOnPathNode(path.Get(), 1);
    PlaceProgress(upper);
    ProgressAfter(P(12, 2), P(12, 2));
    EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_AtEndOfLivePath);
}

TEST_F(ProgressTest, StopEventsAreThoseTheBotMustHandle) {
    Row({1});
    NewBot(P(2, 2));
    // The middle edge is on the graph, so node 1 goes from mesh to graph and node 2 from graph to
    // mesh. The same event type at these two nodes can then give different answers.
    Ptr<Path> path = Follow({P(2, 2), P(12, 2), P(12, 6), P(2, 6)}, 0.0f,
                            {PathEdgeType_OnNavMesh, PathEdgeType_OnNavGraph, PathEdgeType_OnNavMesh});
    const struct {
        const char *name;
        bool botStops;
        i32 stopFlag;
        PathEventType type;
        u32 node;
        bool must;
    } cases[] = {
        {"flag clear", false, 1, PathEventType_LeaveNavMesh, 1, false},
        {"stop flag", true, 1, PathEventType_OnNavMesh, 1, true},
        {"leaves the mesh", true, 0, PathEventType_LeaveNavMesh, 1, true},
        {"mesh to graph", true, 0, PathEventType_NavGraphVertex, 1, true},
        {"graph to mesh", true, 0, PathEventType_NavGraphVertex, 2, false},
        {"node on the mesh", true, 0, PathEventType_OnNavMesh, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bot->m_stopOnPathEvents = c.botStops;
        // The event is made by hand and is not in the live list: the answer needs only its
        // position, flag and type, along with the bot.
        PathEvent event;
        event.m_positionOnPath.InitOnPathNode(path.Get(), c.node);
        event.m_stopFlag = c.stopFlag;
        event.m_eventType = c.type;
        EXPECT_EQ(PathFollower::MustStopAtEvent(bot.Get(), event), c.must);
    }
}

} // namespace
