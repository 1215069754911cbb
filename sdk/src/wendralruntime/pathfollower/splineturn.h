#pragma once

#include "wendralruntime/channel/bubble.h"

namespace Ostra {

enum SplineTurnKind : u8 {
    SplineTurn_PointToArc = 0,
    SplineTurn_ArcToArc = 1,
};

// The turn of a circle-arc spline round one bubble: how it is reached (from a point or from the
// previous arc), its two ends, the direction from the bubble's centre and the tangent point there.
// Indices are 0xFFFFFFFF while unset.
struct SplineTurn {
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    Bubble m_bubble;
    u32 m_bubbleIdx = NoIndex;
    u8 m_kind = SplineTurn_PointToArc;
    Vec3f m_startPos;
    u32 m_startIdx = NoIndex;
    Vec3f m_endPos;
    u32 m_endIdx = NoIndex;
    Vec2f m_direction;        // unit, from the bubble's centre
    Vec2f m_tangentDirection; // unit, along the segment that leaves for the next turn
    Vec3f m_tangentPoint;

    void Reset() { *this = SplineTurn(); }
    void SetBubble(const Bubble &bubble, u32 index) {
        m_bubble = bubble;
        m_bubbleIdx = index;
    }
    // Arc to arc: the two ends with their indices; the leaving direction is the one from the start
    // to the end.
    void SetArcToArc(const Vec3f &start, u32 startIdx, const Vec3f &end, u32 endIdx);
    // Point to arc: the direction from the centre to the point (zero when they coincide) and the
    // tangent point on the circle.
    void SetPointToArc(const Vec3f &position, u32 index);
    // The tangent point from the stored direction.
    void ComputeTangent();
    // The two stored directions agree within x: dot not negative and |cross| below x.
    bool IsDirectionWithin(float x) const;
};

} // namespace Ostra
