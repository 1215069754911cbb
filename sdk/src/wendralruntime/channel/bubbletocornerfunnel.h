#pragma once

#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/intersections/directionsector.h"

namespace Ostra {

class DisplayListManager;
class DisplayListScope;

enum FunnelStatus : u32 {
    FunnelError = 0,
    FunnelCornerIgnored = 1,
    FunnelOpen = 2,
    FunnelNarrowed = 3,
    FunnelClosedOnRightEdge = 4, // the string goes on along the right edge
    FunnelClosedOnLeftEdge = 5,  // the string goes on along the left edge
};

// One bound of a bubble funnel: from the tangent point on the apex to a corner.
struct FunnelEdge {
    Vec3f m_start;
    Vec3f m_end;
    Vec2f m_direction; // unit, zero when start and end coincide
    float m_length = 0.0f;
    u32 m_cornerIdx = 0;
    bool m_isValid = false;
};

// The funnel of string pulling with a disk as apex: fed the corners after the apex in index order,
// it keeps the tightest tangent on each side and reports when a corner closes it. The direction in
// which the string reaches the apex limits the corners of the side opposite the apex.
// The owner zeroes it, sets the bubble array and the display fields, then calls Initialize.
class BubbleToCornerFunnel {
public:
    void Initialize(u32 apexIdx, const Vec2f &entryDirection, float tolerance);
    // Corners lying in the apex bubble on its own side, met before any same-side corner outside
    // it, are appended to insideApexList when they have a radius.
    FunnelStatus Update(u32 cornerIdx, Array<u32> &insideApexList);
    // Update for the corners [first, end) in turn, stopping at the first that closes the funnel or
    // fails; that corner's status, or the last one's. leftNarrowedLast tells, when a corner
    // narrowed the funnel, whether the last to do so was counter-clockwise (it is left alone if
    // none did).
    FunnelStatus UpdateRange(u32 first, u32 end, Array<u32> &insideApexList, bool &leftNarrowedLast);

    bool IsInside(const Vec2f &direction) const;
    // Would a new right edge along the direction cross the left edge?
    bool CrossesLeftEdge(const Vec2f &direction) const;
    bool CrossesRightEdge(const Vec2f &direction) const;
    // IsStrictlyInSector(u, v, ..) and IsStrictlyInSector(v, u, ..) at once: the three cross
    // products serve both.
    static void ClassifyInSectors(const Vec2f &u, const Vec2f &v, u32 rotationDirection, const Vec2f &w,
                                  bool &inUV, bool &inVU) {
        inUV = inVU = false;
        if ((w.x == u.x && w.y == u.y) || (w.x == v.x && w.y == v.y)) return;
        const float l = Bubble::Cross(u, v), o = Bubble::Cross(u, w), m = Bubble::Cross(w, v);
        // Along either bound, or bounds along one line: in neither.
        if ((o == 0.0f && Bubble::Dot(w, u) > 0.0f) || (m == 0.0f && Bubble::Dot(w, v) > 0.0f) ||
            (l == 0.0f && Bubble::Dot(u, v) > 0.0f))
            return;
        const float s = rotationDirection == CounterClockwise ? 1.0f : -1.0f;
        const float sl = s * l, so = s * o, sm = s * m, om = o * m;
        inUV = sl >= 0.0f ? so > 0.0f && om > 0.0f : !(so < 0.0f && om > 0.0f);
        // From v to u the products change sign: l and o become -l and -m, m becomes -o.
        inVU = -sl >= 0.0f ? -sm > 0.0f && om > 0.0f : !(-sm < 0.0f && om > 0.0f);
    }
    static bool IsStrictlyInSector(const Vec2f &u, const Vec2f &v, u32 rotationDirection, const Vec2f &w) {
        if ((w.x == u.x && w.y == u.y) || (w.x == v.x && w.y == v.y)) return false;
        return ClassifyDirectionInSector(u, v, rotationDirection, w, 0.0f) == 0;
    }
    void DisplayApex(DisplayListScope &scope) const;

    const Array<Bubble> *m_bubbles = nullptr;
    u32 m_apexIdx = 0;
    Bubble m_apex;
    RotationDirection m_apexRotationDirection = UninitializedRotationDirection;
    u32 m_apexSide = 0; // 2 clockwise, 1 counter-clockwise, 0 otherwise
    Vec2f m_entryDirection;
    Vec2f m_rotatedEntryDirection;
    float m_tolerance = 0.0f;
    FunnelEdge m_leftEdge;  // set by counter-clockwise corners
    FunnelEdge m_rightEdge; // set by every other corner
    FunnelStatus m_status = FunnelError;
    bool m_entryDirectionReleased = false;
    bool m_sameSideCornerMet = false;
    bool m_hasEntryDirection = false; // kept from Initialize: every corner asks
    DisplayListScope *m_tangentDisplayScope = nullptr;
    DisplayListManager *m_displayListManager = nullptr;
    bool m_displayEnabled = false;
    const char *m_displayGroupName = "";

private:
    bool IsBeyond(const FunnelEdge &edge, float sign, const Vec2f &w) const {
        const float c = sign * Bubble::Cross(edge.m_direction, w);
        return c > 0.0f && (Bubble::Dot(edge.m_direction, w) > 0.0f || c > m_tolerance);
    }
    bool HasEntryDirection() const { return m_hasEntryDirection; }
    // Along one line: corners in a row give unit directions that differ in their last bit.
    bool HaveCoincidentEdges() const {
        return m_leftEdge.m_isValid && m_rightEdge.m_isValid &&
               Bubble::Cross(m_leftEdge.m_direction, m_rightEdge.m_direction) == 0.0f &&
               Bubble::Dot(m_leftEdge.m_direction, m_rightEdge.m_direction) > 0.0f;
    }
    // True, with the status to return, when the funnel is closed or failed or the corner is not in
    // the array (which fails it).
    bool StopsBefore(u32 cornerIdx);
    FunnelStatus UpdateCorner(u32 cornerIdx, Array<u32> &insideApexList);
    static bool TurnsAtNearerCorner(const Bubble &corner, const FunnelEdge &opposite,
                                    const FunnelEdge &candidate);
    bool CrossesOppositeEdge(u32 side, const Vec2f &direction) const;
    FunnelStatus StoreCandidate(u32 side, const FunnelEdge &candidate, bool closing);
    void SetEdge(FunnelEdge &edge, const FunnelEdge &candidate);
    void DisplayCornerError(bool insideApex, u32 cornerIdx, const Vec3f &corner) const;
    void DisplayUndefinedApexError(const Vec2f &tested) const;
};

} // namespace Ostra
