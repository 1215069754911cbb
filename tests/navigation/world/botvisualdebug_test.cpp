/*
 * Builds the bot's visual-debug records and checks both which ones are sent and what bytes they
 * hold. The sending tests go through DoSendVisualDebug into a recording server; SentTypes empties
 * that server's list, sends, and returns the types in order, so Removals refers to the latest
 * send. The layout tests call a blob builder directly and read fields back at fixed byte offsets,
 * so a changed layout shows up there. The last test swaps the world's display-list manager for a
 * recorder and has to put the old one back.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/blobseeds.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testastarquery.h"

#include "wendralruntime/blob/blobswapper.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/path/livepathblob.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/pathfollower/pathfollowerblob.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/botconfigblob.h"
#include "wendralruntime/world/botfrontdirectionblob.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::ArrayAt;
using navtest::FloatAt;
using navtest::TextAt;
using navtest::WordAt;

namespace {

class BotVisualDebugTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        // After the kit's set-up: the server lives on the kit's heap.
        server = std::make_unique<navtest::RecordingVisualDebugServer>();
        world = new World(1);
    }
    // Runs SetUp backwards: the bot goes before its world, and the server before the base
    // tear-down because of the heap it was allocated from.
    void TearDown() override {
        bot.Reset();
        delete world;
        server.reset();
        BaseSystemTest::TearDown();
    }
    // Without a configuration the bot is default-constructed and the init values are not used. The
    // fixture holds one bot at a time, so a new call replaces the one before.
    Bot &NewBot(const BotConfig *config) {
        BotInitConfig init;
        init.m_database = world->GetDatabase(0);
        init.m_position = Vec3f{1.0f, 2.0f, 0.0f};
        if (config)
            bot.Adopt(new Bot(init, *config));
        else
            bot.Adopt(new Bot());
        return *bot;
    }
    // The bot's own blob types in sending order; the trajectories' blobs and removals left out.
    std::vector<BlobTypeId> SentTypes(u32 sendKind) {
        // Cleared first so that the list holds this send alone. The filtered types stay in the
        // server's list, which is how Removals can count 771 afterwards.
        server->sent.clear();
        bot->DoSendVisualDebug(server.get(), sendKind);
        std::vector<BlobTypeId> types;
        for (const navtest::SentBlob &blob : server->sent)
            if (blob.typeId != 262 && blob.typeId != 284 && blob.typeId != 771) types.push_back(blob.typeId);
        return types;
    }
    u32 Removals() const { return u32(server->OfType(771).size()); }

    World *world = nullptr;
    Ptr<Bot> bot;
    std::unique_ptr<navtest::RecordingVisualDebugServer> server;
};

TEST_F(BotVisualDebugTest, FullSendsCarryEverythingAndIncrementalOnlyWhatChanged) {
    BotConfig config;
    NewBot(&config);
    EXPECT_EQ(SentTypes(WorldElement::SendKind_Everything),
              (std::vector<BlobTypeId>{263, 271, 265, 286, 264, 272, 269, 260}));
    EXPECT_EQ(SentTypes(WorldElement::SendKind_Changes), (std::vector<BlobTypeId>{271, 265, 286}));
    bot->m_livePath.m_visualDebugDirty = true;
    EXPECT_EQ(SentTypes(WorldElement::SendKind_LevelChanged), (std::vector<BlobTypeId>{271, 265, 286, 269}));

    // A detailed level adds where the detailed display goes.
    bot->SetVisualDebugLevel(2);
    EXPECT_EQ(SentTypes(WorldElement::SendKind_Changes), (std::vector<BlobTypeId>{271, 265, 286, 270}));

    bot.Reset();
    NewBot(nullptr);
    EXPECT_EQ(SentTypes(WorldElement::SendKind_Everything),
              (std::vector<BlobTypeId>{271, 265, 286, 264, 272, 269, 260}));
}

TEST_F(BotVisualDebugTest, AReplacedTrajectoryIsSentOnceMore) {
    BotConfig config;
    NewBot(&config);
    Ptr<Trajectory> replaced;
    replaced.Adopt(new Trajectory(bot.Get()));
    // The send clears the bot's pointer to the replaced trajectory, which is why the second send
    // has no removal. The local reference keeps the object itself alive meanwhile.
    bot->m_previousTrajectory = replaced;
    SentTypes(WorldElement::SendKind_Changes);
    EXPECT_EQ(Removals(), 1u); // the viewer drops the replaced one's blob
    EXPECT_EQ(bot->m_previousTrajectory.Get(), nullptr);
    SentTypes(WorldElement::SendKind_Changes);
    EXPECT_EQ(Removals(), 0u);
}

TEST_F(BotVisualDebugTest, WithoutQueryOrPathTheRecordsKeepTheirDefaults) {
    BotConfig config;
    Bot &b = NewBot(&config);
    const std::vector<u8> live = navtest::BuiltBlob<LivePathBlob>(LivePathBlobBuilder(b), "live_path");
    // An 80-byte root is followed by one 68-byte record, found through the array header at offset
    // 64. In the root, the words from 20 to 60 are zero but for the one at 44, which takes the
    // query's type once there is a query.
    ASSERT_EQ(live.size(), 80u + 68u);
    EXPECT_EQ(FloatAt(live, 8), 1.0f);
    for (size_t at = 20; at < 64; at += 4)
        EXPECT_EQ(WordAt(live, at), at == 44 ? 0xFFFFFFFFu : 0u) << at;
    ASSERT_EQ(WordAt(live, 64), 1u);
    const size_t validity = ArrayAt(live, 64);
    EXPECT_EQ(WordAt(live, validity + 16), 0xFFFFFFFFu); // both bounds: no edge
    EXPECT_EQ(WordAt(live, validity + 36), 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(live, validity + 44), 0u);

    const std::vector<u8> path = navtest::BuiltBlob<PathBlob>(PathBlobBuilder(7, nullptr));
    ASSERT_EQ(path.size(), 28u);
    EXPECT_EQ(WordAt(path, 0), 7u);
    for (size_t at = 4; at < 28; at += 4)
        EXPECT_EQ(WordAt(path, at), 0u);
}

TEST_F(BotVisualDebugTest, PathBlobListsTheNodesAndTheirEdges) {
    Ptr<Path> path = Path::CreatePath(3);
    for (u32 i = 0; i < 3; ++i)
        path->NodePosition(i) = Vec3f{float(i), 0.0f, 0.0f};
    path->m_pathDistance = 2.0f;
    path->m_pathCost = 5.0f;
    const std::vector<u8> b = navtest::BuiltBlob<PathBlob>(PathBlobBuilder(3, path.Get()), "path");
    // Each node takes 16 bytes, three floats and an edge word, after the 28-byte root. Node 2
    // therefore starts 32 bytes into the array, with its x at 32 and its edge word at 32 + 12 =
    // 44.
    ASSERT_EQ(b.size(), 28u + 3 * 16u);
    EXPECT_EQ(FloatAt(b, 4), 2.0f);
    EXPECT_EQ(FloatAt(b, 8), 5.0f);
    ASSERT_EQ(WordAt(b, 12), 3u);
    const size_t nodes = ArrayAt(b, 12);
    EXPECT_EQ(FloatAt(b, nodes + 32), 2.0f);
    EXPECT_EQ(WordAt(b, nodes + 44), 0xFFFFFFFFu); // no edge leaves the last node
    EXPECT_EQ(WordAt(b, 20), 0u);                  // no channel

    // A path with no nodes is not the same as no path: its distance reads FLT_MAX where the null
    // path above gave 0.
    Ptr<Path> empty = Path::CreatePath(0);
    const std::vector<u8> e = navtest::BuiltBlob<PathBlob>(PathBlobBuilder(3, empty.Get()));
    EXPECT_EQ(FloatAt(e, 4), FLT_MAX);
}

TEST_F(BotVisualDebugTest, EightBitFieldsKeepTheirLowByteWithAnError) {
    BotConfig config;
    Bot &b = NewBot(&config);
    // 300 is 256 + 44, so one byte can keep just 44; the builder writes that and logs the error
    // instead of failing.
    b.m_progressOnPathStatus = 300;
    b.m_avoidanceResult = 2;
    b.SetOutputVelocity(Vec3f{1.0f, 2.0f, 3.0f});
    const std::vector<u8> f =
        navtest::BuiltBlob<PathFollowerBlob>(PathFollowerBlobBuilder(b), "path_follower");
    ASSERT_EQ(f.size(), 60u);
    EXPECT_EQ(f[32], 44u);
    EXPECT_EQ(f[35], 2u);
    EXPECT_EQ(f[38] | f[39], 0);
    EXPECT_EQ(FloatAt(f, 48), 3.0f);
    EXPECT_EQ(WordAt(f, 16), 0xFFFFFFFFu); // no path: the progress keeps its defaults
    EXPECT_EQ(WordAt(f, 24), 0xFFFFFFFFu);
    EXPECT_TRUE(log.Saw("this value cannot be stored on 8 bits! [pathfollowerblob"));

    const std::vector<u8> front = navtest::BuiltBlob<FrontDirectionBlob>(
        FrontDirectionBlobBuilder(5, Vec2f{0.0f, 1.0f}), "front_direction");
    EXPECT_EQ(FloatAt(front, 8), 1.0f);
}

TEST_F(BotVisualDebugTest, ConfigurationBlobWritesEverySection) {
    BotConfig config;
    // These values are set so they can be recognised in the blob: the radius 0.5 at offset 8, and
    // the speed 7 at 280, the last word of the 284-byte root.
    config.m_radius = 0.5f;
    config.m_avoidanceConfig.m_enableSlowing = true;
    config.m_maxDesiredLinearSpeed = 7.0f;
    config.m_shortcutTrajectoryConfig.m_useProgressDistanceCheck = true;
    Bot &b = NewBot(&config);
    const std::vector<u8> c = navtest::BuiltBlob<BotConfigBlob>(BotConfigBlobBuilder(b), "bot_config");
    ASSERT_GT(c.size(), 284u); // the spline settings' arrays follow the root
    EXPECT_EQ(WordAt(c, 0), b.GetRegistryIndex());
    EXPECT_EQ(FloatAt(c, 8), 0.5f);
    EXPECT_EQ(FloatAt(c, 24), 200.0f); // the propagation box extent
    EXPECT_EQ(FloatAt(c, 32), 4.0f);   // the channel radius
    EXPECT_EQ(WordAt(c, 76), 1u);
    EXPECT_EQ(FloatAt(c, 80), 0.7f);
    ASSERT_EQ(WordAt(c, 108), 1u);
    EXPECT_EQ(TextAt(c, ArrayAt(c, 108)), "defaultRadiusProfile");
    EXPECT_EQ(FloatAt(c, 116), 50.0f); // the spline distance
    EXPECT_EQ(FloatAt(c, 156), 0.6f);  // the fixed follow distance is the fifth word
    EXPECT_EQ(WordAt(c, 188), 30u);    // the collector's frame period
    EXPECT_EQ(WordAt(c, 192), 1u);
    EXPECT_EQ(WordAt(c, 196), 1u); // stop enabled by default
    EXPECT_EQ(WordAt(c, 232), 20u);
    EXPECT_EQ(FloatAt(c, 280), 7.0f);

    const std::vector<u8> s = navtest::BuiltBlob<SplineComputationConfigBlob>(
        SplineComputationConfigBlobBuilder(config.m_trajectoryConfig), "spline_config");
    SplineComputationConfig read;
    // Moved away from the 50 in the written settings, so the comparison passes only if
    // InitFromBlob really reads the field back.
    read.m_splineDistance = 1.0f;
    ASSERT_TRUE(
        read.InitFromBlob(*reinterpret_cast<const SplineComputationConfigBlob *>(s.data()), u32(s.size())));
    EXPECT_TRUE(read == config.m_trajectoryConfig);
}

// Records with no builder of their own, laid out by hand: a trip through the other byte order
// restores them, and one whose array reaches outside is refused.
TEST_F(BotVisualDebugTest, EmbeddedRecordSwapsStayInsideTheirBlob) {
    struct Case {
        const char *name;
        bool (*swap)(Endianness, void *, u32);
        u32 size;
        u32 arrayHeader; // 0: none
    } cases[] = {
        {"PositionOnPathBlob", &SwapBlobOfType<PositionOnPathBlob>, 20, 0},
        {"PositionOnLivePathBlob", &SwapBlobOfType<PositionOnLivePathBlob>, 28, 0},
        {"AvoidanceConfigBlob", &SwapBlobOfType<AvoidanceConfigBlob>, 88, 0},
        {"SpatializedPointBlob", &SwapBlobOfType<SpatializedPointBlob>, 28 + 40, 0},
        {"ShortcutTrajectoryConfigBlob", &SwapBlobOfType<ShortcutTrajectoryConfigBlob>, 32, 0},
        {"ColliderCollectorConfigBlob", &SwapBlobOfType<ColliderCollectorConfigBlob>, 12, 0},
    };
    for (const Case &c : cases) {
        std::vector<u32> words(c.size / 4);
        // The pattern gives the first word unequal bytes, 0x01020304 against 0x04030201 when
        // reversed, so a swap that did nothing would be noticed.
        for (u32 i = 0; i < words.size(); ++i)
            words[i] = 0x01020304u * (i + 1);
        if (std::string(c.name) == "SpatializedPointBlob") {
            // The array's offset counts from the word that holds it: 4 + 24 = 28, the end of the
            // root, where one 40-byte record fills the blob to 68 bytes. The pattern's own values
            // would point far outside.
            words[0] = 1; // one database record right after the root
            words[1] = 28 - 4;
        }
        const std::vector<u32> original = words;
        EXPECT_TRUE(c.swap(Endianness_NativeToForeign, words.data(), c.size)) << c.name;
        EXPECT_NE(words, original) << c.name;
        EXPECT_TRUE(c.swap(Endianness_ForeignToNative, words.data(), c.size)) << c.name;
        EXPECT_EQ(words, original) << c.name;
        EXPECT_FALSE(c.swap(Endianness_ForeignToNative, words.data(), c.size - 4)) << c.name;
    }
    // Two records would need 28 + 2 * 40 = 108 bytes and the buffer has 17 * 4 = 68. The order
    // given is the native one, so the bounds are checked even when there is nothing to swap.
    std::vector<u32> point(17, 0);
    point[0] = 2; // two records: one past the end
    point[1] = 24;
    EXPECT_FALSE(SwapBlobOfType<SpatializedPointBlob>(Endianness_NativeUnchanged, point.data(), 68));
}

TEST_F(BotVisualDebugTest, AQueryThatFailedOnItsBoundsIsDrawnWithTheLivePath) {
    BotConfig config;
    Bot &b = NewBot(&config);
    navtest::RecordingDisplayListManager recording;
    // The recorder is a local, while the world lives until TearDown, so the world's own manager is
    // kept here and put back at the end.
    DisplayListManager *own = world->GetDisplayListManager();
    world->SetDisplayListManager(&recording);
    Ptr<navtest::TestAStarQuery> query;
    query.Adopt(new navtest::TestAStarQuery());
    query->Initialize(Vec3f{0, 0, 0}, Vec3f{5, 0, 0});
    query->SetResult(AStarQueryResult_PathNotFound);
    b.m_pathFinderQuery = query.Get();
    EXPECT_EQ(SentTypes(WorldElement::SendKind_Everything).size(), 8u);
    ASSERT_EQ(recording.Named("PathFinderBoundsError").size(), 1u);
    const navtest::CommittedList &list = *recording.Named("PathFinderBoundsError")[0];
    EXPECT_EQ(list.group, "");
    EXPECT_EQ(list.elementId, b.GetRegistryIndex());
    EXPECT_FALSE(list.shapes.empty());

    // The live path's record now carries the query.
    const std::vector<u8> live = navtest::BuiltBlob<LivePathBlob>(LivePathBlobBuilder(b));
    // Offset 32 is the x of the destination given to Initialize, 5, and 44 now holds a real type
    // instead of all ones.
    EXPECT_EQ(FloatAt(live, 32), 5.0f);
    EXPECT_EQ(WordAt(live, 44), query->GetType());
    EXPECT_EQ(WordAt(live, 48), u32(AStarQueryResult_PathNotFound));
    EXPECT_EQ(live[60], 1u);
    EXPECT_FALSE(TextAt(live, 52).empty());

    recording.committed.clear();
    query->SetResult(0);
    // The flag makes the live path due for sending again, so a missing list comes from the changed
    // result and not from a skipped send.
    b.m_livePath.m_visualDebugDirty = true;
    SentTypes(WorldElement::SendKind_Changes);
    EXPECT_TRUE(recording.Named("PathFinderBoundsError").empty());
    b.m_pathFinderQuery.Reset();
    world->SetDisplayListManager(own);
}

} // namespace
