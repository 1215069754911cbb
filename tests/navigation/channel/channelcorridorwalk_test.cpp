// The border walk around corridor pieces and the strip's per-edge work on real meshes, under the
// default traverse logic and a cost-map logic that refuses tagged triangles.
#include "navigation/queries/logicmesh.h"
#include "navigation/support/fakenavtagtest.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/queries/raycangoqueryimpl.h"
#include "wendralruntime/queries/utils/channelstripedgework.h"

#include <cstring>
#include <type_traits>
#include <vector>

using namespace Ostra;
using navtest::At;
using navtest::Px;

namespace {

using FakeLogic = wendral_plugin::NavCostMapTraverseLogicThroughPointerOf<navtest::FakeNavTagTest>;

class ChannelCorridorWalkTest : public navtest::LogicMeshTest {
protected:
    template <typename Logic> void *LogicData() {
        if constexpr (std::is_same_v<Logic, DefaultTraverseLogic>) {
            return nullptr;
        } else {
            return record;
        }
    }
    WorkingMemory *Memory() { return &database->m_workingMemory; }
    // The triangles crossed from a to b, seeds of a walk.
    template <typename Logic> Ptr<QueryDynamicOutput> Crossed(const Vec3f &a, const Vec3f &b) {
        NavTrianglePtr start, end;
        Ptr<QueryDynamicOutput> crossed;
        EXPECT_TRUE(DiagonalStripComputer::FindEdgeEndTriangle<Logic>(
            Memory(), database.get(), LogicData<Logic>(), a, b, start, end, crossed));
        return crossed;
    }
    // Borders found on each side of a corridor along x = 28 px from y = 4 to 28 px, 8 px to each side.
    template <typename Logic> void CollectAlongTheCellSide(EdgeBorderCollector &collector, bool &walked) {
        const Vec3f s = At(28, 4), t = At(28, 28);
        ASSERT_TRUE(collector.InitializeQuad(database->m_genMetrics.integerPrecision, s, t, At(20, 4),
                                             At(20, 28), At(36, 4), At(36, 28)));
        Ptr<QueryDynamicOutput> crossed = Crossed<Logic>(s, t);
        ASSERT_TRUE(crossed);
        ChannelCorridorWalk<Logic> walk(Memory(), database.get(), LogicData<Logic>());
        walked = walk.CollectBordersInCorridor(crossed->m_triangles.m_first, crossed->m_triangles.GetCount(),
                                               collector);
    }

    wendral_plugin::NavCostMapTraverseLogicData *record[2] = {&data, nullptr};
};

u32 BordersIn(const BorderIntervalList &list) {
    u32 n = 0;
    for (const BorderIntervalNode *i = list.GetFirst(); i != list.GetEnd(); i = i->m_next)
        n += i->m_value.HasHalfEdge();
    return n;
}

} // namespace

TEST_F(ChannelCorridorWalkTest, ARefusedNeighbourIsABorderForTheCostMapLogicOnly) {
    TaggedRow({0, navtest::FakeNavTagTest::Refused});
    {
        EdgeBorderCollector collector;
        bool walked = false;
        CollectAlongTheCellSide<DefaultTraverseLogic>(collector, walked);
        EXPECT_TRUE(walked);
        EXPECT_EQ(BordersIn(collector.m_leftIntervals), 0u);
        EXPECT_EQ(BordersIn(collector.m_rightIntervals), 0u);
    }
    {
        EdgeBorderCollector collector;
        bool walked = false;
        CollectAlongTheCellSide<FakeLogic>(collector, walked);
        EXPECT_TRUE(walked);
        EXPECT_EQ(BordersIn(collector.m_leftIntervals), 0u);
        ASSERT_GT(BordersIn(collector.m_rightIntervals), 0u);
        // The cell side, 4 px to the right of the edge: cross = -distance * length.
        const BorderInterval &border = collector.m_rightIntervals.GetFirst()->m_value;
        EXPECT_NEAR(border.m_crossStart, -4 * Px * 24 * Px, 1e-2f);
    }
    log.seen.clear();
    database->m_workingMemory.CheckAllBuffersReleased();
    EXPECT_FALSE(log.Saw("realeased"));
}

