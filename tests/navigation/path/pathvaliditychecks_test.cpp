// The validity checks that move an interval's bounds along a live path, under the default traverse
// logic and a cost-map logic reading its data through a pointer record.
#include "navigation/queries/logicmesh.h"
#include "navigation/support/fakenavtagtest.h"
#include "navigation/support/testpaths.h"

#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/path/pathvalidityintervalimpl.h"
#include "wendralruntime/queries/raycangoqueryimpl.h"
#include "wendralruntime/queries/raycastqueryimpl.h"

#include <optional>
#include <type_traits>
#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

using FakeLogic = wendral_plugin::NavCostMapTraverseLogicThroughPointerOf<navtest::FakeNavTagTest>;

} // namespace

namespace Ostra {
// FakeLogic exists only in this test, so the check templates are instantiated here for it. The
// macro has to stand inside namespace Ostra, between the two unnamed namespaces.
OSTRA_INSTANTIATE_PATH_VALIDITY_CHECKS(FakeLogic)
}

namespace {

// Holds one interval and runs the checks on it: a test builds a mesh and a path, calls Compute()
// with a traverse logic, then reads the interval's status, bounds and event list.
class ValidityChecksTest : public navtest::LogicMeshTest {
protected:
    Ptr<Path> MakePath(const std::vector<Vec3f> &nodes, const std::vector<PathEdgeType> &edges) {
        return navtest::MakePath(database.get(), nodes, edges);
    }
    // Stands a position on the given node and checks backward and forward from it. A distance of 0
    // sets no limit, so the check goes on to the path's end or to the first failure. Tests call
    // this repeatedly without clearing the interval, so each call has to replace the earlier
    // result.
    template <typename Logic>
    bool Compute(Path *path, u32 node, float backward = 0.0f, float forward = 0.0f) {
        PositionOnPath position;
        position.InitOnPathNode(path, node);
        return interval.template ComputeAroundPosition<Logic>(path, LogicData<Logic>(), position, backward,
                                                              forward);
    }
    // The default logic takes no data. The other logic gets the address of record, whose first
    // entry points to the data, so it has to follow one pointer more than if it were given the
    // data itself.
    template <typename Logic> void *LogicData() {
        if constexpr (std::is_same_v<Logic, DefaultTraverseLogic>)
            return nullptr;
        else
            return record;
    }
    PathEventStatusInList LastStatusInList() const {
        return interval.m_eventList.GetLastEvent().m_statusInList;
    }

    // A member template so that the same cases run under both logics from a single test.
    template <typename Logic> void StatusesFromWhereThePositionStands();

    // The interval's event storage goes before the heaps are checked.
    void TearDown() override {
        // A plain member would live until the fixture's destructor, which runs after TearDown().
        // Once this line has run, the reference interval must not be used.
        storage.reset();
        navtest::LogicMeshTest::TearDown();
    }
    // The optional allows the early destruction in TearDown(). It has to be declared before the
    // reference that is bound to its content, because members are initialised in order of
    // declaration.
    std::optional<PathValidityInterval> storage{std::in_place};
    PathValidityInterval &interval = *storage;
    wendral_plugin::NavCostMapTraverseLogicData *record[2] = {&data, nullptr};
};

// Checks where the bounds end up for several start nodes on a path that lies wholly on the mesh,
// then three paths that cannot be followed to their end.
template <typename Logic> void ValidityChecksTest::StatusesFromWhereThePositionStands() {
    const std::vector<PathEdgeType> meshEdges(3, PathEdgeType_OnNavMesh);
    // Four nodes and three edges, so node 3 is the last and an upper bound there means that the
    // whole path is valid.
    Ptr<Path> path = MakePath({At(4, 16), At(20, 16), At(40, 16), At(60, 16)}, meshEdges);
    const struct {
        const char *name;
        u32 node;
        float forward;
        bool ok;
        i32 status;
        u32 lowerNode, upperNode;
        PathEventStatusInList last;
    } cases[] = {
        {"on the last node", 3, 0.0f, true, PathValidityStatus_ValidUpToPathEnd, 0, 3,
         PathEventStatusInList_FinalUpperBound},
        {"backward 0 reaches node 0", 2, 0.0f, true, PathValidityStatus_ValidUpToPathEnd, 0, 3,
         PathEventStatusInList_FinalUpperBound},
        {"forward stops after one edge", 1, 1.0f, true, PathValidityStatus_Extendable, 0, 2,
         PathEventStatusInList_ExtendableUpperBound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A forward limit that is used up is a success too: from node 1 the check covers edge 1,
        // stops at index 2 and leaves the last event extendable, while reaching the path's end
        // makes it final.
        EXPECT_EQ(Compute<Logic>(path.Get(), c.node, 0.0f, c.forward), c.ok);
        EXPECT_EQ(interval.m_validityStatus, c.status);
        EXPECT_TRUE(interval.m_lowerBound.IsOnFirstNode());
        EXPECT_EQ(interval.m_upperBound.GetIndex(), c.upperNode);
        // One event for each bound at least. The assertion leaves the function when they are
        // missing, before the last event is read.
        ASSERT_GE(interval.m_eventList.GetEventCount(), 2u);
        EXPECT_EQ(LastStatusInList(), c.last);
        EXPECT_TRUE(interval.m_upperBoundTriangle.IsValid());
    }

    // One node: nothing to build events from.
    Ptr<Path> single = MakePath({At(4, 16)}, {});
    EXPECT_FALSE(Compute<Logic>(single.Get(), 0));
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_PositionFailed);
    EXPECT_EQ(interval.m_eventList.GetEventCount(), 0u);

    // A graph edge whose graph is gone stops the forward check on its start node.
    Ptr<Path> graph =
        MakePath({At(4, 16), At(20, 16), At(20, 28)}, {PathEdgeType_OnNavMesh, PathEdgeType_OnNavGraph});
    // The graph edge's handle was never filled in, so there is no graph to resolve. Edge 0 is
    // valid, which puts the upper bound on node 1.
    EXPECT_FALSE(Compute<Logic>(graph.Get(), 0));
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_ForwardFailed);
    EXPECT_EQ(interval.m_upperBound.GetIndex(), 1u);
    EXPECT_EQ(LastStatusInList(), PathEventStatusInList_FinalUpperBound);

