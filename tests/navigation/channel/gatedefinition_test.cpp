// Gate definitions around the bubbles of a pulled string, and gates placed on test meshes.
#include "navigation/queries/raymesh.h"
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/queries/utils/gatedefinitionwork.h"

#include <cmath>

using namespace Ostra;
using navtest::At;
using navtest::Px;
using navtest::TestFloor;
using navtest::TestMesh;

namespace {

constexpr float Deg = 0.017453292f;

Vec2f Dir(float degrees) {
    return {std::cos(degrees * Deg), std::sin(degrees * Deg)};
}

// A bubble at the origin and the edges turning by `turn` degrees around it (positive: left).
struct Turn {
    Bubble bubble;
    TangentEdge in, out;
    Turn(float radius, float turn) {
        const bool left = turn > 0;
        bubble.m_radius = radius;
        bubble.m_rotationDirection = left ? CounterClockwise : Clockwise;
        bubble.m_type = IntermediaryBubble;
        in.m_direction = Dir(0);
        out.m_direction = Dir(turn);
        in.m_end = bubble.GetTangentPoint(in.m_direction);
        out.m_start = bubble.GetTangentPoint(out.m_direction);
    }
};

std::vector<GateDefinition> Definitions(float radius, float turn, float samplingDegrees = 30.0f) {
    GateDefinitionComputer c;
    c.m_minTurnRadius = 0.15f;
    c.SetSamplingAngleFromDegrees(samplingDegrees);
    const Turn t(radius, turn);
    Array<GateDefinition> defs;
    c.ComputeTurnDefinitions(t.bubble, t.in, t.out, defs);
    return std::vector<GateDefinition>(defs.begin(), defs.end());
}

float Length(const Vec3f &p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

} // namespace

TEST(GateDefinitionGeometry, AngleBetweenDirections) {
    struct Case {
        Vec2f a, b;
        float angle;
    } cases[] = {
        {{1, 0}, {0, 1}, 0.5f * 3.14159265f},
        {{0, 1}, {1, 0}, 1.5f * 3.14159265f},
        {{1, 0}, {2, 0}, 0.0f},
        {{0, 0}, {1, 0}, 0.0f},
        {{1, 0}, {-1, 0}, 3.14159265f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(GetAngle2d(c.a, c.b), c.angle, 1e-5f);
    // Just clockwise: nearly a full turn, yet below it.
    const float nearlyFull = GetAngle2d({1, 0}, {1, -1e-8f});
    EXPECT_GE(nearlyFull, 0.0f);
    EXPECT_LT(nearlyFull, 6.2831855f);
}

TEST(GateDefinitionGeometry, TurnFans) {
    // 80 degrees left round a large bubble: one piece of three steps on one pivot.
    std::vector<GateDefinition> d = Definitions(0.5f, 80);
    ASSERT_EQ(d.size(), 4u);
    const u32 types[] = {GateType_LeftTurnStart, GateType_LeftTurnInterm, GateType_LeftTurnInterm,
                         GateType_LeftTurnEnd};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(d[i].m_gateType, types[i]) << i;
        EXPECT_EQ(d[i].m_turnPos.x, d[0].m_turnPos.x);
        EXPECT_EQ(d[i].m_turnPos.y, d[0].m_turnPos.y);
        // Left directions point to the left of the path: at the turn's start, +y.
        EXPECT_NEAR(std::atan2(d[i].m_leftDir.y, d[i].m_leftDir.x), (90.0f + 80.0f / 3 * float(i)) * Deg,
                    1e-4f);
    }
    // The pivot lies m / cos(40) from the centre, the definitions R - m from it.
    EXPECT_NEAR(Length(d[0].m_turnPos), 0.15f / std::cos(40 * Deg), 1e-5f);

    // 170 degrees: two pieces of 85, each with its own pivot.
    d = Definitions(0.5f, 170);
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[4].m_gateType, u32(GateType_LeftTurnStart));
    EXPECT_NE(d[0].m_turnPos.x, d[4].m_turnPos.x);

    // Less than half the sampling angle: one definition where the tangent lines meet.
    d = Definitions(0.5f, 10);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].m_gateType, u32(GateType_SmallLeftTurn));
    EXPECT_NEAR(Length(d[0].m_pathPos), 0.5f / std::cos(5 * Deg), 1e-5f);
    EXPECT_NEAR(Length(d[0].m_turnPos), 0.15f / std::cos(5 * Deg), 1e-5f);

    // A small bubble turning 120 degrees right: only the first 60-degree piece, on its circle.
    d = Definitions(0.1f, -120);
    ASSERT_EQ(d.size(), 3u);
    for (const GateDefinition &g : d) {
        EXPECT_EQ(g.m_gateType, u32(GateType_SmallRightTurn));
        EXPECT_NEAR(Length(g.m_pathPos), 0.1f, 1e-5f);
        EXPECT_EQ(g.m_turnPos.x, g.m_pathPos.x);
    }
    const Vec2f last{d[2].m_pathPos.x, d[2].m_pathPos.y}, first{d[0].m_pathPos.x, d[0].m_pathPos.y};
    EXPECT_NEAR(GetAngle2d(last, first), 60 * Deg, 1e-4f); // clockwise from first to last
    // A right turn's left direction points away from the centre.
    EXPECT_GT(d[0].m_leftDir.x * d[0].m_pathPos.x + d[0].m_leftDir.y * d[0].m_pathPos.y, 0.0f);

    // A point bubble turns on the minimum radius; no turn, or a full turn back, gives nothing.
    d = Definitions(0.0f, 40);
    ASSERT_FALSE(d.empty());
    EXPECT_NEAR(Length(d[0].m_pathPos), 0.15f, 1e-5f);
    EXPECT_TRUE(Definitions(0.5f, 0).empty());
    EXPECT_TRUE(Definitions(0.5f, 359.5f).empty());
    // Past three quarters round is a slight turn the other way (two nearly nested bubbles): its
    // fan would sweep through the obstacle. A wrap a little past a U-turn still has its fan.
    EXPECT_TRUE(Definitions(0.5f, 354.0f).empty());
    EXPECT_TRUE(Definitions(0.5f, -280.0f).empty());
    EXPECT_FALSE(Definitions(0.5f, 260.0f).empty());

    // A sampling angle that is not a positive number counts as 30 degrees.
    EXPECT_EQ(Definitions(0.5f, 80, 0.0f).size(), 4u);
    EXPECT_EQ(Definitions(0.5f, 80, NAN).size(), 4u);
}

