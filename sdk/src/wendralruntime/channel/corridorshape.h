#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// A border collector's corridor (a convex quadrilateral or triangle) with what its segment tests
// need of it alone worked out once: the walk tests every half-edge it meets against it. Overlaps
// gives exactly what Intersections::SegmentVsQuad2d / SegmentVsTriangle2d give for the same corners.
class CorridorShape {
public:
    static constexpr u32 MaxCorners = 4;

    // Three or four corners, in order.
    void Set(const Vec3f *corners, u32 count);

    // Touching overlaps.
    bool Overlaps(const Vec3f &a, const Vec3f &b) const;
    // The part of a -> b inside the shape; false when none, or when the shape has no area.
    bool Clip(Vec3f &a, Vec3f &b) const;

private:
    struct Side {
        Vec2f m_from;
        float m_dx = 0.0f, m_dy = 0.0f;
        float m_min = 0.0f, m_max = 0.0f; // the corners projected on its normal
        bool m_axis = false;              // of non-zero length
    };

    Vec2f m_corners[MaxCorners];
    Side m_sides[MaxCorners];
    u32 m_count = 0;
    float m_inward = 0.0f; // 0 for no area
};

} // namespace Ostra
