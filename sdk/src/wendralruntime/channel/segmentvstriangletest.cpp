#include "wendralruntime/channel/segmentvstriangletest.h"

#include "wendralruntime/navmesh/intersections/intersections.h"

#include <algorithm>
#include <cfloat>

namespace Ostra {

u32 SegmentVsTriangleTest::Test(const CoordPos64 &v0, const CoordPos64 &v1, const CoordPos64 &v2,
                                float &key) const {
    const Vec2f v[3] = {{float(v0.x) * m_precision, float(v0.y) * m_precision},
                        {float(v1.x) * m_precision, float(v1.y) * m_precision},
                        {float(v2.x) * m_precision, float(v2.y) * m_precision}};
    if (Intersections::SegmentVsTriangle2d(m_start, m_end, v[0], v[1], v[2])) {
        key = 0.0f;
        return 1;
    }
    const float dx = m_end.x - m_start.x, dy = m_end.y - m_start.y;
    key = FLT_MAX;
    for (const Vec2f &p : v) {
        const float cross = dx * (p.y - m_start.y) - dy * (p.x - m_start.x);
        key = std::min(key, cross * cross);
    }
    return 0;
}

} // namespace Ostra
