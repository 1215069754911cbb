/*
 * Joins trajectories made of arcs and straights, and cuts them at a point. A cut is told by
 * section index and kind where the point lies; it moves that section's end or start there, then
 * shortens the array through KeepFirst or DropFirst. Appending either merges the two sections at
 * the junction into one or moves one of them so that they meet. Cutting the start renumbers the
 * sections left, so indices taken before it no longer hold.
 */
#include "wendralruntime/pathfollower/circlearcspline.h"

#include <cmath>

namespace Ostra {

namespace {
// Exact comparison, without tolerance: points a rounding error apart count as different.
bool SplineSamePoint(const Vec3f &a, const Vec3f &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The bubble type counts too: two arcs on one circle with different types are not merged.
bool SplineSameBubble(const Bubble &a, const Bubble &b) {
    return SplineSamePoint(a.m_center, b.m_center) && a.m_radius == b.m_radius &&
           a.m_rotationDirection == b.m_rotationDirection && a.m_type == b.m_type;
}

// The point moved onto the circle: x and y scaled about the centre to the radius, the altitude by
// the same ratio about the centre's.
Vec3f ProjectOnSplineCircle(const CircleArcSplineSection &s, const Vec3f &p) {
    // With centre (0, 0, 0) and radius 2, the point (3, 4, 5) has d = 5 and k = 0.4 and becomes
    // (1.2, 1.6, 2). A point right above or below the centre has no direction to scale along and
    // is returned as it is, which also avoids a division by zero.
    const Vec3f &c = s.m_bubble.m_center;
    const float dx = p.x - c.x, dy = p.y - c.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d == 0.0f) return p;
    const float k = s.m_bubble.m_radius / d;
    return Vec3f{c.x + dx * k, c.y + dy * k, c.z + (p.z - c.z) * k};
}
// How far along a straight section a point projects: e = (p - start).(end - start) in 3D against
// m, the squared length; the projection itself for 0 < e < m.
struct SplineSegmentProjection {
    float e, m;
    Vec3f point;
};
SplineSegmentProjection ProjectOnSplineSegment(const CircleArcSplineSection &s, const Vec3f &p) {
    const float ex = s.m_endPos.x - s.m_startPos.x, ey = s.m_endPos.y - s.m_startPos.y,
                ez = s.m_endPos.z - s.m_startPos.z;
    SplineSegmentProjection out;
    out.e = (p.x - s.m_startPos.x) * ex + (p.y - s.m_startPos.y) * ey + (p.z - s.m_startPos.z) * ez;
    // A section of zero length gives e = m = 0, so the division below is not reached, and both
    // cuts drop such a section.
    out.m = ex * ex + ey * ey + ez * ez;
    out.point = p;
    if (out.e > 0.0f && out.e < out.m) {
        const float k = out.e / out.m;
        out.point = Vec3f{s.m_startPos.x + ex * k, s.m_startPos.y + ey * k, s.m_startPos.z + ez * k};
    }
    return out;
}
} // namespace

u32 CircleArcSpline::IndexOf(const CircleArcSplineSection *section) const {
    // The pointer is checked against the array's range before the subtraction, so a copy of a
    // section, which lies outside the array, gives 0xFFFFFFFF.
    if (!section || m_sections.IsEmpty() || section < m_sections.begin() || section >= m_sections.end())
        return 0xFFFFFFFFu;
    return u32(section - m_sections.begin());
}

bool CircleArcSpline::Resize(u32 count) {
    const u32 old = GetSectionCount();
    if (!m_sections.Resize(count)) return false;
    // Runs over added sections alone; when shrinking, old is not below count and the loop does
    // nothing.
    for (u32 i = old; i < count; ++i) {
        m_sections[i].m_startChannelSectionIdx = 0xFFFFFFFFu;
        m_sections[i].m_endChannelSectionIdx = 0xFFFFFFFFu;
    }
    return true;
}

void CircleArcSpline::AppendSections(const CircleArcSplineSection *sections, u32 count) {
    if (count) m_sections.Append(sections, count);
}

void CircleArcSpline::AppendSpline(const CircleArcSpline &other) {
    if (other.IsEmpty()) return;
    if (IsEmpty()) {
        AppendSections(other.m_sections.GetData(), other.GetSectionCount());
        return;
    }
    // A reference into the array: it is used up before the appends below, which may move the
    // array's memory. The other spline's first section is copied, as its start may be moved while
    // the other spline stays as it is.
    CircleArcSplineSection &last = m_sections.Back();
    CircleArcSplineSection first = other.m_sections[0];
    const u32 n = other.GetSectionCount();
    if (!last.IsStraight()) {
        // Straights ahead of the other spline's first arc are passed over. If that arc has the
        // same bubble, the last arc grows to its end and those straights are left out: for
        // straight, arc, straight, i is 1 and one section is appended. Another bubble ends the
        // search.
        for (u32 i = 0; i < n; ++i) {
            const CircleArcSplineSection &a = other.m_sections[i];
            if (a.IsStraight()) continue;
            if (SplineSameBubble(a.m_bubble, last.m_bubble)) {
                last.SetEnd(a.m_endPos, a.m_endChannelSectionIdx, a.m_endTangent);
                AppendSections(other.m_sections.GetData() + i + 1, n - i - 1);
                return;
            }
            break;
        }
        // Closes a gap between the two splines. An arc followed by an arc is extended to the next
        // start; before a straight, the straight's start is pulled back instead, which leaves the
        // arc as it was.
        if (!SplineSamePoint(first.m_startPos, last.m_endPos)) {
            if (!first.IsStraight())
                last.SetEnd(first.m_startPos, first.m_startChannelSectionIdx, first.m_startTangent);
            else
                first.SetStart(last.m_endPos, last.m_endChannelSectionIdx, last.m_endTangent);
        }
    } else {
        // Assumes unit tangents, so the product is the cosine of the angle between them: 5 degrees
        // gives 0.996 and merges, 10 degrees gives 0.985 and does not.
        if (first.IsStraight() && Bubble::Dot(last.m_startTangent, first.m_startTangent) > 0.99f) {
            last.SetEnd(first.m_endPos, first.m_endChannelSectionIdx, first.m_endTangent);
            AppendSections(other.m_sections.GetData() + 1, n - 1);
            return;
        }
        if (!SplineSamePoint(first.m_startPos, last.m_endPos))
            last.SetEnd(first.m_startPos, first.m_startChannelSectionIdx, first.m_startTangent);
    }
    m_sections.PushBack(first);
    AppendSections(other.m_sections.GetData() + 1, n - 1);
}

void CircleArcSpline::KeepFirst(u32 count) {
    if (count < GetSectionCount()) m_sections.Resize(count);
}

void CircleArcSpline::DropFirst(u32 count) {
    const u32 n = GetSectionCount();
    if (count >= n) {
        m_sections.Clear();
        return;
    }
    // Copying upwards from the front is sound because each target lies at or before its source,
    // already read.
    for (u32 i = count; i < n; ++i)
        m_sections[i - count] = m_sections[i];
    m_sections.Resize(n - count);
}

bool CircleArcSpline::CutEnd(const Vec3f &point, u32 i, u32 kind, u32 channelSectionIdx) {
    if (i >= GetSectionCount()) return false;
    // At a section's very start nothing of it is kept, and at its very end all of it, so neither
    // case changes a section.
    if (kind == CircleArcPosition_AtStart) {
        KeepFirst(i);
        return true;
    }
    if (kind == CircleArcPosition_AtEnd) {
        KeepFirst(i + 1);
        return true;
    }
    CircleArcSplineSection &s = m_sections[i];
    Vec3f p = point;
    if (!s.IsStraight()) {
        const float g = s.GetDistanceFromStart(p);
        if (g <= 0.0f) {
            KeepFirst(i);
            return true;
        }
        // A point within the arc is moved onto the circle, so that the shortened arc still ends on
        // it; one at or past the arc's length is used as given.
        if (g < s.m_length) p = ProjectOnSplineCircle(s, p);
    } else {
        const SplineSegmentProjection q = ProjectOnSplineSegment(s, p);
        if (q.e <= 0.0f) {
            KeepFirst(i);
            return true;
        }
        p = q.point;
    }
    // The tangent is an argument, so it is computed while the section still has its old end.
    s.SetEnd(p, channelSectionIdx, s.ComputeTangentAt(p));
    KeepFirst(i + 1);
    return true;
}

// Mirror of CutEnd: the section holding the point becomes the first one, or is dropped when the
// point lies at or past its end.
bool CircleArcSpline::CutStart(const Vec3f &point, u32 i, u32 kind, u32 channelSectionIdx) {
    if (i >= GetSectionCount()) return false;
    if (kind == CircleArcPosition_AtStart) {
        DropFirst(i);
        return true;
    }
    if (kind == CircleArcPosition_AtEnd) {
        DropFirst(i + 1);
        return true;
    }
    CircleArcSplineSection &s = m_sections[i];
    Vec3f p = point;
    if (!s.IsStraight()) {
        const float f = s.GetDistanceToEnd(p);
        if (f <= 0.0f) {
            DropFirst(i + 1);
            return true;
        }
        if (f < s.m_length) p = ProjectOnSplineCircle(s, p);
    } else {
        const SplineSegmentProjection q = ProjectOnSplineSegment(s, p);
        if (q.e >= q.m) {
            DropFirst(i + 1);
            return true;
        }
        p = q.point;
    }
    // The section is changed before DropFirst, which moves it to the front: afterwards s would
    // refer to a different section whenever i is above 0.
    s.SetStart(p, channelSectionIdx, s.ComputeTangentAt(p));
    DropFirst(i);
    return true;
}

bool CircleArcSpline::Trim(const Vec3f &startPoint, u32 startIdx, u32 startKind, u32 startChannelSection,
                           const Vec3f &endPoint, u32 endIdx, u32 endKind, u32 endChannelSection) {
    // The end goes first because cutting it leaves the indices before endIdx alone, whereas
    // cutting the start first would shift endIdx. If the end cut leaves no section at startIdx,
    // the result is false with the end already cut.
    if (!CutEnd(endPoint, endIdx, endKind, endChannelSection)) return false;
    return CutStart(startPoint, startIdx, startKind, startChannelSection);
}

void CircleArcSpline::Display(const CircleArcSplineDisplayConfig &config, DisplayListScope *shapes,
                              DisplayListScope *markers, DisplayListScope *texts,
                              DisplayListScope *details) const {
    for (const CircleArcSplineSection &section : m_sections)
        section.Display(config, shapes, markers, texts, details);
}

} // namespace Ostra