    // The same after the backward check ran off the mesh.
    Ptr<Path> both = MakePath({At(-20, 16), At(4, 16), At(20, 16), At(20, 28)},
                              {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh, PathEdgeType_OnNavGraph});
    // Starts on node 2. Node 0 at x = -20 is off the mesh, so going backward fails on edge 0, and
    // going forward fails on edge 2. The status has to tell of both.
    EXPECT_FALSE(Compute<Logic>(both.Get(), 2));
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_ForwardFailedAfterBackwardFailure);
}

TEST_F(ValidityChecksTest, StatusesFollowWhereTheChecksStop) {
    // Two cells of 32 pixels cover x from 0 to 64, enough for the mesh path's last node at 60.
    TaggedRow({1, 1});
    StatusesFromWhereThePositionStands<DefaultTraverseLogic>();
    StatusesFromWhereThePositionStands<FakeLogic>();
}

TEST_F(ValidityChecksTest, ABlockedMeshEdgeEndsTheIntervalWhereTheRayStops) {
    // A single cell, so the mesh ends at x = 32, inside edge 1, which runs from 20 to 60.
    TaggedRow({1});
    Ptr<Path> path =
        MakePath({At(4, 16), At(20, 16), At(60, 16)}, {PathEdgeType_OnNavMesh, PathEdgeType_OnNavMesh});
    EXPECT_FALSE(Compute<DefaultTraverseLogic>(path.Get(), 0));
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_ForwardFailed);
    // The bound lies within the edge and not on a node, so its index is the edge's, 1.
    ASSERT_EQ(interval.m_upperBound.GetOnPathStatus(), OnPathStatus_OnPathEdge);
    EXPECT_EQ(interval.m_upperBound.GetIndex(), 1u);
    EXPECT_NEAR(interval.m_upperBound.GetPosition().x, At(32, 0).x, 0.05f);
    const PathEvent &last = interval.m_eventList.GetLastEvent();
    EXPECT_EQ(last.m_eventType, PathEventType_InsideNavMeshEdge);
    EXPECT_EQ(last.m_statusInList, PathEventStatusInList_FinalUpperBound);
    // The last event and the upper bound describe the same place and have to stay in step, since
    // extending starts from both.
    EXPECT_TRUE(last.m_positionOnPath == interval.m_upperBound);
    EXPECT_TRUE(interval.m_upperBoundTriangle.IsValid());

    // Going on from there fails at once: the list's end is final.
    bool merged = false;
    EXPECT_FALSE(interval.ExtendForward<DefaultTraverseLogic>(path.Get(), nullptr, merged, 0.0f));
    EXPECT_TRUE(log.Saw("error of event status"));
}

TEST_F(ValidityChecksTest, ExtendingAnEmptyListReadsNothing) {
    TaggedRow({1});
    Ptr<Path> path = MakePath({At(4, 16), At(20, 16)}, {PathEdgeType_OnNavMesh});
    // The bound is placed by hand while the event list stays empty, a state in which there is no
    // last event to go on from. The call must refuse and leave the bound where it is.
    interval.m_upperBound.InitOnPathNode(path.Get(), 0);
    bool merged = false;
    EXPECT_FALSE(interval.ExtendForward<DefaultTraverseLogic>(path.Get(), nullptr, merged, 0.0f));
    EXPECT_TRUE(log.Saw("error of event status"));
    EXPECT_EQ(interval.m_upperBound.GetIndex(), 0u);
}

