/*
 * Cuts a set of raw edges at their crossings and at the vertices lying on them, giving sub-edges
 * that meet at shared integer vertices. ComputeIntersections collects ends and crossings as
 * numbered points, merges equal positions into one sorted vertex array, then orders each edge's
 * vertex list and emits a sub-edge for each neighbouring pair. The lists stay in m_vertexLists,
 * where Display and Validate read them, so both need the raw edges and vertices of the same run.
 * The comparator and the sort at the end put sub-edges into the order a sweep along x needs.
 */
#include "wendralruntime/dynamicnavmesh/edgeintersector.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/dynamicnavmesh/sliceedge.h"
#include "wendralruntime/dynamicnavmesh/slicingsorts.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

namespace {

struct EdgeBox {
    i32 m_minX, m_minY, m_maxX, m_maxY, m_width, m_height;
};

EdgeBox BoxOfEnds(const CoordPos &a, const CoordPos &b) {
    EdgeBox box;
    box.m_minX = a.x < b.x ? a.x : b.x;
    box.m_maxX = a.x < b.x ? b.x : a.x;
    box.m_minY = a.y < b.y ? a.y : b.y;
    box.m_maxY = a.y < b.y ? b.y : a.y;
    // The bounds are inclusive, so x from 3 to 7 is 5 wide and a single point is 1 by 1.
    box.m_width = box.m_maxX - box.m_minX + 1;
    box.m_height = box.m_maxY - box.m_minY + 1;
    return box;
}

// Boxes that only touch count as overlapping, so edges meeting at a border coordinate still get
// the exact test.
bool BoxesOverlap(const EdgeBox &a, const EdgeBox &b) {
    return a.m_minX <= b.m_maxX && b.m_minX <= a.m_maxX && a.m_minY <= b.m_maxY && b.m_minY <= a.m_maxY;
}

CoordPos64 Wide(const CoordPos &p) {
    return {p.x, p.y};
}

Vec3f PixelToWorld(const CoordPos &p, const CoordPos &origin, float precision, float altitude) {
    // The shift by 7 multiplies by 128 and is done in 64 bits, where a 32-bit origin plus position
    // cannot overflow. Origin 256 and position 3 give 259 * 128 = 33152 before the precision is
    // applied.
    return {float((i64(origin.x) + p.x) << 7) * precision, float((i64(origin.y) + p.y) << 7) * precision,
            altitude};
}

// The y of a sub-edge at one of its end x's.
i32 YAtEndX(const SubEdge &e, i32 x) {
    // The x must belong to one of the ends. A vertical sub-edge has it at both, and the start is
    // then taken, which is the lower one.
    return x == e.m_start.x ? e.m_start.y : e.m_end.y;
}

} // namespace

namespace Arrangement {

// Turns point numbers into vertex indices. Points (5,1), (2,3), (5,1) numbered 0, 1, 2 become the
// vertices (2,3), (5,1), and the map sends 1 to 0 and both 0 and 2 to 1. The vertex array must be
// empty on entry, since indices are taken from its count. The points are left sorted, no longer in
// number order.
bool MergeVertices(WorkingMemory *workingMemory, WorkingMemArray<ArrangementPoint> &points,
                   WorkingMemArray<CoordPos> &vertices, Array<u32> *lists, u32 listCount) {
    const u32 count = points.GetCount();
    WorkingMemArray<u32> map(workingMemory);
    if (!map.IsInitialized() || !map.Reserve(count)) return false;
    ArrangementPoint *data = points.GetBuffer();
    QuickSort(data, 0, count, [](const ArrangementPoint &a, const ArrangementPoint &b) {
        return IsLessXY(a.m_pos, b.m_pos);
    });
    // The map is filled first because the loop below writes it in sorted order, not by increasing
    // number.
    for (u32 i = 0; i < count; ++i)
        map.PushBack(0);
    for (u32 i = 0; i < count; ++i) {
        if (i == 0 || !(data[i].m_pos == data[i - 1].m_pos))
            if (!vertices.PushBack(data[i].m_pos)) return false;
        if (data[i].m_number < count) map[data[i].m_number] = vertices.GetCount() - 1;
    }
    // The lists are rewritten last, so after a failure they still hold point numbers.
    for (u32 l = 0; l < listCount; ++l)
        for (u32 &n : lists[l])
            n = n < count ? map[n] : 0;
    return true;
}

// Appends the vertices lying on the edge other than its ends, in vertex order. The start must not
// have a greater x than the end, as the scan runs from one to the other. An index already in the
// list as a crossing can be added again; OrderList removes the repeat.
void AddVerticesOnEdge(const CoordPos &start, const CoordPos &end, const CoordPos *vertices, u32 vertexCount,
                       Array<u32> &list) {
    const EdgeBox box = BoxOfEnds(start, end);
    const bool axisAligned = start.x == end.x || start.y == end.y;
    // The first vertex at the start's x: vertices are sorted by (x, then y).
    u32 lo = 0, hi = vertexCount;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (vertices[mid].x < start.x)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (u32 v = lo; v < vertexCount && vertices[v].x <= end.x; ++v) {
        const CoordPos &p = vertices[v];
        if (p.y < box.m_minY || p.y > box.m_maxY || p == start || p == end) continue;
        // An axis-aligned edge has a box with no thickness, so passing the range checks already
        // puts the vertex on it.
        if (axisAligned || EdgeIntersector::IsPointOnEdge(p, start, end)) list.PushBack(v);
    }
}

void OrderList(Array<u32> &list, const CoordPos &reference, const CoordPos *vertices, bool decreasing) {
    // Sorting comes first because the removal only drops duplicates that are next to each other.
    SortIndicesByDistance(list.GetData(), u32(list.GetSize()), reference, vertices, decreasing);
    RemoveConsecutiveDuplicates(list);
}

} // namespace Arrangement

