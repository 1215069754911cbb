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
    auto run = [&] {
        Ptr<AStarQuery<wendral_plugin::NavCostMapTraverseLogic>> q;
        q.Adopt(new AStarQuery<wendral_plugin::NavCostMapTraverseLogic>());
        q->BindToDatabase(&database);
        q->SetTraverseLogicUserData(&data);
        q->Initialize(start, dest);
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

    // The bottom row's middle squares cost 1.9 times their length (from 2 on, values name layers).
    FixedCostMap map;
    map.BindToDatabase(&database);
    ASSERT_TRUE(map.Resize(Box3f{Vec3f{0, 0, -1}, Vec3f{32 * Px, 32 * Px, 1}}));
    QueryUtils utils(&database, &database.m_workingMemory, nullptr);
    for (float x : {12.0f, 20.0f})
        for (const Vec3f &at : {At(x - 3, 4), At(x + 3, 4), At(x, 1), At(x, 7)}) {
            NavTrianglePtr triangle;
            ASSERT_TRUE(utils.FindTriangleFromPositionIfNotValid(triangle, at, 1.0f, 1.0f));
            map.SetCostMultiplier(triangle.GetRawPtr(), 1.9f);
        }
    Ptr<AStarQuery<wendral_plugin::NavCostMapTraverseLogic>> costly = run();
    ASSERT_NE(costly->GetPath(), nullptr);
    EXPECT_EQ(side(*costly->GetPath()), 1);
    // Every edge above the hole is at its length.
    EXPECT_NEAR(costly->GetPath()->m_pathCost, costly->GetPath()->m_pathDistance, 1e-3f);

    // The same map on the top row instead sends it below.
    map.Resize(Box3f{Vec3f{0, 0, -1}, Vec3f{32 * Px, 32 * Px, 1}});
    for (float x : {12.0f, 20.0f})
        for (const Vec3f &at : {At(x - 3, 28), At(x + 3, 28), At(x, 25), At(x, 31)}) {
            NavTrianglePtr triangle;
            ASSERT_TRUE(utils.FindTriangleFromPositionIfNotValid(triangle, at, 1.0f, 1.0f));
            map.SetCostMultiplier(triangle.GetRawPtr(), 1.9f);
        }
    Ptr<AStarQuery<wendral_plugin::NavCostMapTraverseLogic>> other = run();
    ASSERT_NE(other->GetPath(), nullptr);
    EXPECT_EQ(side(*other->GetPath()), -1);
    map.UnbindFromDatabase();
}
