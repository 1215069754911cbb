#include "navigation/pathfollower/botonmesh.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/pathfollower/avoidancecomputer.h"
#include "wendralruntime/pathfollower/shortcuttrajectoryblob.h"
#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"
#include "wendralruntime/world/worldelementblobs.h"

using namespace Ostra;
using navtest::P;

namespace {

using Shortcut = TraverseLogicShortcutTrajectory<DefaultTraverseLogic>;

class ShortcutTrajectoryTest : public navtest::BotOnMeshTest {
protected:
    void Attach(const BotConfig &config = BotConfig()) {
        Row({1});
        Place(config);
    }
    // One cell whose floor runs round a post over pixels x 9 .. 13, y 12 .. 14 (x 11.52 .. 16.64 m,
    // y 15.36 .. 17.92 m): its four sides are obstacles.
    void PostField() {
        navtest::TestMesh mesh;
        navtest::TestFloor &f = mesh.AddFloor(0, 0);
        const int xs[] = {0, 9, 13, 32}, ys[] = {0, 12, 14, 32};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != 1 || j != 1) f.AddSquare(xs[i], ys[j], xs[i + 1], ys[j + 1]);
        f.navTags = {{1}};
        images.push_back(mesh.Build());
        ASSERT_NE(navtest::InsertActiveElement(*database, images.back()), nullptr);
        navtest::LinkActiveFloors(*database);
    }
    void Place(const BotConfig &config) {
        NewBot(P(2, 20), config);
        trajectory.Adopt(new Trajectory(bot.Get()));
        shortcut.Adopt(new Shortcut(trajectory.Get()));
        trajectory->SetShortcutTrajectory(shortcut.Get());
        bot->m_trajectory = trajectory.Get();
        follower.Adopt(new TraverseLogicPathFollower<DefaultTraverseLogic>());
    }
    // One frame as the world runs it: path following, then the trajectory.
    void Frame(u32 frame, float dt = 0.1f) {
        follower->Update(bot.Get(), dt);
        trajectory->ComputeTrajectory(dt, frame);
    }
    void Release() override {
        if (bot) bot->m_trajectory.Reset();
        shortcut.Reset();
        trajectory.Reset();
        follower.Reset();
    }
    Ptr<Trajectory> trajectory;
    Ptr<Shortcut> shortcut;
    Ptr<TraverseLogicPathFollower<DefaultTraverseLogic>> follower;
};

TEST_F(ShortcutTrajectoryTest, TheTargetIsPushedAheadAlongAStraightPath) {
    Attach();
    Follow({P(2, 20), P(12, 20), P(22, 20), P(32, 20)});
    Frame(1);
    // Visible and pushed forward up to the largest forward distance.
    EXPECT_EQ(shortcut->m_target.m_targetStatus, TargetOnPath::Status_Visible);
    EXPECT_GT(shortcut->m_targetPosition.x, 10.0f);
    EXPECT_LE(shortcut->m_targetPosition.x, 12.0f + 1e-3f);
    EXPECT_GE(shortcut->m_target.m_reevaluationThreshold, 0.0f);
    EXPECT_NEAR(bot->GetOutputVelocity().x, bot->GetMaxDesiredLinearSpeed(), 1e-3f);
    const QueryStatistics &stats = database->m_queryStatistics;
    EXPECT_GT(stats.callCountPerCategory[PerformQueryStat_TargetOnPathIsStillVisible][QueryType_RayCanGo],
              0u);
    EXPECT_GT(stats.callCountPerCategory[PerformQueryStat_TargetOnPathShortcutForward][QueryType_RayCanGo],
              0u);
}

