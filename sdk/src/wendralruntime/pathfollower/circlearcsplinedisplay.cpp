/*
 * Draws a circle arc spline, or one position on it, as lines, arrows and text pushed into a
 * display list scope that the caller has opened. The spline is taken section by section: the
 * extras the config asks for come first, then a straight section ends with a single line, while an
 * arc is cut into short chords and may get its radii and radius text. Nothing is kept between
 * calls, so the config and the spline alone decide what appears.
 */
#include "wendralruntime/pathfollower/circlearcsplinedisplay.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>

namespace Ostra {

namespace {
Vec3f SplineDrawOffset(const Vec3f &p, const Vec2f &d, float k) {
    return Vec3f{p.x + d.x * k, p.y + d.y * k, p.z};
}
} // namespace

void DrawCircleArcSpline(const CircleArcSpline &spline, const CircleArcSplineDrawConfig &config,
                         DisplayListScope &scope) {
    for (u32 i = 0; i < spline.GetSectionCount(); ++i) {
        const CircleArcSplineSection &s = spline.GetSection(i);
        const VisualColor color = s.IsStraight() ? config.m_straightColor : config.m_arcColor;
        const float h = config.m_markerHeight;
        if (h > 0.0f) {
            // The marker at a start goes down and the one at an end goes up, so both can be told
            // apart where two sections meet.
            scope.PushLine(Vec3f{s.m_startPos.x, s.m_startPos.y, s.m_startPos.z - h}, s.m_startPos, color);
            scope.PushLine(s.m_endPos, Vec3f{s.m_endPos.x, s.m_endPos.y, s.m_endPos.z + h}, color);
        }
        if (config.m_tangentArrows) {
            // At most half the section, so the two arrows of a short section do not overlap: for a
            // length of 0.12 each is 0.06.
            const float length = s.m_length / 2.0f < 0.1f ? s.m_length / 2.0f : 0.1f;
            const VisualShapeColor arrow{color, color};
            scope.PushArrow(s.m_startPos, SplineDrawOffset(s.m_startPos, s.m_startTangent, length),
                            length / 10.0f, arrow);
            scope.PushArrow(SplineDrawOffset(s.m_endPos, s.m_endTangent, -length), s.m_endPos, length / 10.0f,
                            arrow);
        }
        if (config.m_sectionNumbers) {
            Vec2f tangent;
            const Vec3f middle = s.ComputePositionAtDistance(s.m_length / 2.0f, &tangent);
            // The inner side: towards the centre of an arc, to the left of a straight.
            Vec2f inward{-tangent.y, tangent.x};
            if (!s.IsStraight())
                Vec2f{s.m_bubble.m_center.x - middle.x, s.m_bubble.m_center.y - middle.y}.GetNormalized(
                    inward);
            const Vec3f label = SplineDrawOffset(middle, inward, 0.1f);
            scope.PushTextFormat(label, config.m_textColor, "%u", i);
            scope.PushLine(label, s.m_startPos, config.m_textColor);
            scope.PushLine(label, s.m_endPos, config.m_textColor);
        }
        if (s.IsStraight()) {
            scope.PushLine(s.m_startPos, s.m_endPos, color);
            continue;
        }
        float step = s.m_bubble.m_radius * config.m_maxStepRadiusRatio;
        if (step > config.m_maxStep) step = config.m_maxStep;
        // This form catches NaN as well as zero or less; the section then becomes a single step.
        if (!(step > 0.0f)) step = s.m_length > 0.0f ? s.m_length : 1.0f;
        // Bounded for a degenerate section: no more than 4096 lines per arc.
        const float steps = std::ceil(s.m_length / step);
        const u32 count = steps >= 1.0f ? (steps < 4096.0f ? u32(steps) : 4096u) : 1u;
        // At the cap the step is stretched so that 4096 lines still span the arc. Below it, a step
        // of 0.1 over a length of 0.95 gives 10 lines, the last one shorter.
        if (count == 4096u) step = s.m_length / 4096.0f;
        Vec3f previous = s.m_startPos;
        for (u32 k = 1; k <= count; ++k) {
            // The last line ends on the stored end position, so rounding leaves no gap there.
            const Vec3f next = k == count ? s.m_endPos : s.ComputePositionAtDistance(step * float(k));
            scope.PushLine(previous, next, color);
            previous = next;
        }
        if (config.m_centreLines) {
            scope.PushLine(s.m_bubble.m_center, s.m_startPos, color);
            scope.PushLine(s.m_bubble.m_center, s.m_endPos, color);
        }
        if (config.m_radiusText)
            scope.PushTextFormat(s.m_bubble.m_center, config.m_textColor, "r=%.2f",
                                 double(s.m_bubble.m_radius));
    }
}

void DrawPositionOnCircleArcSpline(const PositionOnCircleArcSpline &position,
                                   const CircleArcSplineDrawConfig &config, DisplayListScope &scope,
                                   float size) {
    if (position.m_sectionIdx == PositionOnCircleArcSpline::NoSection || !position.m_section) return;
    scope.PushCircle(position.m_position, size, 16, VisualShapeColor{config.m_arcColor, config.m_arcColor});
    scope.PushLine(position.m_position,
                   SplineDrawOffset(position.m_position, position.m_tangent, 4.0f * size), config.m_arcColor);
}

} // namespace Ostra
