#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/queries/utils/borderhalfedge.h"
#include "wendralruntime/queries/utils/queryutils.h"

#include <cstdint>

namespace Ostra {

// What a ray walk hands to every margin test of one run: its segment SD and margin R, in integer
// coordinates. The end offset is computed by the first test that needs it and kept for the run.
struct RayCanGoMarginContext {
    CoordPos64 m_rayStart;
    CoordPos64 m_rayEnd;
    u64 m_squareMargin = 0;    // R * R
    u32 m_doubleMargin = 0;    // 2R
    u64 m_squareRayLength = 0; // |SD|^2, saturated
    i64 m_endOffset[2] = {INT64_MAX, 0};
    // (R + 2) * ceil(|SD|): the cross product with SD beyond which a point is farther than R from
    // the ray's line, with room for the rounded end offsets; 0 when the ray is too long for it.
    u64 m_lineReach = 0;

    RayCanGoMarginContext() = default;
    RayCanGoMarginContext(const CoordPos64 &start, const CoordPos64 &end, u32 margin);
};

namespace MarginTest {

// A turn around one vertex meets at most this many half-edges on sound data; a longer one is a
// damaged pairing and counts as a border.
inline constexpr u32 MaxTurnSteps = 4096;

// Whether the ray, its ends pulled in where they lie within the margin of h (into a and b), can
// still come within the margin of h: false when it is too short to matter or stays clear.
bool IsWithinReach(const NavHalfEdgeRawPtr &h, RayCanGoMarginContext &context, CoordPos64 &a, CoordPos64 &b);
// Segment-to-segment squared distance between se and ab above the margin; segments that meet
// count as distance 0.
bool IsFarther(const CoordPos64 &s, const CoordPos64 &e, const CoordPos64 &a, const CoordPos64 &b,
               u64 squareMargin);
inline bool IsFarther(const NavHalfEdgeRawPtr &h, const CoordPos64 &a, const CoordPos64 &b,
                      u64 squareMargin) {
    return IsFarther(h.GetStartVertexCoordPos64(), h.GetEndVertexCoordPos64(), a, b, squareMargin);
}
// Whether s and e lie on one side of the ray's line, both beyond the margin and the offsets' slack:
// then neither the ray nor its pulled-in ends come within the margin of se. Most edges beside a
// walk are settled so, without the exact distances.
bool IsBeyondRayLine(const RayCanGoMarginContext &context, const CoordPos64 &s, const CoordPos64 &e);

// Turns around one end of h (its start with next, its end with prev) over the half-edges within
// reach of ab: false at the first one nothing may cross.
template <typename TraverseLogic>
bool TurnIsClear(const NavHalfEdgeRawPtr &h, bool aroundStart, const CoordPos64 &a, const CoordPos64 &b,
                 const RayCanGoMarginContext &context, void *userData) {
    NavHalfEdgeRawPtr g = h;
    for (u32 step = 0; step < MaxTurnSteps; ++step) {
        const NavHalfEdgeRawPtr pair = g.GetPairHalfEdgeRawPtr();
        if (!pair.IsUsable()) return false;
        const u32 index = pair.GetHalfEdgeIndex();
        g = NavHalfEdgeRawPtr(pair.m_navFloor, aroundStart ? NavHalfEdgeNext(index) : NavHalfEdgePrev(index));
        if (g.m_navFloor == h.m_navFloor && g.GetHalfEdgeIndex() == h.GetHalfEdgeIndex()) return true;
        const CoordPos64 s = g.GetStartVertexCoordPos64(), e = g.GetEndVertexCoordPos64();
        if (IsBeyondRayLine(context, s, e) || IsFarther(s, e, a, b, context.m_squareMargin)) return true;
        if (IsBorderHalfEdge<TraverseLogic>(g, userData)) return false;
    }
    return false;
}

} // namespace MarginTest

template <typename TraverseLogic>
bool QueryUtils::CheckMargin(const NavHalfEdgeRawPtr &halfEdge, RayCanGoMarginContext &context) const {
    if (!halfEdge.IsUsable()) return false;
    CoordPos64 a, b;
    if (!MarginTest::IsWithinReach(halfEdge, context, a, b)) return true;
    if (IsBorderHalfEdge<TraverseLogic>(halfEdge, m_traverseLogicUserData)) return false;
    return MarginTest::TurnIsClear<TraverseLogic>(halfEdge, true, a, b, context, m_traverseLogicUserData) &&
           MarginTest::TurnIsClear<TraverseLogic>(halfEdge, false, a, b, context, m_traverseLogicUserData);
}

} // namespace Ostra
