/*
 * Turns a start, an end and the channel between them into one spline of arcs and straights per
 * radius profile. The channel's gates become an array of bubbles, which string pulling reduces to
 * the corners the path touches; this part is shared by the profiles. For each profile the corners
 * become a list of turns, enlarged when the profile has radii, and the list is assembled into
 * sections. Initialize must come before Compute, and the turn list is scratch memory reused from
 * one profile to the next. Validate checks finished splines against the requested ends and the
 * channel.
 */
#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"

#include "wendralruntime/channel/circlearccangoinchannel.h"
#include "wendralruntime/channel/cornerfunnel.h"
#include "wendralruntime/channel/raycastinchannel.h"
#include "wendralruntime/channel/stringpuller.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/pathfollower/circlearcsplinecomputerlog.h"

#include <cmath>

namespace Ostra {

namespace {

// Altitude is left out, here and in the checks that use this distance.
float SplineComputerDistance2d(const Vec3f &a, const Vec3f &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

bool SplineComputerIsZero(const Vec2f &v) {
    return v.x == 0.0f && v.y == 0.0f;
}

float SplineComputerSquaredDistanceToSegment(const Vec2f &p, const Vec2f &a, const Vec2f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l2 = dx * dx + dy * dy;
    // The projection is clamped to the segment, so beyond an end the distance is to that end. A
    // segment of zero length takes t = 0 and gives the distance to a.
    float t = l2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

} // namespace

CircleArcSplineComputer::CircleArcSplineComputer() {
    m_turnPool.SetChunkSizeInSlots(TurnsPerChunk);
}

CircleArcSplineComputer::~CircleArcSplineComputer() {
    m_turnList.Clear();
    m_outputs.ClearAndRelease();
    m_inputDumper = nullptr;
    m_turnPool.Clear();
}

// Reads the start position's channel; ComputeSplines refuses an end position in another channel,
// so this one serves both ends. Null when the array is absent or the index lies past its channels.
const Channel *CircleArcSplineComputer::GetChannel() const {
    const ChannelArray *array = m_startChannelPos.m_channelArray.Get();
    if (!array || m_startChannelPos.m_channelIdx >= array->m_channels.GetSize()) return nullptr;
    return array->m_channels[m_startChannelPos.m_channelIdx].Get();
}

void CircleArcSplineComputer::Initialize(const SplineComputationConfig *config, const Vec3f &startPos,
                                         const SplineChannelPosition &startChannelPos, const Vec3f &endPos,
                                         const SplineChannelPosition &endChannelPos) {
    // Results of the previous computation are dropped here, so outputs must be read before the
    // next Initialize. The tangents at both ends are not among the arguments and keep their
    // values. The configuration is kept as a pointer and has to stay alive through Compute.
    m_turnList.Clear();
    m_outputs.Resize(0);
    if (m_displayListManager) {
        m_displayGroupName = "SplineComputer - ";
        m_displayNamePrefix = "";
    }
    m_config = config;
    m_startChannelPos = startChannelPos;
    m_endChannelPos = endChannelPos;
    m_startPos = startPos;
    m_endPos = endPos;
    m_widthMargin = 0.01f;
    SetDisplayColors();
}

void CircleArcSplineComputer::Clear() {
    m_turnList.Clear();
    m_outputs.Resize(0);
}

u32 CircleArcSplineComputer::Compute() {
    if (!m_config) return CircleArcSplineComputer_Failed_InvalidInputs;
    const float a = m_config->m_maxFirstAndLastTurnAngle, t = m_config->m_angleTolerance;
    m_sinAngleTolerance = std::sin(t * 0.017453292f);
    // The sectors bound the directions allowed for the first and last turn. Once the largest angle
    // plus the tolerance reaches 360 degrees there is nothing left to forbid: with a tolerance of
    // 10, an angle of 190 gives 350 > 190 and sectors, an angle of 350 gives none. A zero tangent
    // also leaves its end without one.
    const bool sectors = 360.0f - t > a;
    m_startSectorActive =
        sectors && m_startTangent.x * m_startTangent.x + m_startTangent.y * m_startTangent.y > 0.0f;
    m_endSectorActive = sectors && m_endTangent.x * m_endTangent.x + m_endTangent.y * m_endTangent.y > 0.0f;
    if (sectors) {
        // The limits are the tangent turned either way by the largest angle less the tolerance.
        // Both turns share the cosine and differ in the sign of the sine: for a tangent (1, 0) and
        // 90 degrees, +s gives (0, 1), the counter-clockwise limit, and -s gives (0, -1).
        const float theta = (a - t) * 0.017453292f, c = std::cos(theta), s = std::sin(theta);
        const auto turn = [c](const Vec2f &v, float sn) {
            return Vec2f{v.x * c - v.y * sn, v.x * sn + v.y * c};
        };
        m_startLimitClockwise = turn(m_startTangent, -s);
        m_startLimitCounterClockwise = turn(m_startTangent, s);
        m_endLimitCounterClockwise = turn(m_endTangent, s);
        m_endLimitClockwise = turn(m_endTangent, -s);
    }
    // Held for the call: the owner may drop it meanwhile.
    const Ptr<SplineInputBlobDumper> dumper = m_inputDumper;
    m_turnList.Clear();
    m_outputs.Resize(0);
    m_isComputing = true;
    u32 warnings = 0;
    u32 result = ComputeSplines(warnings);
    m_isComputing = false;
    if (m_validateResults) {
        // Outputs were emptied above, so after an early failure there are none and the loop does
        // not run. A profile that already failed has an empty spline, so its own code is replaced
        // by the invalid spline one as well.
        const u32 count = u32(m_config->m_radiusProfiles.m_profiles.GetSize());
        for (u32 i = 0; i < count && i < m_outputs.GetSize(); ++i)
            if (!Validate(m_outputs[i], m_outputs[i].m_result, m_outputs[i].m_warnings, true)) {
                m_outputs[i].m_result = CircleArcSplineComputer_Failed_InvalidSpline;
                result = CircleArcSplineComputer_Failed_InvalidSpline;
            }
    }
    const bool computed =
        result == CircleArcSplineComputer_Success || result == CircleArcSplineComputer_Warning;
    // The warning mask is consulted only when the result mask is not zero: a dumper with just a
    // warning mask gets nothing.
    if (dumper && dumper->m_resultMask != 0) {
        DumpInputsIfRequested(*dumper, result, warnings);
    } else if (m_displayListManager && computed) {
        // For the log messages alone.
        for (u32 i = 0; i < m_outputs.GetSize(); ++i)
            Validate(m_outputs[i], m_outputs[i].m_result, m_outputs[i].m_warnings, true);
    }
    return result;
}

// Masks are tested as bits against the result and the warnings gathered over the profiles. A
// computation that matches neither but reports success is still dumped when one of its splines
// does not validate. Either way there is at most one dump per call.
void CircleArcSplineComputer::DumpInputsIfRequested(SplineInputBlobDumper &dumper, u32 result, u32 warnings) {
    if ((result & dumper.m_resultMask) != 0 || (warnings & dumper.m_warningMask) != 0) {
        dumper.Dump(*this);
        return;
    }
    if (result != CircleArcSplineComputer_Success && result != CircleArcSplineComputer_Warning) return;
    for (u32 i = 0; i < m_outputs.GetSize(); ++i)
        if (!Validate(m_outputs[i], m_outputs[i].m_result, m_outputs[i].m_warnings, true)) {
            dumper.Dump(*this);
            return;
        }
}

bool CircleArcSplineComputer::IsStartChannelPositionValid(const SplineChannelPosition &p) const {
    const ChannelArray *array = p.m_channelArray.Get();
    if (!array || p.m_channelIdx >= array->m_channels.GetSize()) return false;
    const Channel *channel = array->m_channels[p.m_channelIdx].Get();
    // The gate count itself is a valid section index: gates separate sections, so 3 gates bound
    // sections 0 to 3.
    return channel && p.m_sectionIdx <= channel->GetGateCount();
}

u32 CircleArcSplineComputer::ComputeSplines(u32 &warnings) {
    if (!IsStartChannelPositionValid(m_startChannelPos) || !IsStartChannelPositionValid(m_endChannelPos))
        return CircleArcSplineComputer_Failed_InvalidInputs;
    const Channel *channel = GetChannel();
    const Channel *endChannel =
        m_endChannelPos.m_channelArray->m_channels[m_endChannelPos.m_channelIdx].Get();
    // The path runs forward through a single channel. Both positions must name the same channel
    // object, and the end may share the start's section but not precede it.
    if (channel != endChannel || m_endChannelPos.m_sectionIdx < m_startChannelPos.m_sectionIdx)
        return CircleArcSplineComputer_Failed_InvalidInputs;
    if (m_displayListManager) DisplayInputs();

    u32 overall = CircleArcSplineComputer_Success;
    if (!BuildBubbleArray(m_bubbleArray)) {
        overall = CircleArcSplineComputer_Failed_BubbleArrayBuildError;
    } else if (!ComputeStringPulledBubbleList(m_bubbleArray, m_stringPulled)) {
        overall = CircleArcSplineComputer_Failed_StringPullerError;
    } else {
        const Array<RadiusProfile> &profiles = m_config->m_radiusProfiles.m_profiles;
        // One output per profile at the same index, whatever its result, so callers can match them
        // by position.
        if (!m_outputs.Resize(profiles.GetSize())) {
            overall = CircleArcSplineComputer_Failed_TurnListConstructionError;
        } else {
            for (u32 i = 0; i < profiles.GetSize(); ++i) {
                if (m_displayListManager) {
                    m_displayNamePrefix = profiles[i].m_name;
                    m_displayNamePrefix += " - ";
                }
                ComputeSplineForProfile(profiles[i], m_outputs[i]);
                if (m_displayListManager) {
                    m_displayNamePrefix = "";
                    DisplayResult(profiles[i].m_name.CStr(), m_outputs[i].m_result, m_outputs[i].m_warnings);
                }
                const u32 r = m_outputs[i].m_result;
                // The first result other than success is kept, and a later failure replaces it,
                // but a later success or warning does not. Warning then success stays a warning,
                // warning then failure becomes the failure, and after two failures the second is
                // reported.
                if (overall == CircleArcSplineComputer_Success ||
                    (r != CircleArcSplineComputer_Success && r != CircleArcSplineComputer_Warning))
                    overall = r;
                warnings |= m_outputs[i].m_warnings;
            }
        }
    }
    if (m_displayListManager && overall != CircleArcSplineComputer_Failed_InvalidInputs)
        DisplayResult("Overall", overall, warnings);
    m_bubbleArray.m_bubbles.Clear();
    m_stringPulled.Clear();
    return overall;
}

void CircleArcSplineComputer::ComputeSplineForProfile(const RadiusProfile &profile,
                                                      CircleArcSplineComputerOutput &output) {
    // The raw list is built anew for each profile because enlarging changes the turns in place;
    // BuildRawTurnList appends, so the list must be empty first.
    m_turnList.Clear();
    output.m_spline.Clear();
    output.m_result = CircleArcSplineComputer_Success;
    output.m_warnings = 0;
    u32 r = BuildRawTurnList(m_stringPulled);
    if (r != CircleArcSplineComputer_Success && r != CircleArcSplineComputer_Warning) {
        output.m_result = r;
        return;
    }
    // A profile without radii keeps the raw turns, which follow the bubbles as they were pulled.
    if (!profile.m_values.IsEmpty()) {
        r = EnlargeTurnList(profile, output.m_warnings);
        if (r != CircleArcSplineComputer_Success && r != CircleArcSplineComputer_Warning) {
            output.m_result = r;
            return;
        }
        if (output.m_result == CircleArcSplineComputer_Success) output.m_result = r;
    }
    r = BuildCircleArcSpline(output.m_spline);
    // Keeps a warning from the enlargement when the assembly succeeds: warning then success leaves
    // the output at warning with its spline. A failed assembly goes on below and replaces the
    // warning.
    if ((r == CircleArcSplineComputer_Success || r == CircleArcSplineComputer_Warning) &&
        output.m_result != CircleArcSplineComputer_Success)
        return;
    output.m_result = r;
    // A failed assembly hands back no partial spline.
    if (r != CircleArcSplineComputer_Success) output.m_spline.Clear();
}

// Bubble array.

float CircleArcSplineComputer::RadiusFromWidth(float c) const {
    // Takes the margin off the width, or half the width when that is too narrow, so the result
    // stays positive for a positive width. With a margin of 0.01, a width of 1 gives 0.99 and a
    // width of 0.01 gives 0.005; at 0.02 both formulas give 0.01, so there is no jump.
    const float m = m_widthMargin;
    return m_config->GetDistanceToBorder(c > 2.0f * m ? c - m : c / 2.0f);
}

// Inline: two per gate of every stretch.
[[gnu::always_inline]] inline bool CircleArcSplineComputer::PushBubble(Array<Bubble> &bubbles,
                                                                       const Vec3f &position, float radius,
                                                                       RotationDirection rotation) {
    Bubble b;
    b.m_center = position;
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    b.m_type = IntermediaryBubble;
    return bubbles.PushBack(b);
}

bool CircleArcSplineComputer::AddGateBubbles(const Channel &channel, u32 j, Array<Bubble> &bubbles) const {
    // Left ends get counter-clockwise bubbles and right ends clockwise ones, the sense in which a
    // path rounds them. Where the border is convex at the gate, the radius is 0 and the bubble is
    // a plain point.
    const Gate &g = channel.GetGate(j);
    return PushBubble(bubbles, g.m_leftPos,
                      channel.IsBorderConvexAt(j, 0) ? 0.0f : RadiusFromWidth(g.m_leftWidth),
                      CounterClockwise) &&
           PushBubble(bubbles, g.m_rightPos,
                      channel.IsBorderConvexAt(j, 1) ? 0.0f : RadiusFromWidth(g.m_rightWidth), Clockwise);
}

// A turn's gates share their inner end, so that corner is pushed once, from the first gate,
// followed by the outer end of each gate from t to k. Three gates thus give four bubbles instead
// of six. The left test relies on the left turn types being consecutive values.
bool CircleArcSplineComputer::AddTurnBubbles(const Channel &channel, u32 t, u32 k,
                                             Array<Bubble> &bubbles) const {
    const u32 type = channel.GetGate(t).m_type;
    const bool left = type >= GateType_SmallLeftTurn && type <= GateType_LeftTurnEnd;
    const Gate &first = channel.GetGate(t);
    if (!PushBubble(bubbles, left ? first.m_leftPos : first.m_rightPos,
                    RadiusFromWidth(left ? first.m_leftWidth : first.m_rightWidth),
                    left ? CounterClockwise : Clockwise))
        return false;
    for (u32 j = t; j <= k; ++j) {
        const Gate &g = channel.GetGate(j);
        const u32 outerSide = left ? 1u : 0u;
        const float radius = channel.IsBorderConvexAt(j, outerSide)
                                 ? 0.0f
                                 : RadiusFromWidth(left ? g.m_rightWidth : g.m_leftWidth);
        if (!PushBubble(bubbles, left ? g.m_rightPos : g.m_leftPos, radius,
                        left ? Clockwise : CounterClockwise))
            return false;
    }
    return true;
}

bool CircleArcSplineComputer::BuildBubbleArray(BubbleArray &array) {
    Array<Bubble> &bubbles = array.m_bubbles;
    bubbles.Clear();
    const Channel *channel = GetChannel();
    if (!channel || channel->GetGateCount() == 0) return false;
    const u32 g = channel->GetGateCount();
    // Section s is left through gate s, so going from section 2 to section 5 crosses gates 2, 3
    // and 4: i0 is 2 and last is 4. The clamps keep i0 on an existing gate and last from wrapping
    // below 0 when the end is in section 0.
    const u32 i0 = m_startChannelPos.m_sectionIdx < g - 1 ? m_startChannelPos.m_sectionIdx : g - 1;
    const u32 e = m_endChannelPos.m_sectionIdx > 1 ? m_endChannelPos.m_sectionIdx : 1;
    if (e < i0) return false;
    const u32 last = e - 1;
    const u32 wanted = 2 * (last > i0 ? last - i0 : 0) + 4;
    if (bubbles.GetCapacity() < wanted && !bubbles.Reserve(wanted)) return false;

    // The start is pushed once per rotation direction, and the end likewise below, so the path may
    // leave or arrive on either side. The array therefore has two bubbles at each end, which the
    // radius reductions rely on.
    Bubble end;
    end.m_type = StartBubble;
    end.m_center = m_startPos;
    end.m_rotationDirection = Clockwise;
    if (!bubbles.PushBack(end)) return false;
    end.m_rotationDirection = CounterClockwise;
    if (!bubbles.PushBack(end)) return false;

    const u32 endIdx = m_endChannelPos.m_sectionIdx < g - 1 ? m_endChannelPos.m_sectionIdx : g - 1;
    // Start and end in the same section have no gate between them. Without this test, both in
    // section 0 would still push gate 0, as last is 0 there.
    if (i0 != endIdx) {
        // Each gate is consumed once: the walk moves on past every turn it finds.
        for (u32 j = i0; j <= last && j < g;) {
            u32 t = j;
            // Finds the next turn gate; the gates before it are pushed in pairs, one bubble per
            // side.
            while (t <= last && t < g &&
                   !(channel->GetGate(t).m_type >= GateType_SmallLeftTurn &&
                     channel->GetGate(t).m_type <= GateType_RightTurnEnd))
                ++t;
            for (; j < t; ++j)
                if (!AddGateBubbles(*channel, j, bubbles)) return false;
            if (t > last || t >= g) break;
            const u32 type = channel->GetGate(t).m_type;
            u32 k = t;
            // A small turn is a single gate. Other turns run to their closing gate, or to the last
            // gate of the path when the end lies inside the turn.
            if (type != GateType_SmallLeftTurn && type != GateType_SmallRightTurn) {
                const u32 closing =
                    type <= GateType_LeftTurnEnd ? GateType_LeftTurnEnd : GateType_RightTurnEnd;
                while (k < last && channel->GetGate(k).m_type != closing)
                    ++k;
            }
            if (!AddTurnBubbles(*channel, t, k, bubbles)) return false;
            j = k + 1;
        }
    }

    end.m_type = EndBubble;
    end.m_center = m_endPos;
    end.m_rotationDirection = Clockwise;
    if (!bubbles.PushBack(end)) return false;
    end.m_rotationDirection = CounterClockwise;
    if (!bubbles.PushBack(end)) return false;

    const u32 n = u32(bubbles.GetSize());
    // Positions 2 to n - 3 are the gate bubbles, without the two at each end. The second pass
    // works on radii already reduced by the first, and both can only lower them.
    if (n > 4) {
        ReduceRadiiFromStart(bubbles, 2, n - 3);
        ReduceRadiiFromEnd(bubbles, 2, n - 3);
    }
    // Comes after both reductions, when the centres and radii no longer change.
    array.BuildLocator();
    if (m_displayListManager) DisplayBubbleArray(bubbles);
    return true;
}

// Lowers radii in two passes over the bubbles a to b, seen from the start point. The first covers
// the gates in direct view of the start, until the funnel closes, and keeps circles from reaching
// across the line to the opposite side. The second compares neighbours on the same side. Bubbles
// of radius 0 are points and are left alone.
void CircleArcSplineComputer::ReduceRadiiFromStart(Array<Bubble> &bubbles, u32 a, u32 b) const {
    const u32 n = u32(bubbles.GetSize());
    if (a > b || b + 1 >= n) return;
    const float m = m_widthMargin;
    const Vec2f apex = bubbles[0].GetCenter2d();
    CornerFunnel funnel;
    funnel.Initialize(0, 3, false);
    // The first bubble of each side at or after a. They stay fixed through the pass: each bubble
    // is measured against the line from the start to the first bubble of the other side.
    u32 ccw = a, cw = a;
    while (ccw < n && bubbles[ccw].m_rotationDirection != CounterClockwise)
        ++ccw;
    while (cw < n && bubbles[cw].m_rotationDirection == CounterClockwise)
        ++cw;
    for (u32 i = a; i <= b; ++i) {
        Bubble &bubble = bubbles[i];
        const Vec2f c = bubble.GetCenter2d();
        const u32 side = bubble.m_rotationDirection == Clockwise          ? 2u
                         : bubble.m_rotationDirection == CounterClockwise ? 1u
                                                                          : 0u;
        // Positions are given relative to the start, the funnel's apex. Once the funnel closes,
        // later gates are hidden behind a corner and the line from the start no longer matters to
        // them.
        const FunnelStatus status = funnel.Update({c.x - apex.x, c.y - apex.y}, i, side);
        if (status == FunnelClosedOnRightEdge || status == FunnelClosedOnLeftEdge) break;
        if (bubble.m_radius == 0.0f) continue;
        const u32 q = bubble.m_rotationDirection == Clockwise ? ccw : cw;
        if (q >= n) continue;
        const float d2 = SplineComputerSquaredDistanceToSegment(c, apex, bubbles[q].GetCenter2d());
        // The one percent of slack also catches circles that just miss the line. The new radius
        // derives from the distance less the margin, or from half of it when it is tiny: 1 gives
        // 0.99 and 0.015 gives 0.0075, before the distance to the border is applied.
        if (d2 < 1.01f * bubble.m_radius * bubble.m_radius) {
            const float d = std::sqrt(d2);
            const float reduced = m_config->GetDistanceToBorder(d > 2.0f * m ? d - m : d / 2.0f);
            if (bubble.m_radius > reduced) bubble.m_radius = reduced;
        }
    }
    const Bubble *prev[2] = {nullptr, nullptr};
    for (u32 i = a; i <= b; ++i) {
        Bubble &bubble = bubbles[i];
        if (bubble.m_radius == 0.0f) continue;
        const u32 kind = bubble.m_rotationDirection == Clockwise ? 0u : 1u;
        if (prev[kind]) {
            // A circle whose radius reaches the distance between the centres plus the other radius
            // would contain the other circle. The margin keeps it below: with a previous radius of
            // 0.5 and centres 1 apart, this one is capped at 1.49.
            const float l =
                SplineComputerDistance2d(prev[kind]->m_center, bubble.m_center) + prev[kind]->m_radius;
            const float reduced = l > m ? l - m : l / 2.0f;
            if (reduced < bubble.m_radius) bubble.m_radius = reduced;
        }
        prev[kind] = &bubble;
    }
}

// The same two passes from the end point backwards, with the bubble after b as the apex and the
// funnel set up for the reverse order.
void CircleArcSplineComputer::ReduceRadiiFromEnd(Array<Bubble> &bubbles, u32 a, u32 b) const {
    const u32 n = u32(bubbles.GetSize());
    if (a > b || b + 1 >= n) return;
    const float m = m_widthMargin;
    const Vec2f apex = bubbles[b + 1].GetCenter2d();
    CornerFunnel funnel;
    funnel.Initialize(b + 1, 3, true);
    // Signed, because these searches and the loops below count down and must be able to pass below
    // 0 to stop.
    i64 ccw = b, cw = b;
    while (ccw >= 0 && bubbles[u32(ccw)].m_rotationDirection != CounterClockwise)
        --ccw;
    while (cw >= 0 && bubbles[u32(cw)].m_rotationDirection == CounterClockwise)
        --cw;
    for (i64 i = b; i >= a; --i) {
        Bubble &bubble = bubbles[u32(i)];
        const Vec2f c = bubble.GetCenter2d();
        const u32 side = bubble.m_rotationDirection == Clockwise          ? 2u
                         : bubble.m_rotationDirection == CounterClockwise ? 1u
                                                                          : 0u;
        const FunnelStatus status = funnel.Update({c.x - apex.x, c.y - apex.y}, u32(i), side);
        if (status == FunnelClosedOnRightEdge || status == FunnelClosedOnLeftEdge) break;
        if (bubble.m_radius == 0.0f) continue;
        const i64 q = bubble.m_rotationDirection == Clockwise ? ccw : cw;
        if (q < 0) continue;
        const float d2 = SplineComputerSquaredDistanceToSegment(c, apex, bubbles[u32(q)].GetCenter2d());
        if (d2 < 1.01f * bubble.m_radius * bubble.m_radius) {
            const float d = std::sqrt(d2);
            const float reduced = m_config->GetDistanceToBorder(d > 2.0f * m ? d - m : d / 2.0f);
            if (bubble.m_radius > reduced) bubble.m_radius = reduced;
        }
    }
    const Bubble *prev[2] = {nullptr, nullptr};
    for (i64 i = b; i >= a; --i) {
        Bubble &bubble = bubbles[u32(i)];
        if (bubble.m_radius == 0.0f) continue;
        const u32 kind = bubble.m_rotationDirection == Clockwise ? 0u : 1u;
        if (prev[kind]) {
            const float l =
                SplineComputerDistance2d(prev[kind]->m_center, bubble.m_center) + prev[kind]->m_radius;
            const float reduced = l > m ? l - m : l / 2.0f;
            if (reduced < bubble.m_radius) bubble.m_radius = reduced;
        }
        prev[kind] = &bubble;
    }
}

bool CircleArcSplineComputer::ComputeStringPulledBubbleList(const BubbleArray &bubbles,
                                                            StringPullResult &out) {
    // The puller is a member used again by later computations: it is initialized here and reset
    // once the status has been read. The result lives in out and remains after the reset.
    m_puller.Initialize(&bubbles, m_displayListManager, m_displayListManager != nullptr);
    const u32 status = m_puller.Advance(out, 0xFFFFFFFFu);
    // The shortest usable result is a start bubble, an end bubble and the one edge joining them.
    const bool ok =
        status == StringPuller::Status_Done && out.m_bubbles.GetSize() >= 2 && out.m_edges.GetSize() >= 1;
    m_puller.Reset();
    return ok;
}

// Makes one turn per pulled bubble. Turn k lies between edge k - 1, which arrives at it, and edge
// k, which leaves it; the first and last turns are points that join an edge to the tangent wanted
// at that end. Channel sections are carried along from turn to turn, so the turns have to be
// filled in order.
u32 CircleArcSplineComputer::BuildRawTurnList(const StringPullResult &pulled) {
    const u32 edgeCount = u32(pulled.m_edges.GetSize());
    if (edgeCount == 0) {
        SPLINE_COMPUTER_LOG_ERROR(387, "StringPulledBubbleList has no edge.");
        return CircleArcSplineComputer_Failed_InvalidStringPulledBubbleList;
    }
    const Channel *channel = GetChannel();
    const u32 n = u32(pulled.m_bubbles.GetSize());
    // Edges join consecutive bubbles, so 4 bubbles need 3 edges. The indexing below depends on it.
    if (n != edgeCount + 1) return CircleArcSplineComputer_Failed_TurnListConstructionError;
    for (u32 i = 0; i < n; ++i) {
        // The type follows from the place in the list and not from the pulled bubble.
        SplineTurn turn(pulled.m_bubbles[i], i == 0       ? StartBubble
                                             : i == n - 1 ? EndBubble
                                                          : IntermediaryBubble);
        turn.m_channel = channel;
        if (!m_turnList.PushBack(turn)) return CircleArcSplineComputer_Failed_TurnListConstructionError;
    }
    TurnNode *node = m_turnList.GetFirst();
    node->m_value.SetAsPoint(pulled.m_edges[0].m_start, m_startChannelPos.m_sectionIdx, m_startTangent,
                             pulled.m_edges[0].m_direction);
    for (u32 k = 1; k < edgeCount; ++k) {
        const SplineTurn &prev = node->m_value;
        node = node->m_next;
        SplineTurn &turn = node->m_value;
        const TangentEdge &in = pulled.m_edges[k - 1], &out = pulled.m_edges[k];
        u32 entrySection = 0, exitSection = 0;
        // The entry section is found by walking the straight edge from the previous turn's exit,
        // then the exit section by following the bubble from there. A point that cannot be located
        // ends the construction, as every later turn would start from a wrong section.
        if (!channel->GetSectionFromMove({prev.m_exitPos.x, prev.m_exitPos.y}, prev.m_exitSectionIdx,
                                         {in.m_end.x, in.m_end.y}, entrySection))
            return CircleArcSplineComputer_Failed_TurnListConstructionError;
        if (!FindSectionAlongBubble(turn.m_bubble, in.m_end, entrySection, out.m_start, exitSection))
            return CircleArcSplineComputer_Failed_TurnListConstructionError;
        turn.SetAsArc(in.m_end, entrySection, out.m_start, exitSection, in.m_direction, out.m_direction);
    }
    SplineTurn &lastTurn = m_turnList.GetLast()->m_value;
    // The end is a point with no sense of rotation, whichever of the two end bubbles the string
    // pulling chose.
    lastTurn.m_bubble.m_rotationDirection = UndefinedRotationDirection;
    const TangentEdge &lastEdge = pulled.m_edges[edgeCount - 1];
    lastTurn.SetAsPoint(lastEdge.m_end, m_endChannelPos.m_sectionIdx, lastEdge.m_direction, m_endTangent);
    if (m_displayListManager) DisplayTurnList("2 - Raw TurnList", m_rawTurnListDisplay);
    return CircleArcSplineComputer_Success;
}

// Assembly.

bool CircleArcSplineComputer::AppendArc(CircleArcSpline &spline, const SplineTurn &turn, const Vec3f &from,
                                        u32 fromSection) {
    // The start comes from the caller's cursor and not from the turn's entry, so consecutive
    // sections share exactly the same point.
    CircleArcSplineSection section;
    section.m_bubble = turn.m_bubble;
    section.m_startPos = from;
    section.m_startChannelSectionIdx = fromSection;
    section.m_endPos = turn.m_exitPos;
    section.m_endChannelSectionIdx = turn.m_exitSectionIdx;
    section.m_startTangent = turn.m_entryDirection;
    section.m_endTangent = turn.m_exitDirection;
    // A zero direction means that none is known, and the tangent is then derived from the section
    // itself. This needs the bubble and both ends, which is why they are filled in first.
    if (SplineComputerIsZero(section.m_startTangent)) section.ComputeStartTangent();
    if (SplineComputerIsZero(section.m_endTangent)) section.ComputeEndTangent();
    section.ComputeLength();
    const u32 count = spline.GetSectionCount();
    if (!spline.Resize(count + 1)) return false;
    spline.GetSection(count) = section;
    return true;
}

bool CircleArcSplineComputer::AppendStraight(CircleArcSpline &spline, const Vec3f &from, u32 fromSection,
                                             const Vec3f &to, u32 toSection, const Vec2f &direction) {
    // A straight is marked by its special radius and an undefined rotation; its centre is simply
    // its start. Both ends share one tangent.
    CircleArcSplineSection section;
    section.m_bubble.m_center = from;
    section.m_bubble.m_radius = CircleArcStraightRadius;
    section.m_bubble.m_rotationDirection = UndefinedRotationDirection;
    section.m_startPos = from;
    section.m_startChannelSectionIdx = fromSection;
    section.m_endPos = to;
    section.m_endChannelSectionIdx = toSection;
    section.m_startTangent = direction;
    if (SplineComputerIsZero(direction)) section.ComputeStartTangent();
    section.m_endTangent = section.m_startTangent;
    section.ComputeLength();
    const u32 count = spline.GetSectionCount();
    if (!spline.Resize(count + 1)) return false;
    spline.GetSection(count) = section;
    return true;
}

// Walks the turns with a cursor at the end of what is built so far: a straight to the turn's
// entry, then an arc to its exit when the turn has a radius. A start point, one arc and an end
// point thus give three sections: straight, arc, straight.
u32 CircleArcSplineComputer::BuildCircleArcSpline(CircleArcSpline &spline) {
    const u32 n = m_turnList.GetCount();
    if (n < 2) {
        SPLINE_COMPUTER_LOG_ERROR(729, "TurnList is not valid.");
        return CircleArcSplineComputer_Failed_CircleArcSplineBuildError;
    }
    spline.Clear();
    Vec3f cursor = m_startPos;
    u32 cursorSection = m_startChannelPos.m_sectionIdx;
    TurnNode *node = m_turnList.GetFirst();
    // A first turn with a radius is an arc that begins at the start position itself, with no
    // straight before it.
    if (node->m_value.m_bubble.m_radius > 0.0f) {
        if (!AppendArc(spline, node->m_value, cursor, cursorSection))
            return CircleArcSplineComputer_Failed_CircleArcSplineBuildError;
        cursor = node->m_value.m_exitPos;
        cursorSection = node->m_value.m_exitSectionIdx;
    }
    for (TurnNode *prev = node, *cur = node->m_next; cur != m_turnList.GetEnd();
         prev = cur, cur = cur->m_next) {
        const SplineTurn &turn = cur->m_value;
        // A straight next to an arc takes the arc's own direction, so that the tangents agree
        // exactly at the junction. Between two points the direction is left at zero and
        // AppendStraight derives it from the ends.
        const Vec2f d = turn.m_isArc            ? turn.m_entryDirection
                        : prev->m_value.m_isArc ? prev->m_value.m_exitDirection
                                                : Vec2f();
        if (!AppendStraight(spline, cursor, cursorSection, turn.m_entryPos, turn.m_entrySectionIdx, d))
            return CircleArcSplineComputer_Failed_CircleArcSplineBuildError;
        cursor = turn.m_entryPos;
        cursorSection = turn.m_entrySectionIdx;
        const float r = turn.m_bubble.m_radius;
        // NaN is tested by itself because it fails r > 0 and would otherwise pass for a point. The
        // straight radius is refused as well, since it marks straights and would make the arc read
        // as one.
        if (r > 0.0f || std::isnan(r)) {
            if (r == CircleArcStraightRadius || std::isnan(r)) {
                SPLINE_COMPUTER_LOG_ERROR(809, "Turn Bubble is not valid (r=%.2f)", double(r));
                return CircleArcSplineComputer_Failed_CircleArcSplineBuildError;
            }
            if (!AppendArc(spline, turn, cursor, cursorSection))
                return CircleArcSplineComputer_Failed_CircleArcSplineBuildError;
            cursor = turn.m_exitPos;
            cursorSection = turn.m_exitSectionIdx;
        }
    }
    if (m_displayListManager) DisplaySpline(spline);
    return CircleArcSplineComputer_Success;
}

// Channel tests.

bool CircleArcSplineComputer::FindSectionAlongBubble(const Bubble &bubble, const Vec3f &from, u32 fromSection,
                                                     const Vec3f &to, u32 &section) const {
    const Channel *channel = GetChannel();
    if (!channel) return false;
    u32 flags = 0;
    // The target is often still in the section it came from, so that is tried before any walk.
    if (fromSection <= channel->GetGateCount() &&
        channel->IsInsideSection({to.x, to.y}, fromSection, flags)) {
        section = fromSection;
        return true;
    }
    if (channel->GetSectionFromArcMove(bubble, {from.x, from.y}, fromSection, {to.x, to.y}, section))
        return true;
    // Round a corner the gates fan out from the bubble's centre, far apart at their other ends: the
    // channel's walk spends its distance on those ends. The sections whose entry gates pass by the
    // bubble are tried in order instead.
    const Vec2f centre{bubble.m_center.x, bubble.m_center.y};
    // Squared, like the distance it is compared with: a radius of 0.5 gives 0.51 * 0.51 = 0.2601.
    // Gate s - 1 is the entry to section s, and the search ends at the first gate that passes
    // farther from the centre, since the sections beyond it are no longer around this corner.
    const float reach = (bubble.m_radius + 0.01f) * (bubble.m_radius + 0.01f);
    for (u32 s = fromSection + 1; s <= channel->GetGateCount(); ++s) {
        const Gate &gate = channel->GetGate(s - 1);
        const Vec2f a{gate.m_leftPos.x, gate.m_leftPos.y}, b{gate.m_rightPos.x, gate.m_rightPos.y};
        const float length = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        if (Intersections::SquareDistancePointSegment2d(centre, a, b, length) > reach) break;
        if (channel->IsInsideSection({to.x, to.y}, s, flags)) {
            section = s;
            return true;
        }
    }
    return false;
}

bool CircleArcSplineComputer::CanGoStraight(const Vec3f &from, u32 fromSection, const Vec3f &to,
                                            u32 &arrivalSection) const {
    // A two-dimensional cast from the start point to the end. The arrival section is written
    // whatever the outcome, so it means the end's section only when the result is true.
    RayCastInChannel ray;
    ray.Clear();
    ray.Initialize({from.x, from.y}, GetChannel(), fromSection, {to.x - from.x, to.y - from.y});
    ray.Compute();
    arrivalSection = ray.m_arrivalSectionIdx;
    return ray.m_result == RayCastInChannel_Arrived;
}

bool CircleArcSplineComputer::CanGoAlongSection(const Bubble &bubble, const Vec3f &from, const Vec3f &to,
                                                u32 fromSection, u32 toSection) const {
    // A bubble of radius 0 has no arc to follow, so the move is tested as a straight line and
    // toSection is not used.
    if (bubble.m_radius == 0.0f) {
        u32 arrival = 0;
        return CanGoStraight(from, fromSection, to, arrival);
    }
    const Channel *channel = GetChannel();
    return channel && CircleArcCanGoInChannel::CanGo(*channel, bubble, from, to, fromSection, toSection);
}

// Validation.

bool CircleArcSplineComputer::Validate(const CircleArcSplineComputerOutput &output, u32 result, u32 warnings,
                                       bool quiet) const {
    // Goes from the cheap tests to the costly ones and stops at the first that fails: a spline at
    // all, a successful result, the end points, the end tangents, then every section against the
    // channel. The quiet flag silences only the errors about sections; the warnings before them
    // are logged regardless.
    const CircleArcSpline &spline = output.m_spline;
    if (spline.IsEmpty()) {
        SPLINE_COMPUTER_LOG_WARNING(2087, "Spline is empty.");
        return false;
    }
    if (result != CircleArcSplineComputer_Success && result != CircleArcSplineComputer_Warning) {
        SPLINE_COMPUTER_LOG_WARNING(2093, "Spline computation failed. The validation is skipped.");
        return false;
    }
    const CircleArcSplineSection &first = spline.GetSection(0);
    const CircleArcSplineSection &last = spline.GetSection(spline.GetSectionCount() - 1);
    // Measured in 2D, so a start at the right place but another altitude passes; the end is
    // treated alike.
    const float startDist = SplineComputerDistance2d(first.m_startPos, m_startPos);
    if (startDist > 0.01f) {
        SPLINE_COMPUTER_LOG_WARNING(
            2103, "Spline starts at {%f, %f, %f} whereas {%f, %f, %f} was expected (dist=%f).",
            double(first.m_startPos.x), double(first.m_startPos.y), double(first.m_startPos.z),
            double(m_startPos.x), double(m_startPos.y), double(m_startPos.z), double(startDist));
        return false;
    }
    const float endDist = SplineComputerDistance2d(last.m_endPos, m_endPos);
    if (endDist > 0.01f) {
        SPLINE_COMPUTER_LOG_WARNING(
            2113, "Spline ends at {%f, %f, %f} whereas {%f, %f, %f} was expected (dist=%f).",
            double(last.m_endPos.x), double(last.m_endPos.y), double(last.m_endPos.z), double(m_endPos.x),
            double(m_endPos.y), double(m_endPos.z), double(endDist));
        return false;
    }
    const float limit = m_config ? m_config->m_maxFirstAndLastTurnAngle : 190.0f;
    // The tangent asked for at one end, then the sweep of the arc there.
    const auto endMeets = [&](const Vec2f &wanted, const CircleArcSplineSection &section, const Vec3f &at,
                              const char *end, const char *turn, u32 tangentLine, u32 turnLine) {
        const Vec2f t = section.ComputeTangentAt(at);
        // The cosine bound is loosened by one percent: with m_cosAngleTolerance at 0.985 the limit
        // is 0.975, about 13 degrees.
        if (Bubble::Dot(t, wanted) < 0.99f * m_cosAngleTolerance) {
            SPLINE_COMPUTER_LOG_WARNING(tangentLine,
                                        "Spline %s tangent is {%f,%f} whereas {%f,%f} was expected.", end,
                                        double(t.x), double(t.y), double(wanted.x), double(wanted.y));
            return false;
        }
        // Length over radius is the sweep in radians: a length of 3.5 on a radius of 1 is about
        // 200.5 degrees, over a limit of 190. A straight sweeps nothing.
        const float angle =
            section.IsStraight() ? 0.0f : section.m_length / section.m_bubble.m_radius * 57.29578f;
        if (angle > limit) {
            SPLINE_COMPUTER_LOG_WARNING(turnLine,
                                        "Spline %s turn is %f degrees whereas it must be less than %f.", turn,
                                        double(angle), double(limit));
            return false;
        }
        return true;
    };
    // An end is checked only when a tangent was asked for there and no warning says that its
    // constraint was given up; such a spline is accepted with its warning.
    if (!SplineComputerIsZero(m_startTangent) && !(warnings & CircleArcSplineComputer_StartConstraint) &&
        !endMeets(m_startTangent, first, first.m_startPos, "start", "first", 2126, 2136))
        return false;
    if (!SplineComputerIsZero(m_endTangent) && !(warnings & CircleArcSplineComputer_EndConstraint) &&
        !endMeets(m_endTangent, last, last.m_endPos, "end", "last", 2151, 2161))
        return false;
    const Channel *channel = GetChannel();
    for (u32 i = 0; i < spline.GetSectionCount(); ++i) {
        const CircleArcSplineSection &s = spline.GetSection(i);
        u32 arrival = 0;
        if (s.IsStraight()) {
            // The arrival section is ignored: a straight passes when the ray arrives, whichever
            // section it ends in.
            if (!CanGoStraight(s.m_startPos, s.m_startChannelSectionIdx, s.m_endPos, arrival)) {
                if (!quiet)
                    SPLINE_COMPUTER_LOG_ERROR(
                        2181,
                        "Segment from [%2f, %.2f, %.2f], section %u, to [%2f, %.2f, %.2f], "
                        "section %u,  does not respect distance to channel border",
                        double(s.m_startPos.x), double(s.m_startPos.y), double(s.m_startPos.z),
                        s.m_startChannelSectionIdx, double(s.m_endPos.x), double(s.m_endPos.y),
                        double(s.m_endPos.z), s.m_endChannelSectionIdx);
                return false;
            }
            continue;
        }
        // Arcs shorter than 0.001 are tested as straight moves between their ends, which are
        // nearly the same line at that size. Longer ones follow the circle through the channel and
        // fail when there is no channel.
        const bool shortArc = s.m_length < 0.001f;
        const bool ok =
            shortArc ? CanGoStraight(s.m_startPos, s.m_startChannelSectionIdx, s.m_endPos, arrival)
                     : channel && CircleArcCanGoInChannel::CanGo(*channel, s.m_bubble, s.m_startPos,
                                                                 s.m_endPos, s.m_startChannelSectionIdx,
                                                                 s.m_endChannelSectionIdx);
        if (!ok) {
            if (!quiet)
                SPLINE_COMPUTER_LOG_ERROR(
                    shortArc ? 2196 : 2205,
                    "CircleArcSplineSection from [%2f, %.2f, %.2f], Channel section %u, to [%2f, %.2f, "
                    "%.2f], "
                    "Channel section %u, along circle (center=[%2f, %.2f, %.2f], radius=%.2f, rotDir=%s) "
                    "does not "
                    "respect distance to channel border",
                    double(s.m_startPos.x), double(s.m_startPos.y), double(s.m_startPos.z),
                    s.m_startChannelSectionIdx, double(s.m_endPos.x), double(s.m_endPos.y),
                    double(s.m_endPos.z), s.m_endChannelSectionIdx, double(s.m_bubble.m_center.x),
                    double(s.m_bubble.m_center.y), double(s.m_bubble.m_center.z), double(s.m_bubble.m_radius),
                    GetRotationDirectionName(s.m_bubble.m_rotationDirection));
            return false;
        }
    }
    return true;
}

} // namespace Ostra
