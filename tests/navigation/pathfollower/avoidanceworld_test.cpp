/*
 * Runs whole-world simulations to check that bots with avoidance on get past each other and round
 * a box. The base fixture builds a one-cell mesh, adds bots and steps time: Frame updates the
 * world, then moves each bot by the velocity it put out, which the next update reads back. The
 * tests ask for a path, step until arrival or a frame limit, and check distances on the way.
 * World, bots and box are torn down in a fixed order, as they refer to one another.
 */
#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/fakedynamicnavmesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdatemanager.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <cmath>

using namespace Ostra;

namespace {

// Metres per mesh pixel: a cell of 32 pixels is 40.96 m wide.
constexpr float Pixel = 1.28f;

Vec3f At(float px, float py) {
    return Vec3f{px * Pixel, py * Pixel, 0.0f};
}

// A world over a mesh of one cell and bots with avoidance on, moved by their output velocity after
// every update as a game moves them.
class AvoidanceWorldBase : public navtest::BaseSystemTest {
protected:
    // A failed ASSERT leaves only this function, so SetUp would still go on to add bots. The image
    // lives in the fixture and is replaced only after TearDown has deleted the world built over
    // it.
    void Build(navtest::TestMesh &mesh) {
        world = new World(1);
        database = world->GetDatabase(0);
        ASSERT_TRUE(database->SetupGenMetrics(navtest::TestMesh().parameters));
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        navtest::LinkActiveFloors(*database);
    }
    void AddBot(const Vec3f &start) {
        BotInitConfig init;
        init.m_database = database;
        init.m_position = start;
        Ptr<Bot> b;
        b.Adopt(new Bot(init));
        b->AddToDatabase();
        b->SetEnableAvoidance(true);
        b->UpdateSpatialization();
        bots.push_back(b);
    }
    // Hook for derived fixtures, called first in TearDown while the world and its bots still
    // exist.
    virtual void Release() {}
    void TearDown() override {
        Release();
        // Bots are cleared and their references dropped before the world goes, and the base
        // fixture is torn down last.
        for (Ptr<Bot> &b : bots)
            b->Clear();
        bots.clear();
        delete world;
        world = nullptr;
        BaseSystemTest::TearDown();
    }
    void Frame(float dt) {
        world->Update(dt);
        for (Ptr<Bot> &b : bots) {
            const Vec3f v = b->GetOutputVelocity();
            // The old position must be saved before the next line overwrites it. The altitude is
            // left alone because the mesh is flat.
            b->m_previousPosition = b->m_position;
            b->m_position = Vec3f{b->m_position.x + v.x * dt, b->m_position.y + v.y * dt, b->m_position.z};
            b->m_velocity = v;
            b->m_positionChanged = true;
        }
    }

    World *world = nullptr;
    Database *database = nullptr;
    navtest::BlobImage image;
    std::vector<Ptr<Bot>> bots;
};

// A straight corridor 4 pixels (5.12 m) wide across one cell, a bot at each end.
class AvoidanceWorldTest : public AvoidanceWorldBase {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        navtest::TestMesh mesh;
        // The strip covers pixel rows 12 to 16, so the bots at row 14 start on its centre line and
        // head straight at each other.
        mesh.AddFloor(0, 0).AddSquare(0, 12, 32, 16);
        Build(mesh);
        for (const Vec3f &start : {At(2, 14), At(30, 14)})
            AddBot(start);
    }
};