namespace {

class GatePlacementTest : public navtest::RayMeshTest {
protected:
    WorkingMemory *Memory() { return &database->m_workingMemory; }
    void TearDown() override {
        computer.Release();
        result.Release();
        RayMeshTest::TearDown();
    }
    GateDefinitionComputer computer;
    StringPullResult result;
};

} // namespace

TEST_F(GatePlacementTest, StraightStringGivesStartAndEnd) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Bubble a, b;
    a.m_center = At(4, 16);
    b.m_center = At(28, 16);
    result.PushBack(a, 0);
    result.PushBack(b, 1);
    ASSERT_TRUE(result.ComputeEdges());
    Ptr<GateDefinitionArray> defs;
    defs.Adopt(new GateDefinitionArray());
    computer.Initialize(database.get(), &result, defs.Get());
    i32 state = 0;
    for (int i = 0; i < 10 && state != GateDefinitionComputer::State_Done && state != 6; ++i)
        state = computer.Advance<DefaultTraverseLogic>(Memory());
    ASSERT_EQ(state, GateDefinitionComputer::State_Done);
    ASSERT_EQ(defs->GetCount(), 2u);
    EXPECT_EQ((*defs)[0].m_gateType, u32(GateType_Start));
    EXPECT_EQ((*defs)[1].m_gateType, u32(GateType_End));
    EXPECT_NEAR((*defs)[1].m_leftDir.y, 1.0f, 1e-6f);
}

