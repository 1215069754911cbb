// The section widener on test meshes under the default traverse logic.
#include "navigation/queries/raymesh.h"
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/queries/utils/channelwidenerwork.h"

#include <cmath>

using namespace Ostra;
using navtest::At;
using navtest::Px;
using navtest::TestFloor;
using navtest::TestMesh;

namespace {

class ChannelSectionWidenerTest : public navtest::RayMeshTest {
protected:
    WorkingMemory *Memory() { return &database->m_workingMemory; }
    // A channel whose last gate (Start unless told), 1 wide each side, stands at `start`; the
    // section runs along +x.
    void Section(const Vec3f &start, const Vec3f &end, u32 endType, const Vec2f &leftAtEnd = {0, 1},
                 u32 startType = GateType_Start) {
        Gate g;
        g.m_type = startType;
        g.m_pathPos = start;
        g.m_leftPos = {start.x, start.y + 1, start.z};
        g.m_rightPos = {start.x, start.y - 1, start.z};
        channel.m_gates.PushBack(g);
        ASSERT_TRUE(widener.SetupSection(database.get(), &channel, {1, 0}, end.x - start.x, start, end,
                                         {0, 1}, leftAtEnd, endType, end));
    }
    bool Collect(u32 sides, DisplayListManager *manager = nullptr) {
        NavTrianglePtr s, e;
        Ptr<QueryDynamicOutput> crossed;
        EXPECT_TRUE(DiagonalStripComputer::FindEdgeEndTriangle<DefaultTraverseLogic>(
            Memory(), database.get(), nullptr, widener.m_start, widener.m_end, s, e, crossed));
        if (!crossed) return false;
        return CollectWidenerBorders<DefaultTraverseLogic>(Memory(), nullptr, crossed->m_triangles.m_first,
                                                           crossed->m_triangles.GetCount(), widener, sides,
                                                           manager);
    }
    float Lateral(const Vec3f &p, const Vec3f &gatePos) const { return p.y - gatePos.y; }
    // A strip along y = 16 px, 2 px each side.
    void NarrowStrip() {
        TestMesh mesh;
        TestFloor &f = mesh.AddFloor(0, 0);
        for (int x = 0; x < 32; ++x)
            f.AddSquare(x, 14, x + 1, 18);
        Activate(mesh);
    }

    void TearDown() override {
        channel.m_gates.ClearAndRelease();
        widener.Release();
        widener.m_samples.ClearAndRelease();
        widener.m_startTriangle = NavTrianglePtr();
        RayMeshTest::TearDown();
    }

    Channel channel;
    ChannelSectionWidener widener;
};

} // namespace

TEST_F(ChannelSectionWidenerTest, OpenSpaceGivesGatesAtTheCapLessTolerance) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Section(At(4, 16), At(28, 16), GateType_End);
    ASSERT_TRUE(Collect(ChannelSectionWidener::Sides_Both));

    const float open = 4.0f - widener.GetTolerance();
    ASSERT_GE(channel.GetGateCount(), 3u);
    for (u32 i = 0; i < channel.GetGateCount(); ++i) {
        const Gate &g = channel.GetGate(i);
        EXPECT_NEAR(Lateral(g.m_leftPos, g.m_pathPos), open, 1e-3f) << i;
        EXPECT_NEAR(Lateral(g.m_rightPos, g.m_pathPos), -open, 1e-3f) << i;
        if (i > 0 && i + 1 < channel.GetGateCount()) {
            EXPECT_EQ(g.m_type, u32(GateType_WidthAdjustment));
        }
    }
    EXPECT_EQ(channel.GetGate(channel.GetGateCount() - 1).m_type, u32(GateType_End));
}

TEST_F(ChannelSectionWidenerTest, NarrowCorridorGatesStandAtRayArrivalsInsideTheBorders) {
    NarrowStrip();
    Section(At(2, 16), At(30, 16), GateType_End);
    ASSERT_TRUE(Collect(ChannelSectionWidener::Sides_Both));

    const float free = 2 * Px - widener.GetTolerance();
    ASSERT_GE(channel.GetGateCount(), 3u);
    for (u32 i = 1; i + 1 < channel.GetGateCount(); ++i) {
        const Gate &g = channel.GetGate(i);
        EXPECT_EQ(g.m_type, u32(GateType_WidthAdjustment));
        EXPECT_NEAR(g.m_pathPos.y, 16 * Px, 1e-3f);
        EXPECT_LE(Lateral(g.m_leftPos, g.m_pathPos), free + 1e-3f);
        EXPECT_GT(Lateral(g.m_leftPos, g.m_pathPos), 0.0f);
        EXPECT_LT(Lateral(g.m_rightPos, g.m_pathPos), 0.0f); // right ends on the right
        EXPECT_GE(Lateral(g.m_rightPos, g.m_pathPos), -free - 1e-3f);
    }
}

