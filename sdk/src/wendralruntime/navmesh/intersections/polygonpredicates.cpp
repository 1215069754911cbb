/*
 * Finds which way a polygon winds and whether a point lies in it. Both inside tests share one
 * template that counts the edges crossed by a ray toward greater x, with products computed in
 * float for Vec2f and in i64 for CoordPos.
 */
#include "wendralruntime/navmesh/intersections/polygonpredicates.h"

namespace Ostra {

namespace {

template <typename Point, typename Wide>
bool PointInside(const Point &p, const Point *points, u32 count, bool *onBorder) {
    if (onBorder) *onBorder = false;
    if (!points || count < 2) return false;
    bool inside = false;
    for (u32 i = 1; i < count; ++i) {
        const Point &a = points[i - 1], &b = points[i];
        // Only the end of each edge is compared; the first point is covered because a closed list
        // repeats it last.
        if (p.x == b.x && p.y == b.y) {
            if (onBorder) *onBorder = true;
            return true;
        }
        const auto maxX = a.x > b.x ? a.x : b.x, maxY = a.y > b.y ? a.y : b.y;
        if (maxX < p.x || maxY < p.y) continue;
        if (a.y == b.y) {
            if (p.y == a.y && p.x >= (a.x < b.x ? a.x : b.x)) {
                if (onBorder) *onBorder = true;
                return true;
            }
            continue;
        }
        const auto minY = a.y < b.y ? a.y : b.y;
        // An edge counts above its lower y and up to its upper y, so a ray through a shared vertex
        // does not count a passing border twice.
        if (!(minY < p.y)) continue;
        if (a.x == b.x) {
            if (p.x == a.x) {
                if (onBorder) *onBorder = true;
                return true;
            }
            inside = !inside;
            continue;
        }
        // Compares the crossing's x with p.x without dividing; widening comes before the
        // subtraction so that differences cannot overflow the narrower type.
        const Wide g = Wide(Wide(p.y) - a.y) * Wide(Wide(b.x) - a.x);
        const Wide h = Wide(Wide(b.y) - a.y) * Wide(Wide(p.x) - a.x);
        if (g == h) {
            if (onBorder) *onBorder = true;
            return true;
        }
        // The comparison flips for falling edges, as the height it was multiplied by is negative.
        if (b.y > a.y ? g > h : g < h) inside = !inside;
    }
    return inside;
}

} // namespace

u32 ComputePolygonOrientation(const Vec2f *points, u32 count) {
    if (!points) return 2;
    if (count > 1 && points[count - 1].x == points[0].x && points[count - 1].y == points[0].y) --count;
    if (count < 3) return 2;
    u32 v = 0;
    // The leftmost vertex, lowest on ties, is a convex corner even in a concave polygon, so its
    // turn gives the winding of the whole.
    for (u32 i = 1; i < count; ++i)
        if (points[i].x < points[v].x || (points[i].x == points[v].x && points[i].y < points[v].y)) v = i;
    const Vec2f &prev = points[(v + count - 1) % count], &at = points[v], &next = points[(v + 1) % count];
    const float cross = (at.x - prev.x) * (next.y - at.y) - (at.y - prev.y) * (next.x - at.x);
    return cross > 0.0f ? 0 : 1;
}

bool IsPointInsidePolygon2d(const Vec2f &point, const Vec2f *points, u32 count, bool *onBorder) {
    return PointInside<Vec2f, float>(point, points, count, onBorder);
}

bool IsPointInsidePolygonCoordPos(const CoordPos &point, const CoordPos *points, u32 count, bool *onBorder) {
    return PointInside<CoordPos, i64>(point, points, count, onBorder);
}

} // namespace Ostra
