/*
 * Computes how far one straight channel section can widen on each side and writes the result into
 * its gates. SetupSection must come first: it stores the section and the outer corners from which
 * BuildCollectionPolygon sets up the border collector. The collected borders are then simplified
 * per side into end points in a local frame, with x along the section from its start and y to the
 * left. Those points move the start gate and place the end gate.
 */
#include "wendralruntime/channel/channelsectionwidener.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/edgebordercollector.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/world/botconfig.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

namespace {

using Node = ChannelPointList::Node;

// Relies on the turn types being contiguous in the enum, with the left ones before the right ones.
bool IsTurnType(u32 type) {
    return type >= GateType_SmallLeftTurn && type <= GateType_RightTurnEnd;
}

} // namespace

// Compares with the first point exactly, without a tolerance: three copies of (2, 1) give false,
// while a tiny difference in one coordinate gives true.
bool ChannelSectionWidener::HasTwoDistinctPoints(const ChannelPointList &list) {
    if (list.GetCount() < 2) return false;
    const Vec2f &a = list.GetFirst()->m_value;
    for (const Node *n = list.GetFirst()->m_next; n != list.GetEnd(); n = n->m_next)
        if (n->m_value.x != a.x || n->m_value.y != a.y) return true;
    return false;
}

ChannelSectionWidener::ChannelSectionWidener() {
    SetParameters(ChannelComputerConfig{});
    Reset();
}

void ChannelSectionWidener::Reset() {
    m_left.Clear();
    m_right.Clear();
    m_samples.Clear();
    // FLT_MAX stands for ends and limits that have no value yet; SimplifySide overwrites the ends.
    m_leftStart = m_rightStart = m_leftEnd = m_rightEnd = {FLT_MAX, FLT_MAX};
    m_startLimit = m_endLimit = FLT_MAX;
    m_cornersUnderEnd[0].Clear();
    m_cornersUnderEnd[1].Clear();
}

void ChannelSectionWidener::Release() {
    ChannelWorkspace::Release();
    m_collector.Clear();
    m_borders.ClearAndRelease();
    m_cornersUnderEnd[0].ClearAndRelease();
    m_cornersUnderEnd[1].ClearAndRelease();
}

// The reset comes before the checks, so a failed setup leaves no points or samples of the previous
// section behind.
bool ChannelSectionWidener::SetupSection(Database *database, Channel *channel, const Vec2f &direction,
                                         float length, const Vec3f &start, const Vec3f &end,
                                         const Vec2f &leftAtStart, const Vec2f &leftAtEnd, u32 endGateType,
                                         const Vec3f &corner) {
    Reset();
    if (!database || !channel || channel->GetGateCount() == 0) return false;
    m_database = database;
    m_channel = channel;
    m_start = start;
    m_end = end;
    m_leftAtStart = leftAtStart;
    m_leftAtEnd = leftAtEnd;
    m_endGateType = endGateType;
    m_corner = corner;
    m_startIntegerPos = WorldIntegerPos{};
    // The channel's last gate is this section's start gate, so sections must be processed in path
    // order. Its ends are copied because UpdateStartGate later moves the gate itself.
    const Gate &last = channel->GetGate(channel->GetGateCount() - 1);
    m_startGateType = last.m_type;
    m_startGateLeft = {last.m_leftPos.x, last.m_leftPos.y};
    m_startGateRight = {last.m_rightPos.x, last.m_rightPos.y};
    Setup(database->m_genMetrics.integerPrecision, start, direction, length);
    m_tolerance = GetTolerance();
    // The corners lie one tolerance beyond the cap. With a cap of 5, a tolerance of 0.01, a start
    // at (0, 0) and a left vector of (0, 1), they are (0, 5.01) and (0, -5.01). The left vectors
    // are not normalised here, so their length scales the distance.
    const float D = m_cap + m_tolerance;
    m_startLeft = {start.x + D * leftAtStart.x, start.y + D * leftAtStart.y, start.z};
    m_endLeft = {end.x + D * leftAtEnd.x, end.y + D * leftAtEnd.y, end.z};
    m_startRight = {start.x - D * leftAtStart.x, start.y - D * leftAtStart.y, start.z};
    m_endRight = {end.x - D * leftAtEnd.x, end.y - D * leftAtEnd.y, end.z};
    return true;
}