// Tells whether the edge passes through p or so near that it rounds to p. The first test only
// proves that p is on the infinite line, so the caller must have checked that p is within the
// edge's box. The products are 128 bits wide because two full-range 32-bit differences multiplied
// together do not fit in 64.
bool EdgeIntersector::IsPointOnEdge(const CoordPos &p, const CoordPos &a, const CoordPos &b) {
    using Wide128 = __int128;
    if ((Wide128(a.x) - p.x) * (Wide128(b.y) - p.y) == (Wide128(b.x) - p.x) * (Wide128(a.y) - p.y))
        return true;
    const CoordPos64 a64 = Wide(a), b64 = Wide(b);
    // Tries both diagonals of the square reaching one unit around p. For p (1,1) and the edge
    // (0,0) to (3,2), the falling diagonal from (0,2) to (2,0) is met at (1.2, 0.8), which rounds
    // to p, so the point counts as on the edge.
    for (int diagonal = 0; diagonal < 2; ++diagonal) {
        const CoordPos64 d0{i64(p.x) - 1, diagonal == 0 ? i64(p.y) - 1 : i64(p.y) + 1};
        const CoordPos64 d1{i64(p.x) + 1, diagonal == 0 ? i64(p.y) + 1 : i64(p.y) - 1};
        if (!Intersections::SegmentVsSegmentCoordPos64(a64, b64, d0, d1)) continue;
        CoordPos64 crossing;
        Intersections::ComputeRoundedSegmentIntersectionCoordPos64(a64, b64, d0, d1, crossing);
        if (crossing == Wide(p)) return true;
    }
    return false;
}

