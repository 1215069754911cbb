/*
 * Holds the working state of a circle-arc spline computation and the steps that fill it. Create
 * resets settings, failure state and lists; corner bubbles are then appended from the channel's
 * gates, with radii taken from gate widths and a radius profile. Other steps shrink one bubble's
 * radius against another's and offer start circles to a callback, using the per-section radii.
 */
#include "wendralruntime/pathfollower/circlearcsplinestate.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/pathfollower/radiusprofile.h"

#include <cmath>

namespace Ostra {

// The lists are emptied but the pool is not. Its chunk size is set only when it differs, and the
// result is false only if that call fails.
bool CircleArcSplineComputerState::Create(u32 elementsPerChunk) {
    m_margin = DefaultMargin;
    m_straightCosine = StraightCosine;
    m_failure = 0;
    m_flags = 0;
    m_bubbles.Clear();
    m_sectionRadii.Clear();
    m_spline.Clear();
    return m_bubblePool.GetSlotsPerChunk() == elementsPerChunk ||
           m_bubblePool.SetChunkSizeInSlots(elementsPerChunk);
}

void CircleArcSplineComputerState::Release() {
    m_bubblePool.Clear();
    m_bubbles.ClearAndRelease();
    m_sectionRadii.ClearAndRelease();
    m_spline.Clear();
}

// Both forms give the margin itself at a width of twice the margin, so the value does not jump.
// With a margin of 0.5, width 3 asks the profile for 2.5 and width 0.8 for 0.4.
float CircleArcSplineComputerState::CornerRadius(const RadiusProfile &profile, float w) const {
    return profile.GetRadius(w > 2.0f * m_margin ? w - m_margin : w / 2.0f);
}

void CircleArcSplineComputerState::AddCornerBubble(const Channel &channel, u32 gate, u32 side,
                                                   const RadiusProfile &profile) {
    const Gate &g = channel.GetGate(gate);
    Bubble b;
    b.m_type = IntermediaryBubble;
    if (side == 0) {
        b.m_center = g.m_leftPos;
        b.m_rotationDirection = CounterClockwise;
        // A convex border gets radius 0, so the path pivots on the gate's end point itself.
        b.m_radius = channel.IsBorderConvexAt(gate, 0) ? 0.0f : CornerRadius(profile, g.m_leftWidth);
    } else {
        b.m_center = g.m_rightPos;
        b.m_rotationDirection = Clockwise;
        b.m_radius = channel.IsBorderConvexAt(gate, 1) ? 0.0f : CornerRadius(profile, g.m_rightWidth);
    }
    m_bubbles.PushBack(b);
}

void CircleArcSplineComputerState::AddCornerBubbles(const Channel &channel, u32 first, u32 count,
                                                    const RadiusProfile &profile) {
    if (count == 0 || first >= channel.GetGateCount()) return;
    // Comparing with the remaining gates avoids the overflow that first + count could cause.
    if (count > channel.GetGateCount() - first) count = channel.GetGateCount() - first;
    const u32 kind = channel.GetGate(first).m_type;
    // The range test relies on the right-turn gate types being contiguous in the enum.
    const u32 firstSide = kind >= GateType_SmallRightTurn && kind <= GateType_RightTurnEnd ? 1u : 0u;
    AddCornerBubble(channel, first, firstSide, profile);
    // The first gate is used again for its other side, so count + 1 bubbles are added. A right
    // turn with first 4 and count 3 gives the right side of gate 4, then the left sides of 4, 5
    // and 6.
    for (u32 k = first; k < first + count; ++k)
        AddCornerBubble(channel, k, 1u - firstSide, profile);
}

// Limits b so that its circle does not enclose a's, and never enlarges it. With centres 3 apart,
// a's radius 1 and margin 0.5, the limit is 3.5: a radius of 5 drops to 3.5, one of 2 stays.
void CircleArcSplineComputerState::PropagateRadius(const Bubble &a, Bubble &b) const {
    const float dx = b.m_center.x - a.m_center.x, dy = b.m_center.y - a.m_center.y;
    float d = std::sqrt(dx * dx + dy * dy) + a.m_radius;
    d = d > m_margin ? d - m_margin : d / 2.0f;
    if (d < b.m_radius) b.m_radius = d;
}

bool CircleArcSplineComputerState::ComputeFirstTurn(const Vec3f &start, const Vec2f &startDirection,
                                                    const Vec2f &sectionDirection, float sectionLength,
                                                    u32 sectionIdx, StartAlongBubble tryStart,
                                                    void *context) {
    if (startDirection.x == 0.0f && startDirection.y == 0.0f) return false;
    // The dot product is a cosine only for unit vectors. Returning false here means no turn is
    // needed and records no failure.
    if (Bubble::Dot(startDirection, sectionDirection) >= m_straightCosine) return false;
    const float radius = sectionIdx < m_sectionRadii.GetSize() ? m_sectionRadii[sectionIdx] : 0.0f;
    const bool left = Bubble::Cross(startDirection, sectionDirection) > 0.0f;
    auto bubbleOn = [&](bool onLeft) {
        Bubble b;
        b.m_radius = radius;
        b.m_type = StartBubble;
        b.m_rotationDirection = onLeft ? CounterClockwise : Clockwise;
        // The centre lies one radius to the side of the start, so the circle leaves along the
        // start direction. From (0,0) heading (1,0) with radius 2, a left turn has its centre at
        // (0,2).
        const float sx = onLeft ? -startDirection.y : startDirection.y,
                    sy = onLeft ? startDirection.x : -startDirection.x;
        b.m_center = Vec3f{start.x + radius * sx, start.y + radius * sy, start.z};
        return b;
    };
    bool started = tryStart && tryStart(context, bubbleOn(left));
    // The opposite turn is tried only for a section of zero length.
    if (!started && sectionLength == 0.0f && tryStart) started = tryStart(context, bubbleOn(!left));
    // Only the first section records a failure; for later ones the caller just gets false. A null
    // callback counts as not started.
    if (!started && sectionIdx == 0) {
        m_failure = FailureNoStart;
        m_flags |= Flag_NoStart;
    }
    return started;
}

} // namespace Ostra
