// The plug-in's cost-map path finder: triangle cost maps of the world's first database steer it.
#include "navigation/queries/raymesh.h"
#include "navigation/support/activemesh.h"
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/navmesh/itrianglecostmap.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/world/world.h"

#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::Px;

namespace {

struct FixedCostMap final : ITriangleCostMap {
    void recompute() override {}
};

using NavCostMapAStarTest = navtest::BaseSystemTest;

} // namespace

TEST_F(NavCostMapAStarTest, ACostlyCostMapRowSendsThePathTheOtherWayRound) {
    World world(1);
    Database &database = *world.GetDatabase(0);
    database.SetupGenMetrics(navtest::TestMesh().parameters);
    // A 4 x 4 grid of 8-pixel squares without its four middle ones: a way round below and one above.
    navtest::TestMesh mesh;
    navtest::TestFloor &f = mesh.AddFloor(0, 0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            if (!(j == 1 || j == 2) || (i == 0 || i == 3)) f.AddSquare(8 * i, 8 * j, 8 * i + 8, 8 * j + 8);
    const navtest::BlobImage image = mesh.Build();
    ASSERT_NE(navtest::InsertActiveElement(database, image), nullptr);
    navtest::LinkActiveFloors(database);

    wendral_plugin::NavCostMapTraverseLogicData data;
    data.m_world = &world;
    const Vec3f start = At(4, 16), dest = At(28, 16);
    auto run = [&](bool channel) {
        Ptr<AStarQuery<wendral_plugin::NavCostMapTraverseLogic>> q;
        q.Adopt(new AStarQuery<wendral_plugin::NavCostMapTraverseLogic>());
        q->BindToDatabase(&database);
        q->SetTraverseLogicUserData(&data);
        q->Initialize(start, dest);
        q->m_channelComputationMode = channel ? 1 : 0;
        q->PerformQueryBlocking(nullptr);
        EXPECT_EQ(q->GetResult(), AStarQueryResult_PathFound);
        database.m_workingMemory.CheckAllBuffersReleased();
        return q;
    };
    // Which way round the path went: -1 below the hole, +1 above it.
    auto side = [](const Path &path) {
        int below = 0, above = 0;
        for (u32 i = 0; i < path.GetNodeCount(); ++i) {
            below += path.GetNodePosition(i).y < 8 * Px + 1e-3f;
            above += path.GetNodePosition(i).y > 24 * Px - 1e-3f;
        }
        return below && !above ? -1 : above && !below ? 1 : 0;
    };

    // A row's two middle squares cost 1.9 times their length (from 2 on, values name layers);
    // every other triangle 1.
    FixedCostMap map;
    map.BindToDatabase(&database);
    QueryUtils utils(&database, &database.m_workingMemory, nullptr);
    auto costlyRow = [&](float y) {
        ASSERT_TRUE(map.Resize(Box3f{Vec3f{0, 0, -1}, Vec3f{32 * Px, 32 * Px, 1}}));
        for (float x : {12.0f, 20.0f})
            for (const Vec3f &at : {At(x - 3, y), At(x + 3, y), At(x, y - 3), At(x, y + 3)}) {
                NavTrianglePtr triangle;
                ASSERT_TRUE(utils.FindTriangleFromPositionIfNotValid(triangle, at, 1.0f, 1.0f));
                map.SetCostMultiplier(triangle.GetRawPtr(), 1.9f);
            }
    };
    // Costly below: the path goes above at its length; costly above: it goes below. With channels the
    // aggregate path keeps to that side, inside its one channel.
    for (const int costlySide : {-1, 1}) {
        costlyRow(costlySide < 0 ? 4.0f : 28.0f);
        Ptr<AStarQuery<wendral_plugin::NavCostMapTraverseLogic>> q = run(false);
        ASSERT_NE(q->GetPath(), nullptr);
        EXPECT_EQ(side(*q->GetPath()), -costlySide);
        EXPECT_NEAR(q->GetPath()->m_pathCost, q->GetPath()->m_pathDistance, 1e-3f);
        Ptr<AStarQuery<wendral_plugin::NavCostMapTraverseLogic>> c = run(true);
        ASSERT_NE(c->GetPath(), nullptr);
        EXPECT_EQ(side(*c->GetPath()), -costlySide);
        ASSERT_NE(c->GetPath()->m_channelArray.Get(), nullptr);
        EXPECT_EQ(c->GetPath()->m_channelArray->m_channels.GetSize(), 1u);
    }
    map.UnbindFromDatabase();
}
