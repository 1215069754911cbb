/*
 * Decides whether a bubble's arc between two points stays inside a channel. CanGo turns the
 * request into a clockwise arc, builds the section holding its first point and flags the edges on
 * which the two ends lie, which has to happen before the walk reads those flags. Run then goes
 * from section to section: a test names the edge the arc leaves through, and that gate, reversed,
 * becomes the neighbour's entry edge. The walk succeeds when the arc ends in the current section
 * and fails at a border, on turning back or at the step limit.
 */
#include "wendralruntime/channel/circlearccangoinchannel.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cfloat>

namespace Ostra {

namespace {

// A squared distance, so points within about 0.001 of an edge count as lying on it.
constexpr float CanGoOnEdgeDistance2 = 1.0000001e-6f;

enum CanGoResult : u32 {
    CanGo_Inside = 0,    // the arc ends in the current section
    CanGo_Border = 1,    // it crosses a border
    CanGo_Previous = 2,  // it leaves through the previous gate
    CanGo_Next = 3,      // through the next gate
    CanGo_TurnsBack = 4, // the walk turns back
};

enum CanGoEdgeKind : i32 { CanGoEdge_Gate = 0, CanGoEdge_Side = 1, CanGoEdge_NotBuilt = 2 };

// The order matters: Run treats the values from CanGoShape_BeforeFirst on as the terminal regions
// with one edge.
enum CanGoShape : u32 {
    CanGoShape_Quad = 0,
    CanGoShape_LeftTurn = 1,
    CanGoShape_RightTurn = 2,
    CanGoShape_BeforeFirst = 3,
    CanGoShape_AfterLast = 4,
};

float CanGoCross(const Vec2f &a, const Vec2f &b) {
    return a.x * b.y - a.y * b.x;
}
float CanGoDot(const Vec2f &a, const Vec2f &b) {
    return a.x * b.x + a.y * b.y;
}
Vec2f CanGoSub(const Vec2f &a, const Vec2f &b) {
    return Vec2f{a.x - b.x, a.y - b.y};
}
bool CanGoSame(const Vec2f &a, const Vec2f &b) {
    return a.x == b.x && a.y == b.y;
}
float CanGoLength2(const Vec2f &a) {
    return a.x * a.x + a.y * a.y;
}
Vec2f CanGoXY(const Vec3f &p) {
    return Vec2f{p.x, p.y};
}
Vec3f CanGoXYZ(const Vec2f &p) {
    return Vec3f{p.x, p.y, 0.0f};
}

// The projection is clamped to the segment: for (0, 0) to (4, 0) and p = (6, 3), k = 24 / 16 is
// cut to 1 and the result is (4, 0). A segment without length returns its start instead of
// dividing by zero.
Vec2f ClosestOnSegment(const Vec2f &s, const Vec2f &t, const Vec2f &p) {
    const Vec2f d = CanGoSub(t, s);
    const float l2 = CanGoLength2(d);
    if (l2 == 0.0f) return s;
    float k = CanGoDot(CanGoSub(p, s), d) / l2;
    k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
    return Vec2f{s.x + d.x * k, s.y + d.y * k};
}

struct CanGoArc {
    Vec2f m_center;
    Vec2f m_from; // the walk follows the circle clockwise from here
    Vec2f m_to;
    float m_radius = 0.0f;
    float m_squaredRadius = 0.0f;
    u32 m_fromSectionIdx = 0;
    u32 m_toSectionIdx = 0;
    // These flags follow the edge numbers of the start's section, those below the end's section;
    // they mean nothing for other sections.
    u8 m_fromOnEdge[4] = {0, 0, 0, 0};
    u8 m_toOnEdge[4] = {0, 0, 0, 0};
};

struct CanGoEdge {
    Vec2f m_start{FLT_MAX, FLT_MAX};
    Vec2f m_end{FLT_MAX, FLT_MAX};
    Vec2f m_closestPoint{FLT_MAX, FLT_MAX}; // see Closest
    // How often the whole circle, not just the arc, cuts the edge: 0, 1 or 2.
    i32 m_crossing = 0;
    i32 m_kind = CanGoEdge_NotBuilt;
    bool m_startInside = false;
    bool m_endInside = false;
    bool m_closestKnown = false; // the crossing needed it
    bool m_reversed = false;     // ends swapped since built

