/*
 * Builds, clears and exports a triangle mesh held as half-edges in flat arrays that refer to each
 * other by index. Vertices go in first, then triangles, which link their three half-edges in a
 * ring and pair them with neighbours found through the per-vertex lists of outgoing half-edges.
 * Code that changes triangles here also invalidates the point locator, so it never answers from an
 * outdated mesh. Vertex user data set by a build holds addresses into the input mesh, which must
 * stay alive and unmoved until the export has read them.
 */
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"

#include "wendralruntime/log/log.h"

#include <cmath>
#include <new>

namespace Ostra {

DynamicTriangulation::DynamicTriangulation(MemoryHeap *heap)
    : m_heap(heap), m_triangles(heap), m_vertices(heap), m_halfEdges(heap), m_stack(heap), m_locator(heap) {}

void DynamicTriangulation::Clear() {
    m_stack.Clear();
    m_triangles.Clear();
    m_vertices.Clear();
    m_halfEdges.Clear();
    // With the flag at zero, an export reads no vertex user data as a pointer.
    m_vertexUserDataFlag = 0;
    m_locator.Invalidate();
}

u32 DynamicTriangulation::AddVertex(const CoordPos &p, float altitude) {
    // The unsigned cast lets one comparison per axis reject negatives too: -1 becomes 4294967295.
    if (u32(p.x) > 255 || u32(p.y) > 255) {
        OSTRA_LOG_ERROR("Invalid coordinates : %d - %d", p.x, p.y);
        return Invalid;
    }
    const u32 v = GetVertexCount();
    if (!m_vertices.Resize(v + 1)) return Invalid;
    DynamicTriangulationVertex &vertex = m_vertices[v];
    // The default list lives on the global heap and owns nothing yet: bind it to ours.
    new (&vertex.m_halfEdges) Array<u32>(m_heap);
    vertex.m_halfEdges.Reserve(12);
    vertex.m_index = v;
    vertex.m_pos = p;
    vertex.m_altitude = altitude;
    // A lone vertex changes no triangle, so the locator is told about it instead of being
    // invalidated.
    m_locator.AddVertex(v, p);
    return v;
}

bool DynamicTriangulation::AppendElements(u32 halfEdgeCount, u32 triangleCount, u32 &firstHalfEdge,
                                          u32 &firstTriangle) {
    firstHalfEdge = GetHalfEdgeCount();
    firstTriangle = GetTriangleCount();
    // Either both arrays grow or neither does, so callers never see half-edges without their
    // triangle.
    if (!m_halfEdges.Resize(firstHalfEdge + halfEdgeCount) ||
        !m_triangles.Resize(firstTriangle + triangleCount)) {
        m_halfEdges.Resize(firstHalfEdge); // out of memory: leave the mesh as it was
        return false;
    }
    for (u32 i = 0; i < halfEdgeCount; ++i)
        m_halfEdges[firstHalfEdge + i].m_index = firstHalfEdge + i;
    for (u32 i = 0; i < triangleCount; ++i)
        m_triangles[firstTriangle + i].m_index = firstTriangle + i;
    return true;
}

// Only grows the array: numbering, linking and attaching are left to the caller, whereas
// AppendElements fills in m_index.
u32 DynamicTriangulation::AddDefaultHalfEdge() {
    m_locator.Invalidate();
    const u32 h = GetHalfEdgeCount();
    return m_halfEdges.Resize(h + 1) ? h : Invalid;
}

u32 DynamicTriangulation::AddDefaultTriangle() {
    m_locator.Invalidate();
    const u32 t = GetTriangleCount();
    return m_triangles.Resize(t + 1) ? t : Invalid;
}

void DynamicTriangulation::LinkHalfEdge(u32 h, u32 start, u32 triangle, u32 next) {
    DynamicTriangulationHalfEdge &he = m_halfEdges[h];
    he.m_startVertex = start;
    he.m_triangle = triangle;
    he.m_next = next;
}

void DynamicTriangulation::SetPair(u32 h1, u32 h2) {
    m_halfEdges[h1].m_pair = h2;
    m_halfEdges[h2].m_pair = h1;
}

void DynamicTriangulation::AttachToVertex(u32 h) {
    m_vertices[m_halfEdges[h].m_startVertex].m_halfEdges.PushBack(h);
}

// Finds the list through the half-edge's start vertex, so call it before that vertex is changed.
// The last entry fills the gap, which reorders the list: removing 4 from {4, 7, 9} leaves {9, 7}.
// A half-edge that is not listed changes nothing.
void DynamicTriangulation::DetachFromVertex(u32 h) {
    Array<u32> &list = m_vertices[m_halfEdges[h].m_startVertex].m_halfEdges;
    for (uptr i = 0; i < list.GetSize(); ++i) {
        if (list[i] == h) {
            list[i] = list.Back();
            list.PopBack();
            return;
        }
    }
}

u32 DynamicTriangulation::AddTriangle(u32 a, u32 b, u32 c) {
    const u32 vertexCount = GetVertexCount();
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
        OSTRA_LOG_ERROR("You are trying to create a triangle on a missing vertex (%u, %u, %u)", a, b, c);
        return Invalid;
    }
    const CoordPos &pa = m_vertices[a].m_pos, &pb = m_vertices[b].m_pos, &pc = m_vertices[c].m_pos;
    // Twice the signed area, positive when counter-clockwise. For (0,0), (4,0), (0,3) it is 4 * 3
    // - 0 * 0 = 12; swapping the last two gives -12, and collinear or repeated corners give 0.
    // Coordinates within 0..255 keep the products far from overflow.
    if ((pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x) <= 0) {
        OSTRA_LOG_ERROR("You are triyng to create an invalid triangle (%d, %d) - (%d, %d) - (%d, %d)", pa.x,
                        pa.y, pb.x, pb.y, pc.x, pc.y);
        return Invalid;
    }
    u32 h0, t;
    if (!AppendElements(3, 1, h0, t)) return Invalid;
    m_triangles[t].m_firstHalfEdge = h0;
    // The ring must be closed before the pairing below, because GetEndVertex reads the end of a
    // half-edge from its m_next.
    LinkHalfEdge(h0, a, t, h0 + 1);
    LinkHalfEdge(h0 + 1, b, t, h0 + 2);
    LinkHalfEdge(h0 + 2, c, t, h0);
    // Each new edge pairs with the first unpaired half-edge running the other way.
    const u32 starts[3] = {a, b, c};
    // Entry i describes the wanted opposite edge, starts[i] to ends[i], and pairs[i] is the new
    // half-edge it would match. After triangle (0, 1, 2), adding (2, 1, 3) creates half-edge 3
    // from 2 to 1; at i = 1 the list of vertex 1 yields half-edge 1, from 1 to 2, and the two are
    // paired.
    const u32 ends[3] = {c, a, b};
    const u32 pairs[3] = {h0 + 2, h0, h0 + 1};
    for (u32 i = 0; i < 3; ++i) {
        const Array<u32> &list = m_vertices[starts[i]].m_halfEdges;
        for (u32 h : list) {
            if (m_halfEdges[h].m_pair == Invalid && GetEndVertex(h) == ends[i]) {
                SetPair(h, pairs[i]);
                break;
            }
        }
        AttachToVertex(h0 + i);
    }
    m_locator.Invalidate(); // the border changed
    return t;
}

