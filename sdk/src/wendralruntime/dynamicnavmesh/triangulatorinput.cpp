/*
 * Turns a polygon with holes into indexed form: one sorted list of distinct vertices, and for each
 * contour its indices into that list with one user word per point. Points are numbered in input
 * order, outer contour first and then the holes, and are then sorted by position. A remap table
 * takes each input number to its final vertex, so equal points share one index even across
 * contours.
 */
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"
#include "wendralruntime/dynamicnavmesh/polygontriangulator.h"

namespace Ostra {

namespace {

struct TriangulatorInputPoint {
    CoordPos m_pos;
    u32 m_input;
};

// The indices written here are input numbers, which the caller replaces after sorting. The caller
// must have reserved room in points for the whole polygon.
bool AddTriangulatorContour(const PolygonBuilderContour &contour, Array<TriangulatorInputPoint> &points,
                            TriangulatorInputPolygon::Contour &out) {
    const uptr n = contour.m_points.GetSize();
    if (!out.m_indices.Reserve(n) || !out.m_userWords.Reserve(n)) return false;
    for (uptr i = 0; i < n; ++i) {
        const u32 input = u32(points.GetSize());
        points.PushBack({contour.m_points[i], input});
        out.m_indices.PushBack(input);
        const uptr next = i + 1 == n ? 0 : i + 1;
        // Word i comes from the edge entry of the next point, wrapping at the end: with 4 points,
        // word 3 is edge 0. Where the contour has no such edge entry, the word is 0.
        out.m_userWords.PushBack(next < contour.m_edges.GetSize() ? u64(uptr(contour.m_edges[next])) : 0);
    }
    return true;
}

} // namespace

bool DynamicNavMeshQueryUtils::BuildTriangulatorInput(const PolygonBuilderPolygon &polygon,
                                                      TriangulatorInputPolygon &output) {
    output.m_vertices.Clear();
    output.m_exterior = {};
    output.m_holes.Clear();
    uptr total = polygon.m_outer.m_points.GetSize();
    for (const PolygonBuilderContour &hole : polygon.m_holes)
        total += hole.m_points.GetSize();
    Array<TriangulatorInputPoint> points;
    Array<u32> remap;
    if (!points.Reserve(total) || !remap.Resize(total) || !output.m_holes.Resize(polygon.m_holes.GetSize()))
        return false;
    if (!AddTriangulatorContour(polygon.m_outer, points, output.m_exterior)) return false;
    for (uptr h = 0; h < polygon.m_holes.GetSize(); ++h)
        if (!AddTriangulatorContour(polygon.m_holes[h], points, output.m_holes[h])) return false;
    QuickSort(points.GetData(), 0, points.GetSize(),
              [](const TriangulatorInputPoint &a, const TriangulatorInputPoint &b) {
                  return a.m_pos.x != b.m_pos.x ? a.m_pos.x < b.m_pos.x : a.m_pos.y < b.m_pos.y;
              });
    for (uptr i = 0; i < points.GetSize(); ++i) {
        // Sorting has put equal points side by side, so comparing with the previous one finds
        // every duplicate: (1,2), (1,2), (3,0) become vertices 0, 0, 1.
        if (i == 0 || !(points[i].m_pos == points[i - 1].m_pos))
            if (!output.m_vertices.PushBack(points[i].m_pos)) return false;
        remap[points[i].m_input] = u32(output.m_vertices.GetSize() - 1);
    }
    for (u32 &index : output.m_exterior.m_indices)
        index = remap[index];
    for (TriangulatorInputPolygon::Contour &hole : output.m_holes)
        for (u32 &index : hole.m_indices)
            index = remap[index];
    return true;
}

} // namespace Ostra
