#pragma once

#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navvertexpos.h"

namespace Ostra {

// The floor's pixel box holds the in-cell position; half-open on the low x and high y sides, as
// the half-open rule of the triangles gives boundary points to the floor on the other side.
inline bool IsCoordPosInFloorBox(const NavFloorBlob &blob, const CoordPos &p) {
    return i32(blob.m_box[0]) * 128 < p.x && p.x <= i32(blob.m_box[2]) * 128 &&
           i32(blob.m_box[1]) * 128 <= p.y && p.y < i32(blob.m_box[3]) * 128;
}

// The in-cell position lies in the triangle's box (closed) and in the triangle under the half-open
// rule. The vertices' positions are returned for the caller's altitude.
inline bool IsCoordPosInTriangle(const NavFloorBlob &blob, u32 triangle, const CoordPos &p, CoordPos c[3],
                                 u32 v[3]) {
    const NavVertex *vertices = blob.m_vertices.GetValues();
    for (u32 k = 0; k < 3; ++k) {
        v[k] = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(3 * triangle + k));
        c[k] = VertexCoordPosInCell(vertices[v[k]]);
    }
    auto min3 = [](i32 a, i32 b, i32 c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
    auto max3 = [](i32 a, i32 b, i32 c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
    if (p.x < min3(c[0].x, c[1].x, c[2].x) || p.x > max3(c[0].x, c[1].x, c[2].x) ||
        p.y < min3(c[0].y, c[1].y, c[2].y) || p.y > max3(c[0].y, c[1].y, c[2].y))
        return false;
    return Intersections::IsPointInTriangleTieBreakCoordPos(p, c[0], c[1], c[2]);
}

inline bool IsCoordPosInTriangle(const NavFloorBlob &blob, u32 triangle, const CoordPos &p) {
    CoordPos c[3];
    u32 v[3];
    return IsCoordPosInTriangle(blob, triangle, p, c, v);
}

} // namespace Ostra
