/*
 * Turns a run of path edges into a finished strip through a state machine that does a limited
 * amount of work per Advance call. Each edge is handed to the caller's EdgeWork, which can use the
 * frame and joining methods here; the end corners are added after the last one. Radii are then set
 * from the distance to the opposite border and smoothed once in each direction. The strip and the
 * latest left and right corners carry the result from edge to edge, so edges must be handled in
 * path order.
 */
#include "wendralruntime/channel/diagonalstripcomputer.h"

#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/channel/stripgeometry.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/path/path.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

using namespace StripGeometry;

namespace {

// Lengths below this are treated as a repeated node, because a direction taken from them would be
// meaningless.
constexpr float MinEdgeLength = 1e-6f;
// A turn of about 20.5 degrees or more gets an oblique gate.
constexpr float SignificantTurnSine = 0.35f;

} // namespace

float DiagonalStripEdgeFrame::Along(const Vec3f &p) const {
    return Dot2(Sub(p, m_start), m_direction);
}
float DiagonalStripEdgeFrame::Across(const Vec3f &p) const {
    return Dot2(Sub(p, m_start), m_leftNormal);
}

// Takes over m_radius as the radius limit, so m_radius must be set before this call. The edge
// range is inclusive and the path needs a node at lastEdgeIdx + 1. The range and the pointers are
// checked by the first Advance, not here.
void DiagonalStripComputer::Initialize(const Path *rawPath, u32 firstEdgeIdx, u32 lastEdgeIdx,
                                       DiagonalStrip *strip) {
    m_rawPath = rawPath;
    m_firstEdgeIdx = firstEdgeIdx;
    m_lastEdgeIdx = lastEdgeIdx;
    m_currentEdgeIdx = firstEdgeIdx;
    m_strip = strip;
    if (m_strip) m_strip->Clear();
    m_maxRadius = m_radius;
    m_cornerCursor = 0;
    m_previousDirection = Vec3f{1.0f, 0.0f, 0.0f};
    m_edgeTriangle = NavTrianglePtr();
    m_state = State_Start;
}

void DiagonalStripComputer::Reset() {
    m_state = State_Cleared;
    m_rawPath = nullptr;
    m_strip = nullptr;
    m_firstEdgeIdx = m_lastEdgeIdx = m_currentEdgeIdx = 0xFFFFFFFF;
    m_cornerCursor = 0;
    m_edgeTriangle = NavTrianglePtr();
}

// Call until IsFinal returns true; in the cleared, failed and done states a call changes nothing.
// One call handles one edge, or up to 20 corners for radii, or up to 50 for smoothing.
void DiagonalStripComputer::Advance(ChannelArrayComputerStats &stats, EdgeWork &work) {
    switch (m_state) {
    case State_Start:
        if (m_lastEdgeIdx < m_currentEdgeIdx || !m_rawPath || !m_strip) {
            m_state = State_DiagonalsFailed;
            return;
        }
        // The first edge is handled in this same call, so starting costs no extra step.
        m_state = State_Diagonals;
        [[fallthrough]];
    case State_Diagonals: {
        ChannelStatTimer timed(stats.m_computeDiagonals);
        if (!work.ComputeDiagonalsOfEdge(*this)) {
            m_state = State_DiagonalsFailed;
        } else if (m_currentEdgeIdx < m_lastEdgeIdx) {
            ++m_currentEdgeIdx;
        } else {
            CloseStrip();
            m_state = State_PrepareCorners;
        }
        return;
    }
    case State_PrepareCorners: {
        const u32 n = m_strip->GetCount();
        if (n < 4) {
            m_state = State_MaxRadiusFailed;
            return;
        }
        // The end corners get no bubble. CloseStrip can turn an ordinary corner, pushed with
        // m_radius, into an end corner, so the zero has to be written again here.
        for (u32 i : {0u, 1u, n - 2, n - 1})
            (*m_strip)[i].m_radius = 0.0f;
        m_cornerCursor = 2;
        // With four corners there is nothing between the two start and two end corners, so no
        // radius needs computing.
        m_state = n == 4 ? State_NeighborForwardStart : State_MaxRadius;
        return;
    }
    case State_MaxRadius: {
        ChannelStatTimer timed(stats.m_computeMaxRadius);
        StepMaxRadius();
        return;
    }
    case State_NeighborForwardStart:
    case State_NeighborForward: {
        ChannelStatTimer timed(stats.m_computeNeighbor);
        StepNeighbors(true);
        return;
    }
    case State_NeighborBackwardStart:
    case State_NeighborBackward: {
        ChannelStatTimer timed(stats.m_computeNeighbor);
        StepNeighbors(false);
        return;
    }
    default:
        return;
    }
}

