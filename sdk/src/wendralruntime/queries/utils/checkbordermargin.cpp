#include "wendralruntime/queries/utils/checkbordermargin.h"

#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/borderhalfedge.h"

#include <cmath>

namespace Ostra {

namespace {

// A walk around a vertex meets at most this many half-edges on sound data; a longer one is a
// damaged pairing and counts as a border.
constexpr u32 MaxTurnSteps = 4096;

u64 SquareLength(const CoordPos64 &a, const CoordPos64 &b) {
    const __int128 dx = b.x - a.x, dy = b.y - a.y;
    const __int128 s = dx * dx + dy * dy;
    return s > __int128(UINT64_MAX) ? UINT64_MAX : u64(s);
}

// Scaled point-to-edge distance below m, both sides scaled by |SE|^2.
bool IsWithinMargin(const CoordPos64 &p, const CoordPos64 &s, const CoordPos64 &e, u64 squareMargin) {
    const u64 squareEdge = SquareLength(s, e);
    const unsigned __int128 limit = (unsigned __int128)squareMargin * squareEdge;
    return (unsigned __int128)Intersections::ScaledSquareDistancePointSegment(p, s, e, squareEdge) < limit;
}

// The smallest end-to-segment distance, and 0 for segments that meet: a crossed border is as near
// as a border can be.
u64 SegmentsSquareDistance(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &c,
                           const CoordPos64 &d) {
    if (Intersections::SegmentVsSegmentCoordPos64(a, b, c, d)) return 0;
    return Intersections::SquareDistanceSegmentSegment(a, b, c, d);
}

bool IsFarther(const NavHalfEdgeRawPtr &h, const CoordPos64 &a, const CoordPos64 &b, u64 squareMargin) {
    return SegmentsSquareDistance(a, b, h.GetStartVertexCoordPos64(), h.GetEndVertexCoordPos64()) >
           squareMargin;
}

enum class Turn { Closed, Blocked };

// Walks the half-edges around one end of e: around its start with next, around its end with prev.
Turn TurnAround(const NavHalfEdgeRawPtr &e, bool aroundStart, const CoordPos64 &a, const CoordPos64 &b,
                u64 squareMargin) {
    NavHalfEdgeRawPtr h = e;
    for (u32 step = 0; step < MaxTurnSteps; ++step) {
        const NavHalfEdgeRawPtr pair = h.GetPairHalfEdgeRawPtr();
        if (!pair.IsUsable()) return Turn::Blocked;
        const u32 index = pair.GetHalfEdgeIndex();
        const NavHalfEdgeRawPtr next(pair.m_navFloor,
                                     aroundStart ? NavHalfEdgeNext(index) : NavHalfEdgePrev(index));
        if (next.m_navFloor == e.m_navFloor && next.GetHalfEdgeIndex() == e.GetHalfEdgeIndex())
            return Turn::Closed;
        if (IsFarther(next, a, b, squareMargin)) return Turn::Closed;
        if (IsBlockingHalfEdge(next)) return Turn::Blocked;
        h = next;
    }
    return Turn::Blocked;
}

} // namespace

bool CheckBorderMargin(const NavHalfEdgeRawPtr &halfEdge, BorderMarginParams &params) {
    if (!halfEdge.IsUsable()) return false;
    const CoordPos64 s = halfEdge.GetStartVertexCoordPos64();
    const CoordPos64 e = halfEdge.GetEndVertexCoordPos64();
    CoordPos64 a = params.m_start;
    CoordPos64 b = params.m_end;
    const u64 doubleMarginSquare = u64(params.m_doubleMargin) * params.m_doubleMargin;

    auto offset = [&params]() {
        if (params.m_offsetCache[0] == INT64_MAX) {
            const i64 length = i64(std::sqrt(float(params.m_squareLength)));
            const __int128 dx = params.m_end.x - params.m_start.x, dy = params.m_end.y - params.m_start.y;
            const __int128 twoM = params.m_doubleMargin;
            params.m_offsetCache[0] = length > 0 ? i64(twoM * dx / length) : 0;
            params.m_offsetCache[1] = length > 0 ? i64(twoM * dy / length) : 0;
        }
    };
    bool movedStart = false;
    if (IsWithinMargin(a, s, e, params.m_squareMargin)) {
        if (doubleMarginSquare >= params.m_squareLength) return true; // too short to matter
        offset();
        a.x += params.m_offsetCache[0];
        a.y += params.m_offsetCache[1];
        movedStart = true;
    }
    if (IsWithinMargin(b, s, e, params.m_squareMargin)) {
        const unsigned __int128 k = movedStart ? 4 : 1;
        if ((unsigned __int128)doubleMarginSquare * k >= params.m_squareLength) return true;
        offset();
        b.x -= params.m_offsetCache[0];
        b.y -= params.m_offsetCache[1];
    }
    if (SegmentsSquareDistance(a, b, s, e) > params.m_squareMargin) return true;
    if (IsBlockingHalfEdge(halfEdge)) return false;
    if (TurnAround(halfEdge, true, a, b, params.m_squareMargin) == Turn::Blocked) return false;
    return TurnAround(halfEdge, false, a, b, params.m_squareMargin) == Turn::Closed;
}

} // namespace Ostra
