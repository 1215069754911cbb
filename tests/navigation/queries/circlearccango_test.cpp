/*
 * Tests whether an arc or straight section of a path can be followed on the nav mesh without
 * leaving it. The first tests feed single edges to CircleArcCanGo and need no mesh. The fixture
 * then lays out two cells, finds the triangle under a section's start and lets Run walk from there
 * through neighbouring triangles. Walk also verifies that each working memory buffer has been
 * given back, whichever way the walk ended.
 */
#include "navigation/queries/raymesh.h"

#include "wendralruntime/queries/utils/circlearccango.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/querysystem/workingmemory.h"

#include <vector>

using namespace Ostra;

namespace {

// Nothing here checks the ends against the circle, so callers pass points that lie at the given
// radius from the centre. The rotation decides which of the two arcs between them is meant.
CircleArcSplineSection ArcSection(const Vec2f &center, float radius, RotationDirection sense,
                                  const Vec2f &from, const Vec2f &to) {
    CircleArcSplineSection section;
    section.m_bubble.m_center = Vec3f{center.x, center.y, 0.0f};
    section.m_bubble.m_radius = radius;
    section.m_bubble.m_rotationDirection = sense;
    section.m_startPos = Vec3f{from.x, from.y, 0.0f};
    section.m_endPos = Vec3f{to.x, to.y, 0.0f};
    return section;
}

// The special radius is what makes the section straight.
CircleArcSplineSection StraightSection(const Vec2f &from, const Vec2f &to) {
    CircleArcSplineSection section =
        ArcSection(Vec2f{0.0f, 0.0f}, CircleArcStraightRadius, Clockwise, from, to);
    return section;
}

// Two square cells in a row: x from 0 to 81.92, y from 0 to 40.96.
class ArcOnNavMeshTest : public navtest::RayMeshTest {
protected:
    void SetUp() override {
        RayMeshTest::SetUp();
        navtest::TestMesh mesh;
        SquareCell(mesh, 0);
        SquareCell(mesh, 1);
        Activate(mesh);
    }
    // A point is inside if it is on the left of, or exactly on, all three sides, which relies on
    // counter-clockwise triangles. On a shared side the first match wins, so cell 0 comes before
    // cell 1. Off the mesh the result is an empty handle.
    NavTriangleRawPtr TriangleAt(const Vec2f &p) {
        for (i32 cell = 0; cell < 2; ++cell) {
            NavFloor *floor = database->m_activeNavFloorGrid->GetCollection(CellPos{cell, 0})->Get(0);
            for (u32 t = 0; t < floor->GetTriangleCount(); ++t) {
                Vec3f v[3];
                NavTriangleRawPtr{floor, t}.GetVerticesPos3f(v[0], v[1], v[2]);
                bool inside = true;
                for (int i = 0; i < 3; ++i) {
                    const Vec3f &a = v[i], &b = v[(i + 1) % 3];
                    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0.0f) inside = false;
                }
                if (inside) return NavTriangleRawPtr{floor, t};
            }
        }
        return NavTriangleRawPtr{};
    }
    CircleArcCanGo::Result Walk(const CircleArcSplineSection &section) {
        WorkingMemory memory;
        QueryUtils utils(database.get(), &memory, nullptr);
        CircleArcCanGo test(section);
        const Vec2f start{section.m_startPos.x, section.m_startPos.y};
        const CircleArcCanGo::Result result = test.Run<DefaultTraverseLogic>(utils, TriangleAt(start));
        std::vector<u32> taken;
        // Taking buffers until none is left counts the free ones; fewer than BufferCount would
        // mean that Run still holds some. They are returned before the memory is destroyed.
        for (u32 index; (index = memory.TakeFreeBuffer()) != WorkingMemory::InvalidBufferIndex;)
            taken.push_back(index);
        EXPECT_EQ(taken.size(), size_t(WorkingMemory::BufferCount)) << "a buffer was kept";
        for (u32 index : taken)
            memory.GiveBackBuffer(index);
        return result;
    }
};

} // namespace

