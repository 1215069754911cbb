/*
 * Casts a straight move through the sections of a channel and records where it stops, in which
 * section and why. Section k lies between gates k - 1 and k, with section 0 before the first gate
 * and the last section after the last gate. Initialize must precede each Compute, which checks the
 * start, picks a way from the gate the move aims through and lets CastForward or CastBackward step
 * m_arrivalSectionIdx from gate to gate. ComputeBorderCollision settles the final section when a
 * side border may have been crossed.
 */
#include "wendralruntime/channel/raycastinchannel.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

namespace Ostra {

namespace {

Vec2f XY(const Vec3f &v) {
    return {v.x, v.y};
}
Vec3f XYZ(const Vec2f &v) {
    return {v.x, v.y, 0.0f};
}
// Positive when v points counter-clockwise from u: (1, 0) and (0, 1) give 1.
float Cross(const Vec2f &u, const Vec2f &v) {
    return u.x * v.y - u.y * v.x;
}
Vec2f Sub(const Vec2f &a, const Vec2f &b) {
    return {a.x - b.x, a.y - b.y};
}
// P on the left of A -> B, ties broken so that swapping A and B flips the answer.
bool Left(const Vec2f &p, const Vec2f &a, const Vec2f &b) {
    return Channel::IsOnLeft(a, b, p);
}

} // namespace

void RayCastInChannel::Clear() {
    m_channel = nullptr;
    m_startPos = {0.0f, 0.0f};
    m_startSectionIdx = 0;
    m_maxMove = {0.0f, 0.0f};
    m_arrivalPos = {0.0f, 0.0f};
    m_arrivalSectionIdx = ~0u;
    m_result = RayCastInChannel_NotInitialized;
}

void RayCastInChannel::Initialize(const Vec2f &startPos, const Channel *channel, u32 startSectionIdx,
                                  const Vec2f &maxMove) {
    m_startPos = startPos;
    // Held as a pointer, so the channel must stay alive until Compute returns. Null is accepted
    // here and reported by ValidateStart.
    m_channel = channel;
    m_startSectionIdx = startSectionIdx;
    m_maxMove = maxMove;
    m_arrivalPos = startPos;
    m_arrivalSectionIdx = ~0u;
    // The one state ValidateStart lets through, so a second Compute without a new Initialize
    // changes nothing.
    m_result = RayCastInChannel_NotComputed;
}

bool RayCastInChannel::ValidateStart() {
    if (m_result != RayCastInChannel_NotComputed) return false;
    if (!m_channel || m_channel->GetGateCount() < 2) {
        OSTRA_LOG_ERROR("m_channel is not valid");
        m_result = RayCastInChannel_InvalidChannel;
        return false;
    }
    const u32 gateCount = m_channel->GetGateCount();
    // An index equal to the gate count is valid: 4 gates separate 5 sections, numbered 0 to 4.
    if (m_startSectionIdx > gateCount) {
        OSTRA_LOG_ERROR("m_startSectionIdx is not valid");
        m_result = RayCastInChannel_InvalidStartSection;
        return false;
    }
    u32 flags = 0, neighbourFlags = 0;
    if (m_channel->IsInsideSection(m_startPos, m_startSectionIdx, flags)) return true;
    // The flags tell on which side of the section the point lies, so one neighbour at most is
    // tried, and the index checks keep it within the sections.
    if ((flags & Channel::Section_Behind) && m_startSectionIdx > 0) {
        if (m_channel->IsInsideSection(m_startPos, m_startSectionIdx - 1, neighbourFlags)) {
            --m_startSectionIdx;
            return true;
        }
    } else if ((flags & Channel::Section_Beyond) && m_startSectionIdx < gateCount &&
               m_channel->IsInsideSection(m_startPos, m_startSectionIdx + 1, neighbourFlags)) {
        ++m_startSectionIdx;
        return true;
    }
    m_result = RayCastInChannel_StartOutsideSection;
    return false;
}

void RayCastInChannel::Compute() {
    if (!ValidateStart()) return;
    const u32 gateCount = m_channel->GetGateCount();
    m_arrivalSectionIdx = m_startSectionIdx;
    m_arrivalPos = {m_startPos.x + m_maxMove.x, m_startPos.y + m_maxMove.y};
    // The outermost sections have a gate on one side only, so there is one way to walk.
    if (m_startSectionIdx == 0) return CastForward();
    if (m_startSectionIdx == gateCount) return CastBackward();
    const Gate &exit = m_channel->GetGate(m_startSectionIdx);
    const Gate &entry = m_channel->GetGate(m_startSectionIdx - 1);
    const Vec2f &s = m_startPos, &t = m_arrivalPos;
    // The move aims through the exit when its line passes between the posts. From (0, 0) to (1,
    // 0), with the right post at (2, -1) and the left at (2, 1), only the left post is on the
    // left, so the cast goes forward. Walking back, the entry gate's posts change sides, hence the
    // exchanged test.
    if (!Left(s, t, XY(exit.m_rightPos)) && Left(s, t, XY(exit.m_leftPos))) return CastForward();
    if (!Left(s, t, XY(entry.m_leftPos)) && Left(s, t, XY(entry.m_rightPos))) return CastBackward();
    ComputeBorderCollision();
}

void RayCastInChannel::ComputeBorderCollision() {
    const u32 gateCount = m_channel->GetGateCount();
    const u32 k = m_arrivalSectionIdx;
    // An outermost section uses its single gate as both entry and exit. Its borders then have zero
    // length, both cross products are 0 and the result is Arrived.
    const Gate &entry = m_channel->GetGate(k == 0 ? 0 : k - 1);
    const Gate &exit = m_channel->GetGate(k < gateCount ? k : gateCount - 1);
    const Vec2f el = XY(entry.m_leftPos), er = XY(entry.m_rightPos);
    // A positive cross product puts the arrival outside a border. For er = (0, -1), xr = (4, -1)
    // and an arrival at (2, -3) it is (-4)(-2) - 0 = 8, a right collision. The right border is
    // tested first and wins when both tests hold.
    const Vec2f xl = XY(exit.m_leftPos), xr = XY(exit.m_rightPos);
    Vec3f crossing;
    // Inside a turn the border on the turn's side is its bubble, which this cast does not see.
    if (entry.m_type != GateType_RightTurnStart && entry.m_type != GateType_RightTurnInterm &&
        Cross(Sub(er, xr), Sub(m_arrivalPos, xr)) > 0.0f) {
        if (Intersections::ComputeSegmentVsSegmentIntersection2d(XYZ(xr), XYZ(er), XYZ(m_arrivalPos),
                                                                 XYZ(m_startPos), crossing))
            m_arrivalPos = {crossing.x, crossing.y};
        m_result = RayCastInChannel_CollisionRightBorder;
        return;
    }
    if (entry.m_type != GateType_LeftTurnStart && entry.m_type != GateType_LeftTurnInterm &&
        Cross(Sub(xl, el), Sub(m_arrivalPos, el)) > 0.0f) {
        if (Intersections::ComputeSegmentVsSegmentIntersection2d(XYZ(el), XYZ(xl), XYZ(m_arrivalPos),
                                                                 XYZ(m_startPos), crossing))
            m_arrivalPos = {crossing.x, crossing.y};
        m_result = RayCastInChannel_CollisionLeftBorder;
        return;
    }
    m_result = RayCastInChannel_Arrived;
}

bool RayCastInChannel::ClipAgainstPolyline(bool endPolyline) {
    const Array<Vec2f> &polyline =
        endPolyline ? m_channel->m_postChannelPolyline : m_channel->m_preChannelPolyline;
    Vec3f crossing;
    // Without a crossing neither arrival nor result changes, so the caller still has to set the
    // result.
    if (!Channel::FirstCrossingWithPolyline(XYZ(m_startPos), XYZ(m_arrivalPos), polyline, crossing))
        return false;
    m_arrivalPos = {crossing.x, crossing.y};
    m_result =
        endPolyline ? RayCastInChannel_CollisionEndExtremity : RayCastInChannel_CollisionStartExtremity;
    return true;
}

void RayCastInChannel::CastForward() {
    const u32 gateCount = m_channel->GetGateCount();
    auto exitOf = [&](u32 k) -> const Gate & {
        return m_channel->GetGate(k < gateCount ? k : gateCount - 1);
    };
    const Vec2f &s = m_startPos;
    // A reference, so ComputeBorderCollision sees the section the walk has reached.
    u32 &k = m_arrivalSectionIdx;
    while (true) {
        const Gate &x = exitOf(k);
        // Left of the line from right post to left post is the near side of the gate, so the move
        // ends in this section. In section 0 the polyline before the channel may still cut it
        // short.
        if (Left(m_arrivalPos, XY(x.m_rightPos), XY(x.m_leftPos))) {
            if (k != 0 || !ClipAgainstPolyline(false)) m_result = RayCastInChannel_Arrived;
            return;
        }
        if (k == gateCount) break;
        ++k;
        const Gate &next = exitOf(k);
        // The move's line misses the gap of the new section's exit, so the move either ends in
        // that section or meets one of its sides.
        if (!Left(m_arrivalPos, s, XY(next.m_rightPos)) || Left(m_arrivalPos, s, XY(next.m_leftPos)))
            return ComputeBorderCollision();
    }
    // Past the last gate, a move that misses the end polyline has arrived, which
    // ComputeBorderCollision reports for this section.
    if (!ClipAgainstPolyline(true)) ComputeBorderCollision();
}

void RayCastInChannel::CastBackward() {
    const u32 gateCount = m_channel->GetGateCount();
    const Vec2f &s = m_startPos;
    u32 &k = m_arrivalSectionIdx;
    while (k > 0) {
        const Gate &e = m_channel->GetGate(k - 1);
        // The posts are exchanged against CastForward, because the near side is now the one beyond
        // the gate.
        if (Left(m_arrivalPos, XY(e.m_leftPos), XY(e.m_rightPos))) {
            if (k != gateCount || !ClipAgainstPolyline(true)) m_result = RayCastInChannel_Arrived;
            return;
        }
        --k;
        // Section 0 has no entry gate, and k - 1 would wrap round to the largest u32.
        if (k == 0) break;
        const Gate &previous = m_channel->GetGate(k - 1);
        if (!Left(m_arrivalPos, s, XY(previous.m_leftPos)) || Left(m_arrivalPos, s, XY(previous.m_rightPos)))
            return ComputeBorderCollision();
    }
    if (!ClipAgainstPolyline(false)) ComputeBorderCollision();
}

} // namespace Ostra