TEST_F(ChannelSectionWidenerTest, DisplayListsOfAWidenedSection) {
    NarrowStrip();
    navtest::RecordingDisplayListManager manager;
    widener.m_display = true;
    widener.m_displayListManager = &manager;
    Section(At(2, 16), At(30, 16), GateType_End);
    ASSERT_TRUE(Collect(ChannelSectionWidener::Sides_Both, &manager));
    EXPECT_EQ(widener.m_tempGates, nullptr);
    const auto temp = manager.Named("temp Gates");
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(temp[0]->group, "ChannelSectionWidener");
    // The start gate, every WidthAdjustment gate and the End gate.
    EXPECT_EQ(temp[0]->shapes.size(), size_t(channel.GetGateCount()));
#ifdef WENDRAL_DEV
    ASSERT_EQ(manager.Named("Border collection polygon").size(), 1u);
    EXPECT_EQ(manager.Named("Border collection polygon")[0]->shapes.size(), 4u);
    for (const char *name : {"Left Borders", "Right before EXTREMITY", "Left after SWEEP"})
        for (const navtest::CommittedList *list : manager.Named(name)) {
            EXPECT_EQ(list->group, "ChannelBorderSimplifier");
            EXPECT_EQ(list->firstVisibility, 0) << name;
        }
    ASSERT_EQ(manager.Named("Left for gates").size(), 1u);
    EXPECT_EQ(manager.Named("Left for gates")[0]->firstVisibility, 1);
    EXPECT_FALSE(manager.Named("Left Borders").empty());
#else
    EXPECT_TRUE(manager.Named("Left for gates").empty());
#endif
}

TEST_F(ChannelSectionWidenerTest, TurnSectionWidensOneSideWithoutWidthAdjustments) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Section(At(4, 16), At(28, 16), GateType_RightTurnInterm);
    ASSERT_TRUE(Collect(ChannelSectionWidener::Sides_Left));
    ASSERT_EQ(channel.GetGateCount(), 2u);
    const Gate &end = channel.GetGate(1);
    EXPECT_EQ(end.m_type, u32(GateType_RightTurnInterm));
    EXPECT_EQ(end.m_rightPos.x, widener.m_corner.x); // the unwidened side keeps the turn corner
    EXPECT_EQ(channel.GetGate(0).m_rightPos.y, At(4, 16).y - 1);
    EXPECT_GT(Lateral(channel.GetGate(0).m_leftPos, At(4, 16)), 1.0f);
}

// The outer side of a turn, whose start gate end the section before fitted: it keeps that end,
// and the end it reaches out to is lowered so that the string between them clears the border
// corner the side's profile holds (a doorway's jamb), though the space opens up past it.
TEST_F(ChannelSectionWidenerTest, ATurnSectionsStringClearsTheCornerBesideItsStart) {
    TestMesh mesh;
    TestFloor &f = mesh.AddFloor(0, 0);
    for (int x = 0; x < 32; ++x)
        for (int y = 10; y < 32; ++y)
            if (y < 16 || x >= 10) f.AddSquare(x, y, x + 1, y + 1);
    Activate(mesh);
    Section(At(4, 14), At(12, 14), GateType_RightTurnInterm, {0, 1}, GateType_RightTurnStart);
    ASSERT_TRUE(Collect(ChannelSectionWidener::Sides_Left));
    ASSERT_EQ(channel.GetGateCount(), 2u);
    const Vec3f &from = channel.GetGate(0).m_leftPos, &to = channel.GetGate(1).m_leftPos;
    EXPECT_EQ(Lateral(from, At(4, 14)), 1.0f); // fitted: not widened
    EXPECT_GT(Lateral(to, At(12, 14)), 1.0f);
    const Vec3f corner = At(10, 16);
    EXPECT_GT((to.x - from.x) * (corner.y - from.y) - (to.y - from.y) * (corner.x - from.x), 0.0f)
        << "the string from (" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y
        << ") passes beyond the corner";
}

