#include "navigation/pathfollower/botonmesh.h"

#include "wendralruntime/pathfollower/avoidancecomputer.h"
#include "wendralruntime/world/cylinderobstacle.h"

#include <gtest/gtest.h>

using namespace Ostra;
using navtest::P;

namespace {

// The fixture's bot at (10, 10) heading +x, and another bot the test places around it.
class AvoidanceComputerOnMesh : public navtest::BotOnMeshTest {
protected:
    void SetUp() override {
        BotOnMeshTest::SetUp();
        Row({0});
        NewBot(P(10, 10));
        computer.Adopt(new AvoidanceComputer(new AvoidanceSolver(AvoidanceNavMeshTests{})));
        computer->GetSolver()->Release(); // the computer holds the only reference
    }
    void Release() override {
        if (other) other->Clear();
        other.Reset();
        computer.Reset();
    }
    void NewOther(const Vec3f &position) {
        BotInitConfig init;
        init.m_database = database;
        init.m_position = position;
        other.Adopt(new navtest::TestBot(init, BotConfig()));
        other->AddToDatabase();
        other->UpdateSpatialization();
    }
    AvoidanceResult Compute() {
        return computer->ComputeAvoidance(bot.Get(), 0.1f, 1.0f, Vec2f{1, 0}, velocity, direction, inContact);
    }
    AvoidanceWorkspace &Workspace() { return world->GetAvoidanceWorkspace(); }

    Ptr<AvoidanceComputer> computer;
    Ptr<navtest::TestBot> other;
    Vec2f velocity, direction;
    bool inContact = false;
};

} // namespace

TEST_F(AvoidanceComputerOnMesh, AloneTheDesiredVelocityStays) {
    EXPECT_EQ(Compute(), AvoidanceResult_NoAvoidance);
    EXPECT_EQ(velocity.x, 1.0f);
    EXPECT_EQ(direction.x, 1.0f);
    EXPECT_TRUE(Workspace().m_colliders.IsEmpty());
    EXPECT_FALSE(bot->IsAvoidanceCollectorUpdateRequested());
    EXPECT_EQ(bot->m_avoidanceState.m_lastCollectPosition.x, 10.0f);

    // The same collector settings force nothing; a change forces the next collection.
    ColliderCollectorConfig config = bot->GetConfig()->m_colliderCollectorConfig;
    bot->SetColliderCollectorConfig(config);
    EXPECT_FALSE(bot->IsAvoidanceCollectorUpdateRequested());
    config.m_collectionRadius = 10.0f;
    bot->SetColliderCollectorConfig(config);
    EXPECT_TRUE(bot->IsAvoidanceCollectorUpdateRequested());
}

TEST_F(AvoidanceComputerOnMesh, BotsBecomeColliders) {
    NewOther(P(11.5f, 10));
    Compute();
    ASSERT_EQ(Workspace().m_colliders.GetSize(), 1u);
    const AvoidanceCollider plain = Workspace().m_colliders[0];
    EXPECT_EQ(plain.m_position.x, 11.5f);
    EXPECT_EQ(plain.m_radius, other->GetSpatializedCylinder().m_radius);
    EXPECT_TRUE(plain.m_useForContact);
    EXPECT_FALSE(plain.m_isAvoidingBot);

    // A stopped bot following its path: once, at the velocity its trajectory asks, no contact.
    Ptr<Path> path = navtest::MakePath(database, {P(11.5f, 10), P(2, 10)}, {PathEdgeType_OnNavMesh});
    other->m_livePath.SetPath(path.Get());
    other->m_progressOnPathStatus = ProgressOnPathStatus_Computed;
    other->m_trajectory.Adopt(new Trajectory(other.Get()));
    other->m_trajectory->m_desiredVelocity = Vec2f{-1, 0};
    Compute();
    ASSERT_EQ(Workspace().m_colliders.GetSize(), 1u);
    const AvoidanceCollider avoiding = Workspace().m_colliders[0];
    EXPECT_EQ(avoiding.m_velocity.x, -1.0f);
    EXPECT_FALSE(avoiding.m_useForContact);
    EXPECT_TRUE(avoiding.m_isAvoidingBot);
    other->m_trajectory.Reset();
    other->m_livePath.ClearPath();
}

TEST_F(AvoidanceComputerOnMesh, ABotOutsideTheHeightRangeIsNoCollider) {
    NewOther(P(11.5f, 10));
    const float height = bot->GetConfig()->m_height;
    for (float z : {height - 0.1f, height + 0.1f}) {
        other->GetSpatializedPoint()->SetPosition(Vec3f{11.5f, 10, z});
        Compute();
        EXPECT_EQ(Workspace().m_colliders.GetSize(), z < height ? 1u : 0u) << z;
    }
}

// Obstacles grow by 0.415 entity radius plus a pixel, the margin the mesh leaves along borders.
TEST_F(AvoidanceComputerOnMesh, ObstaclesGrowByTheMeshMargin) {
    CylinderObstacleInitConfig config;
    config.m_world = world;
    config.m_position = P(11, 10);
    config.m_radius = 0.3f;
    Ptr<CylinderObstacle> cylinder;
    cylinder.Adopt(new CylinderObstacle(config));
    cylinder->AddToWorld();
    world->Update(0.1f);
    Compute();
    ASSERT_EQ(Workspace().m_colliders.GetSize(), 1u);
    const DatabaseGenMetrics &metrics = database->m_genMetrics;
    EXPECT_FLOAT_EQ(Workspace().m_colliders[0].m_radius,
                    0.3f + 0.415f * metrics.entityRadius + metrics.pixelSize);
    cylinder->RemoveFromWorld();
}
