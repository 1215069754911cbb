// A bot in a world whose database holds square cells in a row, each with one NavTag word, and paths
// over them that the bot follows with a validity interval computed by the default traverse logic.
#pragma once

#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/path/pathvalidityinterval.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <vector>

namespace navtest {

// A bot whose update requests a test may clear.
struct TestBot final : Ostra::Bot {
    TestBot(const Ostra::BotInitConfig &init, const Ostra::BotConfig &config) : Bot(init, config) {}
    void ClearRequests() {
        m_validityRecomputationRequested = false;
        m_trajectoryFullUpdateRequested = false;
        m_progressRelocated = false;
    }
};

class BotOnMeshTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        world = new Ostra::World(1);
        database = world->GetDatabase(0);
        ASSERT_TRUE(database->SetupGenMetrics(TestMesh().parameters));
    }
    // Derived fixtures drop what they hold here: the heaps must be empty when the system goes.
    virtual void Release() {}
    void TearDown() override {
        Release();
        if (bot) bot->Clear();
        bot.Reset();
        delete world;
        BaseSystemTest::TearDown();
    }
    // Cells 0 .. n - 1, 40.96 m wide each.
    void Row(const std::vector<Ostra::u32> &tags) {
        TestMesh mesh;
        for (Ostra::u32 x = 0; x < tags.size(); ++x) {
            TestFloor &f = mesh.AddFloor(Ostra::i32(x), 0);
            f.AddSquare(0, 0, 32, 32);
            f.navTags = {{tags[x]}};
        }
        images.push_back(mesh.Build());
        ASSERT_NE(InsertActiveElement(*database, images.back()), nullptr);
        LinkActiveFloors(*database);
    }
    void NewBot(const Ostra::Vec3f &position, const Ostra::BotConfig &config = Ostra::BotConfig()) {
        Ostra::BotInitConfig init;
        init.m_database = database;
        init.m_position = position;
        bot.Adopt(new TestBot(init, config));
        bot->AddToDatabase();
        bot->UpdateSpatialization();
    }
    void MoveBot(const Ostra::Vec3f &position) {
        bot->m_previousPosition = bot->m_position;
        bot->m_position = position;
        bot->m_positionChanged = true;
        bot->UpdateSpatialization();
    }
    // A navmesh path followed by the bot, validated from its first node to its end (or over the
    // forward distance), the progress on node 0 of a fresh interval.
    Ostra::Ptr<Ostra::Path> Follow(const std::vector<Ostra::Vec3f> &nodes, float forward = 0.0f,
                                   std::vector<Ostra::PathEdgeType> edges = {}) {
        if (edges.empty()) edges.assign(nodes.size() - 1, Ostra::PathEdgeType_OnNavMesh);
        Ostra::Ptr<Ostra::Path> path = MakePath(database, nodes, edges);
        bot->m_livePath.SetPath(path.Get());
        Ostra::PositionOnPath start;
        start.InitOnPathNode(path.Get(), 0);
        bot->m_livePath.m_validityInterval.ComputeAroundPosition<Ostra::DefaultTraverseLogic>(
            path.Get(), nullptr, start, 0.0f, forward);
        PlaceProgress(start);
        bot->m_progressOnPathStatus = Ostra::ProgressOnPathStatus_ToBeRecomputed;
        return path;
    }
    void PlaceProgress(const Ostra::PositionOnPath &at) {
        bot->m_progressOnPath.GetPositionOnPath() = at;
        bot->m_progressOnPath.ComputeEventIndex();
    }
    Ostra::PathEventList &Events() { return bot->m_livePath.m_validityInterval.m_eventList; }

    Ostra::World *world = nullptr;
    Ostra::Database *database = nullptr;
    std::vector<BlobImage> images;
    Ostra::Ptr<TestBot> bot;
};

inline Ostra::Vec3f P(float x, float y) {
    return Ostra::Vec3f{x, y, 0.0f};
}

} // namespace navtest
