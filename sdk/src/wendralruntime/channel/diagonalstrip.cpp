/*
 * Keeps the two borders of a corridor as one ordered list of left and right corners, and measures
 * how close the border opposite a corner comes to it. The order carries the meaning: the neighbour
 * on a side is the nearest entry of the same type, found by scanning. The distance search walks
 * from a corner towards both ends of the list. Both walks share one best point and one best square
 * distance, so the second walk can only improve on the first.
 */
#include "wendralruntime/channel/diagonalstrip.h"

#include "wendralruntime/channel/stripgeometry.h"
#include "wendralruntime/channel/visibilityfunnel.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cfloat>

namespace Ostra {

using namespace StripGeometry;

namespace {

Vec2f XY(const Vec3f &p) {
    return Vec2f{p.x, p.y};
}

} // namespace

i32 DiagonalStrip::GetPrevCornerIdxOnSameSide(u32 idx) const {
    // An untyped corner belongs to no side; without this test it would match other untyped
    // corners.
    if (idx >= GetCount() || m_corners[idx].m_type == DiagonalStripCorner::Type_None) return -1;
    // The decrement inside the test lets the unsigned counter stop after 0 without wrapping; for
    // idx 0 the body never runs.
    for (u32 k = idx; k-- > 0;)
        if (m_corners[k].m_type == m_corners[idx].m_type) return i32(k);
    return -1;
}

i32 DiagonalStrip::GetNextCornerIdxOnSameSide(u32 idx) const {
    if (idx >= GetCount() || m_corners[idx].m_type == DiagonalStripCorner::Type_None) return -1;
    for (u32 k = idx + 1; k < GetCount(); ++k)
        if (m_corners[k].m_type == m_corners[idx].m_type) return i32(k);
    return -1;
}

bool DiagonalStrip::PushCorner(const Vec3f &position, u32 type, float radius) {
    DiagonalStripCorner corner;
    corner.m_position = position;
    corner.m_type = type;
    corner.m_radius = radius;
    return m_corners.PushBack(corner);
}

u32 DiagonalStrip::ComputeNearestOpposite(u32 idx, float maxDist, Vec3f &out) const {
    const u32 count = GetCount();
    // An index past the end returns the same code but leaves out as the caller had it.
    if (idx <= 1 || idx + 2 > count) {
        if (idx < count) out = m_corners[idx].m_position;
        return Nearest_NotApplicable;
    }
    Vec3f best;
    float bestSquare = FLT_MAX;
    WalkOpposite(idx, 1, maxDist, best, bestSquare);
    WalkOpposite(idx, -1, maxDist, best, bestSquare);
    // The negated comparison also catches the initial FLT_MAX, when neither walk offered a point,
    // and a NaN; out is not written then.
    if (!(bestSquare <= maxDist * maxDist)) return Nearest_NoneInRange;
    out = best;
    if (SamePos(best, m_corners[0].m_position) || SamePos(best, m_corners[count - 1].m_position))
        return Nearest_StripExtremity;
    return Nearest_Found;
}

// Goes through the corners in one direction, offers the closest point of each stretch of opposite
// border to best, and stops when the border is hidden or the corridor has moved out of reach.
void DiagonalStrip::WalkOpposite(u32 idx, i32 step, float maxDist, Vec3f &best, float &bestSquare) const {
    const i32 count = i32(GetCount());
    const Vec3f &p = m_corners[idx].m_position;
    const u32 type = m_corners[idx].m_type;
    // Looking along the walk, corners of the corner's own side bound the window on that side.
    const bool sameIsCounterClockwise = (type == DiagonalStripCorner::Type_Left) == (step > 0);
    const u32 sameSide =
        sameIsCounterClockwise ? VisibilityFunnel::Side_CounterClockwise : VisibilityFunnel::Side_Clockwise;
    const u32 oppositeSide =
        sameIsCounterClockwise ? VisibilityFunnel::Side_Clockwise : VisibilityFunnel::Side_CounterClockwise;
    VisibilityFunnel funnel;
    funnel.Initialize(XY(p));

    // The opposite border runs on from the opposite corner behind the walk.
    bool hasOpposite = false;
    Vec3f lastOpposite;
    // Without this corner the stretch of border directly across from the start would be missed,
    // since its first end lies behind the walk.
    for (i32 k = i32(idx) - step; k >= 0 && k < count; k -= step) {
        if (m_corners[u32(k)].m_type != type) {
            lastOpposite = m_corners[u32(k)].m_position;
            hasOpposite = true;
            break;
        }
    }
    const i32 nextSame = step > 0 ? GetNextCornerIdxOnSameSide(idx) : GetPrevCornerIdxOnSameSide(idx);
    // While this is still p, the cross segment tested at the end of the loop touches p at distance
    // 0, so distance cannot stop the walk before a corner of the same side has been passed.
    Vec3f lastSame = p;
    bool beyondNextSame = false;
    const float maxSquare = maxDist * maxDist;
    for (i32 k = i32(idx) + step; k >= 0 && k < count; k += step) {
        const DiagonalStripCorner &corner = m_corners[u32(k)];
        // The two corners at the end of the strip count as opposite whatever their type, so the
        // end itself closes the corridor and can be the nearest point.
        const bool extremity = step > 0 ? k >= count - 2 : k <= 1;
        const bool opposite = extremity || corner.m_type != type;
        const u32 visible = funnel.AddDirection(XY(corner.m_position), opposite ? oppositeSide : sameSide);
        if (opposite) {
            // A hidden opposite corner ends the walk only after the border has come round the next
            // same-side corner; before that, its segment may still hold the nearest point.
            if (beyondNextSame && visible != VisibilityFunnel::Result_Visible) break;
            Vec3f point = corner.m_position;
            float square = 0.0f;
            if (hasOpposite) {
                Intersections::ClosestPointOnSegment(lastOpposite, corner.m_position, p, point, square);
            } else {
                square = SquareDist2(corner.m_position, p);
            }
            if (square < bestSquare) {
                bestSquare = square;
                best = point;
            }
            lastOpposite = corner.m_position;
            hasOpposite = true;
            if (!beyondNextSame && nextSame >= 0) {
                const Vec3f &q = m_corners[u32(nextSame)].m_position;
                // For a left corner at (0,0) walking forward with its next left corner at (1,0),
                // an opposite corner at (2,1) is left of that line: the corridor has turned behind
                // the next corner.
                beyondNextSame = sameIsCounterClockwise ? IsLeftOf(p, q, corner.m_position)
                                                        : IsRightOf(p, q, corner.m_position);
            }
        } else {
            if (visible != VisibilityFunnel::Result_Visible) break;
            lastSame = corner.m_position;
        }
        if (hasOpposite) {
            Vec3f point;
            float square = 0.0f;
            // This segment spans the corridor between the latest corners of both sides. Once it is
            // farther than maxDist, what follows lies beyond it and cannot be in range.
            Intersections::ClosestPointOnSegment(lastSame, lastOpposite, p, point, square);
            if (square > maxSquare) break;
        }
    }
}

} // namespace Ostra