// Covers corners 2 to n - 3. With 50 corners that is 46, done in three calls of 20, 20 and 6, and
// the last of these calls also moves the state on.
void DiagonalStripComputer::StepMaxRadius() {
    const u32 n = m_strip->GetCount();
    for (u32 done = 0; done < MaxRadiusCornersPerStep; ++done) {
        if (m_cornerCursor + 2 >= n) break;
        if (!ComputeMaxRadius(m_cornerCursor)) {
            m_state = State_MaxRadiusFailed;
            return;
        }
        ++m_cornerCursor;
    }
    if (m_cornerCursor + 2 >= n) m_state = State_NeighborForwardStart;
}

// The forward pass runs from corner 1 to n - 2 and the backward pass from n - 2 down to 1. Each
// corner looks back at corners its own pass has already limited, so a small radius spreads along
// the whole side in one pass.
void DiagonalStripComputer::StepNeighbors(bool forward) {
    const u32 n = m_strip->GetCount();
    if (forward && m_state == State_NeighborForwardStart) {
        m_cornerCursor = 1;
        if (n <= 2) {
            m_state = State_NeighborBackwardStart;
            return;
        }
        m_state = State_NeighborForward;
    } else if (!forward && m_state == State_NeighborBackwardStart) {
        if (n < 3) {
            m_state = State_Done;
            return;
        }
        m_cornerCursor = n - 2;
        m_state = State_NeighborBackward;
    }
    for (u32 done = 0; done < NeighborCornersPerStep; ++done) {
        // The backward pass stops at cursor 0, which also keeps the unsigned cursor from wrapping.
        const bool finished = forward ? m_cornerCursor + 1 >= n : m_cornerCursor < 1;
        if (finished) break;
        if (!(forward ? ComputeNeighborForward(m_cornerCursor) : ComputeNeighborBackward(m_cornerCursor))) {
            m_state = State_NeighborFailed;
            return;
        }
        if (forward)
            ++m_cornerCursor;
        else
            --m_cornerCursor;
    }
    if (forward && m_cornerCursor + 1 >= n) m_state = State_NeighborBackwardStart;
    if (!forward && m_cornerCursor < 1) m_state = State_Done;
}

