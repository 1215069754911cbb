/*
 * Resolves a raw half-edge handle into vertex positions and into the half-edge across it.
 * Positions go from the half-edge's word to its start vertex, then to the blob's vertex and
 * altitude arrays, and are placed by the floor's cell position and the database metrics. The
 * position methods dereference the floor and its blob unchecked, so the caller must hold a usable
 * handle; only the pair lookup tests this itself.
 */
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navvertexpos.h"

namespace Ostra {

namespace {
u32 StartVertexOf(const NavFloor &floor, u32 h) {
    return NavHalfEdgeWord::GetStartVertex(floor.m_navFloorBlob->GetHalfEdgeWord(h));
}

Vec3f WorldPos(const NavFloor &floor, u32 vertex, const DatabaseGenMetrics &m) {
    const NavFloorBlob &blob = *floor.m_navFloorBlob;
    return VertexPos3f(floor.m_cellPos, blob.m_vertices.GetValues()[vertex],
                       blob.m_altitudes.GetValues()[vertex], m);
}
} // namespace

bool NavHalfEdgeRawPtr::IsUsable() const {
    // The order matters: IsValid rules out a null floor before the floor is read.
    return IsValid() && m_navFloor->m_navFloorBlob && m_navFloor->IsActive();
}

CoordPos64 NavHalfEdgeRawPtr::GetStartVertexCoordPos64() const {
    const NavFloor &f = *m_navFloor;
    const u32 v = StartVertexOf(f, GetHalfEdgeIndex());
    return VertexCoordPos64(f.m_cellPos, f.m_navFloorBlob->m_vertices.GetValues()[v],
                            f.m_database->m_genMetrics);
}

CoordPos64 NavHalfEdgeRawPtr::GetEndVertexCoordPos64() const {
    // The end vertex is read as the start of the next half-edge in the triangle.
    return NavHalfEdgeRawPtr(m_navFloor, NavHalfEdgeNext(GetHalfEdgeIndex())).GetStartVertexCoordPos64();
}

Vec3f NavHalfEdgeRawPtr::GetStartVertexPos3f() const {
    return WorldPos(*m_navFloor, StartVertexOf(*m_navFloor, GetHalfEdgeIndex()),
                    m_navFloor->m_database->m_genMetrics);
}

Vec3f NavHalfEdgeRawPtr::GetEndVertexPos3f() const {
    return NavHalfEdgeRawPtr(m_navFloor, NavHalfEdgeNext(GetHalfEdgeIndex())).GetStartVertexPos3f();
}

void NavHalfEdgeRawPtr::GetVerticesPos3f(Vec3f &start, Vec3f &end) const {
    const NavFloor &f = *m_navFloor;
    const DatabaseGenMetrics &m = f.m_database->m_genMetrics;
    const u32 h = GetHalfEdgeIndex();
    start = WorldPos(f, StartVertexOf(f, h), m);
    end = WorldPos(f, StartVertexOf(f, NavHalfEdgeNext(h)), m);
}

void NavHalfEdgeRawPtr::GetTriangleVerticesPos3f(Vec3f &v0, Vec3f &v1, Vec3f &v2) const {
    GetVerticesPos3f(v0, v1);
    // The first two corners are this half-edge's ends, so the start of the previous one is the
    // remaining corner.
    v2 = NavHalfEdgeRawPtr(m_navFloor, NavHalfEdgePrev(GetHalfEdgeIndex())).GetStartVertexPos3f();
}

Vec3f NavHalfEdgeRawPtr::ComputeMiddlePosition() const {
    const CoordPos64 s = GetStartVertexCoordPos64();
    const CoordPos64 e = GetEndVertexCoordPos64();
    const float p = m_navFloor->m_database->m_genMetrics.integerPrecision;
    const NavFloorBlob &blob = *m_navFloor->m_navFloorBlob;
    const float zs = blob.m_altitudes.GetValues()[StartVertexOf(*m_navFloor, GetHalfEdgeIndex())];
    const float ze =
        blob.m_altitudes.GetValues()[StartVertexOf(*m_navFloor, NavHalfEdgeNext(GetHalfEdgeIndex()))];
    // Coordinates become floats before they are halved, which keeps the half step: 10 and 13 with
    // a precision of 0.5 give 5.75, where integer halving would give 5.5.
    return Vec3f{(float(e.x) * p + float(s.x) * p) * 0.5f, (float(e.y) * p + float(s.y) * p) * 0.5f,
                 (ze + zs) * 0.5f};
}

NavHalfEdgeRawPtr NavHalfEdgeRawPtr::GetPairHalfEdgeRawPtr() const {
    if (!IsUsable()) {
        OSTRA_LOG_ERROR("This function must not be called with an invalid instance of NavHalfEdgeId");
        return NavHalfEdgeRawPtr();
    }
    const u32 word = m_navFloor->m_navFloorBlob->GetHalfEdgeWord(GetHalfEdgeIndex());
    // The same index field serves both cases below: a half-edge of this floor when the word has a
    // pair, a position in the floor's link array when it is a link.
    const u32 index = NavHalfEdgeWord::GetIndex(word);
    if (NavHalfEdgeWord::HasPair(word)) return NavHalfEdgeRawPtr(m_navFloor, index);
    // The link record is itself a handle and is returned as it stands, so callers must check it
    // before use.
    if (NavHalfEdgeWord::IsLink(word)) return m_navFloor->GetLinks()[index];
    return NavHalfEdgeRawPtr();
}

} // namespace Ostra