// A target behind the progress would lead the bot back the way it came: the progress replaces it.
TEST_F(ShortcutTrajectoryTest, ATargetTheProgressHasPassedIsReplaced) {
    Attach();
    Ptr<Path> path = Follow({P(2, 20), P(12, 20), P(22, 20), P(32, 20)});
    MoveBot(P(15, 21));
    PositionOnPath progress;
    progress.InitOnPathNode(path.Get(), 1);
    progress.MoveForwardOnPath(3.0f);
    PlaceProgress(progress);
    bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
    bot->ClearRequests();
    const struct {
        const char *name;
        float offset; // of the target from the progress along the path
        bool replaced;
    } cases[] = {
        {"passed", -2.0f, true},
        {"at the progress", 0.0f, false},
        {"ahead", 4.0f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PositionOnLivePath &target = shortcut->m_target.m_positionOnLivePath;
        target = bot->m_progressOnPath;
        if (c.offset < 0.0f) target.GetPositionOnPath().MoveBackwardOnPath(-c.offset);
        if (c.offset > 0.0f) target.GetPositionOnPath().MoveForwardOnPath(c.offset);
        target.ComputeEventIndex();
        shortcut->m_target.m_targetStatus = TargetOnPath::Status_Visible;
        shortcut->RefreshTargetFromProgress();
        EXPECT_NEAR(target.GetPositionOnPath().GetPosition().x, c.replaced ? 15.0f : 15.0f + c.offset, 1e-3f);
        EXPECT_EQ(shortcut->m_target.m_targetStatus,
                  c.replaced ? TargetOnPath::Status_FromPath : TargetOnPath::Status_Visible);
    }
}

TEST_F(ShortcutTrajectoryTest, AHandSetTargetStaysUntilAReset) {
    Attach();
    Follow({P(2, 20), P(12, 20)});
    navtest::RecordingVisualDebugServer server;
    shortcut->SetTargetByHand(P(5, 26));
    for (u32 frame = 1; frame <= 2; ++frame) {
        Frame(frame);
        EXPECT_EQ(shortcut->m_decision, 1);
        EXPECT_EQ(shortcut->m_targetPosition.y, 26.0f);
        shortcut->SendVisualDebug(&server, frame);
    }
    const auto sent = server.OfType(284);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1]->bytes.size(), 20u);
    EXPECT_EQ(sent[1]->As<ShortcutTrajectoryBlob>().m_targetStatus, 1u);
    EXPECT_EQ(sent[1]->As<ShortcutTrajectoryBlob>().m_targetPosition.y, 26.0f);

    shortcut->Reset();
    EXPECT_FALSE(shortcut->m_targetIsForced);
    // Nothing to show now: the blob is removed, once.
    shortcut->SendVisualDebug(&server, 3);
    shortcut->SendVisualDebug(&server, 4);
    const auto removals = server.OfType(771);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]->As<VisualDebugDataRemovalBlob>().m_blobTypeId, 284u);
}

TEST_F(ShortcutTrajectoryTest, OnItsProgressTheBotIsLedMaxSpeedTimesDtAhead) {
    BotConfig config;
    config.m_shortcutTrajectoryConfig.m_useProgressDistanceCheck = true;
    Attach(config);
    Follow({P(2, 20), P(12, 20), P(22, 20)});
    Frame(1, 0.2f);
    EXPECT_EQ(shortcut->m_decision, 2);
    const Vec3f &progress = bot->m_progressOnPath.GetPositionOnPath().GetPosition();
    EXPECT_NEAR(shortcut->m_targetPosition.x - progress.x, bot->GetMaxDesiredLinearSpeed() * 0.2f, 1e-3f);
    // No time, no velocity.
    Frame(2, 0.0f);
    EXPECT_EQ(bot->GetOutputVelocity().x, 0.0f);
}

// Answers every bot with a fixed result and velocity, and keeps what it was asked.
class FixedAvoidance : public AvoidanceComputer {
public:
    FixedAvoidance() : AvoidanceComputer(nullptr) {}
    AvoidanceResult ComputeAvoidance(Bot *bot, float, float speed, const Vec2f &direction, Vec2f &velocity,
                                     Vec2f &front, bool &inContact) override {
        ++calls;
        askedSpeed = speed;
        askedDirection = direction;
        velocity = answer;
        front = Vec2f{0, 1};
        inContact = false;
        bot->m_avoidanceResult = result;
        return result;
    }
    AvoidanceResult result = AvoidanceResult_Turn;
    Vec2f answer{0.5f, 3.0f};
    int calls = 0;
    float askedSpeed = 0.0f;
    Vec2f askedDirection;
};