// Must run in edge order: it reads the direction and the end gate left by the edge before. It
// reads m_endGate but does not store the new gate there.
void DiagonalStripComputer::ComputeEdgeFrame(u32 edgeIdx) {
    const Vec3f s = m_rawPath->GetNodePosition(edgeIdx);
    const Vec3f t = m_rawPath->GetNodePosition(edgeIdx + 1);
    const Vec3f edge = Sub(t, s);
    const float edgeLength = Length2(edge);
    // A repeated node has no direction of its own: it keeps the one before.
    const bool degenerate = edgeLength < MinEdgeLength;
    if (!degenerate) m_previousDirection = Unit2(edge);
    DiagonalStripEdgeFrame &f = m_frame;
    f.m_direction = m_previousDirection;
    f.m_leftNormal = LeftNormal(f.m_direction);
    f.m_halfWidth = 2.0f * m_radius;
    f.m_start = s;
    f.m_end = t;
    f.m_length = edgeLength;
    const float w = f.m_halfWidth;
    // Both start corners sit on the first node, untrimmed, and become the latest corners of their
    // sides; only the gate and the walk begin 0.001 further on.
    if (edgeIdx == m_firstEdgeIdx) {
        m_strip->PushCorner(s, DiagonalStripCorner::Type_Left, 0.0f);
        m_strip->PushCorner(s, DiagonalStripCorner::Type_Right, 0.0f);
        m_lastLeftCorner = m_lastRightCorner = s;
        f.m_start = Offset(s, f.m_direction, ExtremityTrim);
        f.m_length -= ExtremityTrim;
        f.m_previousGate = {Offset(f.m_start, f.m_leftNormal, w), Offset(f.m_start, f.m_leftNormal, -w),
                            true};
    } else {
        f.m_previousGate = m_endGate;
    }
    const bool last = edgeIdx == m_lastEdgeIdx;
    if (last) {
        f.m_end = Offset(t, f.m_direction, -ExtremityTrim);
        f.m_length -= ExtremityTrim;
    }
    // An only edge is trimmed at both ends, so a length of 0.0015 would otherwise become -0.0005.
    f.m_length = std::max(f.m_length, 0.0f);
    f.m_pieceStart = f.m_start;

    f.m_newGate = {Offset(f.m_end, f.m_leftNormal, w), Offset(f.m_end, f.m_leftNormal, -w), true};
    if (last || degenerate) return;
    const Vec3f next = Sub(m_rawPath->GetNodePosition(edgeIdx + 2), t);
    const float nextLength = Length2(next);
    if (nextLength < MinEdgeLength) return;
    const float dot = Dot2(next, edge);
    const float cross = Cross2(edge, next);
    // The cross product is the sine of the turn times both lengths. A turn of 15 degrees (sine
    // 0.26) keeps the perpendicular gate and one of 30 degrees (0.5) does not. A dot product of
    // zero or less goes on whatever the sine.
    if (dot > 0.0f && std::fabs(cross) < SignificantTurnSine * nextLength * edgeLength) return;

    // Bisects the angle between the way back and the way on. For an edge along (1,0) followed by
    // (0,1) the sum is (-1,1), which already points left; after a right turn the vector points
    // right and is flipped below, so that m_left stays the left end.
    Vec3f b = Unit2(Add(Unit2(next), Unit2(Scale(edge, -1.0f))));
    if (b.x == 0.0f && b.y == 0.0f) b = f.m_leftNormal; // straight back
    if (Dot2(b, f.m_leftNormal) < 0.0f) b = Scale(b, -1.0f);
    f.m_newGate = {Offset(f.m_end, b, w), Offset(f.m_end, b, -w), false};
    if (dot > 0.0f) return;
    // At 90 degrees or more the inner end stops on the corridor's side line.
    const bool leftTurn = cross > 0.0f;
    const float side = leftTurn ? w : -w;
    Vec3f inner;
    // In that 90 degree left turn with a half width of 1, the inner end moves from (-0.71,0.71) to
    // (-1,1), relative to the node.
    if (Intersections::LineVsLine2d(f.m_end, Offset(f.m_end, b, 1.0f), Offset(s, f.m_leftNormal, side),
                                    Offset(t, f.m_leftNormal, side), inner)) {
        // The intersection is solved in the plane, so the height comes from the edge's end.
        inner.z = f.m_end.z;
        (leftTurn ? f.m_newGate.m_left : f.m_newGate.m_right) = inner;
    }
}