    // The point of the edge nearest the circle's centre, found from the ends in the order it was
    // built with: most edges never need it, so it is computed on demand.
    Vec2f Closest(const CanGoArc &arc) const {
        // Both orders name the same point, but rounding can differ; keeping the order of building
        // gives both neighbours of a gate the identical value.
        if (m_closestKnown) return m_closestPoint;
        return m_reversed ? ClosestOnSegment(m_end, m_start, arc.m_center)
                          : ClosestOnSegment(m_start, m_end, arc.m_center);
    }

    // The ends alone, for a section only asked whether a point lies on its edges.
    void SetEnds(const Vec2f &s, const Vec2f &t, i32 kind) {
        m_start = s;
        m_end = t;
        m_kind = kind;
    }
    void Build(const CanGoArc &arc, const Vec2f &s, const Vec2f &t, i32 kind) {
        m_start = s;
        m_end = t;
        m_kind = kind;
        m_reversed = false;
        m_startInside = CanGoLength2(CanGoSub(s, arc.m_center)) < arc.m_squaredRadius;
        m_endInside = CanGoLength2(CanGoSub(t, arc.m_center)) < arc.m_squaredRadius;
        // The nearest point decides when both ends are outside: for radius 5 around (0, 0) the
        // edge from (-6, 3) to (6, 3) has both ends outside, yet (0, 3) is inside, so the edge is
        // cut twice. Two inside ends mean no cut, and an end exactly on the circle counts as
        // outside.
        m_closestKnown = m_startInside == m_endInside && !m_startInside;
        if (m_closestKnown) m_closestPoint = ClosestOnSegment(s, t, arc.m_center);
        if (m_startInside != m_endInside)
            m_crossing = 1;
        else if (m_closestKnown && CanGoLength2(CanGoSub(m_closestPoint, arc.m_center)) < arc.m_squaredRadius)
            m_crossing = 2;
        else
            m_crossing = 0;
    }
    // The same edge seen from the neighbour section.
    CanGoEdge Reversed() const {
        // Crossing count, kind and nearest point do not depend on direction and are carried over,
        // which saves testing a gate twice.
        CanGoEdge e = *this;
        e.m_start = m_end;
        e.m_end = m_start;
        e.m_startInside = m_endInside;
        e.m_endInside = m_startInside;
        e.m_reversed = !m_reversed;
        return e;
    }
};

struct CanGoSection {
    u32 m_shape = CanGoShape_Quad;
    u32 m_index = 0;
    u32 m_edgeCount = 0;
    CanGoEdge m_edges[4];

