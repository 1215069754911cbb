/*
 * Reads a triangle's three corners from its floor's blob in 64-bit, in-cell or world float form,
 * and derives an altitude from the float corners. The floor and its blob are dereferenced without
 * a test, so callers must hold a non-null floor and an index that exists in it.
 */
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"

#include "wendralruntime/base/alg.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navvertexpos.h"

namespace Ostra {

namespace {
const NavVertex &Vertex(const NavFloor &floor, u32 h) {
    return floor.m_navFloorBlob->GetStartVertex(h);
}
} // namespace

void NavTriangleRawPtr::GetVerticesCoordPos64(CoordPos64 &v0, CoordPos64 &v1, CoordPos64 &v2) const {
    const NavFloor &f = *m_navFloor;
    const DatabaseGenMetrics &m = f.m_database->m_genMetrics;
    // Each triangle owns three consecutive half-edges: triangle 5 reads 15, 16 and 17.
    const u32 h = 3 * m_triangleIndex;
    v0 = VertexCoordPos64(f.m_cellPos, Vertex(f, h), m);
    v1 = VertexCoordPos64(f.m_cellPos, Vertex(f, h + 1), m);
    v2 = VertexCoordPos64(f.m_cellPos, Vertex(f, h + 2), m);
}

void NavTriangleRawPtr::GetVerticesCoordPosInCell(CoordPos &v0, CoordPos &v1, CoordPos &v2) const {
    const u32 h = 3 * m_triangleIndex;
    v0 = VertexCoordPosInCell(Vertex(*m_navFloor, h));
    v1 = VertexCoordPosInCell(Vertex(*m_navFloor, h + 1));
    v2 = VertexCoordPosInCell(Vertex(*m_navFloor, h + 2));
}

void NavTriangleRawPtr::GetVerticesPos3f(Vec3f &v0, Vec3f &v1, Vec3f &v2) const {
    const NavFloor &f = *m_navFloor;
    const DatabaseGenMetrics &m = f.m_database->m_genMetrics;
    const NavFloorBlob &blob = *f.m_navFloorBlob;
    Vec3f *out[3] = {&v0, &v1, &v2};
    for (u32 i = 0; i < 3; ++i) {
        // The word is decoded here because its vertex index is needed twice, for the position
        // array and for the altitude array that runs parallel to it.
        const u32 word = blob.GetHalfEdgeWord(3 * m_triangleIndex + i);
        const u32 v = NavHalfEdgeWord::GetStartVertex(word);
        *out[i] =
            VertexPos3f(f.m_cellPos, blob.m_vertices.GetValues()[v], blob.m_altitudes.GetValues()[v], m);
    }
}

// Position z is not read.
float NavTriangleRawPtr::GetAltitudeOfPointInTriangle(const Vec3f &position) const {
    Vec3f a, b, c;
    GetVerticesPos3f(a, b, c);
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pc[3] = {c.x, c.y, c.z};
    return Alg::GetAltitudeOfPointInTrianglePlane(pa, pb, pc, position.x, position.y);
}

} // namespace Ostra
