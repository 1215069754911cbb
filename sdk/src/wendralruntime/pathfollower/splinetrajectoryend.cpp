/*
 * Finds where the validated stretch of the live path ends in the bot's channel and pulls the
 * spline's restart position back to that place. GetValidatedEnd turns the path's upper validity
 * bound into a channel section, and the other two methods take such a position as input.
 * CutTargetAtChannelEnd intersects the spline with the gate there, so the restart position has to
 * be chosen before it runs. Where no usable crossing is found, the record's state drops to
 * SplineState_NeedsTarget.
 */
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/pathfollower/splinetrajectory.h"
#include "wendralruntime/world/bot.h"

#include <cmath>

namespace Ostra {

namespace {

// Slack in distance along an arc, applied to crossings just behind its start and just past its
// end.
constexpr float SplineEndGateTolerance = 0.01f;

// The distance along the section of its first crossing with the gate segment.
bool SplineEndGateCrossing(const CircleArcSplineSection &section, const Vec3f &left, const Vec3f &right,
                           float &distance) {
    if (section.IsStraight()) {
        Vec3f at;
        if (!Intersections::ComputeSegmentVsSegmentIntersection2d(section.m_startPos, section.m_endPos, left,
                                                                  right, at))
            return false;
        distance = section.GetDistanceFromStart(at);
        return true;
    }
    // The whole circle is intersected first. The two roots are parameters along the gate, so a
    // value outside 0 to 1 lies beyond the gate's ends; the arc's own extent is checked
    // afterwards.
    const SegmentVsDiskData disk(left, right, section.m_bubble.m_center, section.m_bubble.m_radius);
    if (disk.m_kind == 0 || disk.m_l2 == 0.0f) return false;
    // A negative delta is raised to 0 to keep the root real; both parameters then coincide.
    const float root = 0.5f * std::sqrt(disk.m_delta > 0.0f ? disk.m_delta : 0.0f);
    const float ts[2] = {(disk.m_t - root) / disk.m_l2, (disk.m_t + root) / disk.m_l2};
    const float full = 2.0f * 3.14159265f * section.m_bubble.m_radius;
    bool found = false;
    for (float t : ts) {
        if (t < 0.0f || t > 1.0f) continue;
        float d = section.GetDistanceFromStart(disk.PointAt(t));
        // Without this wrap, a crossing a hair before the start would count as almost a full turn
        // away and be dropped. With radius 1 the circle is about 6.283 long, so a distance of 6.28
        // becomes 0.
        if (d > full - SplineEndGateTolerance) d = 0.0f; // just behind the start
        // For an arc of length 2, a crossing at 2.005 is kept and clamped to 2, while one at 2.02
        // is skipped.
        if (d > section.m_length + SplineEndGateTolerance) continue;
        if (d > section.m_length) d = section.m_length;
        // A gate can cut the circle twice; the crossing met first along the arc wins.
        if (!found || d < distance) distance = d;
        found = true;
    }
    return found;
}

// The section index may equal the gate count, because n gates separate n + 1 sections: 0 lies
// before the first gate and n past the last.
bool SplineEndIsValid(const SplineChannelPosition &end) {
    const ChannelArray *array = end.m_channelArray.Get();
    return array && end.m_channelIdx < array->m_channels.GetSize() && array->m_channels[end.m_channelIdx] &&
           end.m_sectionIdx <= array->m_channels[end.m_channelIdx]->GetGateCount();
}

} // namespace

// The output is reset first, so a false return leaves an empty position, which SplineEndIsValid
// rejects.
bool SplineTrajectory::GetValidatedEnd(SplineChannelPosition &end) const {
    end = SplineChannelPosition();
    const Bot *bot = GetBot();
    if (!bot || !bot->m_livePath.GetPath()) return false;
    const PositionOnPath &upper = bot->m_livePath.m_validityInterval.m_upperBound;
    if (upper.GetOnPathStatus() == OnPathStatus_Undefined) return false;
    ChannelSectionPtr at;
    if (!at.SetFromPositionOnPath(upper)) return false;
    const Channel &channel = *at.m_channelArray->m_channels[u32(at.m_channelIndex)];
    u32 section = u32(at.m_sectionIndex);
    // A bound on a path node lies on that node's gate, which the section search counts as inside
    // the section before it: the validated stretch still runs up to the gate, so the bot is at its
    // end only once past it. At the path's last node that gate is the channel's last one.
    if (upper.GetOnPathStatus() == OnPathStatus_OnPathNode &&
        upper.GetIndex() >= channel.m_firstAggregatePathEdgeIdx) {
        // With a first edge index of 4, a bound on node 6 gives gate 2 and so section 3, the one
        // behind that gate.
        const u32 gate = upper.GetIndex() - channel.m_firstAggregatePathEdgeIdx;
        if (gate < channel.GetGateCount()) section = gate + 1;
    }
    end.m_channelArray = at.m_channelArray;
    end.m_channelIdx = u32(at.m_channelIndex);
    end.m_sectionIdx = section;
    return true;
}

bool SplineTrajectory::IsBotPastValidatedEnd(const SplineChannelPosition &end) const {
    const Bot *bot = GetBot();
    if (!bot || !SplineEndIsValid(end) || !IsBotChannelPositionValid()) return false;
    const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
    // Indices are comparable only within one channel array, so a bot placed in another array is
    // not past the end, whatever its indices.
    return at.m_channelArray.Get() == end.m_channelArray.Get() &&
           u32(at.m_channelIndex) == end.m_channelIdx && u32(at.m_sectionIndex) >= end.m_sectionIdx;
}

void SplineTrajectory::CutTargetAtChannelEnd(const SplineChannelPosition &end) {
    if (m_record.m_state != SplineState_EndReached) return;
    const Bot *bot = GetBot();
    // The unset index needs its own test: as the largest u32 it would pass the comparison that
    // follows.
    if (!bot || !SplineEndIsValid(end) || m_restart.m_section.m_endChannelSectionIdx == 0xFFFFFFFFu ||
        m_restart.m_section.m_endChannelSectionIdx < end.m_sectionIdx) {
        m_record.m_state = SplineState_NeedsTarget;
        return;
    }
    const Channel &channel = *end.m_channelArray->m_channels[end.m_channelIdx];
    const u32 n = channel.GetGateCount(), c = end.m_sectionIdx;
    if (n == 0) {
        m_record.m_state = SplineState_NeedsTarget;
        return;
    }
    // The gate the validated stretch ends on: inside a section, the one through the bound's
    // projection between the section's two gates.
    Gate cut = channel.GetGate(c == 0 ? 0 : c - 1);
    // Section 0 uses the first gate and section n the last one as they are; only a section between
    // two gates needs an interpolated cut.
    if (c != 0 && c != n) {
        const Gate &a = channel.GetGate(c - 1), &b = channel.GetGate(c);
        const Vec3f p = bot->m_livePath.m_validityInterval.m_upperBound.GetPosition();
        const float dx = b.m_pathPos.x - a.m_pathPos.x, dy = b.m_pathPos.y - a.m_pathPos.y;
        const float l2 = dx * dx + dy * dy;
        // Projects the bound onto the line between the gates' path points. For points at x 0 and
        // 10 and a bound at x 4, t is 40 / 100 = 0.4. Coinciding points give t 0, which is gate a.
        const float t = l2 > 0.0f ? ((p.x - a.m_pathPos.x) * dx + (p.y - a.m_pathPos.y) * dy) / l2 : 0.0f;
        auto lerp = [t](const Vec3f &u, const Vec3f &v) {
            return Vec3f{u.x + (v.x - u.x) * t, u.y + (v.y - u.y) * t, u.z + (v.z - u.z) * t};
        };
        cut.m_leftPos = lerp(a.m_leftPos, b.m_leftPos);
        cut.m_rightPos = lerp(a.m_rightPos, b.m_rightPos);
        cut.m_pathPos = lerp(a.m_pathPos, b.m_pathPos);
    }

    const CircleArcSpline &spline = m_record.m_spline;
    const PositionOnCircleArcSpline &current = m_record.m_projected;
    const u32 last = m_restart.m_position.m_sectionIdx;
    if (!current.IsValid() || last >= spline.GetSectionCount()) {
        m_record.m_state = SplineState_NeedsTarget;
        return;
    }
    // Walks from the bot's section to the restart position's, so the first crossing ahead is the
    // one used.
    for (u32 i = current.m_sectionIdx; i <= last; ++i) {
        const CircleArcSplineSection &section = spline.GetSection(i);
        // A spline section ending in a channel section before c stops short of the cut.
        if (section.m_endChannelSectionIdx < c) continue;
        float d = 0.0f;
        if (!SplineEndGateCrossing(section, cut.m_leftPos, cut.m_rightPos, d)) continue;
        PositionOnCircleArcSpline crossing;
        crossing.m_spline = &spline;
        crossing.m_sectionIdx = i;
        crossing.SetSection(&section);
        crossing.MoveOnSection(d);
        float toCrossing = 0.0f, toTarget = 0.0f;
        // The cut may only shorten the way: a crossing at 5 with the restart position at 3 is
        // refused, as is one whose distance cannot be computed.
        if (!current.ComputeDistanceTo(crossing, toCrossing) ||
            !current.ComputeDistanceTo(m_restart.m_position, toTarget) || toCrossing > toTarget) {
            m_record.m_state = SplineState_NeedsTarget;
            return;
        }
        const BotConfig *config = bot->GetConfig();
        // The state stays SplineState_EndReached on this way out.
        if (config && config->m_endSwitch == 1) {
            // The bot goes on to the spline's end: nothing is cut.
            m_restart.Clear();
            return;
        }
        // Follows the move from the section's start to the crossing, straight or round the bubble,
        // to learn which channel section the crossing lies in.
        u32 gate = section.m_startChannelSectionIdx;
        const Vec2f from{section.m_startPos.x, section.m_startPos.y},
            to{crossing.m_position.x, crossing.m_position.y};
        const bool located =
            section.IsStraight()
                ? channel.GetSectionFromMove(from, section.m_startChannelSectionIdx, to, gate)
                : channel.GetSectionFromArcMove(section.m_bubble, from, section.m_startChannelSectionIdx, to,
                                                gate);
        if (!located) {
            m_record.m_state = SplineState_NeedsTarget;
            return;
        }
        // The restart data is replaced only after the checks have passed, so the failing exits
        // leave it untouched. Position, section copy, gate and point must change together to
        // describe the same place.
        m_restart.m_position = crossing;
        m_restart.m_section = section;
        m_restart.m_gate = gate;
        m_restart.m_mode = CircleArcPosition_Inside;
        m_restartChannelPos.m_sectionIdx = gate;
        m_restartPoint = crossing.m_position;
        return;
    }
    // Reached when no section up to the restart position crosses the cut.
    m_record.m_state = SplineState_NeedsTarget;
}

} // namespace Ostra
