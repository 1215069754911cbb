/*
 * Checks what a Bot does with its database: joining and leaving it, correcting its radius and
 * height, accepting or refusing settings, finding the floor below it and deciding that a position
 * is reached. The fixture builds a new world with one database for each test, and metrics or a
 * mesh are added on request because their absence is itself a case. Bots belong to the fixture and
 * are released before the world. Warnings are counted in the log, which is cleared whenever a
 * world is made.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/path/positiononpath.h"
#include "wendralruntime/pathfollower/arrivalpredicate.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/botcomponentfactory.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// A bot whose request flags the test can clear and whose following state it chooses.
struct ObservedBot final : Bot {
    // Gives direct control over the two things the tests depend on: whether the bot counts as
    // following, and which requests are still pending.
    explicit ObservedBot(const BotInitConfig &init, const BotConfig &config = BotConfig())
        : Bot(init, config) {}
    bool IsFollowing() const override { return following; }
    // A request stays set until it is handled, so this has to run before a setter whose own
    // requests are to be observed.
    void ClearRequests() {
        m_validityRecomputationRequested = false;
        m_trajectoryFullUpdateRequested = false;
        m_avoidanceCollectorUpdateRequested = false;
    }
    bool following = false;
};

// The world's single database; its metrics (entity radius 0.4, height 1.8, altitude tolerance 0.5)
// and its mesh (one square cell at altitude 0) only when asked.
class BotTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        NewWorld();
    }
    void TearDown() override {
        // Bots refer to the database inside the world, so they go first; the base class is taken
        // down last, as it was set up first.
        bots.clear();
        delete world;
        BaseSystemTest::TearDown();
    }
    // Also called in the middle of a test to get a database without metrics. Bots made earlier are
    // destroyed, so references to them must not be used afterwards.
    void NewWorld() {
        bots.clear();
        delete world;
        world = new World(1);
        database = world->GetDatabase(0);
        // Drops what making the world may have logged, so that Count sees only the messages of the
        // test.
        log.seen.clear();
    }
    // A failed assertion in a helper ends the helper, not the test that called it.
    void SetMetrics() { ASSERT_TRUE(database->SetupGenMetrics(navtest::TestMesh().parameters)); }
    void AddMesh() {
        SetMetrics();
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        // Kept in the fixture, not in a local, so that the mesh data is still there when this
        // function has returned.
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        navtest::LinkActiveFloors(*database);
    }
    // The bot is made but not added to the database. The returned reference stays valid when the
    // vector grows, since the vector moves the pointers and not the bots.
    ObservedBot &NewBot(const BotConfig &config = BotConfig(), Vec3f position = Vec3f{}) {
        BotInitConfig init;
        init.m_database = database;
        init.m_position = position;
        bots.push_back(Ptr<ObservedBot>());
        bots.back().Adopt(new ObservedBot(init, config));
        return *bots.back();
    }
    // Totals since the world was made; they are useful only when compared with an earlier reading.
    u32 Searches() const {
        const QueryStatistics &s = database->m_queryStatistics;
        return s.callCount[QueryType_RayCanGo] + s.callCount[QueryType_TriangleFromPos];
    }
    int Count(const std::string &part) const {
        int n = 0;
        for (const auto &s : log.seen)
            n += s.second.find(part) != std::string::npos;
        return n;
    }

    World *world = nullptr;
    Database *database = nullptr;
    navtest::BlobImage image;
    std::vector<Ptr<ObservedBot>> bots;
};

TEST(BotStatusNameTest, NamesEveryStatus) {
    const char *names[] = {"NotInitialized", "Pending", "InInvalidNavData", "OutsideNavMesh", "OnNavMesh"};
    // The position in the array is the numeric value of the status.
    for (u32 status = 0; status < 5; ++status)
        EXPECT_STREQ(Bot::GetSpatializationStatusName(status), names[status]);
    EXPECT_STREQ(Bot::GetSpatializationStatusName(9), "undefined status");
}

TEST_F(BotTest, MembershipNeedsInitialisationWarnsOnSecondAddAndMovesTheLastIntoAFreedSlot) {
    Ptr<Bot> empty;
    empty.Adopt(new Bot());
    empty->AddToDatabase();
    EXPECT_TRUE(log.Saw("You must initialize the Bot before calling AddToDatabase"));
    EXPECT_EQ(empty->GetCollectionIndex(), -1);
    EXPECT_TRUE(database->m_bots.IsEmpty());

    ObservedBot &a = NewBot(), &b = NewBot(), &c = NewBot();
    for (Bot *bot : {&a, &b, &c})
        bot->AddToDatabase();
    // The second add warns and changes nothing: the size stays 3.
    b.AddToDatabase();
    EXPECT_EQ(Count("Bot has already been added to the Database"), 1);
    ASSERT_EQ(database->m_bots.GetSize(), 3u);
    EXPECT_NE(b.GetRegistryIndex(), WorldElement::NoRegistryIndex);

    // The bot in the last slot, c, is moved from 2 into slot 1, which keeps the array without
    // gaps; its stored index has to follow or its own removal would hit the wrong slot.
    b.RemoveFromDatabase();
    ASSERT_EQ(database->m_bots.GetSize(), 2u);
    EXPECT_EQ(database->m_bots[1].Get(), &c);
    EXPECT_EQ(c.GetCollectionIndex(), 1);
    EXPECT_EQ(b.GetCollectionIndex(), -1);
    EXPECT_EQ(b.GetRegistryIndex(), WorldElement::NoRegistryIndex);
}

TEST_F(BotTest, RadiusAndHeightTakeTheDatabaseValuesWhenNotPositive) {
    struct Case {
        float value;
        float radius, height;   // after the check
        bool negative, greater; // warnings, for both
    };
    // NaN is treated like a negative value, with a warning, while 0 takes the database value
    // silently. The value 2 is above both 0.4 and 1.8, so it is kept but reported.
    const Case cases[] = {
        {-1.0f, 0.4f, 1.8f, true, false},
        {NAN, 0.4f, 1.8f, true, false},
        {0.0f, 0.4f, 1.8f, false, false},
        {2.0f, 2.0f, 2.0f, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Each case needs a database without metrics, because the check happens when they arrive.
        NewWorld();
        BotConfig config;
        config.m_radius = config.m_height = c.value;
        ObservedBot &bot = NewBot(config);
        bot.AddToDatabase();
        // Without metrics nothing is checked, even 0.
        EXPECT_TRUE(std::isnan(c.value) ? std::isnan(bot.GetConfig()->m_radius)
                                        : bot.GetConfig()->m_radius == c.value);
        // Setting the metrics goes through the bots already in the database and corrects their
        // values.
        SetMetrics();
        EXPECT_FLOAT_EQ(bot.GetConfig()->m_radius, c.radius);
        EXPECT_FLOAT_EQ(bot.GetConfig()->m_height, c.height);
        // The radius and height are also held by the cylinder and the spatialized point, which
        // must change together with the configuration.
        EXPECT_FLOAT_EQ(bot.GetSpatializedCylinder().m_radius, c.radius);
        EXPECT_FLOAT_EQ(bot.GetSpatializedPoint()->GetHeight(), c.height);
        EXPECT_EQ(Count("Provided value for Radius") + Count("Provided value for Height"),
                  c.negative || c.greater ? 2 : 0);
        EXPECT_EQ(Count("is strictly negative, whereas it must be positive or null"), c.negative ? 2 : 0);
        EXPECT_EQ(Count("is greater than the one used for the generation"), c.greater ? 2 : 0);
        // Set again on a bot with metrics: checked at once.
        bot.SetRadius(c.value);
        EXPECT_FLOAT_EQ(bot.GetConfig()->m_radius, c.radius);
    }
}

TEST_F(BotTest, SettersSendOnlyRealChangesAndRequestWhatTheChangeNeeds) {
    ObservedBot &bot = NewBot();
    // Leaves no send pending, so the flag seen below comes from the setters.
    bot.SendVisualDebug(nullptr);
    // 5 is already the current value, so nothing is marked for sending; 3 is a real change.
    bot.SetMaxDesiredLinearSpeed(5.0f);
    EXPECT_FALSE(bot.IsForceSendAllPending());
    bot.SetMaxDesiredLinearSpeed(3.0f);
    EXPECT_TRUE(bot.IsForceSendAllPending());

    bot.ClearRequests();
    PathFollowerConfig config;
    config.m_arrivalDistance = 1.0f;
    bot.SetPathFollowerConfig(config);
    EXPECT_FLOAT_EQ(bot.GetConfig()->m_pathFollowerConfig.m_arrivalDistance, 1.0f);
    EXPECT_FALSE(bot.IsValidityRecomputationRequested());
    EXPECT_FALSE(bot.IsTrajectoryFullUpdateRequested());
    // Unlike the arrival distance, this distance affects results already computed, so both the
    // validity and the trajectory are requested again.
    config.m_validityForwardDistance = 20.0f;
    bot.SetPathFollowerConfig(config);
    EXPECT_TRUE(bot.IsValidityRecomputationRequested());
    EXPECT_TRUE(bot.IsTrajectoryFullUpdateRequested());

    bot.ClearRequests();
    ColliderCollectorConfig collector;
    collector.m_collectionFramePeriod = 5;
    bot.SetColliderCollectorConfig(collector);
    EXPECT_TRUE(bot.IsAvoidanceCollectorUpdateRequested());
}

TEST_F(BotTest, AvoidanceConfigRefusesSettingsTheSolverCannotUse) {
    ObservedBot &bot = NewBot();
    struct Case {
        float samplingAngle;
        u32 sampleCount;
        float minimalTimeToCollision;
    };
    // One field is wrong in each row and the other two are usable, so a refusal can come from that
    // field alone.
    const Case refused[] = {{0.0f, 20, 3.0f}, {-5.0f, 20, 3.0f}, {NAN, 20, 3.0f},
                            {90.0f, 0, 3.0f}, {90.0f, 20, 0.0f}, {90.0f, 20, NAN}};
    for (const Case &c : refused) {
        AvoidanceConfig config;
        config.m_samplingAngle = c.samplingAngle;
        config.m_sampleCount = c.sampleCount;
        config.m_minimalTimeToCollision = c.minimalTimeToCollision;
        // A valid change that travels with the bad field. It must not be stored either: the margin
        // stays at its default of 0.1, so a refused configuration is dropped as a whole.
        config.m_safetyMargin = 0.5f;
        EXPECT_FALSE(bot.SetAvoidanceConfig(config));
        EXPECT_FLOAT_EQ(bot.GetConfig()->m_avoidanceConfig.m_safetyMargin, 0.1f);
    }
    EXPECT_EQ(Count("Invalid AvoidanceConfig"), 6);
    AvoidanceConfig config;
    config.m_safetyMargin = 0.5f;
    EXPECT_TRUE(bot.SetAvoidanceConfig(config));
    EXPECT_FLOAT_EQ(bot.GetConfig()->m_avoidanceConfig.m_safetyMargin, 0.5f);
}

TEST_F(BotTest, SpatialisationSearchesOnlyAfterAMoveOrAChangeAndHalvesRangesWhileFollowing) {
    AddMesh();
    database->m_positionSpatializationRange.m_rangeAbove = 4.0f;
    database->m_positionSpatializationRange.m_rangeBelow = 4.0f;
    // The floor is 3 below the bot, within the range of 4.
    ObservedBot &bot = NewBot(BotConfig(), Vec3f{10.0f, 10.0f, 3.0f});
    bot.AddToDatabase();
    bot.UpdateSpatialization();
    EXPECT_TRUE(bot.GetSpatializationResults()[0].IsTriangleUsable());
    EXPECT_TRUE(bot.GetNavTrianglePtr(database).IsValid());

    // Moved, but nobody said so and no database changed: no new search.
    const u32 searches = Searches();
    // Writing the position directly does not set m_positionChanged, and that flag is what allows a
    // new search.
    bot.m_position = Vec3f{20.0f, 20.0f, 3.0f};
    bot.UpdateSpatialization();
    EXPECT_EQ(Searches(), searches);
    EXPECT_EQ(bot.m_previousPosition.x, 10.0f);

    // Following: 4 below becomes 2, the floor 3 below is out of reach.
    bot.following = true;
    bot.m_positionChanged = true;
    bot.UpdateSpatialization();
    EXPECT_GT(Searches(), searches);
    EXPECT_FALSE(bot.GetSpatializationResults()[0].IsTriangleUsable());

    // Halved, but not below the altitude tolerance (0.5).
    database->m_positionSpatializationRange.m_rangeBelow = 0.6f;
    // Half of 0.6 is 0.3, which would miss a floor 0.45 below; the tolerance of 0.5 takes over and
    // reaches it.
    bot.m_position = Vec3f{20.0f, 20.0f, 0.45f};
    bot.m_positionChanged = true;
    bot.UpdateSpatialization();
    EXPECT_TRUE(bot.GetSpatializationResults()[0].IsTriangleUsable());

    bot.RemoveFromDatabase();
    // Outside a database the old triangle is not kept, even though the bot has not moved.
    bot.UpdateSpatialization();
    EXPECT_FALSE(bot.GetSpatializationResults()[0].IsTriangleUsable());
}

TEST_F(BotTest, ReachingAPositionAlongTheMoveAndWithinTheVerticalTolerance) {
    SetMetrics();
    database->m_positionSpatializationRange.m_rangeAbove = 0.2f;
    database->m_positionSpatializationRange.m_rangeBelow = 0.2f;
    ObservedBot &bot = NewBot();
    // The two positions are the ends of the last move, and the horizontal distance is taken to the
    // segment between them: 0.1 for the first target, 0.5 for the second.
    bot.m_previousPosition = Vec3f{0.0f, 0.0f, 0.0f};
    bot.m_position = Vec3f{2.0f, 0.0f, 0.0f};
    // Both ends 1 m away, the move passes over it.
    EXPECT_TRUE(bot.HasReachedPosition(Vec3f{1.0f, 0.1f, 0.0f}, 0.2f));
    EXPECT_FALSE(bot.HasReachedPosition(Vec3f{1.0f, 0.5f, 0.0f}, 0.2f));

    bot.m_previousPosition = bot.m_position;
    // The horizontal distance is about 0.14, below 0.2. The height difference of 0.3 is accepted
    // although both ranges are 0.2.
    EXPECT_TRUE(bot.HasReachedPosition(Vec3f{2.1f, 0.1f, 0.3f}, 0.2f));
    // Height is judged separately: a difference of 0.5 is refused however large the horizontal
    // precision is.
    EXPECT_FALSE(bot.HasReachedPosition(Vec3f{2.0f, 0.0f, 0.5f}, 100.0f));
}

} // namespace

namespace {

TEST_F(BotTest, ArrivalPredicateIsOnePerProfileAndUsesTheBotsArrivalDistance) {
    SetMetrics();
    Ptr<NavigationProfile> profile;
    profile.Adopt(new DefaultBotComponentFactory());
    Ptr<ArrivalPredicate> first = profile->GetArrivalPredicate();
    // One reference is held by the profile and one by this pointer; the second request adds a
    // reference, not a new predicate.
    EXPECT_EQ(first->GetRefCount(), 2);
    Ptr<ArrivalPredicate> second = profile->GetArrivalPredicate();
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(first->GetRefCount(), 3);

    ObservedBot &bot = NewBot();
    Ptr<Path> path = Path::CreatePath(1);
    path->NodePosition(0) = Vec3f{0.3f, 0.0f, 0.0f};
    PositionOnPath target;
    target.InitOnPathNode(path.Get(), 0);
    // The target is 0.3 away, beyond the default arrival distance. The shared predicate reads the
    // distance from the bot at each call, so the same object gives the other answer once it is
    // 0.5.
    EXPECT_FALSE(first->IsReached(bot, target));
    PathFollowerConfig config;
    config.m_arrivalDistance = 0.5f;
    bot.SetPathFollowerConfig(config);
    EXPECT_TRUE(first->IsReached(bot, target));
}

} // namespace

TEST_F(BotTest, ChannelConfigRefusesATurnSamplingAngleThatIsNotPositive) {
    ObservedBot &bot = NewBot();
    for (float angle : {0.0f, -10.0f, NAN, INFINITY}) {
        ChannelComputerConfig config;
        // A valid change next to the bad angle; reading back the default of 4 shows that nothing
        // of the refused configuration was stored. The setter's result is not used here, so the
        // stored values and the log tell the outcome.
        config.m_values[0] = 7.0f;
        config.m_values[1] = angle;
        bot.SetChannelComputerConfig(config);
        EXPECT_FLOAT_EQ(bot.GetConfig()->m_channelComputerConfig.m_values[0], 4.0f) << angle;
    }
    EXPECT_EQ(Count("turn sampling angle must be positive"), 4);
    ChannelComputerConfig config;
    config.m_values[1] = 45.0f;
    bot.SetChannelComputerConfig(config);
    EXPECT_FLOAT_EQ(bot.GetConfig()->m_channelComputerConfig.m_values[1], 45.0f);
}
