/*
 * Steps a real world, database and bot over a small U-shaped mesh and checks path following from
 * the request to the output velocity. Frame plays the game: it updates the world, then moves the
 * bot by the velocity that update left. ComputeNewPath only starts a search, so a test steps
 * updates before it looks at a path, a trajectory or progress. Refused, cancelled and failed
 * requests are told apart by the return value, the query status and the log. The bot must be
 * cleared and released before the world is deleted.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testnavgraph.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/pathfollower/manualcontrolinterval.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/botcomponentfactory.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <limits>
#include <string>

using namespace Ostra;

namespace {

constexpr float Pixel = 1.28f; // 32 pixels to a 40.96 m cell

Vec3f At(float px, float py) {
    return Vec3f{px * Pixel, py * Pixel, 0.0f};
}

// A U-shaped corridor 8 pixels wide in one cell: along the bottom, up the right side, back along
// the top; a bot at its start, in its database.
class BotPathFollowingTest : public navtest::BaseSystemTest {
protected:
    // The squares leave pixels 0 to 24 by 8 to 24 empty, the hole the tests route round or aim at.
    // A failed ASSERT returns from here early, so the bot may still be null when TearDown runs.
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = new World(1);
        database = world->GetDatabase(0);
        ASSERT_TRUE(database->SetupGenMetrics(navtest::TestMesh().parameters));
        navtest::TestMesh mesh;
        navtest::TestFloor &floor = mesh.AddFloor(0, 0);
        floor.AddSquare(0, 0, 24, 8);
        floor.AddSquare(24, 0, 32, 8);
        floor.AddSquare(24, 8, 32, 24);
        floor.AddSquare(24, 24, 32, 32);
        floor.AddSquare(0, 24, 24, 32);
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        navtest::LinkActiveFloors(*database);

        BotInitConfig init;
        init.m_database = database;
        init.m_position = At(2, 4);
        bot.Adopt(new Bot(init));
        bot->AddToDatabase();
        bot->UpdateSpatialization();
    }
    // Clear and Reset come first because the bot sits in a database that belongs to the world; the
    // world is a raw pointer and is deleted by hand.
    void TearDown() override {
        if (bot) bot->Clear();
        bot.Reset();
        delete world;
        BaseSystemTest::TearDown();
    }
    // One frame of the game: the world updates, then the bot moves by its output velocity.
    void Frame(float dt) {
        world->Update(dt);
        // Saved before the move, so the two positions differ by this frame's step: 2 units per
        // second over 0.1 s give 0.2. As the fields are written directly, the changed flag has to
        // be raised by hand too.
        bot->m_previousPosition = bot->m_position;
        const Vec3f &v = bot->GetOutputVelocity();
        bot->m_position =
            Vec3f{bot->m_position.x + v.x * dt, bot->m_position.y + v.y * dt, bot->m_position.z};
        bot->m_positionChanged = true;
    }

    World *world = nullptr;
    Database *database = nullptr;
    navtest::BlobImage image;
    Ptr<Bot> bot;
};

// Channel mode (1) asks for the channels round the path and walks the aggregate path like mode 0.
TEST_F(BotPathFollowingTest, BotFollowsTheCorridorToItsEndStayingOnTheMesh) {
    // The goal lies 24 pixels straight above the start, across the hole, so the bot has to go
    // round. Hugging the inner corners that is about 22.4 + 16 + 22.4, near 61 pixels or 78 units;
    // 1200 frames of 1/30 s are 40 s, so the bot has to average nearly 2 units per second.
    const Vec3f destination = At(2, 28);
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        bot->m_position = bot->m_previousPosition = At(2, 4);
        bot->m_positionChanged = true;
        bot->SetTrajectoryMode(mode);
        ASSERT_TRUE(bot->ComputeNewPath(destination));
        EXPECT_EQ(bot->m_pathFinderQuery->m_channelComputationMode, mode);
        const float dt = 1.0f / 30.0f;
        // Channel mode stops the bot where its progress reaches the end of the path (end switch 0),
        // which may be a little short of the check-point radius.
        const float radius = mode == 1 ? 0.3f : bot->GetCheckPointRadius();
        int frame = 0, splineFrames = 0;
        for (; frame < 1200 && !bot->HasReachedPosition(destination, radius); ++frame) {
            Frame(dt);
            // Locates the bot again after Frame moved it; without this the triangle checked next
            // could still be the one from before the move.
            bot->UpdateSpatialization();
            ASSERT_TRUE(bot->GetNavTrianglePtr(database).IsValid()) << "left the mesh at frame " << frame;
            const SplineTrajectory *spline =
                bot->m_trajectory ? bot->m_trajectory->GetSplineTrajectory() : nullptr;
            if (spline && !spline->m_record.m_spline.IsEmpty() && spline->m_status == 5) ++splineFrames;
        }
        EXPECT_LT(frame, 1200);
        // Channel mode steers along a computed spline for most of the way.
        if (mode == 1) EXPECT_GT(splineFrames, frame / 2);
        // The path outlives the arrival, while the query status is back at 0; it reads 1 while a
        // search runs.
        ASSERT_NE(bot->m_livePath.GetPath(), nullptr);
        EXPECT_EQ(bot->m_livePath.GetPathFinderQueryStatus(), 0u);
        const ChannelArray *channels = bot->m_livePath.GetPath()->m_channelArray.Get();
        if (mode == 0)
            EXPECT_EQ(channels, nullptr);
        else
            EXPECT_TRUE(channels && channels->m_channels.GetSize() >= 1);
    }
    EXPECT_FALSE(log.Saw("Channel trajectory mode is not available yet"));
}

// A navigation profile of the default traverse logic that counts the components it makes.
struct CountingProfile final : DefaultBotComponentFactory {
    Ptr<BaseAStarQuery> CreateAStarQuery() override {
        ++queries;
        return DefaultBotComponentFactory::CreateAStarQuery();
    }
    Ptr<PathFollower> GetPathFollower() override {
        ++followers;
        return DefaultBotComponentFactory::GetPathFollower();
    }
    Ptr<Trajectory> CreateTrajectory(Bot *owner) override {
        ++trajectories;
        return DefaultBotComponentFactory::CreateTrajectory(owner);
    }
    int queries = 0, followers = 0, trajectories = 0;
};

TEST_F(BotPathFollowingTest, EachProfileMakesABotsComponentsOnceAndItsPathsNameIt) {
    Ptr<CountingProfile> profile;
    profile.Adopt(new CountingProfile());
    // The world hands out index 1. The same number goes into the bot's m_word and comes back as
    // the tag of the paths it computes, and GetFollowedPathNavigationProfile has to return this
    // same profile.
    ASSERT_EQ(world->AddNavigationProfile(profile.Get()), 1u);
    BotInitConfig init;
    init.m_database = database;
    init.m_position = At(2, 4);
    init.m_word = 1;
    bot->Clear();
    bot.Adopt(new Bot(init));
    bot->AddToDatabase();

    Trajectory *first = nullptr;
    for (const Vec3f &destination : {At(30, 16), At(2, 28)}) {
        ASSERT_TRUE(bot->ComputeNewPath(destination));
        for (int frame = 0; frame < 50 && bot->IsComputingNewPath(); ++frame)
            Frame(0.1f);
        Frame(0.1f);
        ASSERT_TRUE(bot->IsFollowingPath());
        EXPECT_EQ(bot->m_livePath.GetPath()->m_tag, 1u);
        EXPECT_EQ(bot->GetFollowedPathNavigationProfile(), profile.Get());
        // The trajectory of the first path is remembered by address; the second path must use the
        // same object, which is why two requests still leave the three counters at 1.
        if (!first) first = bot->m_trajectory.Get();
        EXPECT_EQ(bot->m_trajectory.Get(), first);
    }
    EXPECT_EQ(profile->queries, 1);
    EXPECT_EQ(profile->followers, 1);
    EXPECT_EQ(profile->trajectories, 1);
    EXPECT_TRUE(bot->IsPathBlobDirty());
}

TEST_F(BotPathFollowingTest, DestinationVertexGoesToTheQueryOnlyWhileItsGraphIsLoaded) {
    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded);
        navtest::TestNavGraph graph({{1}, {0}});
        if (!loaded) graph.Unload();
        NavGraphVertexPtr vertex;
        vertex.m_navGraph.Set(graph.graph);
        vertex.m_vertexIndex = 1;
        ASSERT_TRUE(bot->ComputeNewPath(At(30, 16), vertex, 0u));
        BaseAStarQuery &query = *bot->m_pathFinderQuery;
        EXPECT_EQ(query.GetDestNavGraphVertexPtr().IsValid(), loaded);
        // The direction argument travels with the vertex: the 0 passed in arrives when the graph
        // is loaded, and the query reads 1 when the vertex was dropped. In that second case the
        // query starts from a triangle instead.
        EXPECT_EQ(query.GetDestEdgeBothDirections(), loaded ? 0u : 1u);
        EXPECT_EQ(query.GetStartTrianglePtr().IsValid(), !loaded);
        EXPECT_FALSE(query.GetStartNavGraphVertexPtr().IsValid());
        // Cancelled before the graph goes out of scope. The update gives the queue a chance to
        // drop the query, since a request made while the cancelled one is still queued is refused.
        bot->CancelPathComputation();
        world->Update(0.1f);
    }
}

TEST_F(BotPathFollowingTest, FollowingBotReportsItsProgressIntervalAndItsLivePath) {
    BotLivePathView view;
    ASSERT_TRUE(bot->ComputeNewPath(At(30, 16)));
    ASSERT_TRUE(bot->GetLivePathView(view));
    EXPECT_TRUE(view.computingPath);
    EXPECT_EQ(bot->GetProgressEventIntervalIndex(), PositionOnLivePath::NoIndex);
    EXPECT_EQ(bot->GetProgressNextEvent(), nullptr);

    for (int frame = 0; frame < 10; ++frame)
        Frame(0.1f);
    ASSERT_TRUE(bot->GetLivePathView(view));
    EXPECT_FALSE(view.computingPath);
    EXPECT_EQ(view.currentPath, bot->m_livePath.GetPath());
    EXPECT_EQ(view.progressOnPath, &bot->m_progressOnPath.GetPositionOnPath());
    EXPECT_GT(view.radius, 0.0f);
    // Interval i runs from event i to event i + 1, so a bot in interval 0 has event 1 ahead of it.
    const u32 interval = bot->GetProgressEventIntervalIndex();
    ASSERT_NE(interval, PositionOnLivePath::NoIndex);
    const PathEventList &events = bot->m_livePath.m_validityInterval.m_eventList;
    ASSERT_NE(bot->GetProgressNextEvent(), nullptr);
    EXPECT_EQ(bot->GetProgressNextEvent(), &events.GetEvent(interval + 1));

    // On the upper bound there is no interval ahead.
    PositionOnLivePath last = bot->m_progressOnPath;
    // Walks a copy of the progress to the last event. With three events it stops on index 2, where
    // 2 + 1 is no longer below the count; the limit of 100 steps ends the loop if that is never
    // reached.
    for (int step = 0; step < 100 && (last.GetOnEventListStatus() != OnEventListStatus_OnEvent ||
                                      last.GetEventListIndex() + 1 < events.GetEventCount());
         ++step)
        last.MoveForwardToNextEvent();
    bot->m_progressOnPath = last;
    EXPECT_EQ(bot->GetProgressEventIntervalIndex(), PositionOnLivePath::NoIndex);
    EXPECT_EQ(bot->GetProgressNextEvent(), nullptr);

    bot->ClearPathBlobDirty();
    bot->ClearFollowedPath();
    EXPECT_TRUE(bot->IsPathBlobDirty());
    EXPECT_EQ(bot->GetProgressEventIntervalIndex(), PositionOnLivePath::NoIndex);
}

TEST_F(BotPathFollowingTest, NewPathRequestsThatCannotBeLaunchedAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(bot->ComputeNewPath(Vec3f{nan, 0.0f, 0.0f}));
    EXPECT_TRUE(log.Saw("ComputeNewPath refused a non-finite destination"));
    EXPECT_FALSE(bot->ComputeNewPath(Vec3f{0.0f, std::numeric_limits<float>::infinity(), 0.0f}));
    EXPECT_EQ(bot->m_livePath.GetPathFinderQueryStatus(), 0u);

    // A new request cancels the running one and reuses the bot's query.
    ASSERT_TRUE(bot->ComputeNewPath(At(30, 16)));
    BaseAStarQuery *first = bot->m_pathFinderQuery.Get();
    EXPECT_TRUE(bot->ComputeNewPath(At(2, 28)));
    EXPECT_EQ(bot->m_pathFinderQuery.Get(), first);
    EXPECT_EQ(bot->m_livePath.GetPathFinderQueryStatus(), 1u);
    // Once in its queue, the cancelled query stays there until the queue drops it: refused.
    world->ProcessMainThreadQueueCommands();
    EXPECT_EQ(first->GetInQueueStatus(), QueryInQueueStatus_InQueue);
    // Even a refused request has cancelled what was running, so the status is 0 and the bot is
    // left with no search. After one world update the queue has let go of the query and the same
    // request succeeds.
    EXPECT_FALSE(bot->ComputeNewPath(At(30, 16)));
    EXPECT_EQ(bot->m_livePath.GetPathFinderQueryStatus(), 0u);
    world->Update(0.1f);
    EXPECT_TRUE(bot->ComputeNewPath(At(30, 16)));

    // A profile id past the world's count.
    bot->CancelPathComputation();
    BotInitConfig init;
    init.m_database = database;
    init.m_position = At(2, 4);
    init.m_word = 7;
    Ptr<Bot> other;
    other.Adopt(new Bot(init));
    EXPECT_FALSE(other->ComputeNewPath(At(2, 28)));
}

TEST_F(BotPathFollowingTest, FailedSearchLeavesTheBotFollowingNothing) {
    ASSERT_TRUE(bot->ComputeNewPath(At(2, 16))); // the hole between the corridor's arms
    for (int frame = 0; frame < 50 && bot->m_livePath.GetPathFinderQueryStatus() == 1; ++frame)
        world->Update(0.1f);
    EXPECT_EQ(bot->m_livePath.GetPath(), nullptr);
    EXPECT_EQ(bot->m_livePath.m_validityInterval.m_validityStatus, PathValidityStatus_NotComputed);
    EXPECT_EQ(bot->m_livePath.GetPathFinderQueryStatus(), 0u);
    EXPECT_EQ(bot->m_trajectory.Get(), nullptr);
}

TEST_F(BotPathFollowingTest, DisabledTrajectoryStillMovesProgressButNoVelocity) {
    ASSERT_TRUE(bot->ComputeNewPath(At(30, 16)));
    for (int frame = 0; frame < 50 && !bot->m_trajectory; ++frame)
        world->Update(0.1f);
    ASSERT_NE(bot->m_trajectory.Get(), nullptr);
    // Progress and steering are separate: with the flag off the update still computes progress.
    // The velocity is zeroed first, as one left by an earlier update would hide whether this frame
    // wrote anything.
    bot->m_trajectoryEnabled = false;
    bot->SetOutputVelocity(Vec3f{});
    Frame(0.1f);
    EXPECT_GE(bot->m_progressOnPathStatus, u32(ProgressOnPathStatus_Computed));
    EXPECT_NE(bot->m_livePath.m_validityInterval.m_validityStatus, PathValidityStatus_ToBeRecomputed);
    EXPECT_EQ(bot->GetOutputVelocity().x, 0.0f);
    EXPECT_EQ(bot->GetOutputVelocity().y, 0.0f);
}

TEST_F(BotPathFollowingTest, TrajectoryStepThatIsNotPositiveGivesNoVelocity) {
    ASSERT_TRUE(bot->ComputeNewPath(At(30, 16)));
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.1f);
    const Vec2f front = bot->GetOutputFrontDirection();
    for (float dt :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // A non-zero velocity is planted each time, so the zeros have to come from
        // ComputeTrajectory. Infinity is positive yet is treated like 0, -1 and NaN, and the front
        // direction keeps its old value in the four cases.
        bot->SetOutputVelocity(Vec3f{1.0f, 1.0f, 0.0f});
        bot->ComputeTrajectory(dt);
        EXPECT_EQ(bot->GetOutputVelocity().x, 0.0f) << dt;
        EXPECT_EQ(bot->GetOutputVelocity().y, 0.0f) << dt;
        EXPECT_EQ(bot->GetOutputFrontDirection().x, front.x) << dt;
        EXPECT_EQ(bot->GetOutputFrontDirection().y, front.y) << dt;
    }
}

TEST_F(BotPathFollowingTest, ManualControlTakesTheBotFromItsProgressAndGivesItBack) {
    EXPECT_EQ(bot->EnterManualControlAtProgress(), 1u); // no progress yet
    EXPECT_TRUE(bot->m_trajectoryEnabled);
    enum class Exit { Unlocated, None };
    struct Case {
        Exit exit;
        u32 upperBoundStatus;
        u32 result; // 5: any success code 5 to 7
    };
    // The first case makes the exit unusable and expects a refusal, the second leaves the interval
    // as entering made it and expects success. A result below 5 is compared exactly, while 5
    // stands for the range 5 to 7.
    for (const Case &c : {Case{Exit::Unlocated, ManualControlPositionStatus_Outside, 0u},
                          Case{Exit::None, ManualControlPositionStatus_NotComputed, 5u}}) {
        SCOPED_TRACE(c.upperBoundStatus);
        bot->m_position = bot->m_previousPosition = At(2, 4);
        bot->m_positionChanged = true;
        ASSERT_TRUE(bot->ComputeNewPath(At(2, 28)));
        for (int frame = 0; frame < 20; ++frame)
            Frame(0.1f);
        ASSERT_GE(bot->m_progressOnPathStatus, u32(ProgressOnPathStatus_Computed));
        // Entering switches off the trajectory and path following but keeps the path, so
        // IsFollowing stays true and there is something to come back to.
        EXPECT_EQ(bot->EnterManualControlAtProgress(), 4u);
        EXPECT_FALSE(bot->m_trajectoryEnabled);
        EXPECT_FALSE(bot->m_pathFollowingActive);
        EXPECT_TRUE(bot->IsFollowing());

        // An exit off the event list is outside the validated stretch.
        if (c.exit == Exit::Unlocated)
            bot->m_manualControlInterval.m_exit.GetPositionOnPath().InitOnPathNode(bot->m_livePath.GetPath(),
                                                                                   1);
        ASSERT_EQ(bot->m_manualControlInterval.GetUpperBoundStatus(), c.upperBoundStatus);
        // Copied before the exit so that a refused exit can be shown to leave the progress as it
        // was; an accepted one marks it for recomputing instead.
        const PositionOnLivePath progress = bot->m_progressOnPath;
        const u32 result = bot->ExitManualControl();
        if (c.result < 5) {
            EXPECT_EQ(result, c.result);
            EXPECT_FALSE(bot->m_trajectoryEnabled);
            EXPECT_TRUE(bot->m_progressOnPath == progress);
        } else {
            EXPECT_GE(result, 5u);
            EXPECT_LE(result, 7u);
            EXPECT_TRUE(bot->m_trajectoryEnabled);
            EXPECT_TRUE(bot->m_pathFollowingActive);
            EXPECT_EQ(bot->m_progressOnPathStatus, u32(ProgressOnPathStatus_ToBeRecomputed));
        }
        bot->ClearFollowedPath();
    }
}

TEST_F(BotPathFollowingTest, ReleasingQueryResourcesCancelsOnlyTheComputingBot) {
    BotInitConfig init;
    init.m_database = database;
    // This bot stands in the right arm and never asks for a path; the message looked for below
    // would show that it had been cancelled too.
    init.m_position = At(28, 16);
    Ptr<Bot> idle;
    idle.Adopt(new Bot(init));
    idle->AddToDatabase();
    ASSERT_TRUE(bot->ComputeNewPath(At(2, 28)));
    world->ReleaseQueryResources();
    EXPECT_EQ(bot->m_livePath.GetPathFinderQueryStatus(), 0u);
    EXPECT_FALSE(log.Saw("no async path computation is running !"));
    idle->Clear();
}

// A channel bot taken out of its database while its next spline is queued leaves the queue nothing
// that still points at it: later world updates run clean (under the address sanitizer).
TEST_F(BotPathFollowingTest, AChannelBotLeavingItsDatabaseDropsItsQueuedSpline) {
    bot->SetTrajectoryMode(1);
    ASSERT_TRUE(bot->ComputeNewPath(At(2, 28)));
    // A second reference to the query, so its status can still be read after the bot has left its
    // database. It is given up before the last updates, which then run without the test holding
    // the query alive.
    Ptr<CircleArcSplineComputationQuery> queued;
    for (int frame = 0; frame < 600 && !queued; ++frame) {
        Frame(1.0f / 30.0f);
        const SplineTrajectory *spline =
            bot->m_trajectory ? bot->m_trajectory->GetSplineTrajectory() : nullptr;
        const CircleArcSplineComputationQuery *query = spline ? spline->m_pendingComputation.Get() : nullptr;
        if (query && query->GetInQueueStatus() != QueryInQueueStatus_NotInQueue)
            queued = spline->m_pendingComputation;
    }
    ASSERT_NE(queued.Get(), nullptr);
    bot->RemoveFromDatabase();
    EXPECT_EQ(queued->GetProcessStatus(), QueryProcessStatus_Canceled);
    queued.Reset();
    for (int frame = 0; frame < 5; ++frame)
        world->Update(1.0f / 30.0f);
}

} // namespace