// Raw edges must have start and end in (x, then y) order and be sorted by start, or the early
// break in the pair loop would miss crossings. The sub-edges keep pointers into rawEdges, so that
// array must outlive them. A raw edge whose ends coincide yields no sub-edge.
bool EdgeIntersector::ComputeIntersections(WorkingMemory *workingMemory, const RawEdge *rawEdges,
                                           u32 rawEdgeCount, Array<SubEdge> &subEdges) {
    m_vertexLists.Clear();
    if (!m_vertexLists.Resize(rawEdgeCount)) return false;
    WorkingMemArray<ArrangementPoint> points(workingMemory);
    WorkingMemArray<EdgeBox> boxes(workingMemory);
    if (!points.IsInitialized() || !boxes.IsInitialized() || !points.Reserve(4 * rawEdgeCount) ||
        !boxes.Reserve(rawEdgeCount))
        return false;
    for (u32 e = 0; e < rawEdgeCount; ++e) {
        boxes.PushBack(BoxOfEnds(rawEdges[e].m_start, rawEdges[e].m_end));
        m_vertexLists[e].Reserve(16);
        // Edge e owns points 2e and 2e + 1, and crossings are numbered from there on: with 3 edges
        // the first crossing is point 6.
        points.PushBack({rawEdges[e].m_start, 2 * e, 0});
        points.PushBack({rawEdges[e].m_end, 2 * e + 1, 0});
    }
    for (u32 f = 0; f < rawEdgeCount; ++f) {
        const RawEdge &ef = rawEdges[f];
        m_vertexLists[f].PushBack(2 * f);
        m_vertexLists[f].PushBack(2 * f + 1);
        for (u32 j = f + 1; j < rawEdgeCount; ++j) {
            const RawEdge &ej = rawEdges[j];
            // This edge ends before the next one starts, and later ones start no earlier, so none
            // of them can reach it.
            if (IsLessXY(ef.m_end, ej.m_start)) break;
            if (!BoxesOverlap(boxes[f], boxes[j])) continue;
            CoordPos crossing;
            if (!Intersections::ComputeProperCrossingCoordPos(ef.m_start, ef.m_end, ej.m_start, ej.m_end,
                                                              crossing))
                continue;
            const u32 n = points.GetCount();
            if (!points.PushBack({crossing, n, 0})) return false;
            // The same number goes into both lists, so the two edges are cut at one identical
            // vertex even though the crossing was rounded. The order within a list does not matter
            // yet, as OrderList sorts it later.
            m_vertexLists[j].PushBack(n);
            m_vertexLists[f].PushBack(n);
        }
    }
    boxes.ReleaseWorkingMemoryBuffer();
    WorkingMemArray<CoordPos> vertices(workingMemory);
    if (!vertices.IsInitialized() ||
        !Arrangement::MergeVertices(workingMemory, points, vertices, m_vertexLists.GetData(), rawEdgeCount))
        return false;
    points.ReleaseWorkingMemoryBuffer();
    const CoordPos *v = vertices.GetBuffer();
    const u32 vertexCount = vertices.GetCount();
    uptr subEdgeCount = 0;
    for (u32 e = 0; e < rawEdgeCount; ++e) {
        Array<u32> &list = m_vertexLists[e];
        // This has to follow the merge: a crossing of two other edges may have been rounded onto
        // this one, and the edge must then be cut there as well.
        Arrangement::AddVerticesOnEdge(rawEdges[e].m_start, rawEdges[e].m_end, v, vertexCount, list);
        // Farthest from the arriving end first, so the list runs in the raw edge's own direction.
        Arrangement::OrderList(list, rawEdges[e].GetArrivingEnd(), v, true);
        // A list of n vertices makes n - 1 pieces; a single vertex makes none.
        subEdgeCount += list.GetSize() > 1 ? list.GetSize() - 1 : 0;
    }
    if (m_displayList) Display(rawEdges, rawEdgeCount, v, vertexCount, m_displayList);
    subEdges.Clear();
    if (!subEdges.Reserve(subEdgeCount)) return false;
    for (u32 e = 0; e < rawEdgeCount; ++e) {
        const Array<u32> &list = m_vertexLists[e];
        for (uptr i = 1; i < list.GetSize(); ++i) {
            const CoordPos &p = v[list[i - 1]], &q = v[list[i]];
            const bool pSmaller = IsLessXY(p, q);
            SubEdge s;
            s.m_start = pSmaller ? p : q;
            s.m_end = pSmaller ? q : p;
            s.m_rawEdge = &rawEdges[e];
            // The ends are stored sorted, so the sign keeps the direction that sorting loses.
            // (0,0) to (4,1) gives 1 and the way back -1; for vertical pieces the sign is turned
            // round, so (0,0) to (0,3) gives -1.
            s.m_side = (pSmaller ? 1 : -1) * (p.x == q.x ? -1 : 1);
            s.m_number = u32(subEdges.GetSize());
            subEdges.PushBack(s);
        }
    }
    return true;
}

