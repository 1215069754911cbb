#include "wendralruntime/channel/segmentvstriangletest.h"

#include <algorithm>
#include <cfloat>

namespace Ostra {

namespace {

// The running minimum and maximum of the projections, in the separating-axis test's own order.
void Widen(u32 k, float o, float &lo, float &hi) {
    lo = k == 0 || o < lo ? o : lo;
    hi = k == 0 || o > hi ? o : hi;
}

float Project(float ex, float ey, const Vec2f &from, const Vec2f &p) {
    return ex * (p.y - from.y) - ey * (p.x - from.x);
}

} // namespace

SegmentVsTriangleTest::SegmentVsTriangleTest(const Vec3f &start, const Vec3f &end, float integerPrecision)
    : m_start{start.x, start.y}, m_end{end.x, end.y}, m_dx(m_end.x - m_start.x), m_dy(m_end.y - m_start.y),
      m_hasAxis(!(m_start.x == m_end.x && m_start.y == m_end.y)), m_precision(integerPrecision) {
    Widen(0, Project(m_dx, m_dy, m_start, m_start), m_minOwn, m_maxOwn);
    Widen(1, Project(m_dx, m_dy, m_start, m_end), m_minOwn, m_maxOwn);
}

u32 SegmentVsTriangleTest::Test(const CoordPos64 &v0, const CoordPos64 &v1, const CoordPos64 &v2,
                                float &key) const {
    const Vec2f v[3] = {{float(v0.x) * m_precision, float(v0.y) * m_precision},
                        {float(v1.x) * m_precision, float(v1.y) * m_precision},
                        {float(v2.x) * m_precision, float(v2.y) * m_precision}};
    float cross[3], minQ = 0, maxQ = 0;
    for (u32 k = 0; k < 3; ++k) {
        cross[k] = Project(m_dx, m_dy, m_start, v[k]);
        Widen(k, cross[k], minQ, maxQ);
    }
    bool overlap = !m_hasAxis || !(m_maxOwn < minQ || maxQ < m_minOwn);
    for (u32 i = 0; overlap && i < 3; ++i) {
        const Vec2f &e0 = v[i], &e1 = v[(i + 1) % 3];
        if (e0.x == e1.x && e0.y == e1.y) continue;
        const float ex = e1.x - e0.x, ey = e1.y - e0.y;
        float minP = 0, maxP = 0, minT = 0, maxT = 0;
        Widen(0, Project(ex, ey, e0, m_start), minP, maxP);
        Widen(1, Project(ex, ey, e0, m_end), minP, maxP);
        for (u32 k = 0; k < 3; ++k)
            Widen(k, Project(ex, ey, e0, v[k]), minT, maxT);
        overlap = !(maxP < minT || maxT < minP);
    }
    if (overlap) {
        key = 0.0f;
        return 1;
    }
    key = FLT_MAX;
    for (float c : cross)
        key = std::min(key, c * c);
    return 0;
}

} // namespace Ostra
