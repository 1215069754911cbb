#include "navigation/queries/raymesh.h"
#include "navigation/support/astarsearch.h"

#include "wendralruntime/navmesh/navfloor.h"

#include <cmath>

using namespace Ostra;
using navtest::At;

namespace {

float Distance(const Vec3f &a, const Vec3f &b) {
    return AStarTraversalMath::Distance(a, b);
}

class AStarTraversalTest : public navtest::RayMeshTest {
protected:
    NavFloor *FloorAt(i32 x, i32 y, u32 index = 0) {
        return database->m_activeNavFloorGrid->GetCollection(CellPos{x, y})->Get(index);
    }
    // The triangle of the floor under (px, py), in pixels of the floor's cell.
    static NavTriangleRawPtr TriangleUnder(NavFloor *floor, float px, float py) {
        for (u32 t = 0; t < floor->GetTriangleCount(); ++t) {
            Vec3f v[3];
            NavTriangleRawPtr{floor, t}.GetVerticesPos3f(v[0], v[1], v[2]);
            bool inside = true;
            const float x = (floor->m_cellPos.x * 32 + px) * navtest::Px,
                        y = (floor->m_cellPos.y * 32 + py) * navtest::Px;
            for (int i = 0; i < 3; ++i) {
                const Vec3f &a = v[i], &b = v[(i + 1) % 3];
                if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0.0f) inside = false;
            }
            if (inside) return NavTriangleRawPtr{floor, t};
        }
        return NavTriangleRawPtr{};
    }
};

TEST_F(AStarTraversalTest, SameTriangleOpensTheDestinationAtDistanceTimesMultiplier) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const NavTriangleRawPtr triangle = TriangleUnder(FloorAt(0, 0), 20, 4);
    for (float multiplier : {1.0f, 2.0f}) {
        navtest::AStarSearch search(*database);
        search.rules.triangleMultiplier = multiplier;
        search.Set(At(20, 4), triangle, At(28, 2), triangle);
        ASSERT_TRUE(search.Seed());
        const AStarNode &dest = search.Node(AstarNodeIndex_DestNode);
        EXPECT_NE(dest.m_heapIndex, AStarNode::HeapIndex_NeverOpened);
        EXPECT_EQ(dest.m_parent, AstarNodeIndex_StartNode);
        EXPECT_FLOAT_EQ(dest.m_cost, Distance(At(20, 4), At(28, 2)) * multiplier);
        EXPECT_FLOAT_EQ(dest.m_costMultiplier, multiplier);
        ASSERT_TRUE(search.Drain());
        EXPECT_EQ(search.ParentChain(), (std::vector<AstarNodeIndex>{1, 0}));
    }
}

TEST_F(AStarTraversalTest, RefusedDestinationTriangleLeavesTheDestinationUnreached) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const NavTriangleRawPtr start = TriangleUnder(FloorAt(0, 0), 20, 4),
                            dest = TriangleUnder(FloorAt(0, 0), 4, 20);
    ASSERT_NE(start.m_triangleIndex, dest.m_triangleIndex);
    navtest::AStarSearch search(*database);
    search.rules.refused.push_back(dest);
    search.Set(At(20, 4), start, At(4, 20), dest);
    ASSERT_TRUE(search.Run());
    EXPECT_EQ(search.Node(AstarNodeIndex_DestNode).m_parent, AstarNodeIndex_Invalid);
    EXPECT_EQ(search.Node(AstarNodeIndex_DestNode).m_heapIndex, AStarNode::HeapIndex_NeverOpened);
}

TEST_F(AStarTraversalTest, CrossesTrianglesAndCellsToTheDestination) {
    navtest::TestMesh mesh;
    navtest::TestFloor &left = mesh.AddFloor(0, 0), &right = mesh.AddFloor(1, 0);
    for (int i = 0; i < 4; ++i) {
        left.AddSquare(8 * i, 0, 8 * i + 8, 8);
        right.AddSquare(8 * i, 0, 8 * i + 8, 8);
    }
    Activate(mesh);
    const NavTriangleRawPtr start = TriangleUnder(FloorAt(0, 0), 2, 2),
                            dest = TriangleUnder(FloorAt(1, 0), 30, 6);
    navtest::AStarSearch search(*database);
    search.Set(At(2, 2), start, At(62, 6), dest);
    std::vector<AstarNodeIndex> popped;
    ASSERT_TRUE(search.Seed());
    ASSERT_TRUE(search.Drain(&popped));
    ASSERT_TRUE(search.Reached());
    // Popping node 1 ends the search with the open list emptied.
    EXPECT_EQ(popped.back(), AstarNodeIndex_DestNode);
    EXPECT_TRUE(search.Heap().IsEmpty());
    const std::vector<AstarNodeIndex> chain = search.ParentChain();
    EXPECT_EQ(chain.back(), AstarNodeIndex_StartNode);
    // Each step costs at least its straight length, and the chain at least the straight line.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_GE(search.Node(chain[i]).m_cost - search.Node(chain[i + 1]).m_cost,
                  Distance(search.Node(chain[i]).m_position, search.Node(chain[i + 1]).m_position) * 0.9999f);
    EXPECT_GE(search.Node(1).m_cost, Distance(At(2, 2), At(62, 6)));
    EXPECT_LT(search.Node(1).m_cost, Distance(At(2, 2), At(62, 6)) * 1.1f);
}

} // namespace