TEST(ArcOnNavMeshShapeTest, AnEdgeIsCrossedOnlyWhereTheSectionRuns) {
    // Quarter of the circle of radius 10 round the origin, from (10, 0) to (0, 10).
    const CircleArcSplineSection ccw = ArcSection({0, 0}, 10, CounterClockwise, {10, 0}, {0, 10});
    // The same ends clockwise: three quarters, through (0, -10) and (-10, 0).
    const CircleArcSplineSection cw = ArcSection({0, 0}, 10, Clockwise, {10, 0}, {0, 10});
    const CircleArcSplineSection straight = StraightSection({0, 0}, {10, 0});
    struct Case {
        const char *what;
        const CircleArcSplineSection *section;
        Vec2f a, b;
        bool meets;
    } const cases[] = {
        {"crosses the quarter's middle", &ccw, {6, 6}, {9, 9}, true},
        {"crosses the circle off the quarter", &ccw, {-9, -9}, {-6, -6}, false},
        {"the long way round holds that crossing", &cw, {-9, -9}, {-6, -6}, true},
        {"and not the quarter's middle", &cw, {6, 6}, {9, 9}, false},
        {"inside the circle", &ccw, {1, 1}, {2, 2}, false},
        {"touches the start", &ccw, {10, -5}, {10, 5}, true},
        {"a chord meeting the quarter once", &ccw, {-20, 5}, {20, 5}, true},
        {"a chord below both ends of the quarter", &ccw, {-20, -5}, {20, -5}, false},
        {"straight across", &straight, {5, -1}, {5, 1}, true},
        {"straight beside", &straight, {5, 1}, {6, 1}, false},
        {"straight end on the edge", &straight, {10, -1}, {10, 1}, true},
    };
    // For example, (6, 6) to (9, 9) crosses the circle at (7.07, 7.07), at 45 degrees and so on
    // the quarter. The chord at y = 5 meets the circle at x = 8.66 and -8.66, but only the first
    // is on the quarter.
    for (const Case &c : cases) {
        CircleArcCanGo test(*c.section);
        EXPECT_EQ(test.Meets(c.a, c.b), c.meets) << c.what;
    }
}

TEST(ArcOnNavMeshShapeTest, OnlyACrossedEdgeWithoutNeighbourBlocks) {
    CircleArcCanGo test(ArcSection({0, 0}, 10, CounterClockwise, {10, 0}, {0, 10}));
    EXPECT_FALSE(test.CanGoThroughChannel(Vec3f{1, 1, 0}, Vec3f{2, 2, 0}, false));
    EXPECT_FALSE(test.IsBlocked());
    // The return value says that the section crosses the edge, not that the way is free: it is
    // true with and without a neighbour, and only IsBlocked tells the two apart. The blocking call
    // comes last because all three share one object.
    EXPECT_TRUE(test.CanGoThroughChannel(Vec3f{6, 6, 0}, Vec3f{9, 9, 0}, true));
    EXPECT_FALSE(test.IsBlocked());
    EXPECT_TRUE(test.CanGoThroughChannel(Vec3f{6, 6, 0}, Vec3f{9, 9, 0}, false));
    EXPECT_TRUE(test.IsBlocked());
}

TEST_F(ArcOnNavMeshTest, TheWalkFollowsTheSectionAcrossTrianglesAndCells) {
    // The arc centred on this border starts at x = 30.96 and passes into cell 1 at (40.96, 10).
    const float edge = 32 * navtest::Px; // 40.96, where cell 1 starts
    struct Case {
        const char *what;
        CircleArcSplineSection section;
        CircleArcCanGo::Result result;
    } const cases[] = {
        {"inside one triangle", ArcSection({10, 5}, 2, CounterClockwise, {12, 5}, {10, 7}),
         CircleArcCanGo::Result_CanGo},
        {"over the diagonal and into the next cell",
         ArcSection({edge, 20}, 10, CounterClockwise, {edge - 10, 20}, {edge + 5, 20 - 8.660254f}),
         CircleArcCanGo::Result_CanGo},
        {"the upper half of a circle stays on the mesh",
         ArcSection({20, 5}, 10, CounterClockwise, {30, 5}, {10, 5}), CircleArcCanGo::Result_CanGo},
        {"the lower half leaves it", ArcSection({20, 5}, 10, Clockwise, {30, 5}, {10, 5}),
         CircleArcCanGo::Result_Blocked},
        {"straight up to the far border", StraightSection({70, 20}, {80, 20}), CircleArcCanGo::Result_CanGo},
        {"straight over it", StraightSection({70, 20}, {90, 20}), CircleArcCanGo::Result_Blocked},
    };
    // The half circles round (20, 5) reach y = 15 going up and y = -5 going down, which is below
    // the mesh. The straight sections end at x = 80 and 90, on either side of the border at 81.92.
    for (const Case &c : cases)
        EXPECT_EQ(Walk(c.section), c.result) << c.what;
}

TEST_F(ArcOnNavMeshTest, NoStartTriangleWalksNothing) {
    WorkingMemory memory;
    QueryUtils utils(database.get(), &memory, nullptr);
    // This section is blocked when walked from its real start, so Result_NoStart shows that no
    // walk took place.
    CircleArcCanGo test(StraightSection({70, 20}, {90, 20}));
    EXPECT_EQ(test.Run<DefaultTraverseLogic>(utils, NavTriangleRawPtr{}), CircleArcCanGo::Result_NoStart);
}
