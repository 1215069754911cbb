/*
 * Narrows a funnel of directions from an apex bubble as the corners of a bubble array are fed to
 * it, until the two bounds meet and the string must turn. Initialize sets the apex, the entry
 * direction and an open funnel; Update or UpdateRange then pass corners to UpdateCorner, which
 * draws a tangent from the apex to the corner and ignores it, stores it as a left or right bound,
 * or closes the funnel. The sector tests decide between these from the two edges and the entry
 * direction. The status and edges are shared by all of them, and a closed or failed funnel takes
 * no more corners until it is initialized again.
 */
#include "wendralruntime/channel/bubbletocornerfunnel.h"

#include "wendralruntime/navmesh/intersections/directionsector.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>
#include <initializer_list>

namespace Ostra {

namespace {

#ifdef WENDRAL_DEV
const VisualColor Red(255, 0, 0, 255);
#endif

Vec2f Reverse(const Vec2f &v) {
    return {-v.x, -v.y};
}

// Sides are not the rotation constants: 1 is the left bound (counter-clockwise corners), 2 the
// right one, and 0 stands for a bubble that turns neither way.
u32 SideOf(u32 rotationDirection) {
    return rotationDirection == Clockwise ? 2u : rotationDirection == CounterClockwise ? 1u : 0u;
}

} // namespace

// A corner exactly along the opposite edge closes the funnel on both: the string turns at the nearer one.
// The end bubble always closes on the opposite edge.
bool BubbleToCornerFunnel::TurnsAtNearerCorner(const Bubble &corner, const FunnelEdge &opposite,
                                               const FunnelEdge &candidate) {
    // The cross product must be exactly zero. With an opposite edge of length 5 and a candidate of
    // length 3 along the same direction this is true; with a candidate of length 7 the string
    // turns at the opposite corner.
    return corner.m_type != EndBubble && Bubble::Cross(opposite.m_direction, candidate.m_direction) == 0.0f &&
           candidate.m_length < opposite.m_length;
}

void BubbleToCornerFunnel::Initialize(u32 apexIdx, const Vec2f &entryDirection, float tolerance) {
    m_apexIdx = apexIdx;
    // A missing array or an index past its end gives a default bubble instead of a failure here;
    // the status starts open either way.
    m_apex = m_bubbles && apexIdx < m_bubbles->GetSize() ? (*m_bubbles)[apexIdx] : Bubble();
    m_apexRotationDirection = m_apex.m_rotationDirection;
    m_apexSide = SideOf(m_apexRotationDirection);

    m_entryDirection = entryDirection;
    m_rotatedEntryDirection = entryDirection;
    m_hasEntryDirection = entryDirection.x != 0.0f || entryDirection.y != 0.0f;
    if (m_apexSide != 0) {
        // A little slack so that a string arriving along a border is not cut by the border's next corner.
        static const float cosAngle = std::cos(2.0f * 0.017453292f), sinAngle = std::sin(2.0f * 0.017453292f);
        // Turns the entry direction by two degrees, counter-clockwise for a clockwise apex and the
        // other way otherwise: (1, 0) becomes about (0.999, 0.035) or (0.999, -0.035). This widens
        // the sector in which a direction counts as crossing the first bound.
        const float c = cosAngle, s = m_apexSide == 2 ? sinAngle : -sinAngle;
        m_rotatedEntryDirection = {entryDirection.x * c - entryDirection.y * s,
                                   entryDirection.x * s + entryDirection.y * c};
    }

#ifdef WENDRAL_DEV
    if (m_displayEnabled) {
        DisplayListScope scope(m_displayListManager, true);
        scope.SetNameAndGroup("Funnel - StartBubble", m_displayGroupName);
        Bubble::Display(m_apex, scope, 512);
        if (m_apexSide != 0) {
            const float r = m_apex.m_radius;
            // The string touches a clockwise disk on its left and a counter-clockwise one on its
            // right, so the lines start there and not at the centre.
            const Vec2f n = m_apexSide == 2 ? Vec2f{-entryDirection.y, entryDirection.x}
                                            : Vec2f{entryDirection.y, -entryDirection.x};
            const Vec3f from{m_apex.m_center.x + r * n.x, m_apex.m_center.y + r * n.y, m_apex.m_center.z};
            const VisualColor pink(255, 192, 203, 255);
            for (const Vec2f &d : {m_entryDirection, m_rotatedEntryDirection}) {
                Vec2f unit;
                d.GetNormalized(unit);
                scope.PushLine(from, {from.x + 50.0f * unit.x, from.y + 50.0f * unit.y, from.z}, pink, 1.0f);
            }
        }
    }
#endif

    m_tolerance = tolerance;
    m_leftEdge = FunnelEdge();
    m_rightEdge = FunnelEdge();
    // Without an entry direction there is nothing to hold corners against, so the check in
    // UpdateCorner is skipped from the first corner on.
    m_entryDirectionReleased =
        entryDirection.x * entryDirection.x + entryDirection.y * entryDirection.y == 0.0f;
    m_sameSideCornerMet = false;
    m_status = FunnelOpen;
}

// Whether w lies strictly between the bounds. With an entry direction, the sector is swept in the
// apex's turning direction, because the string may wrap round the disk by more than plain
// half-plane tests can tell apart.
bool BubbleToCornerFunnel::IsInside(const Vec2f &w) const {
    if (!m_leftEdge.m_isValid && !m_rightEdge.m_isValid) return true;
    if (HasEntryDirection()) {
        const Vec2f &left = m_leftEdge.m_direction, &right = m_rightEdge.m_direction;
        if (m_apexSide == 2) {
            // With only the left bound set, the sector extends half a turn clockwise from it; with
            // only the right one, it starts at the entry direction. A counter-clockwise apex
            // mirrors both.
            if (m_leftEdge.m_isValid)
                return IsStrictlyInSector(left, m_rightEdge.m_isValid ? right : Reverse(left), Clockwise, w);
            return IsStrictlyInSector(m_entryDirection, right, Clockwise, w);
        }
        if (m_apexSide == 1) {
            if (m_rightEdge.m_isValid)
                return IsStrictlyInSector(right, m_leftEdge.m_isValid ? left : Reverse(right),
                                          CounterClockwise, w);
            return IsStrictlyInSector(m_entryDirection, left, CounterClockwise, w);
        }
        // Reached with an entry direction and an apex that turns neither way. After the display,
        // the half-plane tests below still give an answer.
        DisplayUndefinedApexError(w);
    }
    return !IsBeyond(m_leftEdge, 1.0f, w) && !IsBeyond(m_rightEdge, -1.0f, w);
}

bool BubbleToCornerFunnel::CrossesLeftEdge(const Vec2f &w) const {
    if (!HasEntryDirection()) return IsBeyond(m_leftEdge, 1.0f, w);
    if (!m_leftEdge.m_isValid) return false;
    const Vec2f &left = m_leftEdge.m_direction, &right = m_rightEdge.m_direction;
    // Bounds along one line leave no sector between them: crossing is turning past that line.
    if (HaveCoincidentEdges() && m_apexSide != 0) return Bubble::Cross(left, w) > 0.0f;
    if (m_apexSide == 2)
        return IsStrictlyInSector(m_rightEdge.m_isValid ? right : m_rotatedEntryDirection, left, Clockwise,
                                  w);
    if (m_apexSide == 1) {
        if (m_rightEdge.m_isValid) return IsStrictlyInSector(left, right, CounterClockwise, w);
        // With no right bound, the sector beyond the left edge stops at the entry direction if
        // that comes within half a turn counter-clockwise, and at the half turn otherwise.
        const Vec2f bound = IsStrictlyInSector(left, Reverse(left), CounterClockwise, m_entryDirection)
                                ? m_entryDirection
                                : Reverse(left);
        return IsStrictlyInSector(left, bound, CounterClockwise, w);
    }
    DisplayUndefinedApexError(w);
    return IsBeyond(m_leftEdge, 1.0f, w);
}

// Mirror of CrossesLeftEdge: sides, turning directions and signs are swapped. A change to one
// needs the same change in the other.
bool BubbleToCornerFunnel::CrossesRightEdge(const Vec2f &w) const {
    if (!HasEntryDirection()) return IsBeyond(m_rightEdge, -1.0f, w);
    if (!m_rightEdge.m_isValid) return false;
    const Vec2f &left = m_leftEdge.m_direction, &right = m_rightEdge.m_direction;
    if (HaveCoincidentEdges() && m_apexSide != 0) return Bubble::Cross(right, w) < 0.0f;
    if (m_apexSide == 1)
        return IsStrictlyInSector(m_leftEdge.m_isValid ? left : m_rotatedEntryDirection, right,
                                  CounterClockwise, w);
    if (m_apexSide == 2) {
        if (m_leftEdge.m_isValid) return IsStrictlyInSector(right, left, Clockwise, w);
        const Vec2f bound = IsStrictlyInSector(right, Reverse(right), Clockwise, m_entryDirection)
                                ? m_entryDirection
                                : Reverse(right);
        return IsStrictlyInSector(right, bound, Clockwise, w);
    }
    DisplayUndefinedApexError(w);
    return IsBeyond(m_rightEdge, -1.0f, w);
}

inline void BubbleToCornerFunnel::SetEdge(FunnelEdge &edge, const FunnelEdge &candidate) {
    edge = candidate;
    if (m_tangentDisplayScope) {
        // The colour comes from the edge's address, so the edge passed must be the member itself;
        // a copy would be drawn as a right bound.
        const bool left = &edge == &m_leftEdge;
        m_tangentDisplayScope->PushLine(
            edge.m_start, edge.m_end, left ? VisualColor(0, 128, 0, 255) : VisualColor(139, 0, 0, 255), 1.0f);
    }
}

// Side 1 corners bound the left, the others the right; a new bound may close on the opposite one.
inline FunnelStatus BubbleToCornerFunnel::StoreCandidate(u32 side, const FunnelEdge &candidate,
                                                         bool closing) {
    if (side == 1) {
        SetEdge(m_leftEdge, candidate);
        m_status = closing ? FunnelClosedOnRightEdge : FunnelNarrowed;
    } else {
        SetEdge(m_rightEdge, candidate);
        m_status = closing ? FunnelClosedOnLeftEdge : FunnelNarrowed;
    }
    return m_status;
}

// The unset opposite bound is tested first: a single bound cannot close the funnel.
bool BubbleToCornerFunnel::CrossesOppositeEdge(u32 side, const Vec2f &w) const {
    return side == 1 ? m_rightEdge.m_isValid && CrossesRightEdge(w)
                     : m_leftEdge.m_isValid && CrossesLeftEdge(w);
}

// An open funnel and a corner of the array: most of the time goes here, inlined in both callers.
[[gnu::always_inline]] inline FunnelStatus BubbleToCornerFunnel::UpdateCorner(u32 cornerIdx,
                                                                              Array<u32> &insideApexList) {
    const Bubble &c = (*m_bubbles)[cornerIdx];
    const float dx = c.m_center.x - m_apex.m_center.x, dy = c.m_center.y - m_apex.m_center.y;
    // No tangent runs from a disk to a point inside it. A corner turning the apex's way is put
    // aside for the caller, unless a later one outside the disk was met before; one turning the
    // other way is an error. For a point apex this catches just a corner at the same position.
    if (dx * dx + dy * dy <= m_apex.m_radius * m_apex.m_radius) {
        if (c.m_rotationDirection == m_apexRotationDirection) {
            m_status = FunnelCornerIgnored;
            if (!m_sameSideCornerMet && c.m_radius > 0.0f) insideApexList.PushBack(cornerIdx);
            return m_status;
        }
        DisplayCornerError(true, cornerIdx, c.m_center);
        m_status = FunnelError;
        return m_status;
    }
    // Only a corner ahead of the apex hides the disks inside the apex that follow it: a start
    // bubble behind it turns the same way too, and counting it lost a corner the string must wrap.
    if (c.m_rotationDirection == m_apexRotationDirection && cornerIdx > m_apexIdx) m_sameSideCornerMet = true;

    // The candidate edge is assembled only when stored: its parts stay in registers.
    Vec3f start = m_apex.m_center;
    if (!(m_apex.m_radius == 0.0f)) {
        // The corner as a point: only the tangent's point on the apex is wanted.
        Bubble corner;
        corner.m_center = c.m_center;
        corner.m_rotationDirection = c.m_rotationDirection;
        Vec2f tangent;
        if (Bubble::ComputeTangentDirection(m_apex, corner, tangent)) {
            start = m_apex.GetTangentPoint(tangent);
        } else {
            DisplayCornerError(false, cornerIdx, c.m_center);
            m_status = FunnelError;
            return m_status;
        }
    }

    const u32 side = SideOf(c.m_rotationDirection);
    // On the apex's own side, the apex and the corners before it are already behind the string.
    // Those on the other side stay in play whatever their index.
    if (side == m_apexSide && cornerIdx <= m_apexIdx) {
        m_status = FunnelCornerIgnored;
        return m_status;
    }
    // Reset for each corner, so FunnelNarrowed describes this corner alone and does not linger
    // from an earlier one.
    m_status = FunnelOpen;
    Vec2f w;
    const float length = Vec2f{c.m_center.x - start.x, c.m_center.y - start.y}.GetNormalized(w);
    // The direction may be the entry direction instead of w, while the length and end point remain
    // those of the real corner; the stored direction then differs slightly from the line between
    // the points.
    const auto candidate = [&](const Vec2f &direction) {
        FunnelEdge e;
        e.m_start = start;
        e.m_end = c.m_center;
        e.m_direction = direction;
        e.m_length = length;
        e.m_cornerIdx = cornerIdx;
        e.m_isValid = true;
        return e;
    };

    // Until released, corners on the side the apex does not turn to are held against the entry
    // direction. For a clockwise apex with entry (1, 0) and a tolerance of 0.01, a left corner
    // along (0.8, 0.6) gives x = 0.6 and is ignored, while one along (0.8, -0.6) gives -0.6,
    // releases the check and becomes a bound.
    if (!m_entryDirectionReleased && side != m_apexSide) {
        const float x = Bubble::Cross(m_entryDirection, w);
        // Straight behind the apex (the string came along it): no bound.
        const bool behind = Bubble::Dot(m_entryDirection, w) < 0.0f && x < m_tolerance && x > -m_tolerance;
        // Set before the test for ignored corners, so even a corner straight behind the apex can
        // release the check.
        m_entryDirectionReleased = side == 1 ? x < 0.0f : x > 0.0f;
        if ((side == 1 && x >= m_tolerance) || (side != 1 && x <= -m_tolerance) || behind) {
            m_status = FunnelCornerIgnored;
            return m_status;
        }
        // A corner just behind the entry direction bounds the funnel along that direction.
        const Vec2f &d = (side == 1 && x > 0.0f) || (side != 1 && x < 0.0f) ? m_entryDirection : w;
        // The closing test is evaluated as an argument, before the edge is replaced. It has to be,
        // as the test for one edge also reads the other.
        return StoreCandidate(side, candidate(d), CrossesOppositeEdge(side, d));
    }

    // Both bounds set, as for most corners: whether the direction lies between them and whether it
    // passes the opposite one come from one set of products, without a call.
    bool inside, crossesOpposite = false, crossesKnown = false;
    if (!HasEntryDirection()) {
        // From a start: bounds without sides; an unset bound's zero direction passes nothing.
        crossesKnown = true;
        inside = !IsBeyond(m_leftEdge, 1.0f, w) && !IsBeyond(m_rightEdge, -1.0f, w);
        // Here a direction inside both bounds cannot also pass the opposite one, so a corner found
        // inside narrows the funnel without closing it.
        crossesOpposite = side == 1 ? m_rightEdge.m_isValid && IsBeyond(m_rightEdge, -1.0f, w)
                                    : m_leftEdge.m_isValid && IsBeyond(m_leftEdge, 1.0f, w);
    } else if (m_apexSide != 0 && m_leftEdge.m_isValid && m_rightEdge.m_isValid) {
        crossesKnown = true;
        if (HaveCoincidentEdges()) {
            // Nothing lies strictly between two bounds on one line, so the corner can only close
            // the funnel or be left out.
            inside = false;
            crossesOpposite = side == 1 ? Bubble::Cross(m_rightEdge.m_direction, w) < 0.0f
                                        : Bubble::Cross(m_leftEdge.m_direction, w) > 0.0f;
        } else if (m_apexSide == 2) {
            ClassifyInSectors(m_leftEdge.m_direction, m_rightEdge.m_direction, Clockwise, w, inside,
                              crossesOpposite);
        } else {
            ClassifyInSectors(m_rightEdge.m_direction, m_leftEdge.m_direction, CounterClockwise, w, inside,
                              crossesOpposite);
        }
    } else {
        // At most one bound is set, or the apex turns neither way; the opposite edge is then
        // tested separately, when needed.
        inside = IsInside(w);
    }
    if (inside)
        return StoreCandidate(side, candidate(w),
                              crossesKnown ? crossesOpposite : CrossesOppositeEdge(side, w));

    const FunnelEdge &own = side == 1 ? m_leftEdge : m_rightEdge;
    // From the last corner of this side to the new one. It is meaningless while that bound is
    // unset, which is why the closing tests check the bound's validity first.
    const Vec2f endDelta{c.m_center.x - own.m_end.x, c.m_center.y - own.m_end.y};
    if (side == 1 && m_rightEdge.m_isValid) {
        const Vec2f &left = m_leftEdge.m_direction, &right = m_rightEdge.m_direction;
        bool close;
        // Past the right edge, the funnel closes only if the left border has really swung over,
        // both as seen from the apex and from its last corner. With left (0, 1) ending at (0, 2),
        // right (0.6, 0.8) and a corner at (4, 3) from a point apex at the origin, w is (0.8, 0.6)
        // and endDelta (4, 1): the products with left are -0.8 and -4, so it closes.
        if (crossesKnown ? crossesOpposite : CrossesRightEdge(w))
            close = !m_leftEdge.m_isValid ||
                    (Bubble::Cross(left, w) < 0.0f && Bubble::Cross(left, endDelta) < 0.0f);
        else
            close = Bubble::Cross(right, w) == 0.0f && Bubble::Dot(right, w) > 0.0f;
        if (close) {
            const FunnelEdge e = candidate(w);
            SetEdge(m_leftEdge, e);
            // The edge named is the one whose corner the string turns at. On a shared line with
            // the right corner at 5, a left corner at 3 closes on the left edge, one at 7 on the
            // right.
            m_status =
                TurnsAtNearerCorner(c, m_rightEdge, e) ? FunnelClosedOnLeftEdge : FunnelClosedOnRightEdge;
        }
    } else if (side != 1 && m_leftEdge.m_isValid) {
        const Vec2f &left = m_leftEdge.m_direction, &right = m_rightEdge.m_direction;
        bool close;
        // The same test mirrored for a right corner, so both products must be positive.
        if (crossesKnown ? crossesOpposite : CrossesLeftEdge(w))
            close = !m_rightEdge.m_isValid ||
                    (Bubble::Cross(right, w) > 0.0f && Bubble::Cross(right, endDelta) > 0.0f);
        else
            close = Bubble::Cross(left, w) == 0.0f && Bubble::Dot(left, w) > 0.0f;
        if (close) {
            const FunnelEdge e = candidate(w);
            SetEdge(m_rightEdge, e);
            m_status =
                TurnsAtNearerCorner(c, m_leftEdge, e) ? FunnelClosedOnRightEdge : FunnelClosedOnLeftEdge;
        }
    }
    // Still FunnelOpen when the corner neither narrowed nor closed anything; the bounds are then
    // unchanged.
    return m_status;
}

// Closed and failed are final: the status stays as it is until Initialize. An index outside the
// array fails the funnel.
inline bool BubbleToCornerFunnel::StopsBefore(u32 cornerIdx) {
    if (m_status == FunnelError || m_status == FunnelClosedOnRightEdge || m_status == FunnelClosedOnLeftEdge)
        return true;
    if (!m_bubbles || cornerIdx >= m_bubbles->GetSize()) {
        m_status = FunnelError;
        return true;
    }
    return false;
}

FunnelStatus BubbleToCornerFunnel::Update(u32 cornerIdx, Array<u32> &insideApexList) {
    return StopsBefore(cornerIdx) ? m_status : UpdateCorner(cornerIdx, insideApexList);
}

// Feeds the corners from first up to but not including end, and stops at the one that closes or
// fails the funnel. An empty range returns the current status unchanged.
FunnelStatus BubbleToCornerFunnel::UpdateRange(u32 first, u32 end, Array<u32> &insideApexList,
                                               bool &leftNarrowedLast) {
    // The array's bound is checked once: past it the corner would fail the funnel.
    const u32 size = m_bubbles ? u32(m_bubbles->GetSize()) : 0u;
    const u32 stop = end < size ? end : size;
    const auto stopped = [](FunnelStatus s) {
        return s == FunnelError || s == FunnelClosedOnRightEdge || s == FunnelClosedOnLeftEdge;
    };
    // Each update leaves its status in m_status too: the loop keeps its copy in a register.
    FunnelStatus status = m_status;
    u32 k = first;
    for (; k < stop; ++k) {
        if (stopped(status)) return status;
        status = UpdateCorner(k, insideApexList);
        // Written only when a corner narrows the funnel, so the caller must give it a starting
        // value, and a closing corner leaves it alone.
        if (status == FunnelNarrowed)
            leftNarrowedLast = (*m_bubbles)[k].m_rotationDirection == CounterClockwise;
    }
    // A range reaching past the array fails as Update would at the first missing corner, unless
    // the funnel had already stopped.
    if (k < end && !stopped(status)) m_status = FunnelError;
    return m_status;
}

void BubbleToCornerFunnel::DisplayApex(DisplayListScope &scope) const {
    static const VisualShapeColor color{VisualColor(), VisualColor(255, 0, 255, 255)};
    // The minimum radius keeps a point apex visible.
    scope.PushCircle(m_apex.m_center, m_apex.m_radius >= 0.01f ? m_apex.m_radius : 0.01f, 64, color);
}

// Draws only; the caller sets the error status itself. Without WENDRAL_DEV the body is empty, so
// no behaviour may depend on it.
void BubbleToCornerFunnel::DisplayCornerError(bool insideApex, u32 cornerIdx, const Vec3f &corner) const {
#ifdef WENDRAL_DEV
    if (!m_displayEnabled) return;
    DisplayListScope scope(m_displayListManager, true);
    scope.SetNameAndGroup("String Puller Errors", "StringPuller");
    const Vec3f &a = m_apex.m_center;
    if (insideApex)
        scope.PushTextFormat(
            a, Red,
            "An error occured in BubbleToCornerFunnel::Update: corner #%u (position=[%.2f, %.2f, "
            "%.2f]) is inside apex bubble (center=[%.2f, %.2f, %.2f], radius=%.2f)",
            cornerIdx, double(corner.x), double(corner.y), double(corner.z), double(a.x), double(a.y),
            double(a.z), double(m_apex.m_radius));
    else
        scope.PushTextFormat(
            a, Red,
            "An error occured in BubbleToCornerFunnel::Update: could not compute a tangent from "
            "apex bubble (center=[%.2f, %.2f, %.2f], radius=%.2f) to corner #%u (position=[%.2f, "
            "%.2f, %.2f])",
            double(a.x), double(a.y), double(a.z), double(m_apex.m_radius), cornerIdx, double(corner.x),
            double(corner.y), double(corner.z));
    scope.PushPoint(corner, 0.1f, {Red, Red});
    DisplayApex(scope);
#else
    (void)insideApex;
    (void)cornerIdx;
    (void)corner;
#endif
}

// Shows the left edge, the right edge and the tested direction as lines from the apex, each in its
// own colour. The tests that call it go on to their half-plane answer.
void BubbleToCornerFunnel::DisplayUndefinedApexError(const Vec2f &tested) const {
#ifdef WENDRAL_DEV
    if (!m_displayEnabled) return;
    DisplayListScope scope(m_displayListManager, true);
    scope.SetNameAndGroup("String Puller Errors", "StringPuller");
    const Vec3f &a = m_apex.m_center;
    scope.PushText(
        a, Red, "This case should not occur: entry direction should be defined only for internal bubbles.");
    const auto to = [&](const Vec2f &d) { return Vec3f{a.x + d.x, a.y + d.y, a.z}; };
    scope.PushLine(a, to(m_leftEdge.m_direction), VisualColor(255, 0, 255, 255), 1.0f);
    scope.PushLine(a, to(m_rightEdge.m_direction), VisualColor(0, 255, 255, 255), 1.0f);
    scope.PushLine(a, to(tested), VisualColor(255, 255, 0, 255), 1.0f);
    DisplayApex(scope);
#else
    (void)tested;
#endif
}

} // namespace Ostra
