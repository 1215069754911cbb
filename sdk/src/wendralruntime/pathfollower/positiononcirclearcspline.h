#pragma once

#include "wendralruntime/pathfollower/circlearcspline.h"

namespace Ostra {

// A point walking along a spline. It holds raw pointers into the spline's sections: an owner that
// copies a spline with positions on it re-points them (Repoint).
class PositionOnCircleArcSpline {
public:
    static constexpr u32 NoSection = 0xFFFFFFFFu;

    bool IsValid() const;
    // Valid as a position on its section alone.
    bool IsValidOnSection() const;
    void InitAtSplineStart(const CircleArcSpline *spline);
    void SetSection(const CircleArcSplineSection *section);
    void SetSectionEnd(const CircleArcSplineSection *section);
    // The position on another spline holding the same sections: the section found again by index.
    void Repoint(const CircleArcSpline *spline);

    // Each returns what is left of the distance past the section's end (start).
    float MoveOnSection(float distance);
    float MoveBackwardOnSection(float distance);
    void Move(float distance);
    void MoveBackward(float distance);
    bool GoToNextSection();
    bool GoToNextStraightSection();
    bool GoToNextArcSection();

    float GetDistanceFromSplineStart() const;
    float GetRemainingDistance() const;
    // From this position to the other, negative when the other lies before; false unless both are
    // valid on one spline.
    bool ComputeDistanceTo(const PositionOnCircleArcSpline &other, float &distance) const;
    bool IsStrictlyBefore(const PositionOnCircleArcSpline &other) const;

    const CircleArcSplineSection *m_section = nullptr;
    Vec3f m_position;
    Vec2f m_tangent;
    float m_distanceOnSection = 0.0f;
    const CircleArcSpline *m_spline = nullptr;
    u32 m_sectionIdx = NoSection;

private:
    void GoToSectionStart(u32 index);
};

} // namespace Ostra
