/*
 * Computes the geometry of one spline piece, either an arc around its bubble's centre or a
 * straight segment, and draws it. Direction and length work in the xy plane; height is only
 * interpolated between the ends. The unit tangents carry the state: arc length is the turn between
 * them times the radius, and the start tangent yields the radial from which positions and
 * distances are measured. Bubble, end positions and tangents must therefore be set before lengths,
 * distances or positions are asked for.
 */
#include "wendralruntime/pathfollower/circlearcsplinesection.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>

namespace Ostra {

namespace {
constexpr float ArcTwoPi = 6.2831855f;
constexpr float ArcShortSection = 0.001f;

Vec2f ArcNormalized(float x, float y) {
    Vec2f out;
    Vec2f{x, y}.GetNormalized(out);
    return out;
}

// The comparison is exact, so only an unchanged copy of an end point matches, not a recomputed
// one.
bool ArcSamePoint(const Vec3f &a, const Vec3f &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

float CircleArcOrientedAngle(const Vec2f &a, const Vec2f &b) {
    const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
    if (la == 0.0f || lb == 0.0f) return 0.0f;
    float c = (a.x * b.x + a.y * b.y) / (la * lb);
    // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
    c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
    const float angle = std::acos(c);
    // Without this exit a tiny negative cross product would turn an angle of 0 into a full circle.
    if (angle == 0.0f) return 0.0f;
    // acos only covers 0 to pi, so the cross product's sign picks the half. From (1,0) to (0,-1)
    // acos gives pi/2 and the cross product is -1, so the result is 3 pi/2.
    return a.x * b.y - a.y * b.x >= 0.0f ? angle : ArcTwoPi - angle;
}

// Inverts TangentAtRadial by a quarter turn, so the start radial comes from the start tangent
// alone and stays defined even when the radius is 0.
Vec2f CircleArcSplineSection::GetStartRadial() const {
    const Vec2f t = m_startTangent;
    return IsClockwise() ? Vec2f{-t.y, t.x} : Vec2f{t.y, -t.x};
}

Vec2f CircleArcSplineSection::TangentAtRadial(const Vec2f &r) const {
    return IsClockwise() ? Vec2f{r.y, -r.x} : Vec2f{-r.y, r.x};
}

void CircleArcSplineSection::ComputeLength() {
    if (IsStraight()) {
        const float dx = m_endPos.x - m_startPos.x, dy = m_endPos.y - m_startPos.y;
        m_length = std::sqrt(dx * dx + dy * dy);
        return;
    }
    // The oriented angle runs counter-clockwise, so a clockwise arc takes the remainder. Radius 2
    // going clockwise from (0,1) to (1,0) gives an angle of 3 pi/2, a sweep of pi/2 and a length
    // of about 3.14. Equal tangents mean length 0, never a full circle.
    const float a = CircleArcOrientedAngle(m_startTangent, m_endTangent);
    m_length = a == 0.0f ? 0.0f : m_bubble.m_radius * (IsClockwise() ? ArcTwoPi - a : a);
}

void CircleArcSplineSection::ComputeStartTangent() {
    if (IsStraight()) {
        m_startTangent = ArcNormalized(m_endPos.x - m_startPos.x, m_endPos.y - m_startPos.y);
        return;
    }
    m_startTangent = TangentAtRadial(
        ArcNormalized(m_startPos.x - m_bubble.m_center.x, m_startPos.y - m_bubble.m_center.y));
}

// A straight section reuses a nonzero start tangent, so after moving its end points call
// ComputeStartTangent first. Neither tangent method refreshes m_length.
void CircleArcSplineSection::ComputeEndTangent() {
    if (IsStraight()) {
        m_endTangent = m_startTangent.x != 0.0f || m_startTangent.y != 0.0f
                           ? m_startTangent
                           : ArcNormalized(m_endPos.x - m_startPos.x, m_endPos.y - m_startPos.y);
        return;
    }
    m_endTangent =
        TangentAtRadial(ArcNormalized(m_endPos.x - m_bubble.m_center.x, m_endPos.y - m_bubble.m_center.y));
}

// The length is recomputed from whatever the other end holds at that moment, so it is final only
// once both ends and the bubble are set.
void CircleArcSplineSection::SetStart(const Vec3f &position, u32 channelSectionIdx, const Vec2f &tangent) {
    m_startPos = position;
    m_startChannelSectionIdx = channelSectionIdx;
    m_startTangent = tangent;
    ComputeLength();
}

void CircleArcSplineSection::SetEnd(const Vec3f &position, u32 channelSectionIdx, const Vec2f &tangent) {
    m_endPos = position;
    m_endChannelSectionIdx = channelSectionIdx;
    m_endTangent = tangent;
    ComputeLength();
}

// The end points are matched first so that they give exactly 0 and m_length, free of rounding. On
// a straight section the result is a projection and can be negative or exceed the length. On an
// arc only the direction from the centre counts, so a point just behind the start comes out as
// nearly a full turn.
float CircleArcSplineSection::GetDistanceFromStart(const Vec3f &p) const {
    if (ArcSamePoint(p, m_startPos)) return 0.0f;
    if (ArcSamePoint(p, m_endPos)) return m_length;
    if (IsStraight())
        return (p.x - m_startPos.x) * m_startTangent.x + (p.y - m_startPos.y) * m_startTangent.y;
    const float g =
        CircleArcOrientedAngle(GetStartRadial(), Vec2f{p.x - m_bubble.m_center.x, p.y - m_bubble.m_center.y});
    // A clockwise arc would otherwise report a whole circumference for a point in the start
    // direction.
    if (g == 0.0f) return 0.0f;
    return m_bubble.m_radius * (IsClockwise() ? ArcTwoPi - g : g);
}

Vec2f CircleArcSplineSection::ComputeTangentAt(const Vec3f &p) const {
    if (IsStraight()) return m_startTangent;
    // On a tiny arc the radial from the centre is unreliable, and with radius 0 it may not exist,
    // so one of the stored tangents is returned instead.
    if (m_length < ArcShortSection)
        return p.x != m_startPos.x || p.y != m_startPos.y || p.z != m_startPos.z ? m_endTangent
                                                                                 : m_startTangent;
    return TangentAtRadial(ArcNormalized(p.x - m_bubble.m_center.x, p.y - m_bubble.m_center.y));
}

Vec3f CircleArcSplineSection::ComputePositionAtDistance(float d, Vec2f *tangent) const {
    // This also guards the divisions below: a zero radius always gives an arc length of 0, so
    // neither m_length nor the radius is 0 past this point.
    if (m_length < ArcShortSection) {
        if (tangent) *tangent = d > 0.0f ? m_endTangent : m_startTangent;
        return d > 0.0f ? m_endPos : m_startPos;
    }
    // The distance is not clamped; values outside 0 to m_length continue along the line or circle.
    const float ratio = d / m_length;
    if (IsStraight()) {
        if (tangent) *tangent = m_startTangent;
        return Vec3f{m_startPos.x + (m_endPos.x - m_startPos.x) * ratio,
                     m_startPos.y + (m_endPos.y - m_startPos.y) * ratio,
                     m_startPos.z + (m_endPos.z - m_startPos.z) * ratio};
    }
    // The start radial is rotated by distance over radius, negative for clockwise. With centre
    // (0,0), radius 2, counter-clockwise and start tangent (0,1), the radial is (1,0); a distance
    // of pi turns it by pi/2 to (0,1), giving position (0,2) and tangent (-1,0).
    float angle = d / m_bubble.m_radius;
    if (IsClockwise()) angle = -angle;
    const Vec2f r0 = GetStartRadial();
    const float c = std::cos(angle), s = std::sin(angle);
    const Vec2f r{r0.x * c - r0.y * s, r0.x * s + r0.y * c};
    if (tangent) *tangent = TangentAtRadial(r);
    return Vec3f{m_bubble.m_center.x + m_bubble.m_radius * r.x, m_bubble.m_center.y + m_bubble.m_radius * r.y,
                 m_startPos.z + (m_endPos.z - m_startPos.z) * ratio};
}

void CircleArcSplineSection::Display(const CircleArcSplineDisplayConfig &config, DisplayListScope *shapes,
                                     DisplayListScope *markers, DisplayListScope *texts,
                                     DisplayListScope *details) const {
    // The start mark sits slightly below and the end mark slightly above, so marks at a shared
    // joint do not coincide.
    const Vec3f below{m_startPos.x, m_startPos.y, m_startPos.z - 0.01f};
    const Vec3f above{m_endPos.x, m_endPos.y, m_endPos.z + 0.01f};
    if (markers) {
        const VisualShapeColor color{config.m_lineColor, config.m_lineColor};
        markers->PushPoint(below, 0.01f, color);
        markers->PushPoint(above, 0.01f, color);
        if (config.m_showTangents) {
            markers->PushArrow(m_startPos,
                               Vec3f{m_startPos.x + 0.1f * m_startTangent.x,
                                     m_startPos.y + 0.1f * m_startTangent.y, m_startPos.z},
                               0.01f, color, 1.5f, 0.1f);
            // This arrow ends at the end point, showing the direction of arrival, while the start
            // arrow leaves its point.
            markers->PushArrow(
                Vec3f{m_endPos.x - 0.1f * m_endTangent.x, m_endPos.y - 0.1f * m_endTangent.y, m_endPos.z},
                m_endPos, 0.01f, color, 1.5f, 0.1f);
        }
    }
    if (texts) {
        texts->PushTextFormat(below, config.m_textColor, "%u", m_startChannelSectionIdx);
        texts->PushTextFormat(above, config.m_textColor, "%u", m_endChannelSectionIdx);
    }
    if (shapes) {
        if (IsStraight())
            shapes->PushLine(m_startPos, m_endPos, config.m_lineColor, 1.0f);
        else
            shapes->PushCircleArc(m_bubble.m_center, m_bubble.m_radius, m_startPos, m_endPos,
                                  m_bubble.m_rotationDirection, 64,
                                  VisualShapeColor{VisualColor(), config.m_arcColor});
    }
    // A straight section's radius is only a marker value, so it has no radii worth drawing.
    if (details && config.m_showRadii && !IsStraight()) {
        details->PushLine(m_bubble.m_center, m_startPos, config.m_arcColor, 1.0f);
        details->PushLine(m_bubble.m_center, m_endPos, config.m_arcColor, 1.0f);
        details->PushTextFormat(m_bubble.m_center, config.m_textColor, "r=%.2f", double(m_bubble.m_radius));
    }
}

} // namespace Ostra
