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

// The profile's height at x, its end values beyond its ends.
float HeightAt(const ChannelPointList &list, float x) {
    const Node *n = list.GetFirst();
    if (x <= n->m_value.x) return n->m_value.y;
    for (; n->m_next != list.GetEnd(); n = n->m_next) {
        const Vec2f &a = n->m_value, &b = n->m_next->m_value;
        if (x <= b.x) return a.x == b.x ? std::min(a.y, b.y) : LineAtAbscissa(a, b, x);
    }
    return n->m_value.y;
}

// The value of the profile nearest to the section line over [x0, x1] (lateral values signed).
float NearestOver(const ChannelPointList &list, float x0, float x1, bool left) {
    auto nearer = [left](float a, float b) { return left ? std::min(a, b) : std::max(a, b); };
    float v = nearer(HeightAt(list, x0), HeightAt(list, x1));
    for (const Node *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next)
        if (n->m_value.x > x0 && n->m_value.x < x1) v = nearer(v, n->m_value.y);
    return v;
}

bool HasTwoDistinctPoints(const ChannelPointList &list) {
    if (list.GetCount() < 2) return false;
    const Vec2f &a = list.GetFirst()->m_value;
    for (const Node *n = list.GetFirst()->m_next; n != list.GetEnd(); n = n->m_next)
        if (n->m_value.x != a.x || n->m_value.y != a.y) return true;
    return false;
}

bool IsTurnType(u32 type) {
    return type >= GateType_SmallLeftTurn && type <= GateType_RightTurnEnd;
}

} // namespace

ChannelSectionWidener::ChannelSectionWidener() {
    SetParameters(ChannelComputerConfig{});
    Reset();
}

void ChannelSectionWidener::Reset() {
    m_left.Clear();
    m_right.Clear();
    m_samples.Clear();
    m_leftStart = m_rightStart = m_leftEnd = m_rightEnd = {FLT_MAX, FLT_MAX};
    m_startLimit = m_endLimit = FLT_MAX;
}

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
    const Gate &last = channel->GetGate(channel->GetGateCount() - 1);
    m_startGateType = last.m_type;
    m_startGateLeft = {last.m_leftPos.x, last.m_leftPos.y};
    m_startGateRight = {last.m_rightPos.x, last.m_rightPos.y};
    Setup(database->m_genMetrics.integerPrecision, start, direction, length);
    m_tolerance = GetTolerance();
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
    if (Intersections::LineVsLine2d(m_startLeft, m_startRight, m_endLeft, m_endRight, x)) {
        const float cross =
            (m_end.x - m_start.x) * (x.y - m_start.y) - (m_end.y - m_start.y) * (x.x - m_start.x);
        const float lateral = ToLocal({x.x, x.y}).y;
        const float sr = ToLocal({m_startRight.x, m_startRight.y}).y,
                    er = ToLocal({m_endRight.x, m_endRight.y}).y;
        const float sl = ToLocal({m_startLeft.x, m_startLeft.y}).y,
                    el = ToLocal({m_endLeft.x, m_endLeft.y}).y;
        if (cross <= 0.0f && (lateral >= sr || lateral >= er)) {
            m_polygonKind = EdgeBorderCollector::Shape_RightCollapsed;
            return collector.InitializeRightCollapsed(CollectionTolerance, m_start, m_end, m_startLeft,
                                                      m_endLeft, x);
        }
        if (cross > 0.0f && (lateral <= sl || lateral <= el)) {
            m_polygonKind = EdgeBorderCollector::Shape_LeftCollapsed;
            return collector.InitializeLeftCollapsed(CollectionTolerance, m_start, m_end, x, m_startRight,
                                                     m_endRight);
        }
    }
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
    const Vec3f &probe = left ? m_endLeft : m_endRight;
    e.m_end = sideTurn ? Vec2f{m_corner.x, m_corner.y} : Vec2f{probe.x, probe.y};
    e.m_endGiven = IsTurnType(m_endGateType);
    e.m_endAdjustable = m_endGateType != turnStart;
    Array<BorderSegment> borders;
    BordersOf(collector, left, borders);
    Simplify(borders.GetSize() ? &borders[0] : nullptr, u32(borders.GetSize()), left, e);
    (left ? m_leftStart : m_rightStart) = {e.m_startX, e.m_startY};
    (left ? m_leftEnd : m_rightEnd) = {e.m_endX, e.m_endY};
    return true;
}