bool ChannelSectionWidener::BuildCollectionPolygon(EdgeBorderCollector &collector) {
    m_polygonKind = EdgeBorderCollector::Shape_Quad;
    Vec3f x;
    // If the two gate lines cross before reaching their corners on one side, the quadrilateral
    // would fold over itself; the crossing point then replaces both corners of that side.
    if (Intersections::LineVsLine2d(m_startLeft, m_startRight, m_endLeft, m_endRight, x)) {
        // The sign tells the side of the crossing: positive is left of the line from start to end,
        // zero or negative counts as right.
        const float cross =
            (m_end.x - m_start.x) * (x.y - m_start.y) - (m_end.y - m_start.y) * (x.x - m_start.x);
        const float lateral = ToLocal({x.x, x.y}).y;
        const float sr = ToLocal({m_startRight.x, m_startRight.y}).y,
                    er = ToLocal({m_endRight.x, m_endRight.y}).y;
        const float sl = ToLocal({m_startLeft.x, m_startLeft.y}).y,
                    el = ToLocal({m_endLeft.x, m_endLeft.y}).y;
        // The crossing matters only if it is no farther out than one of the right corners. With
        // both corners at lateral -5, a crossing at -3 gives a triangle, while one at -8 leaves
        // the quadrilateral.
        if (cross <= 0.0f && (lateral >= sr || lateral >= er)) {
            m_polygonKind = EdgeBorderCollector::Shape_RightCollapsed;
            const Vec3f corners[3] = {m_startLeft, m_endLeft, x};
            DisplayCollectionPolygon(corners, 3);
            return collector.InitializeRightCollapsed(CollectionTolerance, m_start, m_end, m_startLeft,
                                                      m_endLeft, x);
        }
        if (cross > 0.0f && (lateral <= sl || lateral <= el)) {
            m_polygonKind = EdgeBorderCollector::Shape_LeftCollapsed;
            const Vec3f corners[3] = {x, m_startRight, m_endRight};
            DisplayCollectionPolygon(corners, 3);
            return collector.InitializeLeftCollapsed(CollectionTolerance, m_start, m_end, x, m_startRight,
                                                     m_endRight);
        }
    }
    // This order walks around the outline for drawing; InitializeQuad takes the same corners as a
    // left pair and a right pair.
    const Vec3f corners[4] = {m_startLeft, m_endLeft, m_endRight, m_startRight};
    DisplayCollectionPolygon(corners, 4);
    return collector.InitializeQuad(CollectionTolerance, m_start, m_end, m_startLeft, m_endLeft, m_startRight,
                                    m_endRight);
}

void ChannelSectionWidener::BordersOf(const EdgeBorderCollector &collector, bool left,
                                      Array<BorderSegment> &out) {
    out.Clear();
    const BorderIntervalList &list = left ? collector.m_leftIntervals : collector.m_rightIntervals;
    for (const BorderIntervalNode *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next)
        out.PushBack({n->m_value.m_startPos, n->m_value.m_endPos});
}