    // In an inner section edge 0 is the previous gate. A left turn has its next gate at edge 1,
    // since its left side has shrunk to a point; otherwise that gate is edge 2.
    u32 NextGate() const { return m_shape == CanGoShape_LeftTurn ? 1u : 2u; }
    // Indices are reduced modulo the edge count, so that no walk reads past the records.
    u32 Wrap(u32 i, u32 line) const {
        if (i >= m_edgeCount) {
            OSTRA_LOG_ERROR("it must never happen");
            (void)line;
            return m_edgeCount ? i % m_edgeCount : 0;
        }
        return i;
    }
};

// The corners of a section between two gates, in the order of its edges (clockwise, the section on
// their right).
void BuildInnerSection(const Channel &channel, const CanGoArc &arc, u32 index, CanGoSection &section,
                       const CanGoEdge *entry, bool entryIsPrevious, bool endsOnly = false) {
    // The section lies between gates index - 1 and index, so index has to run from 1 to the gate
    // count minus 1.
    const Gate &a = channel.GetGate(index - 1), &b = channel.GetGate(index);
    const Vec2f ar = CanGoXY(a.m_rightPos), al = CanGoXY(a.m_leftPos), bl = CanGoXY(b.m_leftPos),
                br = CanGoXY(b.m_rightPos);
    section.m_index = index;
    const bool left = a.m_type == GateType_LeftTurnStart || a.m_type == GateType_LeftTurnInterm;
    const bool right = a.m_type == GateType_RightTurnStart || a.m_type == GateType_RightTurnInterm;
    section.m_shape = left ? CanGoShape_LeftTurn : right ? CanGoShape_RightTurn : CanGoShape_Quad;
    section.m_edgeCount = left || right ? 3 : 4;
    // The gate entered through is the neighbour's edge reversed: only the others are built.
    const u32 given = !entry ? ~0u : entryIsPrevious ? 0u : section.NextGate();
    const auto build = [&](u32 i, const Vec2f &s, const Vec2f &t, i32 kind) {
        if (i == given)
            section.m_edges[i] = entry->Reversed();
        else if (endsOnly)
            section.m_edges[i].SetEnds(s, t, kind);
        else
            section.m_edges[i].Build(arc, s, t, kind);
    };
    if (left) {
        // Every edge starts where the one before ended, and the last closes the loop. The three
        // corners of a left turn leave out the next gate's left end; those of a right turn leave
        // out its right end.
        build(0, ar, al, CanGoEdge_Gate);
        build(1, al, br, CanGoEdge_Gate);
        build(2, br, ar, CanGoEdge_Side);
    } else if (right) {
        build(0, ar, al, CanGoEdge_Gate);
        build(1, al, bl, CanGoEdge_Side);
        build(2, bl, ar, CanGoEdge_Gate);
    } else {
        build(0, ar, al, CanGoEdge_Gate);
        build(1, al, bl, CanGoEdge_Side);
        build(2, bl, br, CanGoEdge_Gate);
        build(3, br, ar, CanGoEdge_Side);
    }
}

// The region before the first gate (its gate left to right) or after the last (right to left).
void BuildTerminalSection(const Channel &channel, const CanGoArc &arc, bool before, CanGoSection &section,
                          const CanGoEdge *entry, bool endsOnly = false) {
    // Needs at least one gate, as n - 1 is used as an index.
    const u32 n = channel.GetGateCount();
    const Gate &g = channel.GetGate(before ? 0 : n - 1);
    section.m_shape = before ? CanGoShape_BeforeFirst : CanGoShape_AfterLast;
    section.m_index = before ? 0 : n;
    section.m_edgeCount = 1;
    const Vec2f s = CanGoXY(before ? g.m_leftPos : g.m_rightPos),
                t = CanGoXY(before ? g.m_rightPos : g.m_leftPos);
    if (entry)
        section.m_edges[0] = entry->Reversed();
    else if (endsOnly)
        section.m_edges[0].SetEnds(s, t, CanGoEdge_Gate);
    else
        section.m_edges[0].Build(arc, s, t, CanGoEdge_Gate);
}

void BuildSection(const Channel &channel, const CanGoArc &arc, u32 index, CanGoSection &section,
                  bool endsOnly = false) {
    if (index == 0)
        BuildTerminalSection(channel, arc, true, section, nullptr, endsOnly);
    else if (index >= channel.GetGateCount())
        BuildTerminalSection(channel, arc, false, section, nullptr, endsOnly);
    else
        BuildInnerSection(channel, arc, index, section, nullptr, true, endsOnly);
}

// Uses the edge ends alone, which is why a section built with endsOnly will do. Near a corner two
// flags can be set at once.
void ComputeOnEdge(const CanGoSection &section, const Vec2f &p, u8 (&onEdge)[4]) {
    for (u32 i = 0; i < section.m_edgeCount; ++i) {
        const CanGoEdge &e = section.m_edges[i];
        onEdge[i] = CanGoLength2(CanGoSub(p, ClosestOnSegment(e.m_start, e.m_end, p))) < CanGoOnEdgeDistance2;
    }
}

class CanGoWalk {
public:
    CanGoWalk(const Channel &channel, const CanGoArc &arc) : m_channel(channel), m_arc(arc) {}

    // From the start section, built already.
    bool Run(const CanGoSection &start);

private:
    // Does the arc leave through E at F (F lies on E)?
    bool HeadsOut(const CanGoEdge &e) const;
    // Does the arc reach G before it leaves through E, in the section that holds G?
    bool EndBeforeCrossing(const CanGoEdge &e, bool toOnEdge) const;
    u32 ExitOf(const CanGoSection &section, u32 edge) const {
        if (section.m_edges[edge].m_kind == CanGoEdge_Side) return CanGo_Border;
        return edge == 0 ? CanGo_Previous : CanGo_Next;
    }
    u32 StartSectionTest(const CanGoSection &section) const;
    u32 EnteredSectionTest(const CanGoSection &section, bool throughPrevious) const;
    u32 TerminalAtStart(const CanGoSection &section) const;
    u32 TerminalInWalk(const CanGoSection &section) const;
    // The arc from a to b (clockwise) against the region's border polyline.
    bool CrossesPolyline(const CanGoSection &section, const Vec2f &a, const Vec2f &b) const;
    bool IntersectGate(const CanGoEdge &gate, bool clockwise, const Vec2f &from, const Vec2f &to,
                       Vec2f &at) const;
    u32 Leave(const CanGoSection &section) const {
        return section.m_shape == CanGoShape_BeforeFirst ? CanGo_Next : CanGo_Previous;
    }