bool ChannelSectionWidener::BuildWidthProfile() {
    m_samples.Clear();
    if (!HasTwoDistinctPoints(m_left) || !HasTwoDistinctPoints(m_right)) return false;
    const float L = m_length, Lmin = m_minLength;
    m_startLimit = std::max({m_leftStart.x, m_rightStart.x, 0.0f});
    m_endLimit = std::min({m_leftEnd.x, m_rightEnd.x, L});
    const float lo = std::max(m_startLimit, Lmin), hi = std::min(L - Lmin, m_endLimit);

    // Abscissas: the profiles' corners inside the allowed stretch, at least Lmin apart, with
    // evenly spaced ones added where a gap exceeds the sampling step.
    Array<float> xs;
    xs.PushBack(0.0f);
    auto addGap = [&](float to) {
        const float from = xs[xs.GetSize() - 1], gap = to - from;
        if (m_samplingStep > 0.0f && gap > m_samplingStep) {
            const u32 extra = u32(std::min(std::ceil(gap / m_samplingStep) - 1.0f, float(MaxSamplesPerGap)));
            for (u32 i = 1; i <= extra; ++i)
                xs.PushBack(from + gap * float(i) / float(extra + 1));
        }
        xs.PushBack(to);
    };
    float prev = 0.0f;
    for (;;) {
        float next = FLT_MAX;
        for (const ChannelPointList *list : {&m_left, &m_right})
            for (const Node *n = list->GetFirst(); n != list->GetEnd(); n = n->m_next)
                if (n->m_value.x > prev && n->m_value.x >= std::max(prev + Lmin, lo) && n->m_value.x <= hi)
                    next = std::min(next, n->m_value.x);
        if (next == FLT_MAX) break;
        addGap(next);
        prev = next;
    }
    addGap(L);

    // Each interior sample takes the nearest border value over its two neighbouring gaps, so no
    // gate and no stretch between gates reaches past the profile.
    for (uptr i = 0; i < xs.GetSize(); ++i) {
        WidthSample s;
        s.m_x = xs[i];
        if (i == 0) {
            s.m_left = m_leftStart.y;
            s.m_right = m_rightStart.y;
        } else if (i + 1 == xs.GetSize()) {
            s.m_left = m_leftEnd.y;
            s.m_right = m_rightEnd.y;
        } else {
            s.m_left = std::max(0.0f, NearestOver(m_left, xs[i - 1], xs[i + 1], true));
            s.m_right = std::min(0.0f, NearestOver(m_right, xs[i - 1], xs[i + 1], false));
        }
        m_samples.PushBack(s);
    }
    return true;
}

Vec3f ChannelSectionWidener::LocalToWorld(const Vec3f &origin, float dx, float lateral) const {
    const Vec2f &d = m_direction;
    return {origin.x + dx * d.x - lateral * d.y, origin.y + dx * d.y + lateral * d.x, origin.z};
}

void ChannelSectionWidener::UpdateStartGate(u32 sides) {
    Gate &g = m_channel->m_gates[m_channel->GetGateCount() - 1];
    if (sides != Sides_Right && m_startGateType != GateType_LeftTurnEnd)
        g.m_leftPos = LocalToWorld(m_start, m_leftStart.x, m_leftStart.y);
    if (sides != Sides_Left && m_startGateType != GateType_RightTurnEnd)
        g.m_rightPos = LocalToWorld(m_start, m_rightStart.x, m_rightStart.y);
}

bool ChannelSectionWidener::AppendEndGate(u32 sides) {
    Gate g;
    g.m_type = m_endGateType;
    g.m_pathPos = m_end;
    g.m_leftPos = (sides == Sides_Right || m_endGateType == GateType_LeftTurnStart)
                      ? m_corner
                      : LocalToWorld(m_end, m_leftEnd.x - m_length, m_leftEnd.y);
    g.m_rightPos = (sides == Sides_Left || m_endGateType == GateType_RightTurnStart)
                       ? m_corner
                       : LocalToWorld(m_end, m_rightEnd.x - m_length, m_rightEnd.y);
    m_channel->m_gates.PushBack(g);
    return true;
}

} // namespace Ostra
