#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Orders the triangles of a walk along a segment: 0 for a triangle the segment overlaps, else how
// far its nearest vertex lies from the segment's line (squared, times the squared segment length).
// The overlap is the separating-axis test of Intersections::SegmentVsTriangle2d, with the segment's
// own axis worked out once: its projections of the vertices are the distances of the key.
class SegmentVsTriangleTest {
public:
    SegmentVsTriangleTest(const Vec3f &start, const Vec3f &end, float integerPrecision);

    // 1 when the segment overlaps the triangle (key 0), else 0.
    u32 Test(const CoordPos64 &v0, const CoordPos64 &v1, const CoordPos64 &v2, float &key) const;

private:
    Vec2f m_start, m_end;
    float m_dx, m_dy;
    float m_minOwn = 0.0f, m_maxOwn = 0.0f; // the segment on its own axis
    bool m_hasAxis;
    float m_precision;
};

} // namespace Ostra
