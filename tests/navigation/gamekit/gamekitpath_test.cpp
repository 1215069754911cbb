/*
 * Runs the game kit on real paths: bots in a small generated world compute paths along a corridor
 * whose middle stretch is tagged as a smart object. The fixture builds the mesh, inserts it into
 * the database and links it before a bot is created, then updates the world until the bot's path
 * is ready. The tests then read the smart-object interval ahead of a bot, convert tag descriptors,
 * and follow crowd dispersion from announcement through path request and commit to reset.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralgamekit/gamekitcrowddispersion.h"
#include "wendralgamekit/gamekitsmartobjectinterval.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"
#include "wendralruntime/visualsystem/displaylist.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <vector>

using namespace Ostra;

namespace {

constexpr float Pixel = 1.28f; // 32 pixels to a 40.96 m cell

Vec3f At(float px, float py) {
    return Vec3f{px * Pixel, py * Pixel, 0.0f};
}

// A straight corridor 8 pixels wide along x, its stretch from 16 to 24 pixels tagged as smart
// object 77 of layer 5; bots stand still on it and only find their paths.
class GameKitPathTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = new World(1);
        database = world->GetDatabase(0);
        ASSERT_TRUE(database->SetupGenMetrics(navtest::TestMesh().parameters));
        navtest::TestMesh mesh;
        navtest::TestFloor &floor = mesh.AddFloor(0, 0);
        for (int x = 0; x < 32; x += 8)
            floor.AddSquare(x, 0, x + 8, 8);
        floor.navTags = {{}, {5, 77}};
        // Each square gives two triangles, so triangles 4 and 5 are the third square, x from 16 to
        // 24, and they alone take the second tag.
        floor.triangleNavTags = {0, 0, 0, 0, 1, 1, 0, 0};
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        navtest::LinkActiveFloors(*database);
    }
    void TearDown() override {
        // The bots are cleared and released while the world and its database still exist.
        for (Ptr<Bot> &bot : bots)
            bot->Clear();
        bots.clear();
        delete world;
        BaseSystemTest::TearDown();
    }
    // A bot at `from` with its progress on a path to `to`.
    Bot &BotOnPath(Vec3f from, Vec3f to) {
        BotInitConfig init;
        init.m_database = database;
        init.m_position = from;
        Ptr<Bot> bot;
        bot.Adopt(new Bot(init));
        bot->AddToDatabase();
        bot->UpdateSpatialization();
        EXPECT_TRUE(bot->ComputeNewPath(to));
        // Path finding runs inside the world updates. The limit of 20 frames, 1 s of world time,
        // makes a path that never arrives fail the check below rather than hang the test.
        for (int frame = 0; frame < 20 && bot->m_progressOnPathStatus < ProgressOnPathStatus_Computed;
             ++frame)
            world->Update(0.05f);
        EXPECT_GE(bot->m_progressOnPathStatus, u32(ProgressOnPathStatus_Computed));
        // The vector keeps the bot alive until TearDown. It holds pointers, so the returned
        // reference stays valid when more bots are added.
        bots.push_back(bot);
        return *bot;
    }

    World *world = nullptr;
    Database *database = nullptr;
    navtest::BlobImage image;
    std::vector<Ptr<Bot>> bots;
};

// Only x and y are compared; the altitude is left out.
void ExpectNear(const Vec3f &a, const Vec3f &b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}

} // namespace

TEST_F(GameKitPathTest, IntervalsReportTheSmartObjectStretchAhead) {
    SmartObjectInterval iv;
    Bot &before = BotOnPath(At(2, 4), At(30, 4));
    ASSERT_TRUE(GetCurrentOrNextSmartObjectInterval(before, iv, 100.0f));
    EXPECT_EQ(iv.m_startsAtBot, 0);
    EXPECT_EQ(iv.m_endsAtPathEnd, 0);
    ExpectNear(iv.m_entrance, At(16, 4));
    ExpectNear(iv.m_exit, At(24, 4));
    EXPECT_EQ(iv.m_navTag.m_words[0], 5u);
    EXPECT_EQ(iv.m_navTag.m_words[1], 77u);
    // Words the tag does not have are filled with 0xFFFFFFFF.
    EXPECT_EQ(iv.m_navTag.m_words[2], 0xFFFFFFFFu);
    // The entrance lies 14 pixels ahead.
    EXPECT_FALSE(GetCurrentOrNextSmartObjectInterval(before, iv, 14 * Pixel - 0.01f));
    // 14 x 1.28 = 17.92 m, so a limit of 17.91 misses the entrance and 17.93 reaches it.
    EXPECT_TRUE(GetCurrentOrNextSmartObjectInterval(before, iv, 14 * Pixel + 0.01f));

    Bot &inside = BotOnPath(At(18, 4), At(30, 4));
    // A bot already on the stretch is at distance 0 from it, so a limit of 1 m is enough and the
    // entrance is the bot's own position.
    ASSERT_TRUE(GetCurrentOrNextSmartObjectInterval(inside, iv, 1.0f));
    EXPECT_EQ(iv.m_startsAtBot, 1);
    ExpectNear(iv.m_entrance, At(18, 4));
    ExpectNear(iv.m_exit, At(24, 4));

    // The path stops at 20, inside the stretch, so the exit is the path's end and not the border
    // at 24.
    Bot &endsInside = BotOnPath(At(2, 4), At(20, 4));
    ASSERT_TRUE(GetCurrentOrNextSmartObjectInterval(endsInside, iv, 100.0f));
    EXPECT_EQ(iv.m_endsAtPathEnd, 1);
    ExpectNear(iv.m_exit, At(20, 4));

    // This path ends at 10, before the stretch begins at 16.
    Bot &short_ = BotOnPath(At(2, 4), At(10, 4));
    EXPECT_FALSE(GetCurrentOrNextSmartObjectInterval(short_, iv, 100.0f));
}

TEST_F(GameKitPathTest, NavTagDescriptorsConvertBack) {
    GameKitNavTagInfo info;
    info.m_words[0] = 5;
    info.m_words[1] = 77;
    info.m_color[0] = 10;
    DynamicNavTag tag;
    info.ToDynamicNavTag(tag);
    EXPECT_EQ(tag.m_words.GetSize(), 4u);
    EXPECT_EQ(tag.m_words[1], 77u);
    EXPECT_EQ(tag.m_words[3], 0xFFFFFFFFu);
    EXPECT_EQ(tag.m_colorR, 10);
    // An exclusive tag drops the words and replaces the descriptor's colour, so the 10 set above
    // is not used.
    info.m_exclusive = 1;
    info.ToDynamicNavTag(tag);
    EXPECT_TRUE(tag.IsExclusive());
    EXPECT_EQ(tag.m_words.GetSize(), 0u);
    EXPECT_EQ(tag.m_colorR, 255);
    EXPECT_EQ(tag.m_colorG, 0);
}

TEST_F(GameKitPathTest, CrowdedArrivalsAskForANewPathOnceAndCommitsHappenOnce) {
    Ptr<CrowdDispersionRegistry> registry;
    registry.Adopt(new CrowdDispersionRegistry());
    TagVolume *volume = new TagVolume();
    volume->m_navTag.m_words.PushBack(5);
    volume->m_navTag.m_words.PushBack(77);
    for (Vec3f p : {At(16, 0), At(24, 0), At(24, 8), At(16, 8)})
        volume->m_contour.PushBack(Vec2f{p.x, p.y});
    volume->m_box.m_min.z = -1.0f;
    volume->m_box.m_max.z = 1.0f;
    // The length is 8 x 1.28 = 10.24 m and the arrival buckets last 0.5 s; both enter the
    // displayed cost below.
    ASSERT_EQ(registry->RegisterTagVolume(volume, 8 * Pixel, 1, 0.5f), 0u);
    volume->Release();

    Bot &first = BotOnPath(At(2, 4), At(30, 4));
    // Both bots start 14 pixels before the stretch, so they arrive in the same bucket.
    Bot &second = BotOnPath(At(2, 3), At(30, 3));
    CrowdDispersionLogic a(registry.Get(), 20.0f, 1.0f);
    CrowdDispersionLogic b(registry.Get(), 20.0f, 1.0f);
    // The first bot finds nobody announced and gets 0. The second finds the first one's
    // announcement and gets 1, the request for a new path.
    EXPECT_EQ(a.UpdateLogic(first), 0u);
    EXPECT_EQ(b.UpdateLogic(second), 1u);
    EXPECT_EQ(b.GetHistory().GetSize(), 1u);
    // The request is now in the history, so the same crowd does not raise it again.
    EXPECT_EQ(b.UpdateLogic(second), 0u);
    EXPECT_EQ(b.UpdateLogic(second), 0u);

    Bot &onIt = BotOnPath(At(18, 4), At(30, 4));
    CrowdDispersionLogic c(registry.Get(), 20.0f, 1.0f);
    // The result 2 reports that the bot is on the smart object; it is given once.
    EXPECT_EQ(c.UpdateLogic(onIt), 2u);
    EXPECT_EQ(c.UpdateLogic(onIt), 0u);

    {
        // The first bot's arrival bucket holds both announcements: 2 x 0.5 s x 5 m/s / 10.24 m.
        DisplayListManager manager;
        DisplayListScope scope(&manager, true);
        a.DisplayCosts(scope);
        const DisplayList &list = *scope.GetDisplayList();
        ASSERT_EQ(list.m_texts.GetSize(), 1u);
        EXPECT_STREQ(list.m_texts[0].m_text.GetData(), "0.488");
        EXPECT_EQ(list.m_texts[0].m_pos.z, 10.0f);
        EXPECT_EQ(list.m_texts[0].m_color, VisualColor(255, 0, 0, 255));
    }
    // Each logic withdraws its own announcement on reset, so after the three resets the entry must
    // hold no bucket.
    a.Reset();
    b.Reset();
    c.Reset();
    EXPECT_EQ(registry->Find(SmartObjectKey{5, 77})->GetUsedBucketCount(), 0u);
}
