#pragma once

#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// A rectangle in x, y turned along a unit direction, with an altitude range that the inside test
// ignores. Not in use while the direction is (0, 0).
struct OrientedBox2d {
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    float m_altitudeMin = 0.0f;
    float m_directionX = 0.0f;
    float m_directionY = 0.0f;
    float m_length = 0.0f; // along the direction
    float m_width = 0.0f;  // to the left of the direction
    float m_height = 0.0f;

    bool IsInUse() const { return m_directionX != 0.0f || m_directionY != 0.0f; }
    void Clear() { *this = OrientedBox2d(); }
    bool IsInside2d(float x, float y) const;
    // The segment from start to dest with a margin of extent on every side; along x when the two
    // meet in x, y.
    void InitAroundSegment(const Vec3f &start, const Vec3f &dest, float extent);
    // Bounds of the four corners and of the altitude range.
    Box3f ComputeAABB() const;
};

} // namespace Ostra