TEST_F(ChannelSectionWidenerTest, FailedRayCastKeepsTheGatesAlreadyPlaced) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    Section(At(4, 16), At(60, 16), GateType_End); // runs off the mesh
    EdgeBorderCollector collector;
    ASSERT_TRUE(widener.BuildCollectionPolygon(collector));
    EXPECT_FALSE(
        widener.Widen<DefaultTraverseLogic>(Memory(), nullptr, collector, ChannelSectionWidener::Sides_Both));
    ASSERT_GE(channel.GetGateCount(), 2u);
    EXPECT_EQ(channel.GetGate(channel.GetGateCount() - 1).m_type, u32(GateType_WidthAdjustment));
}

TEST_F(ChannelSectionWidenerTest, GateLinesCrossingOnTheRightGiveATriangle) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    const float s = std::sqrt(0.5f);
    Section(At(10, 16), {At(10, 16).x + 2, At(10, 16).y, 0}, GateType_End, {s, s});
    EdgeBorderCollector collector;
    ASSERT_TRUE(widener.BuildCollectionPolygon(collector));
    EXPECT_EQ(widener.m_polygonKind, u32(EdgeBorderCollector::Shape_RightCollapsed));
    EXPECT_EQ(collector.m_shapeKind, u32(EdgeBorderCollector::Shape_RightCollapsed));
}

TEST_F(ChannelSectionWidenerTest, FoldedSideWithoutTwoPointsKeepsTheSection) {
    TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    // The start gate closes on the right at the section's end (a turn end), so the folded right
    // side has one point only: start and end coincide at (L, 0).
    const float s = std::sqrt(0.5f);
    const Vec3f start = At(10, 16), end{start.x + 2, start.y, 0};
    Gate g;
    g.m_type = GateType_RightTurnEnd;
    g.m_pathPos = start;
    g.m_leftPos = {start.x, start.y + 1, 0};
    g.m_rightPos = end;
    channel.m_gates.PushBack(g);
    ASSERT_TRUE(widener.SetupSection(database.get(), &channel, {1, 0}, 2, start, end, {0, 1}, {s, s},
                                     GateType_End, end));
    EdgeBorderCollector collector;
    ASSERT_TRUE(widener.BuildCollectionPolygon(collector));
    ASSERT_EQ(widener.m_polygonKind, u32(EdgeBorderCollector::Shape_RightCollapsed));
    EXPECT_TRUE(
        widener.Widen<DefaultTraverseLogic>(Memory(), nullptr, collector, ChannelSectionWidener::Sides_Both));
    ASSERT_EQ(channel.GetGateCount(), 1u);
    EXPECT_EQ(channel.GetGate(0).m_leftPos.y, start.y + 1);
    EXPECT_EQ(channel.GetGate(0).m_rightPos.x, end.x);
}

TEST(ChannelWidenerTrim, ProfileEndsMoveInOrGo) {
    navtest::CapturingLog log;
    ChunkPool pool(32);
    pool.SetChunkSizeInSlots(16);
    ChannelPointList list(pool);
    list.PushBack({0, 1});
    TrimProfileEnds(list, 0.15f);
    ASSERT_EQ(list.GetCount(), 1u); // a single point stays as it is
    EXPECT_EQ(list.GetFirst()->m_value.x, 0.0f);

    list.PushBack({3, 2});
    list.PushBack({3.2f, 2});
    TrimProfileEnds(list, 0.15f);
    ASSERT_EQ(list.GetCount(), 2u); // the last span is too short: its end goes
    EXPECT_NEAR(list.GetFirst()->m_value.x, 0.15f, 1e-6f);
    EXPECT_NEAR(list.GetFirst()->m_value.y, 1.05f, 1e-6f);
    EXPECT_EQ(list.GetLast()->m_value.x, 3.0f);
}