// Following its own progress, an avoiding bot asks avoidance about a point further along the path
// and takes its velocity when it avoids; with no avoidance the velocity along the progress stays.
TEST_F(ShortcutTrajectoryTest, AlongItsProgressTheBotAvoidsTowardAPointFurtherOn) {
    BotConfig config;
    config.m_shortcutTrajectoryConfig.m_useProgressDistanceCheck = true;
    config.m_shortcutTrajectoryConfig.m_avoidanceLookAheadDistance = 3.0f;
    config.m_enableAvoidance = true;
    Attach(config);
    Ptr<FixedAvoidance> avoidance;
    avoidance.Adopt(new FixedAvoidance());
    trajectory->m_avoidanceComputer = avoidance.Get();
    // The path turns at (4, 20): the point further on lies off the first edge's line.
    Follow({P(2, 20), P(4, 20), P(4, 30)});
    Frame(1, 0.2f);
    ASSERT_EQ(shortcut->m_decision, 2);
    ASSERT_EQ(avoidance->calls, 1);
    EXPECT_EQ(avoidance->askedSpeed, bot->GetMaxDesiredLinearSpeed());
    const Vec3f &progress = bot->m_progressOnPath.GetPositionOnPath().GetPosition();
    // The target position keeps the point max speed * dt ahead; avoidance aimed past the turn.
    EXPECT_NEAR(shortcut->m_targetPosition.x - progress.x, bot->GetMaxDesiredLinearSpeed() * 0.2f, 1e-3f);
    EXPECT_GT(avoidance->askedDirection.y, 0.5f);
    EXPECT_EQ(bot->GetOutputVelocity().x, 0.5f);
    EXPECT_EQ(bot->GetOutputVelocity().y, 3.0f);
    EXPECT_EQ(bot->m_avoidanceResult, u32(AvoidanceResult_Turn));

    // A bot that avoided computes a new target next frame; one that did not follows its progress.
    avoidance->result = AvoidanceResult_NoAvoidance;
    bot->m_avoidanceResult = 0;
    Frame(2, 0.2f);
    ASSERT_EQ(shortcut->m_decision, 2);
    EXPECT_EQ(avoidance->calls, 2);
    const Vec3f expected{(shortcut->m_targetPosition.x - bot->m_position.x) / 0.2f, 0.0f, 0.0f};
    EXPECT_NEAR(bot->GetOutputVelocity().x, expected.x, 1e-3f);
    EXPECT_EQ(bot->GetOutputVelocity().y, 0.0f);
    trajectory->m_avoidanceComputer.Reset();
}

TEST_F(ShortcutTrajectoryTest, AReachedTargetStopsTheBot) {
    Attach();
    // The last edge leaves the mesh: the target there is not confirmed by a ray.
    Follow({P(2, 20), P(12, 20), P(60, 20)}, 0.0f,
           {PathEdgeType_OnNavMesh, PathEdgeType_FromNavMeshToOutside});
    bot->m_velocity = Vec3f{1, 0, 0};
    shortcut->m_target.m_positionOnLivePath = bot->m_progressOnPath;
    shortcut->m_target.m_targetStatus = TargetOnPath::Status_Unconfirmed;
    bot->m_progressOnPathStatus = ProgressOnPathStatus_AtEndOfLivePath;
    EXPECT_TRUE(shortcut->IsTargetReached(bot.Get()));
    bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
    EXPECT_FALSE(shortcut->IsTargetReached(bot.Get()));
    shortcut->m_target.Clear();
    EXPECT_TRUE(shortcut->IsTargetReached(bot.Get()));
}

