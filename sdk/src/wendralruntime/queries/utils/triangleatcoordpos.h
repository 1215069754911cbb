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

// The in-cell position lies in the triangle under the half-open rule
// (Intersections::IsPointInTriangleTieBreakCoordPos, inline: most triangles fail their first side,
// and the closed box a test before it took held no point the sides refuse). The vertices' positions
// are returned for the caller's altitude. From the floor blob's half-edge words and vertices, for
// loops that read them once.
inline bool IsCoordPosInTriangle(const u32 *halfEdgeWords, const NavVertex *vertices, u32 triangle,
                                 const CoordPos &p, CoordPos c[3], u32 v[3]) {
    for (u32 k = 0; k < 3; ++k) {
        v[k] = NavHalfEdgeWord::GetStartVertex(halfEdgeWords[3 * triangle + k]);
        c[k] = VertexCoordPosInCell(vertices[v[k]]);
    }
    auto holds = [&p](const CoordPos &s, const CoordPos &e) {
        const i32 ex = e.x - s.x, ey = e.y - s.y;
        const i32 o = ex * (p.y - s.y) - ey * (p.x - s.x);
        return o > 0 || (o == 0 && (ex > 0 || (ex == 0 && ey > 0)));
    };
    return holds(c[0], c[1]) && holds(c[1], c[2]) && holds(c[2], c[0]);
}

inline bool IsCoordPosInTriangle(const NavFloorBlob &blob, u32 triangle, const CoordPos &p, CoordPos c[3],
                                 u32 v[3]) {
    return IsCoordPosInTriangle(blob.m_halfEdges.GetValues(), blob.m_vertices.GetValues(), triangle, p, c, v);
}

inline bool IsCoordPosInTriangle(const NavFloorBlob &blob, u32 triangle, const CoordPos &p) {
    CoordPos c[3];
    u32 v[3];
    return IsCoordPosInTriangle(blob, triangle, p, c, v);
}

} // namespace Ostra