// Makes the strip end in one left and one right corner at the last node, depending on which side
// has already come within 0.001 of it.
void DiagonalStripComputer::CloseStrip() {
    DiagonalStrip &strip = *m_strip;
    const Vec3f r = m_rawPath->GetNodePosition(m_lastEdgeIdx + 1);
    const bool leftFar = SquareDist2(m_lastLeftCorner, r) >= 1e-6f;
    const bool rightFar = SquareDist2(m_lastRightCorner, r) >= 1e-6f;
    using C = DiagonalStripCorner;
    if (leftFar && rightFar) {
        strip.PushCorner(r, C::Type_Left, 0.0f);
        strip.PushCorner(r, C::Type_Right, 0.0f);
    } else if (leftFar != rightFar) {
        const u32 farType = leftFar ? C::Type_Left : C::Type_Right;
        const u32 nearType = leftFar ? C::Type_Right : C::Type_Left;
        // Refers to the computer's own member, not to strip storage, so it stays valid when the
        // strip is resized below.
        const Vec3f &farCorner = leftFar ? m_lastLeftCorner : m_lastRightCorner;
        const u32 n = strip.GetCount();
        // The near side is already at the node but the far side's corner came after it. Near, far
        // becomes far, near, far, with the last two at the node, so the strip ends in two
        // different types.
        if (n >= 2 && strip[n - 1].m_type == farType) {
            strip.Resize(n - 2);
            strip.PushCorner(farCorner, farType, 0.0f);
            strip.PushCorner(r, nearType, 0.0f);
        } else if (n >= 1) {
            // Here the newest corner is the near one: it is set exactly on the node and the far
            // side follows it.
            strip[n - 1].m_position = r;
        }
        strip.PushCorner(r, farType, 0.0f);
    }
    const u32 n = strip.GetCount();
    if (n >= 2 && strip[n - 1].m_type == strip[n - 2].m_type)
        OSTRA_LOG_ERROR("Invalid diagonalStrip, twe two last gates should have different type.");
}

// Leaves the full radius where no opposite border lies within twice that radius. The result is 0
// only for a negative or NaN radius.
u32 DiagonalStripComputer::ComputeMaxRadius(u32 idx) {
    DiagonalStripCorner &corner = (*m_strip)[idx];
    corner.m_radius = m_maxRadius;
    Vec3f opposite;
    const u32 code = m_strip->ComputeNearestOpposite(idx, 2.0f * m_maxRadius, opposite);
    if (code == DiagonalStrip::Nearest_Found || code == DiagonalStrip::Nearest_StripExtremity) {
        // Just under half the distance keeps facing bubbles apart: two corners 0.8 from each other
        // get 0.392 each, which leaves 0.016 between them.
        corner.m_radius = 0.49f * std::sqrt(SquareDist2(corner.m_position, opposite));
        corner.m_nearestOpposite = opposite;
        corner.m_hasNearestOpposite = true;
    }
    return corner.m_radius >= 0.0f ? 1 : 0;
}

namespace {

// The corner's radius limited by the same-side corners met walking away from it by `step`: a
// bubble grows by at most half the gap from its neighbour's.
u32 SmoothRadius(DiagonalStrip &strip, u32 idx, i32 step, float reach) {
    const u32 n = strip.GetCount();
    if (n < 4 || idx == 0 || idx >= n) return 0;
    DiagonalStripCorner &corner = strip[idx];
    float r = corner.m_radius;
    for (i32 k = i32(idx) + step; k >= 1 && k <= i32(n) - 2; k += step) {
        const DiagonalStripCorner &other = strip[u32(k)];
        // End corners have radius 0 and would drag their neighbours down, so they set no limit.
        if (other.m_type != corner.m_type || other.m_radius == 0.0f) continue;
        const float d = std::sqrt(SquareDist2(corner.m_position, other.m_position));
        if (d > reach) break;
        // With a neighbour radius of 0.2 at distance 0.6 the limit is 0.2 + 0.2 = 0.4. Closer than
        // its own radius, the neighbour's radius is the limit.
        r = std::min(r, other.m_radius + std::max(0.0f, (d - other.m_radius) * 0.5f));
    }
    corner.m_radius = r;
    return 1;
}

} // namespace

u32 DiagonalStripComputer::ComputeNeighborForward(u32 idx) {
    return SmoothRadius(*m_strip, idx, -1, 3.0f * m_radius);
}
u32 DiagonalStripComputer::ComputeNeighborBackward(u32 idx) {
    return SmoothRadius(*m_strip, idx, 1, 3.0f * m_radius);
}

} // namespace Ostra
