#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <cmath>

using namespace Ostra;

namespace {

constexpr float Pixel = 1.28f;

Vec3f At(float px, float py) {
    return Vec3f{px * Pixel, py * Pixel, 0.0f};
}

// A straight corridor 4 pixels (5.12 m) wide across one cell, a bot at each end.
class AvoidanceWorldTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = new World(1);
        database = world->GetDatabase(0);
        ASSERT_TRUE(database->SetupGenMetrics(navtest::TestMesh().parameters));
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddSquare(0, 12, 32, 16);
        image = mesh.Build();
        ASSERT_NE(navtest::InsertActiveElement(*database, image), nullptr);
        navtest::LinkActiveFloors(*database);
        for (const Vec3f &start : {At(2, 14), At(30, 14)}) {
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
    }
    void TearDown() override {
        for (Ptr<Bot> &b : bots)
            b->Clear();
        bots.clear();
        delete world;
        BaseSystemTest::TearDown();
    }
    // One frame of the game: the world updates, then each bot moves by its output velocity.
    void Frame(float dt) {
        world->Update(dt);
        for (Ptr<Bot> &b : bots) {
            const Vec3f v = b->GetOutputVelocity();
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

} // namespace

TEST_F(AvoidanceWorldTest, TwoBotsHeadOnPassEachOther) {
    const Vec3f goals[] = {At(30, 14), At(2, 14)};
    ASSERT_TRUE(bots[0]->ComputeNewPath(goals[0]));
    ASSERT_TRUE(bots[1]->ComputeNewPath(goals[1]));
    const float contact =
        bots[0]->GetSpatializedCylinder().m_radius + bots[1]->GetSpatializedCylinder().m_radius;
    ASSERT_GT(contact, 0.0f);
    float nearest = 1e9f;
    bool avoided = false;
    int frame = 0;
    auto arrived = [&](int i) { return bots[size_t(i)]->HasReachedPosition(goals[i], 0.5f); };
    for (; frame < 1500 && !(arrived(0) && arrived(1)); ++frame) {
        Frame(1.0f / 30.0f);
        const Vec3f &a = bots[0]->m_position, &b = bots[1]->m_position;
        nearest = std::fmin(nearest, std::hypot(a.x - b.x, a.y - b.y));
        avoided |= bots[0]->m_avoidanceResult == AvoidanceResult_Turn;
    }
    EXPECT_LT(frame, 1500);
    EXPECT_GE(nearest, contact);
    EXPECT_TRUE(avoided);
}
