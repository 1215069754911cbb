/*
 * Holds the bubble geometry that is not inline, together with its debug drawing. The 2D tangent
 * points reuse the inline tangent direction and drop z, while the middle of a turn is derived from
 * the path's entry and exit directions. Drawing has an effect only in builds that define
 * WENDRAL_DEV.
 */
#include "wendralruntime/channel/bubble.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>

namespace Ostra {

// A value outside the enum gives an empty string rather than null, so the result can be printed as
// it is.
const char *GetRotationDirectionName(u32 rotationDirection) {
    switch (rotationDirection) {
    case UninitializedRotationDirection:
        return "!!!  Not initialized  !!!";
    case UndefinedRotationDirection:
        return "UndefinedRotationDirection";
    case Clockwise:
        return "Clockwise";
    case CounterClockwise:
        return "CounterClockwise";
    default:
        return "";
    }
}

bool Bubble::ComputeTangentPoints2d(const Bubble &a, const Bubble &b, Vec2f &onA, Vec2f &onB,
                                    Vec2f &direction) {
    if (!ComputeTangentDirection(a, b, direction)) return false;
    const Vec3f pa = a.GetTangentPoint(direction), pb = b.GetTangentPoint(direction);
    onA = {pa.x, pa.y};
    onB = {pb.x, pb.y};
    return true;
}

void Bubble::ComputeTurnMidPoint(const Bubble &bubble, const Vec2f &u, const Vec2f &v, Vec2f &direction,
                                 Vec3f &point) {
    Vec2f m;
    Vec2f{u.x + v.x, u.y + v.y}.GetNormalized(m);
    // For unit vectors the cross is the sine of the turn, so 0.017 is about one degree. Above it,
    // u - v points from the centre to the middle of the arc: entering along (1, 0) and leaving
    // along (0, 1) gives (0.71, -0.71). When u and v nearly agree, u - v is too short to normalise
    // reliably, so the perpendicular of their mean is used: right of travel for counter-clockwise,
    // left otherwise.
    if (std::fabs(Cross(u, v)) > 0.017f)
        Vec2f{u.x - v.x, u.y - v.y}.GetNormalized(direction);
    else if (bubble.m_rotationDirection == CounterClockwise)
        direction = {m.y, -m.x};
    else
        direction = {-m.y, m.x};
    point = {bubble.m_center.x + bubble.m_radius * direction.x,
             bubble.m_center.y + bubble.m_radius * direction.y, bubble.m_center.z};
}

void Bubble::Display(const Bubble &bubble, DisplayListScope &scope, u32 subdivisions) {
#ifdef WENDRAL_DEV
    static const VisualShapeColor colors[4] = {
        {VisualColor(), VisualColor(255, 0, 0, 255)},
        {VisualColor(), VisualColor(255, 255, 255, 255)},
        {VisualColor(), VisualColor(0, 255, 0, 255)},
        {VisualColor(), VisualColor(0, 255, 255, 255)},
    };
    const u32 rotation = bubble.m_rotationDirection;
    // A rotation outside the enum takes the first colour instead of reading past the table.
    const VisualShapeColor &color = colors[rotation < 4 ? rotation : 0];
    const Vec3f &c = bubble.m_center;
    if (bubble.m_radius > 0.0f)
        scope.PushCircle(c, bubble.m_radius, subdivisions, color);
    else
        scope.PushLine(c, {c.x, c.y, c.z + 1.0f}, color.m_lineColor, 1.0f);

    // A bubble without radius still gets arrows, sized as if its radius were 0.1.
    const float d = bubble.m_radius == 0.0f ? 0.1f : bubble.m_radius;
    // Points at half the radius, at 90, 45 and 0 degrees (0.35 is about 0.5 * cos 45). Followed
    // from p1 to p3 they turn clockwise, and backwards counter-clockwise.
    const Vec3f p1{c.x, c.y + 0.5f * d, c.z}, p2{c.x + 0.35f * d, c.y + 0.35f * d, c.z},
        p3{c.x + 0.5f * d, c.y, c.z};
    const float width = 0.05f * d;
    switch (rotation) {
    case UninitializedRotationDirection:
        scope.PushText(c, color.m_lineColor, "Uninitialized Bubble RotationDirection");
        break;
    case UndefinedRotationDirection:
        scope.PushArrow(p2, p1, width, color, 3.0f, 0.33f);
        scope.PushArrow(p2, p3, width, color, 3.0f, 0.33f);
        break;
    case Clockwise:
        scope.PushArrow(p1, p2, width, color, 3.0f, 0.33f);
        scope.PushArrow(p2, p3, width, color, 3.0f, 0.33f);
        break;
    case CounterClockwise:
        scope.PushArrow(p3, p2, width, color, 3.0f, 0.33f);
        scope.PushArrow(p2, p1, width, color, 3.0f, 0.33f);
        break;
    default:
        break;
    }
#else
    (void)bubble;
    (void)scope;
    (void)subdivisions;
#endif
}

} // namespace Ostra
