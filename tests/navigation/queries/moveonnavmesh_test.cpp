// Moves on the mesh: free, against walls, along them and around corners, under the default logic
// and one that refuses triangles; the move by velocity built on it.
#include "navigation/queries/logicmesh.h"
#include "navigation/support/fakenavtagtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/moveonnavmeshqueryimpl.h"

#include <cfloat>
#include <cmath>
#include <limits>

using namespace Ostra;
using navtest::At;
using navtest::FakeNavTagTest;
using navtest::Px;

namespace {

using FakeLogic = wendral_plugin::NavCostMapTraverseLogicOf<FakeNavTagTest>;
constexpr u32 RefusedTag = FakeNavTagTest::Refused;
constexpr float Side = 32 * Px; // 40.96

class MoveOnNavMeshTest : public navtest::LogicMeshTest {
protected:
    template <typename Logic = DefaultTraverseLogic>
    Ptr<MoveOnNavMeshQuery<Logic>> Move(const Vec3f &start, const Vec2f &direction, float distance) {
        Ptr<MoveOnNavMeshQuery<Logic>> q;
        q.Adopt(new MoveOnNavMeshQuery<Logic>());
        q->BindToDatabase(database.get());
        q->SetTraverseLogicUserData(&data);
        q->Initialize(start, direction, distance);
        q->ProcessAPI(nullptr);
        return q;
    }
    float r() const {
        const DatabaseGenMetrics &m = database->m_genMetrics;
        return std::fmin(0.4f * m.pixelSize, 10.0f * m.integerPrecision);
    }
};

// The square cell from 0 to 40.96: walls on all four sides.
TEST_F(MoveOnNavMeshTest, MovesInTheOpenAgainstAndAlongWalls) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const float border = Side - r();
    struct Case {
        const char *what;
        Vec3f start;
        Vec2f direction;
        float distance;
        u32 result;
        Vec3f arrival;
    } const cases[] = {
        {"no border", Vec3f{10, 10, 0}, Vec2f{1, 0}, 5, 6, Vec3f{15, 10, 0}},
        {"perpendicular into a wall", Vec3f{38, 20, 0}, Vec2f{1, 0}, 10, 7, Vec3f{border, 20, 0}},
        // Stops r from the wall, then slides: the move's y component is kept in full.
        {"oblique into a wall", Vec3f{38, 20, 0}, Vec2f{0.8f, 0.6f}, 10, 7, Vec3f{border, 26, 0}},
        {"already against the wall", Vec3f{border, 20, 0}, Vec2f{0.8f, 0.6f}, 5, 7, Vec3f{border, 23, 0}},
        // Up the wall into the top corner, where the next wall runs against the move.
        {"into a corner", Vec3f{38, 30, 0}, Vec2f{0.8f, 0.6f}, 30, 7, Vec3f{border, border, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<MoveOnNavMeshQuery<>> q = Move(c.start, c.direction, c.distance);
        EXPECT_EQ(q->GetResult(), c.result);
        EXPECT_NEAR(q->GetArrivalPos().x, c.arrival.x, 2e-3f);
        EXPECT_NEAR(q->GetArrivalPos().y, c.arrival.y, 2e-3f);
        EXPECT_EQ(q->GetProcessStatus(), QueryProcessStatus_Done);
    }
}

// An L: a tall square left of x = 16 px and a low one right of it below y = 16 px. Sliding down
// the wall x = 16 px, the move leaves it at the corner and goes on freely into the low square.
TEST_F(MoveOnNavMeshTest, LeavesAWallThatTurnsAway) {
    navtest::TestMesh mesh;
    navtest::TestFloor &floor = mesh.AddFloor(0, 0);
    floor.AddSquare(0, 0, 16, 16);
    floor.AddSquare(0, 16, 16, 32);
    floor.AddSquare(16, 0, 32, 16);
    Activate(mesh);
    const Vec2f d{0.6f, -0.8f};
    const Vec3f start{20.0f, 30.0f, 0.0f};
    Ptr<MoveOnNavMeshQuery<>> q = Move(start, d, 15.0f);
    EXPECT_EQ(q->GetResult(), 6u);
    const Vec3f &end = q->GetArrivalPos();
    EXPECT_GT(end.x, 16 * Px + 1.0f);
    EXPECT_LT(end.y, 16 * Px - 1.0f);
    // r from the wall to x = 16 px - r, down the wall to the corner point (r from the wall, r / 3
    // above the corner: the side normal of this move), then the rest of the distance freely.
    const float wall = 16 * Px;
    const float firstLeg = (wall - r() - start.x) / d.x;
    const Vec3f corner{wall - r(), wall - r() / 3.0f, 0.0f};
    const float slid = (start.y + d.y * firstLeg - corner.y) / -d.y;
    const float rest = 15.0f - firstLeg - slid;
    EXPECT_NEAR(end.x, corner.x + d.x * rest, 2e-3f);
    EXPECT_NEAR(end.y, corner.y + d.y * rest, 2e-3f);
}

TEST_F(MoveOnNavMeshTest, ARefusedTriangleIsAWallOnlyToALogicThatTestsIt) {
    navtest::TestMesh mesh;
    TaggedSquare(mesh, 1, RefusedTag, 0);
    TaggedSquare(mesh, RefusedTag, 1, 2);
    Activate(mesh);
    // Left across the diagonal into the refused upper triangle: stopped r from it, then down along it
    // with the move's component along the diagonal.
    Ptr<MoveOnNavMeshQuery<FakeLogic>> logic = Move<FakeLogic>(At(24, 8), Vec2f{-1, 0}, 20 * Px);
    Ptr<MoveOnNavMeshQuery<>> byDefault = Move(At(24, 8), Vec2f{-1, 0}, 20 * Px);
    EXPECT_EQ(byDefault->GetResult(), 6u);
    EXPECT_NEAR(byDefault->GetArrivalPos().x, 4 * Px, 1e-3f);
    EXPECT_EQ(logic->GetResult(), 7u);
    const Vec3f &p = logic->GetArrivalPos();
    EXPECT_GE((p.x - p.y) / std::sqrt(2.0f), r() - 1e-3f); // r inside the diagonal
    const float y = 8 * Px, contactX = y + r() * std::sqrt(2.0f);
    const float slid = (20 * Px - (24 * Px - contactX)) * std::sqrt(0.5f) * std::sqrt(0.5f);
    EXPECT_NEAR(p.x, contactX - slid, 2e-3f);
    EXPECT_NEAR(p.y, y - slid, 2e-3f);
    // A start on a refused triangle.
    EXPECT_EQ(Move<FakeLogic>(At(64 + 24, 8), Vec2f{-1, 0}, 1)->GetResult(), 3u);
    EXPECT_EQ(Move(At(64 + 24, 8), Vec2f{-1, 0}, 1)->GetResult(), 6u);
}

TEST_F(MoveOnNavMeshTest, InputsNoMoveCanStartFrom) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = INFINITY;
    struct Case {
        const char *what;
        Vec3f start;
        Vec2f direction;
        float distance;
        u32 result;
    } const cases[] = {
        {"start not a number", Vec3f{nan, 10, 0}, Vec2f{1, 0}, 1, 2},
        {"direction not a number", Vec3f{10, 10, 0}, Vec2f{nan, 0}, 1, 2},
        {"direction without length", Vec3f{10, 10, 0}, Vec2f{0, 0}, 1, 2},
        {"infinite distance", Vec3f{10, 10, 0}, Vec2f{1, 0}, inf, 2},
        {"negative distance", Vec3f{10, 10, 0}, Vec2f{1, 0}, -1, 2},
        {"start off the mesh", Vec3f{-10, 10, 0}, Vec2f{1, 0}, 1, 2},
        {"past the cells a walk holds", Vec3f{10, 10, 0}, Vec2f{1, 0}, 1.0e5f, 5},
        {"FLT_MAX", Vec3f{10, 10, 0}, Vec2f{1, 0}, FLT_MAX, 5},
    };
    for (const Case &c : cases) {
        Ptr<MoveOnNavMeshQuery<>> q = Move(c.start, c.direction, c.distance);
        EXPECT_EQ(q->GetResult(), c.result) << c.what;
        EXPECT_EQ(q->GetProcessStatus(), QueryProcessStatus_Done) << c.what;
    }
    database->m_workingMemory.CheckAllBuffersReleased();
    EXPECT_FALSE(log.Saw("realeased"));

    // A query run once is not run again; one never initialised does nothing.
    Ptr<MoveOnNavMeshQuery<>> q = Move(Vec3f{10, 10, 0}, Vec2f{1, 0}, 5);
    ASSERT_EQ(q->GetResult(), 6u);
    q->SetStartTrianglePtr(NavTrianglePtr());
    q->PerformQuery();
    EXPECT_EQ(q->GetArrivalPos().x, 15.0f);
    MoveOnNavMeshQuery<> fresh;
    EXPECT_EQ(fresh.GetDistanceToBorder(), 0.02f);
    fresh.BindToDatabase(database.get());
    EXPECT_EQ(fresh.GetDistanceToBorder(), r());
    fresh.PerformQuery();
    EXPECT_EQ(fresh.GetResult(), 0u);
}

// Asked to, the move draws its legs, the wall it slides on and where it ends into the world's
// display lists; otherwise it draws nothing.
TEST_F(MoveOnNavMeshTest, DrawsTheMoveWhenAsked) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    navtest::RecordingDisplayListManager manager;
    world->SetDisplayListManager(&manager);
    database->SetWorld(world.get());
    const Vec3f start{38, 20, 0};
    for (const bool display : {false, true}) {
        MoveOnNavMeshQuery<> q;
        q.BindToDatabase(database.get());
        q.Initialize(start, Vec2f{0.8f, 0.6f}, 10);
        q.SetDisplayFlag(display);
        q.PerformQuery();
        ASSERT_EQ(q.GetResult(), 7u);
        if (!display) {
            EXPECT_TRUE(manager.committed.empty());
            continue;
        }
        ASSERT_EQ(manager.Named("MoveOnNavMesh").size(), 1u);
        const navtest::CommittedList &list = *manager.Named("MoveOnNavMesh")[0];
        EXPECT_EQ(list.group, "Queries");
        // Up to the wall, then along it.
        const auto legs = list.ShapesOfKind(DisplayShape_Arrow);
        ASSERT_GE(legs.size(), 2u);
        EXPECT_FLOAT_EQ(legs.front()->params[0], start.x);
        EXPECT_FLOAT_EQ(legs.front()->params[1], start.y);
        const Vec3f &end = q.GetArrivalPos();
        EXPECT_FLOAT_EQ(legs.back()->params[3], end.x);
        EXPECT_FLOAT_EQ(legs.back()->params[4], end.y);
        const auto walls = list.ShapesOfKind(DisplayShape_Line);
        ASSERT_EQ(walls.size(), 1u);
        EXPECT_FLOAT_EQ(walls[0]->params[0], Side);
        EXPECT_FLOAT_EQ(walls[0]->params[3], Side);
        const auto arrival = list.ShapesOfKind(DisplayShape_Point);
        ASSERT_EQ(arrival.size(), 1u);
        EXPECT_FLOAT_EQ(arrival[0]->params[1], end.y);
    }
    database->SetWorld(nullptr);
}

TEST_F(MoveOnNavMeshTest, MoveByVelocity) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3f p{10, 10, 0};
    struct Case {
        const char *what;
        Vec3f position, velocity;
        float dt;
        Vec3f expected;
    } const cases[] = {
        {"free", p, Vec3f{2, 1, 0}, 0.5f, Vec3f{11, 10.5f, 0}},
        {"against a wall", Vec3f{40, 10, 0}, Vec3f{4, 0, 0}, 1, Vec3f{Side - r(), 10, 0}},
        {"start outside: the free move", Vec3f{-5, 20, 1}, Vec3f{-2, 4, 1}, 0.5f, Vec3f{-6, 22, 1.5f}},
        {"zero time step", p, Vec3f{2, 1, 0}, 0, p},
        {"no horizontal motion", p, Vec3f{0, 0, 3}, 1, p},
        {"velocity not a number", p, Vec3f{nan, 0, 0}, 1, p},
        {"time step not a number", p, Vec3f{1, 0, 0}, nan, p},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3f q = MoveOnNavMesh<DefaultTraverseLogic>(database.get(), c.position, c.velocity, c.dt,
                                                            NavTrianglePtr(), nullptr);
        EXPECT_NEAR(q.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-3f);
    }
}

} // namespace
