#include "navigation/pathfollower/botonmesh.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/pathfollower/avoidancecomputer.h"
#include "wendralruntime/world/cylinderobstacle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
        for (Ptr<navtest::TestBot> *b : {&other, &third}) {
            if (*b) (*b)->Clear();
            b->Reset();
        }
        if (ownLists) world->SetDisplayListManager(ownLists);
        computer.Reset();
    }
    void NewOther(const Vec3f &position, Ptr<navtest::TestBot> *into = nullptr) {
        BotInitConfig init;
        init.m_database = database;
        init.m_position = position;
        Ptr<navtest::TestBot> &made = into ? *into : other;
        made.Adopt(new navtest::TestBot(init, BotConfig()));
        made->AddToDatabase();
        made->UpdateSpatialization();
    }
    // The world draws into the test's manager until the test ends.
    void RecordLists(navtest::RecordingDisplayListManager &lists) {
        ownLists = world->GetDisplayListManager();
        world->SetDisplayListManager(&lists);
    }
    AvoidanceResult Compute() {
        return computer->ComputeAvoidance(bot.Get(), 0.1f, 1.0f, Vec2f{1, 0}, velocity, direction, inContact);
    }
    AvoidanceWorkspace &Workspace() { return world->GetAvoidanceWorkspace(); }

    Ptr<AvoidanceComputer> computer;
    Ptr<navtest::TestBot> other, third;
    DisplayListManager *ownLists = nullptr;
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

// A collection refills the bot's own list in place when it is big enough; a list someone else holds
// too keeps what it listed, and the bot gets a new one.
TEST_F(AvoidanceComputerOnMesh, ACollectionRefillsTheBotsListUnlessAnotherHoldsIt) {
    ColliderCollectorConfig config = bot->GetConfig()->m_colliderCollectorConfig;
    const auto collect = [&] {
        config.m_collectionRadius = config.m_collectionRadius == 15.0f ? 14.0f : 15.0f;
        bot->SetColliderCollectorConfig(config); // forces the next collection
        Compute();
        return bot->m_avoidanceState.m_collectedPoints.Get();
    };
    NewOther(P(11.5f, 10));
    NewOther(P(12, 11), &third);
    QueryDynamicOutput *first = collect();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_spatializedPoints.GetCount(), 3u); // the bot itself and the two others
    third->Clear();
    third.Reset();
    EXPECT_EQ(collect(), first);
    EXPECT_EQ(first->m_spatializedPoints.GetCount(), 2u);
    const Ptr<QueryDynamicOutput> held(first);
    QueryDynamicOutput *next = collect();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_EQ(next->m_spatializedPoints.GetCount(), 2u);
    EXPECT_EQ(held->m_spatializedPoints.GetCount(), 2u);
    EXPECT_EQ(held->m_spatializedPoints[0].Get(), next->m_spatializedPoints[0].Get());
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

// At the detailed debug level the collection is drawn: the area, every collider as a potential one,
// and only the collider that became active in the collected lists. The bot's own point, never a
// collider, is a potential one.
TEST_F(AvoidanceComputerOnMesh, TheCollectionIsDrawnAtTheDetailedDebugLevel) {
    NewOther(P(11.5f, 10));      // active
    NewOther(P(15, 10), &third); // too far ahead in time: left out
    navtest::RecordingDisplayListManager manager;
    RecordLists(manager);
    const ColliderCollectorConfig &config = bot->GetConfig()->m_colliderCollectorConfig;
    for (const i32 level : {1, 2}) {
        SCOPED_TRACE(level);
        manager.committed.clear();
        bot->SetVisualDebugLevel(level);
        Compute();
        ASSERT_EQ(Workspace().m_colliders.GetSize(), 1u);
#ifdef WENDRAL_DEV
        if (level != 2) {
            EXPECT_TRUE(manager.committed.empty());
            continue;
        }
        for (const navtest::CommittedList &list : manager.committed)
            EXPECT_EQ(list.group, "Avoidance");
        ASSERT_EQ(manager.Named("ColliderCollectionArea").size(), 1u);
        const auto area = manager.Named("ColliderCollectionArea")[0]->ShapesOfKind(DisplayShape_Cylinder);
        ASSERT_EQ(area.size(), 1u);
        EXPECT_EQ(area[0]->params[2], bot->m_position.z - config.m_collectionHalfHeight);
        EXPECT_EQ(area[0]->params[3], config.m_collectionRadius);
        EXPECT_EQ(area[0]->params[4], 2.0f * config.m_collectionHalfHeight);
        EXPECT_EQ(area[0]->params[5], 12.0f);

        const struct {
            const char *list;
            u32 kind;
            std::vector<float> x; // of the circles' centres or the links' ends
        } cases[] = {
            {"PotentialColliders", DisplayShape_Circle, {10.0f, 11.5f, 15.0f}},
            {"CollectedColliders", DisplayShape_Circle, {11.5f}},
            {"PotentialColliderLinks", DisplayShape_Line, {10.0f, 11.5f, 15.0f}},
            {"CollectedColliderLinks", DisplayShape_Line, {11.5f}},
            {"PotentialColliderVelocities", DisplayShape_Line, {11.5f}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.list);
            ASSERT_EQ(manager.Named(c.list).size(), 1u);
            const auto shapes = manager.Named(c.list)[0]->ShapesOfKind(c.kind);
            ASSERT_EQ(shapes.size(), c.x.size());
            std::vector<float> xs;
            for (const navtest::DrawnShape *shape : shapes)
                xs.push_back(c.kind == DisplayShape_Circle ||
                                     c.list == std::string("PotentialColliderVelocities")
                                 ? shape->params[0]
                                 : shape->params[3]);
            std::sort(xs.begin(), xs.end());
            EXPECT_EQ(xs, c.x);
        }
        // The left-out collider in the second colour, its circle of the collider's radius.
        const auto circles = manager.Named("PotentialColliders")[0]->ShapesOfKind(DisplayShape_Circle);
        auto at = [&](float x) {
            return *std::find_if(circles.begin(), circles.end(),
                                 [x](const navtest::DrawnShape *s) { return s->params[0] == x; });
        };
        const navtest::DrawnShape &leftOut = *at(15.0f), &active = *at(11.5f);
        EXPECT_NE(leftOut.color.m_lineColor, active.color.m_lineColor);
        EXPECT_EQ(leftOut.params[3], third->GetSpatializedCylinder().m_radius);
        EXPECT_EQ(leftOut.params[4], 12.0f);
#endif
    }
}