bool DynamicTriangulation::BuildFromIndexedMesh(DynamicTriangulationIndexedMesh &mesh) {
    Clear();
    for (DynamicTriangulationIndexedMesh::Vertex &v : mesh.m_vertices) {
        const u32 index = AddVertex(v.m_pos, v.m_altitude);
        if (index == Invalid) {
            Clear();
            return false;
        }
        // Stores the address of the input's word, not its value, so the export sees later changes
        // to it.
        m_vertices[index].m_userData = u64(uptr(&v.m_userData));
    }
    m_vertexUserDataFlag = 1;
    // One or two leftover indices are ignored: seven indices give two triangles. A refused
    // triangle is skipped and the build still returns true.
    for (uptr i = 0; i + 2 < mesh.m_triangles.GetSize(); i += 3)
        AddTriangle(mesh.m_triangles[i], mesh.m_triangles[i + 1], mesh.m_triangles[i + 2]);
    return true;
}

void DynamicTriangulation::ExportToIndexedMesh(DynamicTriangulationIndexedMesh &mesh) const {
    // The user words may live in the mesh being rewritten: read them all first.
    Array<u32> userData(m_heap);
    userData.Resize(m_vertices.GetSize());
    for (uptr v = 0; v < m_vertices.GetSize() && v < userData.GetSize(); ++v) {
        // Vertices inserted after the build have no word of the input.
        const u64 pointer = m_vertexUserDataFlag ? m_vertices[v].m_userData : 0;
        userData[v] = pointer ? *reinterpret_cast<const u32 *>(uptr(pointer)) : Invalid;
    }
    mesh.m_vertices.Clear();
    mesh.m_triangles.Clear();
    for (uptr v = 0; v < userData.GetSize(); ++v)
        mesh.m_vertices.PushBack({m_vertices[v].m_pos, m_vertices[v].m_altitude, userData[v]});
    for (const DynamicTriangulationTriangle &t : m_triangles) {
        // Following m_next from the first half-edge writes the corners in ring order, which keeps
        // the counter-clockwise winding.
        u32 h = t.m_firstHalfEdge;
        for (u32 i = 0; i < 3; ++i, h = m_halfEdges[h].m_next)
            mesh.m_triangles.PushBack(m_halfEdges[h].m_startVertex);
    }
}

void DynamicTriangulation::GetTriangleCoordinates(u32 triangle, i32 scale, float integerPrecision,
                                                  Corner out[3]) const {
    u32 h = m_triangles[triangle].m_firstHalfEdge;
    for (u32 i = 0; i < 3; ++i, h = m_halfEdges[h].m_next) {
        const DynamicTriangulationVertex &v = m_vertices[m_halfEdges[h].m_startVertex];
        // Vertices inserted without an altitude hold FLT_MAX: clamp before converting.
        double altitude = std::round(double(v.m_altitude * 128.0f / integerPrecision));
        // With a positive precision, FLT_MAX * 128 overflows a float to infinity and ends up as
        // 2147483647. An altitude of 1.5 with precision 2 gives 96.
        altitude =
            altitude > 2147483647.0 ? 2147483647.0 : (altitude < -2147483648.0 ? -2147483648.0 : altitude);
        // NaN fails both comparisons above and arrives here unchanged, so it is replaced by 0
        // before the integer conversion, which would be undefined for it.
        out[i] = {v.m_pos.x * scale, v.m_pos.y * scale, std::isnan(altitude) ? 0 : i32(altitude)};
    }
}

} // namespace Ostra