TEST_F(ShortcutTrajectoryTest, UpdatesAreDueByPeriodAndByWhatChanged) {
    Attach();
    Follow({P(2, 20), P(12, 20)});
    Frame(1);
    bot->ClearRequests();
    bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
    const struct {
        const char *name;
        u32 period;
        i32 validity;
        bool due;
    } cases[] = {
        {"nothing changed", 8, PathValidityStatus_ValidUpToPathEnd, false},
        {"every frame", 1, PathValidityStatus_ValidUpToPathEnd, true},
        {"period 0 counts as 1", 0, PathValidityStatus_ValidUpToPathEnd, true},
        {"extendable interval", 8, PathValidityStatus_Extendable, true},
        {"backward failure", 8, PathValidityStatus_BackwardFailed, true},
        {"blocked ahead", 8, PathValidityStatus_ForwardFailed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bot->m_livePath.m_validityInterval.m_validityStatus = c.validity;
        EXPECT_EQ(shortcut->IsUpdateDue(0.1f, 2, c.period), c.due);
    }
    // A hand-set target is looked after every frame.
    bot->m_livePath.m_validityInterval.m_validityStatus = PathValidityStatus_ValidUpToPathEnd;
    shortcut->SetTargetByHand(P(5, 26));
    EXPECT_TRUE(shortcut->IsUpdateDue(0.1f, 2, 8));
}

// Records what it was asked and answers as told.
class RecordingShortcutTest final : public ICustomShortcutTest {
public:
    bool IsUpdateNeeded(Bot *bot, float timeUntilTurn) override {
        ++calls;
        askedBot = bot;
        askedTime = timeUntilTurn;
        return answer;
    }
    bool answer = true;
    int calls = 0;
    Bot *askedBot = nullptr;
    float askedTime = 0.0f;
};

// The game's test is one more reason for an update, asked only when the bot's configuration
// enables it, whatever the frame's own decision, with the time until this bot's turn.
TEST_F(ShortcutTrajectoryTest, AGamesOwnTestCallsForAnUpdateWhenTheConfigurationEnablesIt) {
    BotConfig config;
    config.m_enableCustomShortcutTest = true;
    Attach(config);
    Follow({P(2, 20), P(12, 20)});
    Frame(1);
    bot->ClearRequests();
    bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
    bot->m_livePath.m_validityInterval.m_validityStatus = PathValidityStatus_ValidUpToPathEnd;
    shortcut->m_target.m_reevaluationThreshold = 1e6f;
    const u32 period = 8, frame = 8 * 10 + bot->GetRegistryIndex() % period; // this bot's turn
    shortcut->m_lastUpdateFrame = frame;
    MoveBot(P(2, 20));
    bot->m_previousPosition = bot->m_position;
    ASSERT_FALSE(shortcut->IsUpdateDue(0.1f, frame, period)) << "no reason of its own";

    Ptr<RecordingShortcutTest> test;
    test.Adopt(new RecordingShortcutTest());
    shortcut->m_customShortcutTest = test.Get();
    for (const i32 decision : {0, 1}) {
        SCOPED_TRACE(decision);
        shortcut->m_decision = decision;
        test->answer = true;
        EXPECT_TRUE(shortcut->IsUpdateDue(0.1f, frame, period));
        EXPECT_EQ(test->askedBot, bot.Get());
        EXPECT_FLOAT_EQ(test->askedTime, float(period) * 0.1f); // a whole period until its next turn
        test->answer = false;
        EXPECT_FALSE(shortcut->IsUpdateDue(0.1f, frame, period));
    }
    const int calls = test->calls;
    // The bot's own copy of its configuration, switched off in place.
    const_cast<BotConfig *>(bot->GetConfig())->m_enableCustomShortcutTest = false;
    EXPECT_FALSE(shortcut->IsUpdateDue(0.1f, frame, period));
    EXPECT_EQ(test->calls, calls) << "asked while disabled";
    shortcut->m_customShortcutTest.Reset();
}

// The re-check once the period has passed since the last one, and on the bot's own turn (a wait
// of one period ahead) when the bot gets near enough to its target in that wait.
TEST_F(ShortcutTrajectoryTest, TheTargetIsReCheckedWhenThePeriodPassesOrItComesWithinTheWait) {
    Attach();
    Follow({P(2, 20), P(12, 20)});
    Frame(1);
    bot->ClearRequests();
    bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
    bot->m_livePath.m_validityInterval.m_validityStatus = PathValidityStatus_ValidUpToPathEnd;
    shortcut->m_target.m_reevaluationThreshold = 1e6f;                      // no move counts
    const u32 period = 8, turn = 8 * 10 + bot->GetRegistryIndex() % period; // this bot's turn
    ASSERT_LT(turn % period, 4u); // so that four frames after its turn the wait is half a period
    const float target = shortcut->m_target.m_positionOnLivePath.GetPositionOnPath().GetPosition().x;
    const float travel = float(period) * 0.1f * bot->GetMaxDesiredLinearSpeed(); // in one period
    const struct {
        const char *name;
        u32 lastUpdate, frame;
        float distance; // from the bot to its target
        bool due;
    } cases[] = {
        {"within the period, far", turn - 7, turn, travel + 0.5f, false},
        {"the period passed", turn - 8, turn, travel + 0.5f, true},
        {"nearer than a period's travel", turn, turn, travel - 0.5f, true},
        {"on another frame the wait differs", turn, turn + 4, travel - 0.5f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MoveBot(P(target - c.distance, 20));
        bot->m_previousPosition = bot->m_position;
        shortcut->m_lastUpdateFrame = c.lastUpdate;
        EXPECT_EQ(shortcut->IsUpdateDue(0.1f, c.frame, period), c.due);
    }
    // Without a path the last check is now: the period starts again.
    shortcut->m_target.m_positionOnLivePath.SetEventList(nullptr);
    shortcut->m_lastUpdateFrame = 0;
    MoveBot(P(target - travel - 0.5f, 20));
    bot->m_previousPosition = bot->m_position;
    EXPECT_FALSE(shortcut->IsUpdateDue(0.1f, turn, period));
    EXPECT_EQ(shortcut->m_lastUpdateFrame, turn);
}

// A bot pushed round a post (by a crowd, say) that sees no point of its path near it, its progress
// included, would head for a point behind the post and push into it for good: it is flagged for a
// new path. One that sees its progress, or a point of its path, heads there and is not.
TEST_F(ShortcutTrajectoryTest, ABotThatSeesNoPointOfItsPathNearItIsFlaggedForANewPath) {
    const struct {
        const char *name;
        Vec3f at;
        float backward; // the backward search's reach from the target
        bool targetFound;
        bool flagged;
    } cases[] = {
        {"behind the post", P(14, 19), 10.0f, false, true},
        {"beside the post, only its progress in sight", P(10, 16.5f), 2.0f, false, false},
        {"on its path", P(14, 12), 10.0f, true, false},
    };
    PostField();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Place(BotConfig());
        shortcut->m_config.m_shortcutParameterE = c.backward;
        Ptr<Path> path = Follow({P(2, 12), P(30, 12)});
        MoveBot(c.at);
        PositionOnPath progress;
        progress.InitOnPathNode(path.Get(), 0);
        progress.MoveForwardOnPath(c.at.x - 2.0f);
        PlaceProgress(progress);
        bot->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
        bot->ClearRequests();
        // The target the bot had before it was pushed: on the path beyond the post.
        PositionOnLivePath &target = shortcut->m_target.m_positionOnLivePath;
        target = bot->m_progressOnPath;
        target.GetPositionOnPath().MoveForwardOnPath(10.0f);
        target.ComputeEventIndex();
        shortcut->m_target.m_targetStatus = TargetOnPath::Status_Unconfirmed;
        for (u32 frame = 1; frame <= 3; ++frame) {
            trajectory->ComputeTrajectory(0.1f, frame);
            EXPECT_EQ(shortcut->m_target.m_targetStatus == TargetOnPath::Status_Visible, c.targetFound)
                << "frame " << frame;
            EXPECT_EQ(bot->m_pathOutOfSight, c.flagged) << "frame " << frame;
        }
        bot->ClearFollowedPath(false);
        EXPECT_FALSE(bot->m_pathOutOfSight);
        Release();
        bot->Clear();
        bot.Reset();
    }
}

} // namespace