// Open ground, one bot walking 30 m along y = 20, and a box across its way.
class BoxAvoidanceTest : public AvoidanceWorldBase {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
        Build(mesh);
        AddBot(Vec3f{5, 20, 0});
    }
    void Release() override {
        // Null when no box was placed, as in the first TearDown of the box test. A placed box
        // leaves the world before its reference is dropped.
        if (box) box->RemoveFromWorld();
        box.Reset();
    }
    void PlaceBox(u32 rotationMode, bool triggersTagVolume, float halfSize) {
        BoxObstacleInitConfig config;
        config.m_world = world;
        // Centre and half height are both 0.5, so the unrotated box stands on the ground from 0 to
        // 1, right on the bot's line y = 20.
        config.m_localCenter = Vec3f{0, 0, 0.5f};
        config.m_localHalfExtents = Vec3f{halfSize, halfSize, 0.5f};
        config.m_position = Vec3f{20, 20, 0};
        config.m_rotationMode = rotationMode;
        box.Adopt(new BoxObstacle(config));
        box->SetDoesTriggerTagVolume(triggersTagVolume);
        box->AddToWorld();
    }
    // Frames the bot spends inside the box's footprint on its way to the far end; false when it
    // does not get there.
    bool Walk(float halfSize, int &framesInside) {
        const Vec3f goal{35, 20, 0};
        Bot &bot = *bots[0];
        EXPECT_TRUE(bot.ComputeNewPath(goal));
        framesInside = 0;
        // 600 frames of 1/30 s are 20 s for a walk of 30 m, so the bot must average about 1.5 m/s,
        // detour included.
        for (int frame = 0; frame < 600; ++frame) {
            Frame(1.0f / 30.0f);
            // Counts the bot's centre, not its disk, within the unrotated square around (20, 20).
            framesInside +=
                std::fabs(bot.m_position.x - 20) < halfSize && std::fabs(bot.m_position.y - 20) < halfSize;
            if (bot.HasReachedPosition(goal, 0.5f)) return true;
        }
        return false;
    }

    Ptr<BoxObstacle> box;
    // Handed to the world by address, so it is a fixture member: it outlives the world, which
    // TearDown deletes.
    navtest::UncutDynamicNavMesh uncut;
};

} // namespace

TEST_F(AvoidanceWorldTest, TwoBotsHeadOnPassEachOther) {
    const Vec3f goals[] = {At(30, 14), At(2, 14)};
    ASSERT_TRUE(bots[0]->ComputeNewPath(goals[0]));
    ASSERT_TRUE(bots[1]->ComputeNewPath(goals[1]));
    const float contact =
        bots[0]->GetSpatializedCylinder().m_radius + bots[1]->GetSpatializedCylinder().m_radius;
    // Guards the check below: with radii of zero, any distance would pass as no contact.
    ASSERT_GT(contact, 0.0f);
    float nearest = 1e9f;
    bool avoided = false;
    int frame = 0;
    auto arrived = [&](int i) { return bots[size_t(i)]->HasReachedPosition(goals[i], 0.5f); };
    // Both bots must be at their goals in the same frame. The limit is 50 s for a way of 28
    // pixels, 35.84 m.
    for (; frame < 1500 && !(arrived(0) && arrived(1)); ++frame) {
        Frame(1.0f / 30.0f);
        const Vec3f &a = bots[0]->m_position, &b = bots[1]->m_position;
        nearest = std::fmin(nearest, std::hypot(a.x - b.x, a.y - b.y));
        // Latches: one turning frame of the first bot is enough, since it no longer avoids once
        // they have passed.
        avoided |= bots[0]->m_avoidanceResult == AvoidanceResult_Turn;
    }
    EXPECT_LT(frame, 1500);
    EXPECT_GE(nearest, contact);
    EXPECT_TRUE(avoided);
}

// Whatever its rotation mode, and whether or not its tag volume is integrated while the floor stays
// uncut, the box is gone round. A large free box's bounding cylinder starts more than the
// collection's half height below the bot.
TEST_F(BoxAvoidanceTest, TheBotGoesRoundTheBoxInEveryMode) {
    const struct {
        const char *name;
        u32 mode;
        bool trigger;
        float halfSize;
    } cases[] = {
        {"yaw", BoxObstacleRotationMode_Yaw, false, 1},
        {"free", BoxObstacleRotationMode_Free, false, 1},
        {"yaw, tag volume integrated", BoxObstacleRotationMode_Yaw, true, 1},
        {"free, tag volume integrated", BoxObstacleRotationMode_Free, true, 1},
        {"free, large", BoxObstacleRotationMode_Free, false, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once, so that world is dropped first and each
        // case starts in a fresh one. The framework's own TearDown then clears the last case.
        TearDown();
        SetUp();
        // Set anew for each such case, because the world that held it before is gone.
        if (c.trigger) world->GetDatabaseUpdateManager()->SetDynamicNavMeshQueryFactory(&uncut);
        PlaceBox(c.mode, c.trigger, c.halfSize);
        int inside = 0;
        EXPECT_TRUE(Walk(c.halfSize, inside));
        EXPECT_EQ(inside, 0);
        if (c.trigger) {
            ASSERT_NE(box->GetTagVolume(), nullptr);
            EXPECT_EQ(box->GetTagVolume()->GetStatus(), TagVolumeStatus_Integrated);
            // The volume is integrated yet the mesh does not carry it, so the bot kept clear of a
            // box that the floor does not show.
            EXPECT_FALSE(box->GetTagVolume()->IsCarriedByMesh());
        }
    }
}
