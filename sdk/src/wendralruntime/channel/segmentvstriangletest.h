#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Orders the triangles of a walk along a segment: 0 for a triangle the segment overlaps, else how
// far its nearest vertex lies from the segment's line (squared, times the squared segment length).
class SegmentVsTriangleTest {
public:
    SegmentVsTriangleTest(const Vec3f &start, const Vec3f &end, float integerPrecision)
        : m_start{start.x, start.y}, m_end{end.x, end.y}, m_precision(integerPrecision) {}

    // 1 when the segment overlaps the triangle (key 0), else 0.
    u32 Test(const CoordPos64 &v0, const CoordPos64 &v1, const CoordPos64 &v2, float &key) const;

private:
    Vec2f m_start, m_end;
    float m_precision;
};

} // namespace Ostra
