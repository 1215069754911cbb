/*
 * Measures, for both ends of each gate, how near the opposite border comes to that end, and stores
 * the result in the gate as its left or right width. ComputeWidths loops over the gates;
 * ComputeWidth starts from the gate's own length and walks forward, then backward, shrinking the
 * best distance until the view closes or the gates are too far to improve it. Gate positions are
 * read but not changed, so the order of the gates does not matter.
 */
#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/visibilityfunnel.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cmath>

namespace Ostra {

namespace {

Vec2f XY(const Vec3f &v) {
    return {v.x, v.y};
}

float SquareDistanceToSegment(const Vec2f &p, const Vec2f &a, const Vec2f &b) {
    const float length = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    if (length == 0.0f) return (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
    return Intersections::SquareDistancePointSegment2d(p, a, b, length);
}

// The inner segments of a polyline: all but its first and last.
void MeasureInnerSegments(const Vec2f &origin, const Array<Vec2f> &polyline, float &best) {
    // Five points measure segments 1-2 and 2-3; fewer than four measure nothing.
    for (uptr i = 2; i + 1 < polyline.GetSize(); ++i) {
        const float d = SquareDistanceToSegment(origin, polyline[i - 1], polyline[i]);
        best = d < best ? d : best;
    }
}

} // namespace

float Channel::ComputeWidth(u32 g, u32 side) const {
    const u32 n = GetGateCount();
    const bool fromLeft = side == 0;
    const auto own = [fromLeft](const Gate &gate) { return XY(fromLeft ? gate.m_leftPos : gate.m_rightPos); };
    const auto opposite = [fromLeft](const Gate &gate) {
        return XY(fromLeft ? gate.m_rightPos : gate.m_leftPos);
    };
    const Vec2f origin = own(m_gates[g]);
    const Vec2f across = opposite(m_gates[g]);
    // Distances stay squared until the return. The gate's own length is the first candidate, so no
    // width exceeds it.
    float best =
        (across.x - origin.x) * (across.x - origin.x) + (across.y - origin.y) * (across.y - origin.y);

    for (int direction = 1; direction >= -1; direction -= 2) {
        VisibilityFunnel funnel;
        funnel.Initialize(origin);
        // Looking forward the left border bounds the counter-clockwise side; looking back, the other.
        const bool leftIsCounterClockwise = direction > 0;
        bool reachedEnd = true;
        // The index is signed so that the backward walk can step to -1 and stop.
        for (i64 k = i64(g) + direction; k >= 0 && k < i64(n); k += direction) {
            const Gate &gate = m_gates[uptr(k)];
            const Gate &previous = m_gates[uptr(k - direction)];
            const float segment = SquareDistanceToSegment(origin, opposite(previous), opposite(gate));
            best = segment < best ? segment : best;
            const u32 leftSide = leftIsCounterClockwise ? VisibilityFunnel::Side_CounterClockwise
                                                        : VisibilityFunnel::Side_Clockwise;
            // Relies on the funnel's two side constants being 0 and 1.
            const u32 rightSide = 1 - leftSide;
            // A gate farther than the best ends the walk whatever the funnel says: no update for it.
            const float gateDistance =
                SquareDistanceToSegment(origin, XY(gate.m_leftPos), XY(gate.m_rightPos));
            if (gateDistance > best ||
                funnel.AddDirection(XY(gate.m_leftPos), leftSide) != VisibilityFunnel::Result_Visible ||
                funnel.AddDirection(XY(gate.m_rightPos), rightSide) != VisibilityFunnel::Result_Visible) {
                reachedEnd = false;
                break;
            }
        }
        // The polyline beyond the last gate in this direction counts only if the view stayed open
        // all the way there.
        if (reachedEnd)
            MeasureInnerSegments(origin, direction > 0 ? m_postChannelPolyline : m_preChannelPolyline, best);
    }
    return std::sqrt(best);
}

u32 Channel::ComputeWidths() {
    const u32 n = GetGateCount();
    if (n == 0) return 0;
    for (u32 g = 0; g < n; ++g) {
        m_gates[g].m_leftWidth = ComputeWidth(g, 0);
        m_gates[g].m_rightWidth = ComputeWidth(g, 1);
    }
    return 1;
}

} // namespace Ostra
