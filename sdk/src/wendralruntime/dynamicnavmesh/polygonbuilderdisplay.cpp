/*
 * Draws the builder's edges, finished polygons and loose polylines into a display list for
 * debugging. The three entry points don't depend on each other: one reads the edge list the
 * builder holds, the other two only their arguments. All of them convert integer coordinates to
 * metres through one helper and use fixed altitudes, polygon contours at 0.7, polylines at 0 and
 * region edges at -0.2, so the layers stay apart when drawn together.
 */
#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

namespace {

// With a precision of 0.25 one coordinate step is 128 x 0.25 = 32 metres, so x = 3 with an origin
// of 10 lands at 106.
Vec3f ToMetres(const CoordPos &p, float integerPrecision, const Vec2f &origin, float altitude) {
    const float metresPerCoord = 128.0f * integerPrecision;
    return Vec3f{float(p.x) * metresPerCoord + origin.x, float(p.y) * metresPerCoord + origin.y, altitude};
}

Vec3f Along(const Vec3f &a, const Vec3f &b, float t, float altitude) {
    return Vec3f{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, altitude};
}

// One closed contour: an arrow from each point to the next, coloured by the edge ending there.
void DisplayContour(DisplayListScope &displayList, const PolygonBuilderContour &contour, i32 polygon,
                    i32 hole, float integerPrecision, const Vec2f &origin) {
    const u32 count = contour.m_points.GetSize();
    for (u32 i = 0; i < count; ++i) {
        // The last point wraps to point 0, which closes the contour; with 4 points, i = 3 draws
        // from point 3 to point 0.
        const u32 next = i + 1 == count ? 0 : i + 1;
        const Vec3f a = ToMetres(contour.m_points[i], integerPrecision, origin, 0.7f);
        const Vec3f b = ToMetres(contour.m_points[next], integerPrecision, origin, 0.7f);
        // Edges are stored at the point they end at, so the arrow from i to next takes its colour
        // from entry next, not i. A null edge falls back to colour 0.
        const ClassifiedEdge *edge = contour.m_edges[next];
        const VisualColor color = VisualColor::GetDistinctColor(edge ? u32(edge->m_region) : 0u);
        displayList.PushArrow(a, b, 0.02f, {color, color});
        if (hole < 0)
            displayList.PushTextFormat(Along(a, b, 0.7f, 0.7f), color, " P %i", polygon);
        else
            displayList.PushTextFormat(Along(a, b, 0.7f, 0.7f), color, " P %i - H %i", polygon, hole);
    }
}

} // namespace

void PolygonBuilder::DisplayEdges(DisplayListScope &displayList, float integerPrecision,
                                  const Vec2f &origin) const {
    for (u32 i = 0; i < m_count; ++i) {
        const ClassifiedEdge &e = *m_edges[i];
        const VisualColor color = VisualColor::GetDistinctColor(u32(e.m_region));
        const Vec3f start = ToMetres(GetWalkStart(e), integerPrecision, origin, -0.2f);
        const Vec3f end = ToMetres(GetWalkEnd(e), integerPrecision, origin, -0.2f);
        displayList.PushArrow(start, end, 0.005f, {color, color});
        // The label sits 30% along the walk, so an edge walked the other way between the same ends
        // has its label at the 70% mark and the two don't overlap.
        displayList.PushTextFormat(Along(start, end, 0.3f, 0.0f), color, " %i", e.m_edgeNumber);
        displayList.PushPoint(end, 0.02f, {color, color});
    }
}

void PolygonBuilder::DisplayPolygons(DisplayListScope &displayList,
                                     const Array<PolygonBuilderPolygon> &polygons, float integerPrecision,
                                     const Vec2f &origin) {
    for (u32 p = 0; p < polygons.GetSize(); ++p) {
        DisplayContour(displayList, polygons[p].m_outer, i32(p), -1, integerPrecision, origin);
        for (u32 h = 0; h < polygons[p].m_holes.GetSize(); ++h)
            DisplayContour(displayList, polygons[p].m_holes[h], i32(p), i32(h), integerPrecision, origin);
    }
}

void PolygonBuilder::DisplayPolyline(DisplayListScope &displayList, const Array<CoordPos> &points,
                                     const VisualColor &color, float integerPrecision, const Vec2f &origin) {
    for (u32 i = 0; i < points.GetSize(); ++i) {
        const Vec3f at = ToMetres(points[i], integerPrecision, origin, 0.0f);
        displayList.PushTextFormat(at, color, "%i", i32(i));
        // The last point gets its number but no line or marker, since there is no point after it.
        if (i + 1 == points.GetSize()) break;
        displayList.PushLine(at, ToMetres(points[i + 1], integerPrecision, origin, 0.0f), color, 0.01f);
        displayList.PushPoint(at, 0.02f, {color, color});
    }
}

} // namespace Ostra