TEST_F(ChannelCorridorWalkTest, ACollectorUsedAgainCollectsWhatAFreshOneDoes) {
    // The strip's edge work keeps one collector for all its pieces.
    TaggedRow({0, navtest::FakeNavTagTest::Refused});
    EdgeBorderCollector used, fresh;
    bool walked = false;
    CollectAlongTheCellSide<FakeLogic>(used, walked);
    ASSERT_GT(BordersIn(used.m_rightIntervals), 0u);
    // Down the same side, shorter and narrower: the border moves to the left.
    const Vec3f s = At(29, 26), t = At(29, 6);
    Ptr<QueryDynamicOutput> crossed = Crossed<FakeLogic>(s, t);
    ASSERT_TRUE(crossed);
    ChannelCorridorWalk<FakeLogic> walk(Memory(), database.get(), LogicData<FakeLogic>());
    for (EdgeBorderCollector *c : {&used, &fresh}) {
        ASSERT_TRUE(c->InitializeQuad(database->m_genMetrics.integerPrecision, s, t, At(35, 26), At(35, 6),
                                      At(23, 26), At(23, 6)));
        ASSERT_TRUE(
            walk.CollectBordersInCorridor(crossed->m_triangles.m_first, crossed->m_triangles.GetCount(), *c));
    }
    EXPECT_GT(BordersIn(fresh.m_leftIntervals), 0u);
    for (bool left : {true, false}) {
        const BorderIntervalList &a = left ? used.m_leftIntervals : used.m_rightIntervals;
        const BorderIntervalList &b = left ? fresh.m_leftIntervals : fresh.m_rightIntervals;
        ASSERT_EQ(a.GetCount(), b.GetCount()) << left;
        for (const BorderIntervalNode *i = a.GetFirst(), *j = b.GetFirst(); i != a.GetEnd();
             i = i->m_next, j = j->m_next) {
            const BorderInterval &x = i->m_value, &y = j->m_value;
            const float xs[] = {x.m_tStart,     x.m_tEnd,       x.m_crossStart, x.m_crossEnd,
                                x.m_startPos.x, x.m_startPos.y, x.m_endPos.x,   x.m_endPos.y};
            const float ys[] = {y.m_tStart,     y.m_tEnd,       y.m_crossStart, y.m_crossEnd,
                                y.m_startPos.x, y.m_startPos.y, y.m_endPos.x,   y.m_endPos.y};
            EXPECT_EQ(std::memcmp(xs, ys, sizeof(xs)), 0) << left;
            EXPECT_EQ(x.m_halfEdge.GetHalfEdgeIndex(), y.m_halfEdge.GetHalfEdgeIndex()) << left;
        }
    }
}

TEST_F(ChannelCorridorWalkTest, FailuresGiveTheBuffersBack) {
    navtest::TestMesh mesh;
    // Two floors' worth of squares with a gap between x = 8 and 16 px: a wall across the way.
    navtest::TestFloor &f = mesh.AddFloor(0, 0);
    f.AddSquare(0, 0, 8, 32);
    f.AddSquare(16, 0, 32, 32);
    Activate(mesh);
    ChannelCorridorWalk<DefaultTraverseLogic> walk(Memory(), database.get(), nullptr);
    EdgeBorderCollector collector;
    ASSERT_TRUE(collector.InitializeQuad(database->m_genMetrics.integerPrecision, At(4, 4), At(4, 28),
                                         At(2, 4), At(2, 28), At(6, 4), At(6, 28)));
    EXPECT_FALSE(walk.CollectBordersInCorridor(nullptr, 0, collector));

    // Through the wall: false, the caller's triangles and output untouched.
    NavTrianglePtr start, end;
    Ptr<QueryDynamicOutput> crossed;
    EXPECT_FALSE(DiagonalStripComputer::FindEdgeEndTriangle<DefaultTraverseLogic>(
        Memory(), database.get(), nullptr, At(4, 16), At(24, 16), start, end, crossed));
    EXPECT_FALSE(start.IsValid());
    EXPECT_FALSE(end.IsValid());
    EXPECT_FALSE(crossed);
    database->m_workingMemory.CheckAllBuffersReleased();
    EXPECT_FALSE(log.Saw("realeased"));
}

namespace {

// The strip of a raw path over the test mesh, stepped to a final state.
template <typename Logic>
u32 RunStrip(Database *database, void *logicData, const std::vector<Vec3f> &nodes, DiagonalStrip &strip,
             float radius) {
    std::vector<PathEdgeType> edges(nodes.size() - 1, PathEdgeType_OnNavMesh);
    Ptr<Path> path = navtest::MakePath(database, nodes, edges);
    DiagonalStripComputer computer;
    computer.m_radius = radius;
    computer.Initialize(path.Get(), 0, u32(edges.size() - 1), &strip);
    ChannelStripEdgeWork<Logic> work(&database->m_workingMemory, database, logicData);
    ChannelArrayComputerStats stats;
    for (int i = 0; i < 100 && !computer.IsFinal(); ++i)
        computer.Advance(stats, work);
    return computer.m_state;
}

} // namespace

