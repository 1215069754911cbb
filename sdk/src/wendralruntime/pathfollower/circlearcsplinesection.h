#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/channel/bubble.h"

namespace Ostra {

class DisplayListScope;

// A radius of FLT_MAX marks a straight section.
constexpr float CircleArcStraightRadius = 3.4028235e38f;

// Where a position lies on a section when a spline is cut there.
enum CircleArcPositionKind : u32 {
    CircleArcPosition_AtStart = 0,
    CircleArcPosition_AtEnd = 1,
    CircleArcPosition_Inside = 2,
};

struct CircleArcSplineDisplayConfig {
    VisualColor m_lineColor{0, 160, 255, 255};
    VisualColor m_arcColor{255, 160, 0, 255};
    VisualColor m_textColor{255, 255, 255, 255};
    bool m_showTangents = true;
    bool m_showRadii = false;
};

// One piece of a circle-arc spline: an arc of its bubble's circle, or a straight segment. A plain
// value; a default section is all zero.
struct CircleArcSplineSection {
    Bubble m_bubble;
    Vec3f m_startPos;
    Vec3f m_endPos;
    Vec2f m_startTangent;
    Vec2f m_endTangent;
    u32 m_startChannelSectionIdx = 0;
    u32 m_endChannelSectionIdx = 0;
    float m_length = 0.0f;

    bool IsStraight() const { return m_bubble.m_radius == CircleArcStraightRadius; }
    bool IsClockwise() const { return m_bubble.m_rotationDirection == Clockwise; }

    void ComputeLength();
    void ComputeStartTangent();
    void ComputeEndTangent();
    void SetStart(const Vec3f &position, u32 channelSectionIdx, const Vec2f &tangent);
    void SetEnd(const Vec3f &position, u32 channelSectionIdx, const Vec2f &tangent);

    float GetDistanceFromStart(const Vec3f &p) const;
    float GetDistanceToEnd(const Vec3f &p) const { return m_length - GetDistanceFromStart(p); }
    Vec2f ComputeTangentAt(const Vec3f &p) const;
    Vec3f ComputePositionAtDistance(float distance, Vec2f *tangent = nullptr) const;

    // Markers, tangents, channel section numbers, the line or arc, and on request the radii, into
    // the four lists (shapes, markers, texts, details); a null list is skipped.
    void Display(const CircleArcSplineDisplayConfig &config, DisplayListScope *shapes,
                 DisplayListScope *markers, DisplayListScope *texts, DisplayListScope *details) const;

    // The radial unit direction at the start, and the tangent at a radial direction.
    Vec2f GetStartRadial() const;
    Vec2f TangentAtRadial(const Vec2f &radial) const;
};

// The oriented angle from a to b in [0, 2 pi), counter-clockwise; 0 for a zero vector.
float CircleArcOrientedAngle(const Vec2f &a, const Vec2f &b);

} // namespace Ostra