TEST_F(ChannelSectionWidenerTest, ExtremityPolylineRunsFromOneGateEndToTheOther) {
    NarrowStrip();
    // The post-channel polyline of a gate across the strip at x = 20 px: borders 2 px ahead.
    const Vec3f path = At(20, 16), from = At(20, 17), to = At(20, 15);
    Array<Vec2f> polyline;
    ASSERT_TRUE(ComputeExtremityPolyline<DefaultTraverseLogic>(Memory(), database.get(), nullptr, 4.0f, 30.0f,
                                                               path, from, to, polyline));
    ASSERT_GE(polyline.GetSize(), 2u);
    EXPECT_EQ(polyline[0].x, from.x);
    EXPECT_EQ(polyline[0].y, from.y);
    EXPECT_EQ(polyline[polyline.GetSize() - 1].x, to.x);
    EXPECT_EQ(polyline[polyline.GetSize() - 1].y, to.y);
    for (uptr i = 1; i + 1 < polyline.GetSize(); ++i) {
        // Inside the strip's end region: ahead of the gate (left of from -> to is +x here).
        EXPECT_GE(polyline[i].x, from.x - 1e-3f) << i;
        EXPECT_LE(polyline[i].x, from.x + 4.0f + 1e-3f) << i;
        EXPECT_GE(polyline[i].y, to.y - 1e-3f) << i;
        EXPECT_LE(polyline[i].y, from.y + 1e-3f) << i;
    }
    polyline.ClearAndRelease();
}

// A turn that starts round a pivot beyond the section's end slants its start gate forward, and
// the border corner before the pivot, past the gate's foot but before the gate, is still inside
// the section (as where a bot turns right round a field post's cut corner). Every quad between two
// gates of the section must leave that corner outside.
TEST_F(ChannelSectionWidenerTest, GatesBeforeASlantedTurnStartLeaveTheCornerUnderItOutside) {
    // Free everywhere but the post: x in [13, 15] px, below its cut edge from (13, 14) to (15, 12).
    TestMesh mesh;
    TestFloor &f = mesh.AddFloor(0, 0);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            if (x < 13 || x >= 15 || y >= 14 || (x == 14 && y == 13)) f.AddSquare(x, y, x + 1, y + 1);
    f.AddTriangleAt(13, 14, 14, 13, 14, 14);
    f.AddTriangleAt(14, 13, 15, 12, 15, 13);
    Activate(mesh);

    Gate g;
    g.m_type = GateType_WidthAdjustment;
    g.m_pathPos = At(4, 16);
    g.m_leftPos = {g.m_pathPos.x, g.m_pathPos.y + 1, 0};
    g.m_rightPos = {g.m_pathPos.x, g.m_pathPos.y - 1, 0};
    channel.m_gates.PushBack(g);
    // The turn's pivot stands just off the cut edge, beyond the corner (13, 14); the end gate runs
    // from it through the path's end, leaning forward.
    const Vec3f corner = At(13, 14), pivot = At(14.01f, 13.01f), end = At(12, 16);
    Vec2f leftAtEnd{end.x - pivot.x, end.y - pivot.y};
    leftAtEnd.GetNormalized(leftAtEnd);
    ASSERT_TRUE(widener.SetupSection(database.get(), &channel, {1, 0}, end.x - g.m_pathPos.x, g.m_pathPos,
                                     end, {0, 1}, leftAtEnd, GateType_RightTurnStart, pivot));
    ASSERT_TRUE(Collect(ChannelSectionWidener::Sides_Both));
    ASSERT_GE(channel.GetGateCount(), 2u);
    EXPECT_EQ(channel.GetGate(channel.GetGateCount() - 1).m_type, u32(GateType_RightTurnStart));
    for (u32 i = 0; i + 1 < channel.GetGateCount(); ++i) {
        const Gate &a = channel.GetGate(i), &b = channel.GetGate(i + 1);
        const Vec3f quad[4] = {a.m_leftPos, a.m_rightPos, b.m_rightPos, b.m_leftPos};
        bool inside = false;
        for (int k = 0, j = 3; k < 4; j = k++)
            if ((quad[k].y > corner.y) != (quad[j].y > corner.y) &&
                corner.x <
                    (quad[j].x - quad[k].x) * (corner.y - quad[k].y) / (quad[j].y - quad[k].y) + quad[k].x)
                inside = !inside;
        EXPECT_FALSE(inside) << "the section between gates " << i << " and " << i + 1 << " (right ends ("
                             << a.m_rightPos.x << ", " << a.m_rightPos.y << ") and (" << b.m_rightPos.x
                             << ", " << b.m_rightPos.y << ")) holds the corner";
    }
}
