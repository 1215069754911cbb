/*
 * Runs path following for a bot on a small mesh and checks how the validity interval of its live
 * path grows and what the interval's status does to the bot's progress. The fixture sets up mesh,
 * bot, follower and a recording observer, and NewPath leaves the bot with a path of which nothing
 * is validated yet. One test goes frame by frame through the follower's Update, where each frame
 * builds on the interval left by the one before. The other writes statuses by hand and calls
 * UpdateValidityInterval directly, with a null observer.
 */
#include "navigation/pathfollower/botonmesh.h"

#include "wendralruntime/pathfollower/pathprogresscomputer.h"

#include <vector>

using namespace Ostra;
using navtest::P;

namespace {

struct Heard {
    u32 first;
    bool merged;
};

// Keeps additions and clears in two separate lists, each in call order; how the two kinds
// interleave is not recorded.
struct RecordingObserver final : PathEventListObserver {
    void OnEventsAdded(Bot *, PathValidityInterval *, u32 first, bool merged) override {
        added.push_back({first, merged});
    }
    void OnEventListCleared(Bot *, PathValidityInterval *, i32 reason) override { cleared.push_back(reason); }
    std::vector<Heard> added;
    std::vector<i32> cleared;
};

class ProgressComputerTest : public navtest::BotOnMeshTest {
protected:
    void SetUp() override {
        BotOnMeshTest::SetUp();
        Row({1, 1, 1});
        NewBot(P(2, 2));
        follower.Adopt(new TraverseLogicPathFollower<DefaultTraverseLogic>());
        observer.Adopt(new RecordingObserver());
        follower->SetEventListObserver(observer.Get());
    }
    // A straight path of 10 m edges from x = 2 to x = 112, progress on its first node.
    Ptr<Path> NewPath() {
        std::vector<Vec3f> nodes;
        for (int i = 0; i <= 11; ++i)
            nodes.push_back(P(2.0f + 10.0f * float(i), 2));
        Ptr<Path> path = Follow(nodes, 1.0f);
        PositionOnPath start;
        start.InitOnPathNode(path.Get(), 0);
        // Interval and progress are emptied before the start position is written, so the next
        // update finds a known position but no validated stretch and no events from earlier.
        bot->m_livePath.m_validityInterval.Clear();
        bot->m_progressOnPath.Clear();
        bot->m_progressOnPath.GetPositionOnPath() = start;
        bot->m_progressOnPathStatus = ProgressOnPathStatus_None;
        return path;
    }
    PathValidityInterval &Interval() { return bot->m_livePath.m_validityInterval; }
    void Release() override {
        // The follower goes first because SetUp handed it the observer's raw pointer.
        follower.Reset();
        observer.Reset();
    }
    Ptr<TraverseLogicPathFollower<DefaultTraverseLogic>> follower;
    Ptr<RecordingObserver> observer;
};

TEST_F(ProgressComputerTest, ANewPathIsValidatedFiftyMetresAheadThenExtended) {
    Ptr<Path> path = NewPath();
    // The request must be pending here, or finding it gone after the update would prove nothing.
    ASSERT_TRUE(bot->IsValidityRecomputationRequested());
    follower->Update(bot.Get(), 0.1f);
    // max(50, 10) ahead of the progress: the interval stops on the node 50 m on.
    EXPECT_EQ(Interval().m_validityStatus, PathValidityStatus_Extendable);
    EXPECT_NEAR(Interval().m_upperBound.GetPosition().x, 52.0f, 1e-3f);
    EXPECT_FALSE(bot->IsValidityRecomputationRequested());
    EXPECT_TRUE(bot->m_validityIntervalUpdated);
    ASSERT_EQ(observer->added.size(), 1u);
    EXPECT_EQ(observer->added[0].first, 0u);
    EXPECT_FALSE(observer->added[0].merged);
    EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_Computed);
    EXPECT_EQ(bot->GetContextValue(), 0.0f);

    // The next frame extends it; the node event of the old upper bound merges into the new one.
    const u32 before = Interval().m_eventList.GetEventCount();
    follower->Update(bot.Get(), 0.1f);
    EXPECT_EQ(Interval().m_validityStatus, PathValidityStatus_Extendable);
    // Another 50 m from x = 52 ends on the node at x = 102. The path runs on to x = 112, so 10 m
    // are left and the status is still extendable.
    EXPECT_NEAR(Interval().m_upperBound.GetPosition().x, 102.0f, 1e-3f);
    ASSERT_EQ(observer->added.size(), 2u);
    EXPECT_TRUE(observer->added[1].merged);
    // A merged addition starts before the old end of the list: with 8 events before, the reported
    // index would be 6, so the last two old entries belong to the changed range.
    EXPECT_EQ(observer->added[1].first, before - 2);

    // A rebuild tells the observer the list was cleared.
    bot->RequestPathValidityCheck();
    follower->Update(bot.Get(), 0.1f);
    // Exactly one entry also shows that neither the first computation nor the extension reported a
    // clear.
    EXPECT_EQ(observer->cleared, std::vector<i32>{2});
}

TEST_F(ProgressComputerTest, StatusesOfTheIntervalDecideWhatHappensToTheProgress) {
    Ptr<Path> path = NewPath();
    follower->Update(bot.Get(), 0.1f);
    const u32 events = Interval().m_eventList.GetEventCount();
    PathEventListObserver *none = nullptr;
    PathFollowingTraverseLogicRecord record;
    for (const i32 status : {1, 6, 7, 8}) {
        SCOPED_TRACE(status);
        Interval().m_validityStatus = status;
        // Set again on each turn, so that a change made under one status cannot carry over into
        // the next.
        bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
        PathProgressComputer<DefaultTraverseLogic>::UpdateValidityInterval(bot.Get(), none, record);
        EXPECT_EQ(Interval().m_eventList.GetEventCount(), events);
        EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_Computed);
    }
    // A failed position loses the progress and its event index. It runs before the NotComputed
    // case, which leaves the position itself undefined.
    Interval().m_validityStatus = PathValidityStatus_PositionFailed;
    PathProgressComputer<DefaultTraverseLogic>::UpdateValidityInterval(bot.Get(), none, record);
    EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_Lost);
    EXPECT_EQ(bot->m_progressOnPath.GetEventListIndex(), PositionOnLivePath::NoIndex);

    Interval().m_validityStatus = PathValidityStatus_NotComputed;
    PathProgressComputer<DefaultTraverseLogic>::UpdateValidityInterval(bot.Get(), none, record);
    EXPECT_EQ(bot->m_progressOnPathStatus, ProgressOnPathStatus_None);
    EXPECT_EQ(bot->m_progressOnPath.GetPositionOnPath().GetOnPathStatus(), OnPathStatus_Undefined);
}

} // namespace
