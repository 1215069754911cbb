/*
 * Turns the border segments on one side of a section into a clean profile of free width along it.
 * Setup and the parameters come first, then Simplify runs once per side: it fills the list in
 * local coordinates, removes backward folds, fits the start and the end, and thins and smooths
 * what remains. The start is fitted by mirroring the list and using the end rule. Both sides share
 * the minimum width, which Setup resets and later stages lower, so Setup has to run again for a
 * new section. Lateral values stay at or above zero until the last step, which negates the right
 * side.
 */
#include "wendralruntime/channel/channelbordersimplifier.h"

#include "wendralruntime/channel/channelbordersweep.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/world/botconfig.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ostra {

namespace {

using Node = ChannelPointList::Node;

// Exact comparison on purpose: it finds repeated points, while nearly equal ones are left to the
// later passes.
bool Same(const Vec2f &a, const Vec2f &b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace

float LineAtAbscissa(const Vec2f &a, const Vec2f &b, float x) {
    if (b.x == a.x) {
        OSTRA_LOG_ERROR("You should not call this function with a vertical line");
        return std::min(a.y, b.y);
    }
    // The line is not limited to the segment, so an x outside it extrapolates. For a = (0, 0) and
    // b = (10, 5), x = 4 gives 2 and x = 12 gives 6.
    return (b.y - a.y) * (x - a.x) / (b.x - a.x) + a.y;
}

// The direction must have unit length, because ToLocal projects on it without dividing by its
// length. Slope, cap and minimum length are not touched here and carry over from section to
// section.
void ChannelBorderSimplifier::Setup(float integerPrecision, const Vec3f &origin, const Vec2f &direction,
                                    float length) {
    m_precision = integerPrecision;
    m_origin = origin;
    m_direction = direction;
    m_length = length;
    m_minWidth = FLT_MAX;
}

void ChannelBorderSimplifier::SetSlopeAngle(float degrees) {
    // The clamp keeps the tangent finite and above zero; 45 degrees gives a slope of 1, one unit
    // of width per unit of length.
    m_slope = std::tan(std::clamp(degrees, 1.0f, 89.0f) * 0.017453292f);
}

bool ChannelBorderSimplifier::SetParameters(const ChannelComputerConfig &config) {
    const float cap = config.m_values[0], angle = config.m_values[2];
    const float minLength = config.m_values[3], step = config.m_values[4];
    auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    // All values are checked before the first one is stored, so a refused record changes nothing.
    // An infinite angle passes, since the clamp brings it into range, but a NaN would go through
    // the clamp unchanged.
    if (std::isnan(angle) || !positive(cap) || !positive(minLength) || !positive(step)) {
        OSTRA_LOG_WARNING("Channel border parameters refused, the previous ones are kept");
        return false;
    }
    SetSlopeAngle(angle);
    m_cap = cap;
    m_minLength = minLength;
    m_samplingStep = step;
    return true;
}

// The abscissa is the dot product with the direction and the lateral value is the cross product,
// so points to the left are positive. With origin (0, 0) and direction (1, 0), the point (3, -2)
// stays (3, -2).
Vec2f ChannelBorderSimplifier::ToLocal(const Vec2f &p) const {
    const Vec2f &d = m_direction;
    const float dx = p.x - m_origin.x, dy = p.y - m_origin.y;
    return {dx * d.x + dy * d.y, d.x * dy - d.y * dx};
}

// Inverse of ToLocal for a profile point, whose lateral value is positive on both sides; the sign
// is restored here for the right. The height is the origin's, not that of the border.
Vec3f ChannelBorderSimplifier::ToWorld(const Vec2f &l, bool isLeft) const {
    const Vec2f &d = m_direction;
    const float y = isLeft ? l.y : -l.y;
    return {m_origin.x + l.x * d.x - y * d.y, m_origin.y + l.x * d.y + y * d.x, m_origin.z};
}

void ChannelBorderSimplifier::Fill(ChannelPointList &list, const BorderSegment *borders, u32 count,
                                   bool isLeft) {
    list.Clear();
    for (u32 i = 0; i < count; ++i) {
        const Vec2f s{borders[i].m_start.x, borders[i].m_start.y};
        // Chained segments share a corner, which is stored once. Where the chain has a gap both
        // points are kept, and the polyline bridges it with a straight line.
        if (i == 0 || !Same(s, list.GetLast()->m_value)) list.PushBack(s);
        list.PushBack({borders[i].m_end.x, borders[i].m_end.y});
    }
    // Local frame, wrong side flattened onto the section line, capped, mirrored on the right.
    for (Node *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next) {
        Vec2f l = ToLocal(n->m_value);
        float y = isLeft ? l.y : -l.y;
        if (y <= 0.0f)
            y = 0.0f;
        else if (y >= m_cap - 1e-6f)
            y = m_cap;
        n->m_value = {l.x, y};
    }
    const float tol = GetTolerance();
    if (list.GetCount() >= 2) {
        for (Node *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next) {
            float &y = n->m_value.y;
            if (y > tol) {
                // Nonzero widths lose the tolerance but never fall below it, so afterwards a value
                // is either 0 or at least the tolerance. With a tolerance of 0.15, a width of 1
                // becomes 0.85, 0.2 becomes 0.15 and 0.1 becomes 0.
                y = std::max(y - tol, tol);
                m_minWidth = std::min(m_minWidth, y);
            } else {
                y = 0.0f;
            }
        }
    } else {
        // Without borders there is no free space to measure, so the shared minimum becomes 0 and
        // later minima cannot raise it.
        m_minWidth = list.IsEmpty() ? 0.0f : list.GetFirst()->m_value.y;
    }
}

// Walks neighbours p and n and repairs each place where the abscissa goes back, by moving or
// removing a point. After a removal the same place is tested again, so on return the abscissas
// never decrease, though vertical steps may remain.
void ChannelBorderSimplifier::RemoveFolds(ChannelPointList &list) {
    Node *const end = list.GetEnd();
    Node *p = list.GetFirst();
    while (p != end && p->m_next != end) {
        Node *n = p->m_next;
        Vec2f &pv = p->m_value, &nv = n->m_value;
        if (Same(pv, nv)) {
            list.Remove(n);
            continue;
        }
        if (nv.x >= pv.x) {
            p = n;
            continue;
        }
        Node *after = n->m_next;
        if (nv.y == pv.y && (after == end || after->m_value.y == pv.y)) {
            list.Remove(n);
            continue;
        }
        // With equal heights, after is a real node here: the test above has already removed n when
        // nothing followed it.
        if (nv.y < pv.y || (nv.y == pv.y && after->m_value.y < pv.y)) {
            // The fold comes nearer to the section line: drop vertically from p to n.
            if (p == list.GetFirst()) {
                pv.x = nv.x;
                p = n;
                continue;
            }
            Node *q = p->m_prev;
            // The first test must come first: once it fails, q lies at or before n and p lies
            // after n, so the line from q to p cannot be vertical.
            if (q->m_value.x > nv.x || LineAtAbscissa(q->m_value, pv, nv.x) == nv.y) {
                list.Remove(p);
                p = q;
                continue;
            }
            // p slides back along its incoming edge until it stands above n. With q = (0, 2), p =
            // (10, 4) and n = (6, 1), p becomes (6, 3.2) and the profile then drops to (6, 1).
            pv = {nv.x, LineAtAbscissa(q->m_value, pv, nv.x)};
            p = n;
            continue;
        }
        // The fold lies further out: rise vertically from p.
        if (after == end) {
            nv.x = pv.x;
            p = n;
            continue;
        }
        if (after->m_value.x < pv.x || LineAtAbscissa(nv, after->m_value, pv.x) == pv.y) {
            list.Remove(n);
            continue;
        }
        // The mirror case: n slides forward along its outgoing edge until it stands above p. With
        // p = (10, 1), n = (6, 3) and after = (14, 5), n becomes (10, 4).
        nv = {pv.x, LineAtAbscissa(nv, after->m_value, pv.x)};
        p = n;
    }
}

// Reverses the list in place by swapping the links of each node, the end node included, and
// reflects the abscissas so they still increase: for length 10, the points 2 and 7 become 3 and 8.
// A second call restores the list.
void ChannelBorderSimplifier::MirrorAlongSection(ChannelPointList &list) {
    Node *const end = list.GetEnd();
    Node *n = end;
    do {
        std::swap(n->m_prev, n->m_next);
        n = n->m_prev; // the old next
        if (n != end) n->m_value.x = m_length - n->m_value.x;
    } while (n != end);
}

void ChannelBorderSimplifier::ApplyEnd(ChannelPointList &list, Vec2f &e, bool adjustable, bool mayWiden,
                                       Array<Vec2f> *underEnd) {
    const float tol = GetTolerance(), L = m_length;
    Node *const end = list.GetEnd();
    float b = 0.0015f;
    if (adjustable && e.y < tol) {
        e = {L, 0.0f};
        b = 0.0f;
    }
    // Points from just before the nearer of the gate and the section's end count as lying beyond.
    // For an adjustable end they only give the lowest width found there; for a fixed end they are
    // changed to suit the gate.
    const float limit = std::min(e.x, L) - b;
    u32 beyond = 0;
    float lowest = FLT_MAX;
    for (Node *n = list.GetLast(); n != end && n->m_value.x >= limit; n = n->m_prev) {
        ++beyond;
        if (adjustable) {
            lowest = std::min(lowest, n->m_value.y);
        } else if (n != list.GetFirst()) {
            // A fixed end beyond the section's end slants its gate forward: a corner past the
            // gate's foot but before the gate is still inside the section. The profile stays as
            // the rule makes it; the corner is kept aside for the section's side to pass below.
            const Vec2f p = n->m_value;
            if (underEnd && e.x > L && p.x > L && p.y < e.y && (e.x - L) * p.y - e.y * (p.x - L) > 0.0f)
                underEnd->PushBack(p);
            // The gate cannot move, so the profile is raised to at least its height. The small
            // step back stops at the previous point to keep the order.
            n->m_value.x = std::max(p.x - 0.001f, n->m_prev->m_value.x);
            n->m_value.y = std::max(p.y, e.y);
        }
    }
    if (beyond == 0) {
        list.PushBack(e);
        return;
    }
    if (adjustable && lowest != e.y && (mayWiden || lowest < e.y)) {
        // The end slides along its own gate line through (L, 0), which keeps the gate's slant.
        // With L = 10, e = (12, 4) and a lowest width of 2, it becomes (11, 2); below the
        // tolerance the gate closes onto the section line.
        if (lowest >= tol && e.y > 0.0f)
            e = {(e.x - L) * lowest / e.y + L, lowest};
        else
            e = {L, 0.0f};
    }
    Node *last = list.GetLast();
    if (list.GetFirst()->m_value.x > e.x) {
        list.Clear();
        list.PushBack(e);
    } else if (e.x >= last->m_value.x) {
        const Vec2f lv = last->m_value;
        if (adjustable && e.x - lv.x < b && list.GetCount() > 1 &&
            std::fabs(e.y - lv.y) <= std::fabs((e.x - lv.x) * m_slope) && last->m_prev->m_value.x != lv.x) {
            // An end almost on top of the last point would add a tiny edge. If the previous edge,
            // extended to e.x, passes at most 0.01 below the end, that point takes the end's place
            // instead.
            const float h = LineAtAbscissa(last->m_prev->m_value, lv, e.x);
            if (h < e.y && e.y - h <= 0.01f && h >= tol) {
                e.y = h;
                last->m_value = e;
                return;
            }
        }
        if (!Same(e, lv)) list.PushBack(e);
    } else {
        Node *a = last->m_prev;
        while (a != list.GetFirst() && a->m_value.x > e.x)
            a = a->m_prev;
        // The height must be read before the nodes after a are removed, as it needs the edge they
        // form. If the profile is higher than the end there, a vertical drop at e.x joins them.
        const float h = LineAtAbscissa(a->m_value, a->m_next->m_value, e.x);
        while (a->m_next != end)
            list.Remove(a->m_next);
        if (h > e.y) list.PushBack({e.x, h});
        list.PushBack(e);
    }
}

void ChannelBorderSimplifier::ApplyDegenerate(ChannelPointList &list, Vec2f &s, Vec2f &e,
                                              const Vec2f &givenStart, const Vec2f &givenEnd,
                                              const BorderExtremities &x) {
    if (x.m_startAdjustable) {
        s.y = std::min(s.y, m_minWidth);
        // Lowering the start moves it along its given gate line: a given start of (-2, 4) lowered
        // to a width of 1 goes to (-0.5, 1).
        s.x = (x.m_startGiven && s.y != 0.0f && givenStart.y != 0.0f) ? givenStart.x * s.y / givenStart.y
                                                                      : 0.0f;
        e.y = std::min(e.y, m_minWidth);
        e.x = (x.m_endGiven && e.y != 0.0f && givenEnd.y != 0.0f)
                  ? m_length + (givenEnd.x - m_length) * e.y / givenEnd.y
                  : m_length;
    }
    list.Clear();
    list.PushBack(s);
    list.PushBack(e);
}

// Tests each middle point q against its neighbours p and r and removes it when the profile hardly
// needs it. The first and last points are never the middle one, so they stay.
void ChannelBorderSimplifier::TriplePass(ChannelPointList &list) {
    if (list.GetCount() < 3) return;
    Node *const end = list.GetEnd();
    Node *p = list.GetFirst(), *q = p->m_next, *r = q->m_next;
    while (p != end && q != end && r != end) {
        const Vec2f pv = p->m_value, qv = q->m_value, rv = r->m_value;
        if (Same(pv, qv) || Same(qv, rv)) {
            list.Remove(q);
            if (r == list.GetLast()) return;
            if (p == list.GetFirst()) {
                p = r;
                q = p->m_next;
                r = q->m_next;
            } else {
                q = r;
                r = r->m_next;
            }
            continue;
        }
        if (pv.x > qv.x || qv.x > rv.x)
            OSTRA_LOG_ERROR("Error, the points of the polyline should all be going from start to end");
        const Vec2f u{pv.x - qv.x, pv.y - qv.y}, v{rv.x - qv.x, rv.y - qv.y};
        bool remove = false;
        if (u.x != 0.0f && v.x != 0.0f) {
            // A positive cross product means q sticks out beyond the chord from p to r, so
            // removing it only loses free space. A negative one marks a notch, which may go only
            // when the bend is extremely slight and an edge is short.
            const float dot = u.x * v.x + u.y * v.y, cross = v.y * u.x - u.y * v.x;
            if (dot < -0.1f) {
                // k is the tangent of the bend. For (0, 1), (10, 1.1), (20, 1), cross is 2 and dot
                // is -99.99, so k is about 0.02 and the middle point goes.
                const float k = std::fabs(cross / dot);
                remove = (cross >= 0.0f && k < 0.0348f) ||
                         (k < 0.0017f && (std::fabs(u.x) < 10.0f || std::fabs(v.x) < 10.0f));
            } else {
                remove = cross >= 0.0f &&
                         (cross == 0.0f || (std::fabs(u.x) < m_minLength && std::fabs(v.x) < m_minLength));
            }
        }
        if (remove) {
            list.Remove(q);
            if (p == list.GetFirst()) {
                q = r;
                r = r->m_next;
            } else {
                // Step back one point, because removing q changed the outgoing edge of p and p may
                // now be removable too.
                q = p;
                p = p->m_prev;
            }
            continue;
        }
        if (r == list.GetLast()) return;
        p = q;
        q = r;
        r = r->m_next;
    }
}

bool ChannelBorderSimplifier::Simplify(const BorderSegment *borders, u32 count, bool isLeft,
                                       BorderExtremities &x) {
    ChannelPointList &list = isLeft ? m_left : m_right;
    Array<Vec2f> &underEnd = m_cornersUnderEnd[isLeft ? 0 : 1];
    underEnd.Clear();
    DisplayBorders(borders, count, isLeft);
    Fill(list, borders, count, isLeft);
    RemoveFolds(list);
    DisplayStage(isLeft ? "Left before EXTREMITY" : "Right before EXTREMITY", list, isLeft, false);

    const float side = isLeft ? 1.0f : -1.0f;
    auto given = [&](const Vec2f &world) {
        Vec2f l = ToLocal(world);
        return Vec2f{l.x, std::fabs(l.y)};
    };
    const Vec2f givenStart = x.m_startGiven ? given(x.m_start) : Vec2f{};
    const Vec2f givenEnd = x.m_endGiven ? given(x.m_end) : Vec2f{};
    Vec2f s = givenStart, e = givenEnd;
    if (x.m_startGiven) {
        // Only the abscissa is mirrored, so the start becomes an end at length minus s.x. The
        // second mirroring must follow before the end rule runs on the real end.
        MirrorAlongSection(list);
        Vec2f m{m_length - s.x, s.y};
        ApplyEnd(list, m, x.m_startAdjustable, !x.m_startFitted);
        MirrorAlongSection(list);
        s = {m_length - m.x, m.y};
    } else {
        s = list.IsEmpty() ? Vec2f{0.0f, 0.0f} : list.GetFirst()->m_value;
        const Vec3f w = ToWorld(s, isLeft);
        x.m_start = {w.x, w.y};
    }
    if (x.m_endGiven) {
        ApplyEnd(list, e, x.m_endAdjustable, true, &underEnd);
    } else {
        e = list.IsEmpty() ? Vec2f{m_length, 0.0f} : list.GetLast()->m_value;
        const Vec3f w = ToWorld(e, isLeft);
        x.m_end = {w.x, w.y};
    }
    if (s.y > 0.0f) m_minWidth = std::min(m_minWidth, s.y);
    if (e.y > 0.0f) m_minWidth = std::min(m_minWidth, e.y);

    // The fitted ends may have met or crossed, for instance on a very short section; then no
    // profile fits between them and a single segment replaces it.
    if (list.GetCount() < 2 || !(s.x < e.x)) ApplyDegenerate(list, s, e, givenStart, givenEnd, x);
    x.m_startX = s.x;
    x.m_startY = s.y;
    x.m_endX = e.x;
    x.m_endY = e.y;

    if (list.GetCount() > 2) {
        // Thinning first gives the sweep fewer points, and thinning again removes those it left
        // almost in line. Neither moves the first or last point, so the extremity results stored
        // above stay valid.
        TriplePass(list);
        DisplayStage(isLeft ? "Left before SWEEP" : "Right before SWEEP", list, isLeft, false);
        ChannelBorderSweep sweep(m_slope, m_cap, m_minLength);
        sweep.Sweep(list);
        DisplayStage(isLeft ? "Left after SWEEP" : "Right after SWEEP", list, isLeft, false);
        TriplePass(list);
    }
    DisplayStage(isLeft ? "Left for gates" : "Right for gates", list, isLeft, true);
    if (!isLeft) {
        for (Node *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next)
            n->m_value.y = -n->m_value.y;
    }
    x.m_startY *= side;
    x.m_endY *= side;
    return true;
}

} // namespace Ostra