void EdgeIntersector::Display(const RawEdge *rawEdges, u32 rawEdgeCount, const CoordPos *vertices,
                              u32 vertexCount, DisplayListScope *displayList) const {
    if (!displayList) return;
    // A coordinate unit is 128 * precision wide, so a square of 120 leaves a small gap between
    // neighbouring vertices.
    const float precision = m_integerPrecision, half = 60.0f * precision;
    const VisualShapeColor vertexColor{VisualColor(0, 0, 255, 128), VisualColor(0, 0, 255)};
    for (u32 i = 0; i < vertexCount; ++i) {
        const Vec3f c = PixelToWorld(vertices[i], m_cellOriginInPixels, precision, 0.0f);
        const Vec3f q0{c.x - half, c.y - half, 0}, q1{c.x + half, c.y - half, 0},
            q2{c.x + half, c.y + half, 0}, q3{c.x - half, c.y + half, 0};
        displayList->PushQuad(q0, q1, q2, q3, vertexColor);
        displayList->PushLine(q0, q2, vertexColor.m_lineColor);
        displayList->PushLine(q1, q3, vertexColor.m_lineColor);
    }
    for (u32 e = 0; e < rawEdgeCount; ++e) {
        const RawEdge &edge = rawEdges[e];
        displayList->PushLine(PixelToWorld(edge.m_start, m_cellOriginInPixels, precision, 0.0f),
                              PixelToWorld(edge.m_end, m_cellOriginInPixels, precision, 0.0f),
                              VisualColor(255, 255, 255));
        // A list of two vertices or fewer means that the edge was not cut, and the white line is
        // enough.
        if (e >= m_vertexLists.GetSize() || m_vertexLists[e].GetSize() <= 2) continue;
        const Array<u32> &list = m_vertexLists[e];
        const VisualColor color = VisualColor::GetDistinctColor(edge.m_owner & RawEdgeOwner_NumberMask);
        for (uptr i = 1; i < list.GetSize(); ++i) {
            const Vec3f a = PixelToWorld(vertices[list[i - 1]], m_cellOriginInPixels, precision, 0.0f);
            const Vec3f b = PixelToWorld(vertices[list[i]], m_cellOriginInPixels, precision, 0.0f);
            displayList->PushArrow(a, b, 0.002f, {color, color}, 3.0f, 0.33f);
            displayList->PushTextFormat({(a.x + b.x) / 2, (a.y + b.y) / 2, 0.1f}, color, "%i",
                                        int(edge.m_owner & RawEdgeOwner_NumberMask));
        }
    }
}

// Checks that each non-empty list runs between its raw edge's ends, in either direction, and that
// pieces without a common end do not meet. It compares each piece with all later ones, so the cost
// grows with the square of their number. It stops at the first failure, and the display list
// changes only what is drawn, not the result.
bool EdgeIntersector::Validate(const RawEdge *rawEdges, u32 rawEdgeCount, const CoordPos *vertices,
                               DisplayListScope *displayList) const {
    struct Piece {
        CoordPos a, b;
    };
    Array<Piece> pieces;
    for (u32 e = 0; e < rawEdgeCount && e < m_vertexLists.GetSize(); ++e) {
        const Array<u32> &list = m_vertexLists[e];
        if (list.IsEmpty()) continue;
        const CoordPos &first = vertices[list[0]], &last = vertices[list[list.GetSize() - 1]];
        const CoordPos &s = rawEdges[e].m_start, &t = rawEdges[e].m_end;
        if (!((first == s && last == t) || (first == t && last == s))) return false;
        for (uptr i = 1; i < list.GetSize(); ++i) {
            const CoordPos &p = vertices[list[i - 1]], &q = vertices[list[i]];
            pieces.PushBack({p, q});
        }
    }
    for (uptr i = 0; i < pieces.GetSize(); ++i)
        for (uptr j = i + 1; j < pieces.GetSize(); ++j) {
            const Piece &p = pieces[i], &q = pieces[j];
            // Pieces sharing an end meet there by design and would otherwise be reported.
            if (p.a == q.a || p.a == q.b || p.b == q.a || p.b == q.b) continue;
            Vec3f crossing;
            auto f = [](const CoordPos &c) { return Vec3f{float(c.x), float(c.y), 0.0f}; };
            if (!Intersections::ComputeSegmentVsSegmentIntersection2d(f(p.a), f(p.b), f(q.a), f(q.b),
                                                                      crossing))
                continue;
            if (displayList) {
                const float precision = m_integerPrecision * 128.0f;
                auto world = [&](const Vec2f &v, float z) {
                    return Vec3f{(float(m_cellOriginInPixels.x) + v.x) * precision,
                                 (float(m_cellOriginInPixels.y) + v.y) * precision, z};
                };
                const Vec3f c = world({crossing.x, crossing.y}, -0.3f);
                const VisualShapeColor red{VisualColor(255, 0, 0), VisualColor(255, 0, 0)};
                displayList->PushQuad({c.x - 0.5f, c.y - 0.5f, c.z}, {c.x + 0.5f, c.y - 0.5f, c.z},
                                      {c.x + 0.5f, c.y + 0.5f, c.z}, {c.x - 0.5f, c.y + 0.5f, c.z}, red);
                auto v2 = [](const CoordPos &c) { return Vec2f{float(c.x), float(c.y)}; };
                // The crossing comes first, then the ends of both pieces, each in its own colour.
                const Vec2f ends[5] = {{crossing.x, crossing.y}, v2(p.a), v2(p.b), v2(q.a), v2(q.b)};
                for (u32 k = 0; k < 5; ++k) {
                    const VisualColor color = VisualColor::GetDistinctColor(k);
                    displayList->PushPoint(world(ends[k], 0.0f), 0.1f, {color, color});
                }
            }
            return false;
        }
    return true;
}

