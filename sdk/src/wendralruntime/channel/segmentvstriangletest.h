#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

#include <cfloat>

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
    static float Project(float ex, float ey, const Vec2f &from, const Vec2f &p) {
        return ex * (p.y - from.y) - ey * (p.x - from.x);
    }

    Vec2f m_start, m_end;
    float m_dx, m_dy;
    float m_minOwn = 0.0f, m_maxOwn = 0.0f; // the segment on its own axis
    bool m_hasAxis;
    float m_precision;
};

inline u32 SegmentVsTriangleTest::Test(const CoordPos64 &v0, const CoordPos64 &v1, const CoordPos64 &v2,
                                       float &key) const {
    const Vec2f v[3] = {{float(v0.x) * m_precision, float(v0.y) * m_precision},
                        {float(v1.x) * m_precision, float(v1.y) * m_precision},
                        {float(v2.x) * m_precision, float(v2.y) * m_precision}};
    float cross[3], minQ = 0, maxQ = 0;
    for (u32 k = 0; k < 3; ++k) {
        cross[k] = Project(m_dx, m_dy, m_start, v[k]);
        minQ = k == 0 || cross[k] < minQ ? cross[k] : minQ;
        maxQ = k == 0 || cross[k] > maxQ ? cross[k] : maxQ;
    }
    bool overlap = !m_hasAxis || !(m_maxOwn < minQ || maxQ < m_minOwn);
    for (u32 i = 0; overlap && i < 3; ++i) {
        const Vec2f &e0 = v[i], &e1 = v[(i + 1) % 3];
        if (e0.x == e1.x && e0.y == e1.y) continue;
        const float ex = e1.x - e0.x, ey = e1.y - e0.y;
        const float p0 = Project(ex, ey, e0, m_start), p1 = Project(ex, ey, e0, m_end);
        const float minP = p1 < p0 ? p1 : p0, maxP = p1 > p0 ? p1 : p0;
        // The edge's own ends project to zero exactly (finite coordinates: the same products
        // subtracted), so only the third corner spreads the triangle on this axis.
        const float t = Project(ex, ey, e0, v[(i + 2) % 3]);
        const float minT = t < 0.0f ? t : 0.0f, maxT = t > 0.0f ? t : 0.0f;
        overlap = !(maxP < minT || maxT < minP);
    }
    if (overlap) {
        key = 0.0f;
        return 1;
    }
    key = FLT_MAX;
    for (float c : cross)
        key = c * c < key ? c * c : key;
    return 0;
}

} // namespace Ostra
