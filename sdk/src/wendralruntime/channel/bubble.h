#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cmath>

namespace Ostra {

class DisplayListScope;

enum RotationDirection : u32 {
    UninitializedRotationDirection = 0,
    UndefinedRotationDirection = 1,
    Clockwise = 2,
    CounterClockwise = 3,
};

enum BubbleType : u32 {
    UndefinedBubbleType = 0,
    StartBubble = 1,
    EndBubble = 2,
    IntermediaryBubble = 3,
};

const char *GetRotationDirectionName(u32 rotationDirection);

// A disk on the ground plane and the way a path turns around it; the unit of string pulling. All
// geometry is in x/y, z is carried along. Laid out as the bubble blob: six 32-bit words.
struct Bubble {
    Vec3f m_center;
    float m_radius = 0.0f;
    RotationDirection m_rotationDirection = UninitializedRotationDirection;
    BubbleType m_type = UndefinedBubbleType;

    static float Cross(const Vec2f &u, const Vec2f &v) { return u.x * v.y - u.y * v.x; }
    static float Dot(const Vec2f &u, const Vec2f &v) { return u.x * v.x + u.y * v.y; }

    Vec2f GetCenter2d() const { return {m_center.x, m_center.y}; }
    // Positive only for a counter-clockwise bubble, so that one formula serves both sides.
    float GetSignedRadius() const { return m_rotationDirection == CounterClockwise ? m_radius : -m_radius; }
    // Where a path moving along d touches the bubble.
    Vec3f GetTangentPoint(const Vec2f &d) const {
        const float sr = GetSignedRadius();
        return {m_center.x + sr * d.y, m_center.y - sr * d.x, m_center.z};
    }

    // Direction of the segment leaving a and reaching b on the sides their rotations prescribe.
    // False when one covers the other; the direction is written either way.
    static bool ComputeTangentDirection(const Bubble &a, const Bubble &b, Vec2f &direction);
    // The points are left untouched on failure.
    static bool ComputeTangentPoints(const Bubble &a, const Bubble &b, Vec3f &onA, Vec3f &onB,
                                     Vec2f &direction);
    static bool ComputeTangentPoints2d(const Bubble &a, const Bubble &b, Vec2f &onA, Vec2f &onB,
                                       Vec2f &direction);
    // The point of the circle half way along the turn from entry u to exit v.
    static void ComputeTurnMidPoint(const Bubble &bubble, const Vec2f &u, const Vec2f &v, Vec2f &direction,
                                    Vec3f &point);
    static void Display(const Bubble &bubble, DisplayListScope &scope, u32 subdivisions);
};

static_assert(sizeof(Bubble) == 24, "bubble arrays are read as 24-byte records");

// Inline: string pulling, its funnels and the spline enlargement ask for tangents by the hundred.
inline bool Bubble::ComputeTangentDirection(const Bubble &a, const Bubble &b, Vec2f &direction) {
    const Vec2f delta{b.m_center.x - a.m_center.x, b.m_center.y - a.m_center.y};
    Vec2f unit;
    const float length = delta.GetNormalized(unit);
    direction = unit;
    const float s = a.GetSignedRadius() - b.GetSignedRadius();
    if (!(s != 0.0f)) return true; // equal signed radii (or NaN): the centre line is the tangent
    if (length <= std::fabs(s)) return false;
    const float sinT = s / length;
    const float cosT = std::sqrt(1.0f - sinT * sinT);
    direction = {unit.x * cosT - unit.y * sinT, unit.x * sinT + unit.y * cosT};
    return true;
}

inline bool Bubble::ComputeTangentPoints(const Bubble &a, const Bubble &b, Vec3f &onA, Vec3f &onB,
                                         Vec2f &direction) {
    if (!ComputeTangentDirection(a, b, direction)) return false;
    onA = a.GetTangentPoint(direction);
    onB = b.GetTangentPoint(direction);
    return true;
}

} // namespace Ostra
