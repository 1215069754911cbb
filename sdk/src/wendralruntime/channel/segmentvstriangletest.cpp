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

} // namespace

SegmentVsTriangleTest::SegmentVsTriangleTest(const Vec3f &start, const Vec3f &end, float integerPrecision)
    : m_start{start.x, start.y}, m_end{end.x, end.y}, m_dx(m_end.x - m_start.x), m_dy(m_end.y - m_start.y),
      m_hasAxis(!(m_start.x == m_end.x && m_start.y == m_end.y)), m_precision(integerPrecision) {
    Widen(0, Project(m_dx, m_dy, m_start, m_start), m_minOwn, m_maxOwn);
    Widen(1, Project(m_dx, m_dy, m_start, m_end), m_minOwn, m_maxOwn);
}

} // namespace Ostra
