/*
 * Follows a bot's live path from a launched search or an injected path to the path the bot
 * follows. A result first lands in the new-path slot, and ReplaceFollowedPathWithNewPath moves it
 * to the followed slot. While a query is launched, the live path's own observer takes the owner's
 * place but still passes completion on to it. The query status goes from 0 to 1 at launch and
 * returns to 0 when the result is taken over or cancelled; in between, further launches are
 * refused. World updates run the queued queries.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/fakequery.h"
#include "navigation/support/testastarquery.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/path/livepath.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/querysystem/defaultqueryqueueprovider.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <climits>
#include <string>

using namespace Ostra;
using navtest::CountingObserver;
using navtest::TestAStarQuery;

namespace {

// A bot of a one-database world (not added to its database: the world update leaves it alone)
// and a path finder whose result the test chooses.
class LivePathRequestTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = new World(1);
        BotInitConfig init;
        init.m_database = world->GetDatabase(0);
        bot.Adopt(new Bot(init));
        user.Adopt(new CountingObserver());
        query.Adopt(new TestAStarQuery());
        query->SetObserver(user.Get());
        path = MakePath(3);
    }
    void TearDown() override {
        // The bot, query, path and observer are released first, then the queues are emptied, and
        // the world goes last, as the bot and the queues depend on it.
        bot.Reset();
        query.Reset();
        path.Reset();
        user.Reset();
        world->ClearQueryQueues();
        delete world;
        BaseSystemTest::TearDown();
    }
    // Nodes lie one unit apart along x. A count of 0 gives a path without nodes, which injection
    // refuses.
    static Ptr<Path> MakePath(u32 nodeCount) {
        Ptr<Path> made = Path::CreatePath(nodeCount);
        for (u32 i = 0; i < nodeCount; ++i)
            made->NodePosition(i) = Vec3f{float(i), 0.0f, 0.0f};
        return made;
    }
    int Count(const std::string &part) const {
        int n = 0;
        for (const auto &s : log.seen) {
            n += s.second.find(part) != std::string::npos;
        }
        return n;
    }
    // The live path is a member of the bot, so this reference is dead once the bot is destroyed.
    LivePath &live() { return bot->m_livePath; }

    World *world = nullptr;
    Ptr<Bot> bot;
    Ptr<TestAStarQuery> query;
    Ptr<CountingObserver> user;
    Ptr<Path> path;
};

TEST_F(LivePathRequestTest, FoundPathWaitsForTheNextReplaceAndBlocksANewLaunchUntilThen) {
    query->SetPath(path.Get());
    live().LaunchPathFinderQuery(query.Get());
    EXPECT_EQ(live().GetPathFinderQueryStatus(), 1u);
    EXPECT_EQ(bot->m_pathFinderQuery.Get(), query.Get());
    EXPECT_NE(query->GetObserver(), user.Get());

    world->Update(0.1f);
    EXPECT_EQ(user->done, 1); // the owner's callback still runs
    EXPECT_EQ(live().GetNewPath(), path.Get());
    EXPECT_EQ(live().GetNewPathSource(), PathSource_PathFinderQuery);
    EXPECT_EQ(live().GetPath(), nullptr);

    // The first result still waits, so this launch is turned away: the bot keeps its query and the
    // other one is not queued.
    Ptr<TestAStarQuery> other;
    other.Adopt(new TestAStarQuery());
    live().LaunchPathFinderQuery(other.Get());
    EXPECT_TRUE(
        log.Saw("Previous pathFinderQuery has finished but its result path has not been injected yet"));
    EXPECT_EQ(bot->m_pathFinderQuery.Get(), query.Get());
    EXPECT_EQ(other->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);

    live().ReplaceFollowedPathWithNewPath();
    EXPECT_EQ(live().GetPath(), path.Get());
    EXPECT_EQ(live().GetFollowedPathSource(), PathSource_PathFinderQuery);
    EXPECT_EQ(live().GetNewPath(), nullptr);
    EXPECT_EQ(live().GetNewPathSource(), PathSource_None);
    EXPECT_EQ(live().GetPathFinderQueryStatus(), 0u);
    // A path just taken over has no validity result yet, hence ToBeRecomputed; taking over a null
    // path gives NotComputed instead.
    EXPECT_EQ(live().m_validityInterval.m_validityStatus, PathValidityStatus_ToBeRecomputed);
    EXPECT_FALSE(log.Saw("Error"));
}

TEST_F(LivePathRequestTest, LaunchWhileRunningKeepsTheRunningQuery) {
    live().LaunchPathFinderQuery(query.Get());
    Ptr<TestAStarQuery> other;
    other.Adopt(new TestAStarQuery());
    live().LaunchPathFinderQuery(other.Get());
    EXPECT_TRUE(
        log.Saw("A pathFinderQuery has already been launched for this query, you have to cancel it first"));
    EXPECT_EQ(bot->m_pathFinderQuery.Get(), query.Get());
    EXPECT_EQ(other->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
    EXPECT_EQ(live().GetPathFinderQueryStatus(), 1u);

    live().LaunchPathFinderQuery(nullptr);
    EXPECT_TRUE(log.Saw("You should pass a valid PathFinderQuery"));
}

TEST_F(LivePathRequestTest, CancelWithNothingRunningOnlyWarns) {
    // Cleared first, so that a cancel that marks the display dirty would show.
    live().m_visualDebugDirty = false;
    live().CancelPathComputation();
    EXPECT_TRUE(log.Saw("no async path computation is running !"));
    EXPECT_FALSE(live().m_visualDebugDirty);
    // The bot's own cancel asks only when something runs.
    bot->CancelPathComputation();
    // Still 1, from the direct call above: the bot's cancel added no message.
    EXPECT_EQ(Count("no async path computation is running !"), 1);
}

TEST_F(LivePathRequestTest, CancelRunningQueryDropsItAndGivesBackTheOwnersCallback) {
    query->SetPath(path.Get());
    live().LaunchPathFinderQuery(query.Get());
    live().CancelPathComputation();
    EXPECT_EQ(live().GetPathFinderQueryStatus(), 0u);
    EXPECT_EQ(query->GetObserver(), user.Get());
    // The status and the owner's observer are back at once, but the query itself is looked at
    // after an update, when it has ended as canceled without delivering its path.
    world->Update(0.1f);
    EXPECT_EQ(query->GetProcessStatus(), QueryProcessStatus_Canceled);
    EXPECT_EQ(live().GetNewPathSource(), PathSource_None);
    EXPECT_EQ(live().GetNewPath(), nullptr);
}

TEST_F(LivePathRequestTest, CancelAfterTheQueryFinishedDropsTheWaitingPath) {
    query->SetPath(path.Get());
    live().LaunchPathFinderQuery(query.Get());
    world->Update(0.1f);
    // The query is done, yet its waiting result keeps the status at 1, so this cancel has
    // something to drop.
    live().CancelPathComputation();
    EXPECT_EQ(live().GetPathFinderQueryStatus(), 0u);
    EXPECT_EQ(live().GetNewPath(), nullptr);
    EXPECT_EQ(live().GetNewPathSource(), PathSource_None);
    EXPECT_FALSE(log.Saw("Error"));
}

TEST_F(LivePathRequestTest, FailedSearchLeavesNothingFollowed) {
    live().SetPath(path.Get());
    live().LaunchPathFinderQuery(query.Get()); // its path stays null
    world->Update(0.1f);
    // The source is set although the path is null: it, not the path pointer, tells that a result
    // is waiting.
    EXPECT_EQ(live().GetNewPathSource(), PathSource_PathFinderQuery);
    live().ReplaceFollowedPathWithNewPath();
    EXPECT_EQ(live().GetPath(), nullptr);
    EXPECT_EQ(live().m_validityInterval.m_validityStatus, PathValidityStatus_NotComputed);
    EXPECT_EQ(live().GetPathFinderQueryStatus(), 0u);
}

TEST_F(LivePathRequestTest, InjectionRefusesEmptyPathsAndPathsWhileComputing) {
    live().InjectNewPath(path.Get(), PathSource_Injected);
    Ptr<Path> empty = MakePath(0);
    live().InjectNewPath(empty.Get(), PathSource_Injected);
    EXPECT_TRUE(log.Saw("You cannot inject a path with 0 node"));
    // Refusing the empty path leaves the waiting one in its slot, whereas a valid second path
    // overwrites it with a warning.
    EXPECT_EQ(live().GetNewPath(), path.Get());

    Ptr<Path> second = MakePath(2);
    live().InjectNewPath(second.Get(), PathSource_Injected);
    EXPECT_TRUE(
        log.Saw("Previous injected path did not replace the current path yet, it will be overwritten"));
    EXPECT_EQ(live().GetNewPath(), second.Get());
    live().ReplaceFollowedPathWithNewPath();
    EXPECT_EQ(live().GetFollowedPathSource(), PathSource_Injected);

    live().LaunchPathFinderQuery(query.Get());
    live().InjectNewPath(path.Get(), PathSource_Injected);
    EXPECT_TRUE(log.Saw("A PathFinderQuery is currently running, you have to cancel it first"));
    // The replace above emptied the slot, so null means that the refused path was not stored.
    EXPECT_EQ(live().GetNewPath(), nullptr);
}

TEST_F(LivePathRequestTest, InjectionGivesAPathWithoutCellBoxItsIntegerPositions) {
    // Integer positions depend on the database's generation metrics, so these are set up before
    // the injection.
    ASSERT_TRUE(world->GetDatabase(0)->SetupGenMetrics(navtest::TestMesh().parameters));
    ASSERT_EQ(path->GetCellBox().m_minX, INT_MAX);
    live().InjectNewPath(path.Get(), PathSource_Injected);
    EXPECT_NE(path->GetCellBox().m_minX, INT_MAX);
}

TEST_F(LivePathRequestTest, ClearDropsBothPathsButNotTheRunningQuery) {
    live().SetPath(path.Get());
    live().LaunchPathFinderQuery(query.Get());
    live().Clear();
    EXPECT_EQ(live().GetPath(), nullptr);
    EXPECT_EQ(live().GetNewPath(), nullptr);
    EXPECT_EQ(live().GetFollowedPathSource(), PathSource_None);
    EXPECT_EQ(live().GetNewPathSource(), PathSource_None);
    EXPECT_EQ(live().m_validityInterval.m_validityStatus, PathValidityStatus_NotComputed);
    // Clearing is not cancelling: the query keeps its place in the queue.
    EXPECT_NE(query->GetInQueueStatus(), QueryInQueueStatus_NotInQueue);
}

TEST_F(LivePathRequestTest, QueryCompletingAfterItsLivePathIsGoneCallsOnlyTheOwner) {
    query->SetPath(path.Get());
    live().LaunchPathFinderQuery(query.Get());
    bot.Reset(); // the bot, and its live path, are destroyed while the query runs
    world->Update(0.1f);
    EXPECT_EQ(user->done, 1);
    // A reference kept on behalf of the destroyed live path would make this 3.
    EXPECT_EQ(path->GetRefCount(), 2); // the test's and the query's
}

TEST_F(LivePathRequestTest, LaunchNobodyWouldRunIsNotCounted) {
    // Queued by hand first, so the launch fails; the status and the observer must then be as
    // before it.
    world->PushAsyncQuery(query.Get(), QueryQueue_PathFinder);
    live().LaunchPathFinderQuery(query.Get()); // already queued: the world refuses it
    EXPECT_EQ(live().GetPathFinderQueryStatus(), 0u);
    EXPECT_EQ(query->GetObserver(), user.Get());

    // No database is set here, so this bot has no world to queue a query in.
    BotInitConfig init;
    Ptr<Bot> outside;
    outside.Adopt(new Bot(init));
    outside->m_livePath.LaunchPathFinderQuery(query.Get());
    EXPECT_EQ(outside->m_livePath.GetPathFinderQueryStatus(), 0u);
}

} // namespace
