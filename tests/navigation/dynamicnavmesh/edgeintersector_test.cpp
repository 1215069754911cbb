/*
 * Runs small sets of raw edges through the intersector and compares the sub-edges that come out.
 * Run sorts the edges into the fixture's raw array, since sub-edges point back into it, and turns
 * the results into Piece values that compare by position, side and source index. Other tests call
 * the sweep comparator, the validation and the sorting helpers directly. The coordinates are small
 * enough to work out crossings by hand, including one that rounds onto an edge's end.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/slicingsorts.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/querysystem/workingmemory.h"

#include <algorithm>
#include <vector>

using namespace Ostra;

namespace {

// A raw edge travelled from `from` to `to`, its ends sorted as the extraction leaves them.
RawEdge Travelled(CoordPos from, CoordPos to, u32 owner = 0) {
    RawEdge e;
    // m_swapped is 1 when the edge is travelled from its lesser end to its greater one and 0 the
    // other way round, so the direction survives the sorting of the ends.
    const bool forward = IsLessXY(from, to);
    e.m_start = forward ? from : to;
    e.m_end = forward ? to : from;
    e.m_swapped = forward ? 1 : 0;
    e.m_owner = owner;
    return e;
}

void SortRaw(std::vector<RawEdge> &edges) {
    std::sort(edges.begin(), edges.end(), [](const RawEdge &a, const RawEdge &b) {
        if (!(a.m_start == b.m_start)) return IsLessXY(a.m_start, b.m_start);
        return IsLessXY(a.m_end, b.m_end);
    });
    // The index is written after the sort so that it matches the edge's place in the array.
    for (u32 i = 0; i < edges.size(); ++i)
        edges[i].m_edgeIdx = i;
}

struct Piece {
    CoordPos a, b;
    i32 side;
    u32 raw;
    bool operator==(const Piece &) const = default;
};

class EdgeIntersectorTest : public navtest::BaseSystemTest {
protected:
    std::vector<Piece> Run(std::vector<RawEdge> edges) {
        // The sorted copy is kept in the fixture because sub-edges point into it: Run subtracts
        // raw.data() to get an index, and Raw() finds that same index by position.
        raw = edges;
        SortRaw(raw);
        WorkingMemory workingMemory;
        Array<SubEdge> subEdges;
        EXPECT_TRUE(intersector.ComputeIntersections(&workingMemory, raw.data(), u32(raw.size()), subEdges));
        std::vector<Piece> out;
        for (const SubEdge &s : subEdges)
            out.push_back({s.m_start, s.m_end, s.m_side, u32(s.m_rawEdge - raw.data())});
        workingMemory.CheckAllBuffersReleased();
        EXPECT_FALSE(log.Saw("must has realeased"));
        return out;
    }
    // The ends must be given lesser first, whichever way the edge was travelled; ~0u means not
    // found.
    u32 Raw(CoordPos start, CoordPos end) const {
        for (u32 i = 0; i < raw.size(); ++i)
            if (raw[i].m_start == start && raw[i].m_end == end) return i;
        return ~0u;
    }
    void TearDown() override {
        // The intersector is a member and outlives TearDown, so its lists are freed by hand before
        // the base class's part runs.
        intersector.m_vertexLists.ClearAndRelease();
        BaseSystemTest::TearDown();
    }

    EdgeIntersector intersector;
    std::vector<RawEdge> raw;
};

TEST_F(EdgeIntersectorTest, CrossingsSplitBothEdgesAndTouchingEndsAddNothing) {
    // Two edges crossing at (2, 2), a third touching the first at its end.
    const auto pieces =
        Run({Travelled({0, 0}, {4, 4}), Travelled({0, 4}, {4, 0}), Travelled({4, 4}, {8, 4})});
    const u32 diagonal = Raw({0, 0}, {4, 4}), anti = Raw({0, 4}, {4, 0}), touching = Raw({4, 4}, {8, 4});
    const std::vector<Piece> expected = {
        {{0, 0}, {2, 2}, 1, diagonal}, {{2, 2}, {4, 4}, 1, diagonal}, {{0, 4}, {2, 2}, 1, anti},
        {{2, 2}, {4, 0}, 1, anti},     {{4, 4}, {8, 4}, 1, touching},
    };
    for (const Piece &p : expected)
        EXPECT_NE(std::find(pieces.begin(), pieces.end(), p), pieces.end()) << p.a.x << "," << p.a.y;
    // With all expected pieces found, equal counts rule out extra ones: 2 + 2 from the crossing
    // and 1 for the edge that is merely touched.
    EXPECT_EQ(pieces.size(), expected.size());
}

TEST_F(EdgeIntersectorTest, SidesFollowTheTravelDirection) {
    struct Case {
        CoordPos from, to;
        i32 side;
    };
    const Case cases[] = {
        {{0, 0}, {5, 1}, 1},  // along start -> end
        {{5, 1}, {0, 0}, -1}, // against it
        {{0, 0}, {0, 4}, -1}, // vertical upwards: inverted
        {{0, 4}, {0, 0}, 1},
    };
    for (const Case &c : cases) {
        const auto pieces = Run({Travelled(c.from, c.to)});
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].side, c.side) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

TEST_F(EdgeIntersectorTest, ASnappedCrossingOnAnEndSplitsTheOtherEdgeThroughTheHotPixel) {
    // The vertical edge ends at (4, 0); the sloped edge passes (4, 0.4): the crossing rounds onto
    // that end, so the crossing pass adds nothing and the hot-pixel pass cuts the sloped edge there.
    CoordPos crossing;
    ASSERT_FALSE(Intersections::ComputeProperCrossingCoordPos({0, 0}, {10, 1}, {4, 0}, {4, 5}, crossing));
    // (4, 0) is 0.4 below the sloped edge, less than half a unit, so it counts as on it; (4, 2) is
    // 1.6 above and does not.
    EXPECT_TRUE(EdgeIntersector::IsPointOnEdge({4, 0}, {0, 0}, {10, 1}));
    EXPECT_FALSE(EdgeIntersector::IsPointOnEdge({4, 2}, {0, 0}, {10, 1}));
    const auto pieces = Run({Travelled({0, 0}, {10, 1}), Travelled({4, 5}, {4, 0})});
    const u32 sloped = Raw({0, 0}, {10, 1});
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), Piece{{0, 0}, {4, 0}, 1, sloped}), pieces.end());
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), Piece{{4, 0}, {10, 1}, 1, sloped}), pieces.end());
}

TEST_F(EdgeIntersectorTest, AnEdgeWhoseEndsMergeGivesNoSubEdge) {
    // (3, 3) to (3, 3) has no length, and as it is off the other edge it does not cut that one
    // either.
    const auto pieces = Run({Travelled({3, 3}, {3, 3}), Travelled({0, 0}, {6, 0})});
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].a, (CoordPos{0, 0}));
}

TEST_F(EdgeIntersectorTest, MissingWorkingMemoryFails) {
    // Forty edges need more than this working memory gives, and the call must report that by
    // returning false.
    WorkingMemory tiny(16, 16);
    std::vector<RawEdge> edges(40, Travelled({0, 0}, {9, 9}));
    Array<SubEdge> subEdges;
    EXPECT_FALSE(intersector.ComputeIntersections(&tiny, edges.data(), u32(edges.size()), subEdges));
}

TEST_F(EdgeIntersectorTest, EqualStartsSortBySlopeWithTheVerticalLast) {
    std::vector<SubEdge> edges;
    for (const CoordPos &end : {CoordPos{0, 5}, CoordPos{5, 5}, CoordPos{5, -5}, CoordPos{5, 0}}) {
        SubEdge s;
        s.m_start = {0, 0};
        s.m_end = end;
        edges.push_back(s);
    }
    SortSubEdgesForSweep(edges.data(), u32(edges.size()));
    std::vector<CoordPos> order;
    for (const SubEdge &s : edges)
        order.push_back(s.m_end);
    EXPECT_EQ(order, (std::vector<CoordPos>{{5, -5}, {5, 0}, {5, 5}, {0, 5}}));

    // Elsewhere along the sweep: apart in y, then by the side of one against the other.
    SubEdge low, high, crossingX;
    // The y ranges do not overlap, 0 to 0 for low, 1 to 3 for crossingX and 5 to 6 for high, so
    // the order is the same at any x they share.
    low.m_start = {0, 0}, low.m_end = {10, 0};
    high.m_start = {0, 5}, high.m_end = {10, 6};
    crossingX.m_start = {2, 1}, crossingX.m_end = {8, 3};
    const SubEdgeComparator at5{5, nullptr};
    EXPECT_TRUE(at5.IsLess(low, high));
    EXPECT_FALSE(at5.IsLess(high, low));
    EXPECT_TRUE(at5.IsLess(low, crossingX));
    EXPECT_TRUE(at5.IsLess(crossingX, high));
    // A second member that points to a non-zero value inverts the order of edges with the same
    // start; the null pointer above leaves it alone.
    const i32 reverse = 1;
    const SubEdgeComparator reversed{0, &reverse};
    EXPECT_TRUE(reversed.IsLess(edges[3], edges[0])); // same start, order inverted
    // The results follow the sign of the cross product: 4 * 1 - 0 * 2 = 4 gives 1. (9, 0) is past
    // the end but still in line, so it gives 0.
    EXPECT_EQ(IntegerSegment::GetSide({0, 0}, {4, 0}, {2, 1}), 1);
    EXPECT_EQ(IntegerSegment::GetSide({0, 0}, {4, 0}, {2, -1}), -1);
    EXPECT_EQ(IntegerSegment::GetSide({0, 0}, {4, 0}, {9, 0}), 0);
}

TEST_F(EdgeIntersectorTest, ValidationFindsPiecesThatCross) {
    raw = {Travelled({0, 0}, {4, 4}), Travelled({0, 4}, {4, 0})};
    const CoordPos vertices[] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2}};
    // List i holds the vertex indices along raw edge i, both ends included. Vertex 4 is the
    // crossing (2, 2), so 0, 4, 1 is the first edge cut in two.
    intersector.m_vertexLists.Resize(2);
    for (u32 v : {0u, 4u, 1u})
        intersector.m_vertexLists[0].PushBack(v);
    for (u32 v : {2u, 3u})
        intersector.m_vertexLists[1].PushBack(v);
    EXPECT_FALSE(intersector.Validate(raw.data(), 2, vertices, nullptr)); // the second is not cut at (2, 2)
    intersector.m_vertexLists[1].Clear();
    for (u32 v : {2u, 4u, 3u})
        intersector.m_vertexLists[1].PushBack(v);
    EXPECT_TRUE(intersector.Validate(raw.data(), 2, vertices, nullptr));
    intersector.m_vertexLists[1].Clear();
    for (u32 v : {2u, 4u})
        intersector.m_vertexLists[1].PushBack(v);
    EXPECT_FALSE(intersector.Validate(raw.data(), 2, vertices, nullptr)); // a list that stops short
}

TEST(SlicingSortsTest, SortsAndDuplicates) {
    const CoordPos points[] = {{0, 0}, {5, 0}, {1, 0}, {3, 0}};
    u32 indices[] = {0, 1, 2, 3};
    // Distances from (0, 0) are 0, 5, 1 and 3, which gives 0, 2, 3, 1; passing true as the last
    // argument reverses that.
    SortIndicesByDistance(indices, 4, {0, 0}, points);
    EXPECT_EQ(std::vector<u32>(indices, indices + 4), (std::vector<u32>{0, 2, 3, 1}));
    SortIndicesByDistance(indices, 4, {0, 0}, points, true);
    EXPECT_EQ(std::vector<u32>(indices, indices + 4), (std::vector<u32>{1, 3, 2, 0}));
    SortIndicesByDistance(indices, 1, {9, 9}, points); // under two elements: nothing moves
    EXPECT_EQ(indices[0], 1u);
    Array<u32> values;
    for (u32 v : {1u, 1u, 2u, 2u, 2u, 1u, 3u})
        values.PushBack(v);
    // Neighbours alone are compared, so the later 1 stays.
    RemoveConsecutiveDuplicates(values);
    EXPECT_EQ(std::vector<u32>(values.begin(), values.end()), (std::vector<u32>{1, 2, 1, 3}));
    PointPair pairs[] = {{{3, 1}, {0, 0}}, {{1, 9}, {0, 0}}, {{1, 2}, {0, 0}}};
    // The order is by x, then y: (1, 2), (1, 9), (3, 1).
    SortPointPairs(pairs, 3);
    EXPECT_EQ(pairs[0].m_first, (CoordPos{1, 2}));
    EXPECT_EQ(pairs[2].m_first, (CoordPos{3, 1}));
}

} // namespace
