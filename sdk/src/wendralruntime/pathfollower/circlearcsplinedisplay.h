#pragma once

#include "wendralruntime/pathfollower/positiononcirclearcspline.h"
#include "wendralruntime/visualsystem/displaycolors.h"

namespace Ostra {

class DisplayListScope;

struct CircleArcSplineDrawConfig {
    VisualColor m_straightColor = DisplayColors::Cyan;
    VisualColor m_arcColor = DisplayColors::Orange;
    VisualColor m_textColor{0xFF, 0xFF, 0xFF};
    float m_markerHeight = 0.0f; // 0: no vertical markers
    bool m_sectionNumbers = false;
    bool m_centreLines = false;
    bool m_radiusText = false;
    bool m_tangentArrows = false;
    float m_maxStep = 0.1f;
    float m_maxStepRadiusRatio = 0.1f;
};

// Each section as lines: markers, tangent arrows, its number 0.1 to the inner side of its middle,
// the arc in steps of min(radius x ratio, maximum step), on request the radii and "r=%.2f".
void DrawCircleArcSpline(const CircleArcSpline &spline, const CircleArcSplineDrawConfig &config,
                         DisplayListScope &scope);
// A disk at the position and a line along its tangent, for a position on a section.
void DrawPositionOnCircleArcSpline(const PositionOnCircleArcSpline &position,
                                   const CircleArcSplineDrawConfig &config, DisplayListScope &scope,
                                   float size = 0.05f);

} // namespace Ostra