// Runs the same path under both logics: only the cost-map logic asks the tag test, which refuses
// the triangle at the start, so it fails before any event is made. The default logic then passes,
// which shows that the mesh and path are sound.
TEST_F(ValidityChecksTest, ARefusedTriangleUnderThePositionInvalidatesForTheCostMapLogicOnly) {
    TaggedSquare(navtest::FakeNavTagTest::Refused, navtest::FakeNavTagTest::Refused);
    Ptr<Path> path = MakePath({At(4, 4), At(28, 4)}, {PathEdgeType_OnNavMesh});
    EXPECT_FALSE(Compute<FakeLogic>(path.Get(), 0));
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_PositionFailed);
    EXPECT_EQ(interval.m_eventList.GetEventCount(), 0u);
    EXPECT_TRUE(Compute<DefaultTraverseLogic>(path.Get(), 0));
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_ValidUpToPathEnd);
}

// A path over two cells with one channel section between a Start and an End gate.
class ChannelValidityTest : public ValidityChecksTest {
protected:
    // The half width is in pixels and is scaled here. Passing another type for the first gate
    // gives a section without its Start gate.
    Ptr<Path> ChannelPath(float halfWidth, GateType first = GateType_Start) {
        TaggedRow({1, 1});
        Ptr<Path> path = MakePath({At(4, 16), At(60, 16)}, {PathEdgeType_OnNavMesh});
        navtest::AddStraightChannel(*path, halfWidth * navtest::Px, first);
        return path;
    }
};

TEST_F(ChannelValidityTest, TheCorridorMustLieOnTheMesh) {
    // The path runs at y = 16 in cells 32 high, so a half width of 8 covers y from 8 to 24 and
    // stays on the mesh.
    Ptr<Path> narrow = ChannelPath(8);
    EXPECT_TRUE(Compute<DefaultTraverseLogic>(narrow.Get(), 0));
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_ValidUpToPathEnd);
    EXPECT_TRUE(interval.m_pathHasChannel);

    // Past the mesh's border: the first edge fails, and no event is left beyond the position.
    Ptr<Path> wide = ChannelPath(24);
    EXPECT_FALSE(Compute<DefaultTraverseLogic>(wide.Get(), 0));
    // The position's own place is on the mesh, yet the status is that of a failed position,
    // because the only edge was refused. A half width of 24 reaches from y = -8 to 40.
    EXPECT_EQ(interval.m_validityStatus, PathValidityStatus_PositionFailed);

    Ptr<Path> broken = ChannelPath(8, GateType_End);
    EXPECT_FALSE(Compute<DefaultTraverseLogic>(broken.Get(), 0));
    EXPECT_TRUE(log.Saw("The start gate of current section is not valid"));
}

// Tests segments against the three channel shapes. A segment that touches a corner or lies inside
// without meeting a side counts as crossing.
TEST(ChannelShapeTest, TouchingCountsAsCrossing) {
    auto P = [](i64 x, i64 y) { return CoordPos64{x, y}; };
    // A square with a side of 10, and below it the triangle that is its lower left half, bounded
    // by x + y = 10. The last argument is the precision, so here one integer step is one metre.
    const ChannelQuadShape quad{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, 1.0f};
    const ChannelTriangleShape triangle{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 1.0f};
    ChannelPolygonShape polygon(1.0f);
    Array<Vec2f> points;
    for (const Vec2f &p : {Vec2f{0, 0}, Vec2f{10, 0}, Vec2f{10, 10}, Vec2f{0, 10}})
        points.PushBack(p);
    polygon.SetPoints(points);
    // The polygon adds its first point again at the end, so that its sides can be walked as pairs
    // of neighbouring points.
    ASSERT_EQ(polygon.m_points.GetSize(), 5u); // closed
    const struct {
        const char *name;
        CoordPos64 a, b;
        bool quad, triangle, polygon;
    } cases[] = {
        {"through a corner", P(10, 10), P(20, 0), true, false, true},
        {"at the triangle's corner", P(10, 0), P(20, 5), true, true, true},
        {"wholly inside", P(2, 2), P(3, 3), true, true, true},
        {"box beside the shapes", P(11, 0), P(20, 10), false, false, false},
        {"along a side's line past it", P(0, 11), P(0, 20), false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case the segment follows x + y = 20, which meets the square only at (10,
        // 10) and misses the triangle. In the last it lies on the line x = 0 but starts at y = 11,
        // past the side's end at 10.
        EXPECT_EQ(quad.IsCrossedBy(c.a, c.b), c.quad);
        EXPECT_EQ(triangle.IsCrossedBy(c.a, c.b), c.triangle);
        EXPECT_EQ(polygon.IsCrossedBy(c.a, c.b), c.polygon);
    }
    // The precision scales integer coordinates into metres.
    ChannelPolygonShape scaled(0.5f);
    scaled.SetPoints(points);
    // At 0.5 the segment becomes (9, 9) to (9.5, 9.5), inside the square. The next one starts at
    // (11, 11), outside it. The corner points themselves are not scaled.
    EXPECT_TRUE(scaled.IsCrossedBy(P(18, 18), P(19, 19)));
    EXPECT_FALSE(scaled.IsCrossedBy(P(22, 22), P(30, 30)));
}

} // namespace