    const Channel &m_channel;
    const CanGoArc &m_arc;
};

bool CanGoWalk::HeadsOut(const CanGoEdge &e) const {
    const Vec2f &f = m_arc.m_from, &o = m_arc.m_center;
    const Vec2f v{f.y - o.y, o.x - f.x};
    const float c = 0.99995f, s = 0.009999833f;
    const Vec2f u1{v.x * c + v.y * s, -v.x * s + v.y * c}; // turned by -0.01 rad
    const Vec2f u2{v.x * c - v.y * s, v.x * s + v.y * c};  // by +0.01 rad
    auto within = [&](const Vec2f &p) {
        const float a = CanGoCross(u1, CanGoSub(p, f)), b = CanGoCross(u2, CanGoSub(p, f));
        return !((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f));
    };
    const Vec2f sf = CanGoSub(e.m_start, f), of = CanGoSub(o, f);
    // The edge runs within 0.01 rad of the direction of travel. The sign of the dot product would
    // then hang on rounding, so the side on which the centre lies decides, as the arc bends
    // towards it.
    if (within(e.m_start) && within(e.m_end)) return CanGoCross(sf, of) < 0.0f;
    // The section is on the right of the edge. With the centre at (0, 0), F = (5, 0) and an edge
    // from (7, 0) to (3, 0), the section lies above while the travel goes down; the dot product is
    // 2 * -5 = -10, so the arc leaves.
    return CanGoDot(sf, of) < 0.0f;
}

bool CanGoWalk::EndBeforeCrossing(const CanGoEdge &e, bool toOnEdge) const {
    const Vec2f &f = m_arc.m_from, &g = m_arc.m_to, &o = m_arc.m_center;
    const Vec2f &s = e.m_start, &t = e.m_end, c = e.Closest(m_arc);
    // With G off the edge, clockwise travel bulges to the left of the chord from F to the nearest
    // point c, so a G on that left comes before the crossing. Take radius 5 around (0, 0), F =
    // (-5, 0) and an edge from (4, 6) to (4, -6), so that c is (4, 0): G = (0, 5) gives 45 and is
    // reached first, G = (0, -5) gives -45 and is not.
    if (!toOnEdge) {
        if (CanGoCross(CanGoSub(s, t), CanGoSub(f, t)) > 0.0f)
            return CanGoCross(CanGoSub(c, f), CanGoSub(g, f)) >= 0.0f;
        return true;
    }
    // One end is inside the circle. If it is inside by more than 0.001, or is itself the nearest
    // point, knowing which end it is settles whether the arc goes out or comes in here; the tests
    // on half edges are left for an end close to the circle.
    if (e.m_crossing == 1) {
        const float r = m_arc.m_radius - 0.001f, r2 = r * r;
        if (e.m_endInside)
            return !(r2 <= CanGoLength2(CanGoSub(t, o)) && !CanGoSame(c, t) &&
                     CanGoDot(CanGoSub(s, c), CanGoSub(g, c)) <= 0.0f);
        if (e.m_startInside && (r2 > CanGoLength2(CanGoSub(s, o)) || CanGoSame(c, s))) return false;
    }
    // The arc goes out on the half towards the edge's start and comes back on the half towards its
    // end. On the edge from (4, 6) to (4, -6), G = (4, 3) gives -6 * 3 = -18, the outward
    // crossing, so the arc ends before leaving.
    return CanGoDot(CanGoSub(t, c), CanGoSub(g, c)) < 0.0f;
}

u32 CanGoWalk::StartSectionTest(const CanGoSection &section) const {
    const Vec2f &f = m_arc.m_from, &o = m_arc.m_center;
    const u32 n = section.m_edgeCount;
    // The edges form a loop, so comparing with their starts covers every corner.
    for (u32 i = 0; i < n; ++i)
        if (CanGoSame(f, section.m_edges[i].m_start)) return CanGo_Border; // at a corner
    const Vec2f out = CanGoSub(f, o);
    u32 candidate = n;
    // Looks for the edge ahead of F: its start is on the outer side of the tangent at F and its
    // end on the inner side. For F at the top of the circle that is the edge running down on the
    // right. The edges are then tried clockwise from it.
    for (u32 i = 0; i < n && candidate == n; ++i) {
        const CanGoEdge &e = section.m_edges[i];
        if (!m_arc.m_fromOnEdge[i] && CanGoDot(CanGoSub(e.m_start, f), out) >= 0.0f &&
            CanGoDot(CanGoSub(e.m_end, f), out) <= 0.0f)
            candidate = i;
    }
    // If F sits on an edge, either the arc leaves at once or the search starts with the edge after
    // it. With F on no edge either, the walk gives up through CanGo_TurnsBack.
    if (candidate == n) {
        u32 on = n;
        for (u32 i = 0; i < n && on == n; ++i)
            if (m_arc.m_fromOnEdge[i]) on = i;
        if (on == n) return CanGo_TurnsBack;
        if (HeadsOut(section.m_edges[on])) return ExitOf(section, on);
        candidate = section.Wrap(on + 1 == n ? 0 : on + 1, __LINE__);
    }
    const bool endHere = section.m_index == m_arc.m_toSectionIdx;
    for (u32 k = 0; k < n; ++k) {
        const u32 i = section.Wrap((candidate + k) % n, __LINE__);
        const CanGoEdge &e = section.m_edges[i];
        if (e.m_crossing == 0) continue;
        if (endHere && EndBeforeCrossing(e, m_arc.m_toOnEdge[i] != 0)) return CanGo_Inside;
        return ExitOf(section, i);
    }
    return CanGo_Inside;
}

u32 CanGoWalk::EnteredSectionTest(const CanGoSection &section, bool throughPrevious) const {
    const u32 n = section.m_edgeCount, next = section.NextGate();
    // Begins with the edge after the entry gate and comes to the entry gate last. In a left turn
    // entered through its next gate, edge 1, the order is 2, 0, 1.
    const u32 first = throughPrevious ? 1u : (next + 1) % n;
    const bool endHere = section.m_index == m_arc.m_toSectionIdx;
    const bool startHere = section.m_index == m_arc.m_fromSectionIdx;
    for (u32 k = 0; k < n; ++k) {
        const u32 i = section.Wrap((first + k) % n, __LINE__);
        const CanGoEdge &e = section.m_edges[i];
        if (e.m_crossing == 0) continue;
        const bool isSide = e.m_kind == CanGoEdge_Side;
        if (!endHere) {
            if (isSide) return CanGo_Border;
            // Leaving by the gate just entered through, while the end lies farther on in the
            // direction of the walk, means the arc does not get there.
            if (i == next)
                return !throughPrevious && m_arc.m_toSectionIdx < section.m_index ? u32(CanGo_TurnsBack)
                                                                                  : u32(CanGo_Next);
            return throughPrevious && m_arc.m_toSectionIdx > section.m_index ? u32(CanGo_TurnsBack)
                                                                             : u32(CanGo_Previous);
        }
        if (isSide) return EndBeforeCrossing(e, m_arc.m_toOnEdge[i] != 0) ? CanGo_Inside : CanGo_Border;
        const bool exitNext = i == next && throughPrevious, exitPrevious = i == 0 && !throughPrevious;
        if (!exitNext && !exitPrevious) return CanGo_Inside;
        if (startHere) {
            // Back in the start section: the line through the two gates' closest points decides.
            const Vec2f c0 = section.m_edges[0].Closest(m_arc), cn = section.m_edges[next].Closest(m_arc);
            const float side = CanGoCross(CanGoSub(cn, c0), CanGoSub(m_arc.m_from, c0));
            if (exitNext) return side < 0.0f ? CanGo_Next : CanGo_Inside;
            return side > 0.0f ? CanGo_Previous : CanGo_Inside;
        }
        if (EndBeforeCrossing(e, m_arc.m_toOnEdge[i] != 0)) return CanGo_Inside;
        return exitNext ? CanGo_Next : CanGo_Previous;
    }
    return CanGo_Inside;
}

bool CanGoWalk::CrossesPolyline(const CanGoSection &section, const Vec2f &a, const Vec2f &b) const {
    const Array<Vec2f> &polyline = section.m_shape == CanGoShape_BeforeFirst
                                       ? m_channel.m_preChannelPolyline
                                       : m_channel.m_postChannelPolyline;
    const uptr count = polyline.GetSize();
    if (count <= 2) return false;
    // The last segment is left out: four points test 0-1 and 1-2. Two points or fewer test
    // nothing.
    for (uptr i = 0; i + 2 < count; ++i) {
        Vec3f at;
        if (Intersections::ComputeSegmentVsCircleArcIntersection2d(
                CanGoXYZ(polyline[i]), CanGoXYZ(polyline[i + 1]), CanGoXYZ(m_arc.m_center), m_arc.m_radius,
                true, CanGoXYZ(a), CanGoXYZ(b), at, 0.0f) &
            0xFFu)
            return true;
    }
    return false;
}

bool CanGoWalk::IntersectGate(const CanGoEdge &gate, bool clockwise, const Vec2f &from, const Vec2f &to,
                              Vec2f &at) const {
    // `at` is written only when a crossing is found. Clockwise from F to G and counter-clockwise
    // from G to F name the same arc; callers change from one to the other when the crossing
    // reported is an end of the arc.
    Vec3f point;
    if (!(Intersections::ComputeSegmentVsCircleArcIntersection2d(
              CanGoXYZ(gate.m_start), CanGoXYZ(gate.m_end), CanGoXYZ(m_arc.m_center), m_arc.m_radius,
              clockwise, CanGoXYZ(from), CanGoXYZ(to), point, 0.01f) &
          0xFFu))
        return false;
    at = CanGoXY(point);
    return true;
}

u32 CanGoWalk::TerminalAtStart(const CanGoSection &section) const {
    const CanGoEdge &gate = section.m_edges[0];
    const Vec2f &f = m_arc.m_from, &g = m_arc.m_to;
    const bool endHere = section.m_index == m_arc.m_toSectionIdx;
    if (CanGoSame(f, gate.m_start) || CanGoSame(f, gate.m_end)) return CanGo_Border;
    if (endHere && (CanGoSame(g, gate.m_start) || CanGoSame(g, gate.m_end))) return CanGo_Border;
    if (m_arc.m_fromOnEdge[0] && HeadsOut(gate)) return Leave(section);
    if (gate.m_crossing == 1) {
        Vec2f crossing;
        bool found = IntersectGate(gate, true, f, g, crossing);
        // A crossing at F itself is where the arc starts. If the arc does not head out there, the
        // gate is searched from G instead, and finding F again means there is no other crossing.
        if (found && CanGoSame(crossing, f)) {
            if (HeadsOut(gate))
                return endHere && EndBeforeCrossing(gate, m_arc.m_toOnEdge[0] != 0) ? u32(CanGo_Inside)
                                                                                    : Leave(section);
            found = IntersectGate(gate, false, g, f, crossing);
            if (!found) OSTRA_LOG_ERROR("really . bad luck...");
            if (found && CanGoSame(crossing, f)) found = false;
        }
        // Just the stretch inside the region is checked against the polyline: up to the crossing,
        // or to G if there is none.
        if (CrossesPolyline(section, f, found ? crossing : g)) return CanGo_Border;
        return found ? Leave(section) : u32(CanGo_Inside);
    }
    if (CrossesPolyline(section, f, g)) return CanGo_Border;
    if (gate.m_crossing == 0 || (endHere && EndBeforeCrossing(gate, m_arc.m_toOnEdge[0] != 0)))
        return CanGo_Inside;
    return Leave(section);
}

u32 CanGoWalk::TerminalInWalk(const CanGoSection &section) const {
    // The mirror case of TerminalAtStart: the arc comes in through the gate, so the stretch to
    // check runs from the crossing to G, and a crossing at G is the one to disregard.
    const CanGoEdge &gate = section.m_edges[0];
    const Vec2f &f = m_arc.m_from, &g = m_arc.m_to;
    const bool endHere = section.m_index == m_arc.m_toSectionIdx;
    if (endHere && (CanGoSame(g, gate.m_start) || CanGoSame(g, gate.m_end))) return CanGo_Border;
    if (gate.m_crossing != 1) {
        if (CrossesPolyline(section, f, g)) return CanGo_Border;
        if (gate.m_crossing == 0 || endHere) return CanGo_Inside;
        return Leave(section);
    }
    Vec2f crossing;
    bool found = IntersectGate(gate, false, g, f, crossing);
    if (found && CanGoSame(crossing, g)) {
        found = IntersectGate(gate, true, f, g, crossing);
        if (!found) OSTRA_LOG_ERROR("really . bad luck...");
        if (found && CanGoSame(crossing, g)) found = false;
    }
    if (CrossesPolyline(section, found ? crossing : f, g)) return CanGo_Border;
    if (!found || endHere) return CanGo_Inside;
    return Leave(section);
}

bool CanGoWalk::Run(const CanGoSection &start) {
    const u32 n = m_channel.GetGateCount();
    if (n == 0) return false;
    // Sections are built in turn into two records: the one left stays readable while the next is
    // built, and none is copied.
    CanGoSection records[2];
    u32 spare = 0;
    const CanGoSection *section = &start;
    u32 r =
        section->m_shape >= CanGoShape_BeforeFirst ? TerminalAtStart(*section) : StartSectionTest(*section);
    for (u32 step = 0; step < CircleArcCanGoInChannel::MaxSectionSteps; ++step) {
        if (r == CanGo_Inside) return true;
        if (r != CanGo_Previous && r != CanGo_Next) return false;
        const bool forward = r == CanGo_Next;
        if (forward ? section->m_index >= n : section->m_index == 0) return false;
        // The gate left through: a terminal region's only edge, else the previous or the next gate.
        const u32 crossed = section->m_shape >= CanGoShape_BeforeFirst ? 0u
                            : forward                                  ? section->NextGate()
                                                                       : 0u;
        const CanGoEdge &exit = section->m_edges[crossed];
        const u32 index = forward ? section->m_index + 1 : section->m_index - 1;
        CanGoSection &entered = records[spare];
        spare ^= 1u;
        if (index == 0 || index == n) {
            BuildTerminalSection(m_channel, m_arc, index == 0, entered, &exit);
            section = &entered;
            r = TerminalInWalk(*section);
            continue;
        }
        BuildInnerSection(m_channel, m_arc, index, entered, &exit, forward);
        section = &entered;
        r = EnteredSectionTest(*section, forward);
    }
    // Running out of steps without an answer counts as not possible.
    return false;
}

} // namespace

bool CircleArcCanGoInChannel::CanGo(const Channel &channel, const Bubble &bubble, const Vec3f &start,
                                    const Vec3f &end, u32 startSectionIdx, u32 endSectionIdx) {
    if (bubble.m_rotationDirection != Clockwise && bubble.m_rotationDirection != CounterClockwise)
        return false;
    const float dx = end.x - start.x, dy = end.y - start.y;
    // A displacement of at most 0.0001 in the plane is accepted before the sections are looked at.
    if (dx * dx + dy * dy <= 1e-8f) return true;
    const u32 n = channel.GetGateCount();
    if (startSectionIdx > n || endSectionIdx > n) return false; // the caller's sections do not fit
    CanGoArc arc;
    // A counter-clockwise arc from start to end covers the same points as the clockwise arc from
    // end to start, so points and sections are swapped together and the walk needs one direction.
    const bool swap = bubble.m_rotationDirection == CounterClockwise;
    arc.m_center = bubble.GetCenter2d();
    arc.m_from = CanGoXY(swap ? end : start);
    arc.m_to = CanGoXY(swap ? start : end);
    arc.m_fromSectionIdx = swap ? endSectionIdx : startSectionIdx;
    arc.m_toSectionIdx = swap ? startSectionIdx : endSectionIdx;
    arc.m_radius = bubble.m_radius;
    arc.m_squaredRadius = bubble.m_radius * bubble.m_radius;
    if (n == 0) return false;
    CanGoSection from, to;
    BuildSection(channel, arc, arc.m_fromSectionIdx, from);
    // The end's section only tells which of its edges the end lies on.
    BuildSection(channel, arc, arc.m_toSectionIdx, to, true);
    ComputeOnEdge(from, arc.m_from, arc.m_fromOnEdge);
    ComputeOnEdge(to, arc.m_to, arc.m_toOnEdge);
    return CanGoWalk(channel, arc).Run(from);
}

} // namespace Ostra