TEST_F(GatePlacementTest, AWallBetweenPositionsFailsAndTheNextLookupStartsAfresh) {
    TestMesh mesh;
    TestFloor &f = mesh.AddFloor(0, 0);
    f.AddSquare(0, 0, 32, 10);
    f.AddSquare(0, 20, 32, 32); // a gap between y = 10 and y = 20
    Activate(mesh);
    computer.Initialize(database.get(), &result, nullptr);
    computer.m_database = database.get();
    Vec3f p = At(16, 5);
    ASSERT_TRUE(computer.FindPositionOnNavMesh<DefaultTraverseLogic>(p, Memory()));
    Vec3f q = At(16, 25);
    EXPECT_FALSE(computer.FindPositionOnNavMesh<DefaultTraverseLogic>(q, Memory()));
    EXPECT_FALSE(computer.m_lastTriangle.IsValid());
    // Found directly now, with nothing to cast from.
    EXPECT_TRUE(computer.FindPositionOnNavMesh<DefaultTraverseLogic>(q, Memory()));
    EXPECT_TRUE(computer.m_lastTriangle.IsValid());
    Vec3f off = At(16, 15);
    computer.m_lastTriangle.Invalidate();
    EXPECT_FALSE(computer.FindPositionOnNavMesh<DefaultTraverseLogic>(off, Memory()));
}

TEST_F(GatePlacementTest, ClampedGateEnds) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    GatePlacementState state;
    state.m_database = database.get();
    state.m_previousDirection = {0, 1};
    Gate g;
    g.m_pathPos = At(16, 16);
    g.m_leftPos = At(16, 20);  // reached: kept
    g.m_rightPos = At(16, -8); // beyond the border: the cast's arrival
    ClampGateEnds<DefaultTraverseLogic>(Memory(), state, g);
    EXPECT_EQ(g.m_leftPos.y, At(16, 20).y);
    EXPECT_GT(g.m_rightPos.y, 0.0f);
    EXPECT_LT(g.m_rightPos.y, At(16, 1).y);
    // An end on the wrong side gives a negative distance: back to the path position.
    g.m_leftPos = At(16, 10);
    ClampGateEnds<DefaultTraverseLogic>(Memory(), state, g);
    EXPECT_EQ(g.m_leftPos.y, g.m_pathPos.y);
    // The next walk starts at the path position: the triangle kept is the one under it (1, above the
    // diagonal), not the one the right end reached (0).
    g.m_pathPos = At(8, 20);
    g.m_leftPos = At(8, 24);
    g.m_rightPos = At(8, 2);
    state.m_lastTriangle.Invalidate();
    ClampGateEnds<DefaultTraverseLogic>(Memory(), state, g);
    ASSERT_TRUE(state.m_lastTriangle.IsValid());
    EXPECT_EQ(state.m_lastTriangle.GetTriangleIndex(), 1u);
    state.m_lastTriangle.Invalidate();
}

TEST_F(GatePlacementTest, WideningTowardsADefinitionOnTheLastGateIsSkipped) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Channel channel;
    ChannelSectionWidener widener;
    Gate g;
    g.m_type = GateType_Start;
    g.m_pathPos = At(4, 16);
    g.m_leftPos = At(4, 17);
    g.m_rightPos = At(4, 15);
    channel.m_gates.PushBack(g);
    GatePlacementState state;
    state.m_database = database.get();
    state.m_channel = &channel;
    state.m_widener = &widener;
    state.m_previousDirection = {0, 1};
    EXPECT_TRUE(
        WidenTowardsDefinition<DefaultTraverseLogic>(Memory(), state, {GateType_End, At(4, 16), {0, 1}}, 0));
    EXPECT_EQ(channel.GetGateCount(), 1u);
    // A real section: the widener appends the end gate.
    EXPECT_TRUE(
        WidenTowardsDefinition<DefaultTraverseLogic>(Memory(), state, {GateType_End, At(28, 16), {0, 1}}, 0));
    EXPECT_EQ(channel.GetGate(channel.GetGateCount() - 1).m_type, u32(GateType_End));
    EXPECT_TRUE(state.m_lastTriangle.IsValid());
    state.m_lastTriangle.Invalidate();
    channel.m_gates.ClearAndRelease();
    widener.Release();
    widener.m_samples.ClearAndRelease();
    widener.m_startTriangle = NavTrianglePtr();
}