TEST_F(ChannelCorridorWalkTest, StripOfAStraightEdge) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    // In open space: the corridor's own sides.
    DiagonalStrip strip;
    EXPECT_EQ(RunStrip<DefaultTraverseLogic>(database.get(), nullptr, {At(8, 16), At(24, 16)}, strip, 0.5f),
              12u);
    EXPECT_EQ(strip.GetCount(), 8u);
    EXPECT_NEAR(strip[2].m_position.y, At(8, 16).y + 1.0f, 1e-3f);
    // A repeated node on the way: as two straight edges, a corner on each side where they meet.
    EXPECT_EQ(RunStrip<DefaultTraverseLogic>(database.get(), nullptr,
                                             {At(8, 16), At(16, 16), At(16, 16), At(24, 16)}, strip, 0.5f),
              12u);
    EXPECT_EQ(strip.GetCount(), 10u);
    EXPECT_NEAR(strip[4].m_position.x, At(16, 16).x, 1e-3f);
    // Along the mesh's lower edge 0.5 below: the right corners lie on it.
    EXPECT_EQ(RunStrip<DefaultTraverseLogic>(database.get(), nullptr,
                                             {Vec3f{8 * Px, 0.5f, 0}, Vec3f{24 * Px, 0.5f, 0}}, strip, 0.5f),
              12u);
    bool rightOnTheEdge = false;
    for (u32 i = 2; i + 2 < strip.GetCount(); ++i)
        if (strip[i].m_type == DiagonalStripCorner::Type_Right)
            rightOnTheEdge |= std::fabs(strip[i].m_position.y) < 1e-3f;
    EXPECT_TRUE(rightOnTheEdge);
    database->m_workingMemory.CheckAllBuffersReleased();
    EXPECT_FALSE(log.Saw("realeased"));
}

TEST_F(ChannelCorridorWalkTest, PiecesOfAnEdge) {
    navtest::TestMesh mesh;
    SquareCell(mesh);
    Activate(mesh);
    struct Case {
        const char *what;
        std::vector<Vec3f> nodes;
        u32 piecesOfEdge1;
        u32 collapsedOfEdge1;
    };
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    const Vec3f a = At(4, 4), b = At(8, 4);
    const Vec3f cc{b.x + 10 * c, b.y + 10 * s, 0}; // 30 degrees left, 10 long
    const std::vector<Case> cases = {
        // Oblique gates at both ends of a long edge: after the first, the middle, before the last.
        {"oblique then long", {a, b, cc, Vec3f{cc.x, cc.y + 5, 0}}, 3, 0},
        // A repeated node: its edge is accepted without walking.
        {"repeated node", {a, b, b, At(16, 4)}, 0, 0},
        // A U-turn over a short edge: the two gates cross.
        {"sharp turn",
         {At(4, 8), At(16, 8), Vec3f{16 * Px, 8 * Px + 0.5f, 0}, Vec3f{4 * Px, 8 * Px + 0.5f, 0}},
         1,
         1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<PathEdgeType> edges(k.nodes.size() - 1, PathEdgeType_OnNavMesh);
        Ptr<Path> path = navtest::MakePath(database.get(), k.nodes, edges);
        DiagonalStrip strip;
        DiagonalStripComputer computer;
        computer.m_radius = 0.5f;
        computer.Initialize(path.Get(), 0, u32(edges.size() - 1), &strip);
        ChannelStripEdgeWork<DefaultTraverseLogic> work(Memory(), database.get(), nullptr);
        computer.m_currentEdgeIdx = 0;
        ASSERT_TRUE(work.ComputeDiagonalsOfEdge(computer));
        const u32 pieces = work.m_walkedPieces, collapsed = work.m_collapsedPieces;
        computer.m_currentEdgeIdx = 1;
        ASSERT_TRUE(work.ComputeDiagonalsOfEdge(computer));
        EXPECT_EQ(work.m_walkedPieces - pieces, k.piecesOfEdge1);
        EXPECT_EQ(work.m_collapsedPieces - collapsed, k.collapsedOfEdge1);
    }
}
