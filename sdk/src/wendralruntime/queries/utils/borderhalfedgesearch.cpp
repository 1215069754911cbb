/*
 * Sets up a square integer window around a position and reduces each half-edge handed over by the
 * search to one candidate point. The caller runs Init first, then fills the half-edge, its end
 * points and altitudes before each Evaluate. Both Evaluate versions choose a point and pass it to
 * KeepIfNearer, which alone updates the best result.
 */
#include "wendralruntime/queries/utils/borderhalfedgesearch.h"

#include <climits>
#include <cmath>

namespace Ostra {

namespace {
using i128 = __int128;
} // namespace

// Writes nothing on failure, and does not reset the best candidate on success, so a reused context
// keeps competing with its earlier result.
bool BorderHalfEdgeSearchContext::Init(const DatabaseGenMetrics &metrics, const WorldIntegerPos &integerPos,
                                       const Vec3f &position, float horizontalTolerance, float above,
                                       float below) {
    const double halfSide = std::round(double(std::fabs(horizontalTolerance) * metrics.invIntegerPrecision));
    // Past 2^40 coordinates the box outgrows what the integer tests hold.
    if (!std::isfinite(halfSide) || halfSide > double(1ll << 40) || !std::isfinite(position.z) ||
        integerPos.m_cellPos.x == INT_MAX)
        return false;
    const i64 e = i64(halfSide);
    const CoordPos64 p = ToCoordPos64(integerPos, metrics.GetCellSizeInCoordChecked());
    m_integerPrecision = metrics.integerPrecision;
    m_aboveTolerance = above;
    m_belowTolerance = below;
    m_position = position;
    m_centre = p;
    m_box = IntegerBox{p.x - e, p.y - e, p.x + e, p.y + e};
    return true;
}

void BorderHalfEdgeSearchContext::KeepIfNearer(const CoordPos64 &c) {
    if (c.x < m_box.m_minX || c.x > m_box.m_maxX || c.y < m_box.m_minY || c.y > m_box.m_maxY) return;
    const float precision = m_integerPrecision;
    const float abx = float(m_b.x - m_a.x) * precision, aby = float(m_b.y - m_a.y) * precision;
    const float acx = float(c.x - m_a.x) * precision, acy = float(c.y - m_a.y) * precision;
    const float length = std::sqrt(abx * abx + aby * aby);
    // The altitude is interpolated by horizontal distance from a; a half-edge of zero length takes
    // the altitude of a.
    const float along = length > 0.0f ? std::sqrt(acx * acx + acy * acy) / length : 0.0f;
    const float altitude = m_altitudeA + along * (m_altitudeB - m_altitudeA);
    const float z = m_position.z;
    if (!(-m_belowTolerance <= z - altitude && z - altitude <= m_aboveTolerance)) return;
    const float x = float(c.x) * precision, y = float(c.y) * precision;
    const float dx = x - m_position.x, dy = y - m_position.y, dz = altitude - z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Strict, so of two equally near candidates the first one met stays; the negated form also
    // drops a NaN distance.
    if (!(d2 < m_bestSquareDistance)) return;
    m_bestSquareDistance = d2;
    m_bestPoint = c;
    m_bestPosition = Vec3f{x, y, altitude};
    m_bestHalfEdge = m_halfEdge;
}

// Projects the centre horizontally. With a (0,0), b (10,5) and centre (4,4), c is 60 and length2
// is 125, giving (4,2). Coinciding ends give c = 0 and take m_a, so the division never sees zero.
bool NearestBorderHalfEdgeSearchContext::Evaluate() {
    const i128 ex = m_b.x - m_a.x, ey = m_b.y - m_a.y;
    const i128 c = i128(m_centre.x - m_a.x) * ex + i128(m_centre.y - m_a.y) * ey;
    const i128 length2 = ex * ex + ey * ey;
    CoordPos64 nearest;
    if (c <= 0)
        nearest = m_a;
    else if (c >= length2)
        nearest = m_b;
    else // truncating division, as the integer walks round
        nearest = CoordPos64{m_a.x + i64(ex * c / length2), m_a.y + i64(ey * c / length2)};
    KeepIfNearer(nearest);
    return true;
}

bool DirectedBorderHalfEdgeSearchContext::Evaluate() {
    // The crossing is computed only once the segments are known to meet; a miss leaves the best
    // untouched.
    if (!Intersections::SegmentVsSegmentCoordPos64(m_a, m_b, m_centre, m_segmentEnd)) return true;
    CoordPos64 crossing;
    Intersections::ComputeSegmentIntersectionCoordPos64(m_a, m_b, m_centre, m_segmentEnd, crossing);
    KeepIfNearer(crossing);
    return true;
}

} // namespace Ostra