// Orders two sub-edges from bottom to top around the sweep position m_x. Separate y ranges settle
// it at once: 0 to 2 is below 5 to 9 wherever the sweep stands. Otherwise the heights at m_x
// decide if both have an end there, then the slopes, and in the remaining cases the side on which
// one edge's ends lie of the other.
bool SubEdgeComparator::IsLess(const SubEdge &a, const SubEdge &b) const {
    const i32 aMinY = a.m_start.y < a.m_end.y ? a.m_start.y : a.m_end.y;
    const i32 aMaxY = a.m_start.y < a.m_end.y ? a.m_end.y : a.m_start.y;
    const i32 bMinY = b.m_start.y < b.m_end.y ? b.m_start.y : b.m_end.y;
    const i32 bMaxY = b.m_start.y < b.m_end.y ? b.m_end.y : b.m_start.y;
    if (aMaxY < bMinY) return true;
    if (bMaxY < aMinY) return false;
    const bool aAtX = a.m_start.x == m_x || a.m_end.x == m_x;
    const bool bAtX = b.m_start.x == m_x || b.m_end.x == m_x;
    if (aAtX && bAtX) {
        const i32 ya = YAtEndX(a, m_x), yb = YAtEndX(b, m_x);
        if (ya != yb) return ya < yb;
        // An edge must not be less than itself, and the reversal below would turn the false into
        // true.
        if (a.m_start == b.m_start && a.m_end == b.m_end) return false;
        using Wide128 = __int128;
        const Wide128 dxA = Wide128(a.m_end.x) - a.m_start.x, dyA = Wide128(a.m_end.y) - a.m_start.y;
        const Wide128 dxB = Wide128(b.m_end.x) - b.m_start.x, dyB = Wide128(b.m_end.y) - b.m_start.y;
        const bool aVertical = dxA == 0, bVertical = dxB == 0;
        // dx >= 0 since start <= end: dy is already taken towards increasing x.
        const bool less = !aVertical && (bVertical || dyB * dxA > dyA * dxB);
        // For edges meeting at their right ends the order before the meeting point is the opposite
        // of the slope order, which is what the flag selects. A null pointer means no reversal.
        return m_reverse && *m_reverse ? !less : less;
    }
    if (a.m_start == b.m_start)
        OSTRA_LOG_ERROR(
            "We know that should not happen when this function is called, except if both of them are "
            "on the m_x axis");
    const i32 s1 = IntegerSegment::GetSide(b, a.m_start), s2 = IntegerSegment::GetSide(b, a.m_end);
    // Both ends of a are on the same side of b, so a is lower exactly when that side is below; two
    // zeros, a collinear pair, give false.
    if (s1 == s2) return s1 == -1;
    const i32 t = IntegerSegment::GetSide(a, b.m_start);
    if (t == 0) OSTRA_LOG_ERROR("Error in comparator object");
    // The ends of a are on different sides of b's line, which settles nothing, so the question is
    // turned round: a is lower if b starts above it.
    return t == 1;
}

// Returns 1 for a point above the line through s and e, -1 below and 0 on it. With (0,0), (4,0)
// and the point (2,3), d = 12 exceeds c = 0 and gives 1. On a vertical edge, left is 1 and right
// is -1. This holds only for sorted ends, since swapping them swaps the sign.
i32 IntegerSegment::GetSide(const CoordPos &s, const CoordPos &e, const CoordPos &p) {
    if (IsLessXY(e, s)) OSTRA_LOG_ERROR("start and end of the edge should be sorted");
    using Wide128 = __int128;
    const Wide128 c = (Wide128(e.y) - s.y) * (Wide128(p.x) - s.x);
    const Wide128 d = (Wide128(p.y) - s.y) * (Wide128(e.x) - s.x);
    return c == d ? 0 : d > c ? 1 : -1;
}

// Sorts by start, and sub-edges leaving the same point from bottom to top: ends (4,-1), (4,2),
// (0,5) from (0,0) stay in that order. Afterwards m_number no longer matches the position in the
// array.
void SortSubEdgesForSweep(SubEdge *subEdges, u32 count) {
    QuickSort(subEdges, 0, count, [](const SubEdge &a, const SubEdge &b) {
        if (!(a.m_start == b.m_start)) return IsLessXY(a.m_start, b.m_start);
        // Both edges start at this x with the same y, so the comparator goes on to their slopes.
        const SubEdgeComparator comparator{a.m_start.x, nullptr};
        return comparator.IsLess(a, b);
    });
}

} // namespace Ostra