// Start and end are pinned where a turn on this side holds the gate on its corner: a left side
// cannot move its start at a LeftTurnEnd gate or its end at a LeftTurnStart gate. UpdateStartGate
// and AppendEndGate make the matching exceptions.
bool ChannelSectionWidener::SimplifySide(const EdgeBorderCollector &collector, bool left) {
    const u32 turnEnd = left ? GateType_LeftTurnEnd : GateType_RightTurnEnd;
    const u32 turnStart = left ? GateType_LeftTurnStart : GateType_RightTurnStart;
    const bool sideTurn =
        left ? (m_endGateType >= GateType_SmallLeftTurn && m_endGateType <= GateType_LeftTurnEnd)
             : (m_endGateType >= GateType_SmallRightTurn && m_endGateType <= GateType_RightTurnEnd);
    BorderExtremities e;
    e.m_start = left ? m_startGateLeft : m_startGateRight;
    e.m_startGiven = true;
    e.m_startAdjustable = m_startGateType != turnEnd;
    e.m_startFitted = m_startGateType != GateType_Start; // only the channel's first gate is unfitted
    const Vec3f &probe = left ? m_endLeft : m_endRight;
    // A turn towards this side ends the border on the turn's corner; otherwise it runs to the
    // outer corner beyond the cap.
    e.m_end = sideTurn ? Vec2f{m_corner.x, m_corner.y} : Vec2f{probe.x, probe.y};
    e.m_endGiven = IsTurnType(m_endGateType);
    e.m_endAdjustable = m_endGateType != turnStart;
    BordersOf(collector, left, m_borders);
    // An empty array has no element 0 to take the address of, so null goes with count 0. Simplify
    // returns the resulting end points through e.
    Simplify(m_borders.GetSize() ? &m_borders[0] : nullptr, u32(m_borders.GetSize()), left, e);
    (left ? m_leftStart : m_rightStart) = {e.m_startX, e.m_startY};
    (left ? m_leftEnd : m_rightEnd) = {e.m_endX, e.m_endY};
    return true;
}

// Clearing first means that a failure leaves no samples, and EmitGates refuses fewer than two.
bool ChannelSectionWidener::BuildWidthProfile() {
    m_samples.Clear();
    if (!HasTwoDistinctPoints(m_left) || !HasTwoDistinctPoints(m_right)) return false;
    WidthProfileBuilder builder(*this);
    return builder.Build();
}

// A positive lateral goes to the left of the direction. From origin (10, 0) with direction (0, 1),
// dx 2 and lateral 3 give (7, 2). The height is the origin's.
Vec3f ChannelSectionWidener::LocalToWorld(const Vec3f &origin, float dx, float lateral) const {
    const Vec2f &d = m_direction;
    return {origin.x + dx * d.x - lateral * d.y, origin.y + dx * d.y + lateral * d.x, origin.z};
}

// Must run before a new gate is appended, since it edits whichever gate is last in the channel.
void ChannelSectionWidener::UpdateStartGate(u32 sides) {
    Gate &g = m_channel->m_gates[m_channel->GetGateCount() - 1];
    if (sides != Sides_Right && m_startGateType != GateType_LeftTurnEnd)
        g.m_leftPos = LocalToWorld(m_start, m_leftStart.x, m_leftStart.y);
    if (sides != Sides_Left && m_startGateType != GateType_RightTurnEnd)
        g.m_rightPos = LocalToWorld(m_start, m_rightStart.x, m_rightStart.y);
    DisplayTempGate(g.m_leftPos, g.m_rightPos);
}

bool ChannelSectionWidener::AppendEndGate(u32 sides) {
    Gate g;
    g.m_type = m_endGateType;
    g.m_pathPos = m_end;
    // The local x counts from the section's start but the origin here is its end, so the length is
    // subtracted: x 9.5 in a section of length 10 gives -0.5. A side that is not widened sits on
    // the corner.
    g.m_leftPos = (sides == Sides_Right || m_endGateType == GateType_LeftTurnStart)
                      ? m_corner
                      : LocalToWorld(m_end, m_leftEnd.x - m_length, m_leftEnd.y);
    g.m_rightPos = (sides == Sides_Left || m_endGateType == GateType_RightTurnStart)
                       ? m_corner
                       : LocalToWorld(m_end, m_rightEnd.x - m_length, m_rightEnd.y);
    m_channel->m_gates.PushBack(g);
    // Other gates are drawn by UpdateStartGate, once they serve as the next section's start and
    // have been moved.
    if (g.m_type == GateType_End) DisplayTempGate(g.m_leftPos, g.m_rightPos);
    return true;
}

} // namespace Ostra
