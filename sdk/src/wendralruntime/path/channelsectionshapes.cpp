/*
 * Tests navmesh edges against corridor shapes after scaling the edge's integer ends to metres. The
 * quad and triangle hand the work to one intersection helper each. The polygon goes from cheap to
 * costly: its box, then the edge's ends, then its sides, and it relies on SetPoints having closed
 * the outline and grown the box.
 */
#include "wendralruntime/path/channelsectionshapes.h"

#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/intersections/polygonpredicates.h"

namespace Ostra {

namespace {

Vec2f Metres(const CoordPos64 &p, float precision) {
    // Converts to float before scaling: 300 at precision 0.01 gives 3 m. Beyond 2^24 the
    // conversion may round the integer.
    return Vec2f{float(p.x) * precision, float(p.y) * precision};
}

Vec2f XY(const Vec3f &p) {
    return Vec2f{p.x, p.y};
}

} // namespace

bool ChannelQuadShape::IsCrossedBy(const CoordPos64 &a, const CoordPos64 &b) const {
    return Intersections::SegmentVsQuad2d(Metres(a, m_integerPrecision), Metres(b, m_integerPrecision),
                                          XY(m_points[0]), XY(m_points[1]), XY(m_points[2]), XY(m_points[3]));
}

bool ChannelTriangleShape::IsCrossedBy(const CoordPos64 &a, const CoordPos64 &b) const {
    return Intersections::SegmentVsTriangle2d(Metres(a, m_integerPrecision), Metres(b, m_integerPrecision),
                                              XY(m_points[0]), XY(m_points[1]), XY(m_points[2]));
}

void ChannelPolygonShape::SetPoints(const Array<Vec2f> &points) {
    m_points.Clear();
    for (uptr i = 0; i < points.GetSize(); ++i)
        m_points.PushBack(points[i]);
    const uptr n = m_points.GetSize();
    // Closing the outline lets the side loop pair each point with the next without wrapping: a
    // square given as 4 points is stored as 5.
    if (n && (m_points[n - 1].x != m_points[0].x || m_points[n - 1].y != m_points[0].y)) {
        const Vec2f first = m_points[0];
        m_points.PushBack(first);
    }
    for (uptr i = 0; i < m_points.GetSize(); ++i) {
        const Vec2f &p = m_points[i];
        m_boxMin = Vec2f{p.x < m_boxMin.x ? p.x : m_boxMin.x, p.y < m_boxMin.y ? p.y : m_boxMin.y};
        m_boxMax = Vec2f{p.x > m_boxMax.x ? p.x : m_boxMax.x, p.y > m_boxMax.y ? p.y : m_boxMax.y};
    }
}

bool ChannelPolygonShape::IsCrossedBy(const CoordPos64 &a64, const CoordPos64 &b64) const {
    const Vec2f a = Metres(a64, m_integerPrecision), b = Metres(b64, m_integerPrecision);
    const float minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
    const float minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
    // Strict comparisons let an edge that only touches the box go on: with a box ending at x = 10,
    // an edge from 10 to 12 is tested further, one from 11 to 12 is not.
    if (maxX < m_boxMin.x || minX > m_boxMax.x || maxY < m_boxMin.y || minY > m_boxMax.y) return false;
    const u32 count = u32(m_points.GetSize());
    auto inside = [&](const Vec2f &p) {
        if (p.x < m_boxMin.x || p.x > m_boxMax.x || p.y < m_boxMin.y || p.y > m_boxMax.y) return false;
        return IsPointInsidePolygon2d(p, m_points.GetData(), count); // the border counts as inside
    };
    // Needed before the sides: an edge wholly inside the polygon meets none of them.
    if (inside(a) || inside(b)) return true;
    // Written as i + 1 < count so that an empty polygon does not wrap below zero; 5 stored points
    // give 4 sides.
    for (u32 i = 0; i + 1 < count; ++i)
        if (Intersections::SegmentVsSegment2d(a, b, m_points[i], m_points[i + 1])) return true;
    return false;
}

} // namespace Ostra
