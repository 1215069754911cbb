#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/triangulationlocator.h"
#include "wendralruntime/math/integerpos.h"

#include <cfloat>

namespace Ostra {

// A mesh in a cell's integer grid as the generator exchanges it: per vertex its grid position,
// altitude and one word of the caller's; three vertex indices per triangle.
struct DynamicTriangulationIndexedMesh {
    struct Vertex {
        CoordPos m_pos;
        float m_altitude = 0.0f;
        u32 m_userData = 0xFFFFFFFFu;
    };
    Array<Vertex> m_vertices;
    Array<u32> m_triangles;
};

struct DynamicTriangulationTriangle {
    u32 m_index = 0xFFFFFFFFu;
    u32 m_firstHalfEdge = 0xFFFFFFFFu;
    u64 m_userData = 0;
};

struct DynamicTriangulationVertex {
    u32 m_index = 0xFFFFFFFFu;
    CoordPos m_pos{2147483647, 2147483647};
    float m_altitude = FLT_MAX;
    Array<u32> m_halfEdges; // the half-edges that start here, in the order they were attached
    u64 m_userData = 0;
};

enum DynamicTriangulationEdgeStatus : u32 {
    DynamicTriangulationEdgeStatus_Stacked = 0, // waiting on the Delaunay stack
    DynamicTriangulationEdgeStatus_Free = 1,
    DynamicTriangulationEdgeStatus_Constrained = 2, // never flipped
};

struct DynamicTriangulationHalfEdge {
    u32 m_index = 0xFFFFFFFFu;
    u32 m_startVertex = 0xFFFFFFFFu;
    u32 m_triangle = 0xFFFFFFFFu;
    u32 m_next = 0xFFFFFFFFu;
    u32 m_pair = 0xFFFFFFFFu; // none on a border
    u32 m_status = DynamicTriangulationEdgeStatus_Free;
    u64 m_userData = 0;
};

// An editable half-edge triangulation of one cell's 8-bit integer grid. Triangles are
// counter-clockwise, their three half-edges chained by m_next; every predicate is exact integer
// arithmetic. Vertices can be inserted, edges split and flipped while the mesh is in use.
class DynamicTriangulation {
public:
    static constexpr u32 Invalid = 0xFFFFFFFFu;

    enum LocateCode : u32 {
        Locate_Inserted = 0,
        Locate_DuplicateVertex = 1,
        Locate_OnBorderEdge = 2,
        Locate_Outside = 3,
    };
    struct LocateResult {
        u32 m_code = Invalid;
        u32 m_vertex = Invalid;
        u32 m_halfEdge = Invalid;
    };

    explicit DynamicTriangulation(MemoryHeap *heap = nullptr);
    DynamicTriangulation(const DynamicTriangulation &) = delete;
    DynamicTriangulation &operator=(const DynamicTriangulation &) = delete;

    // Keeps the arrays' storage; each vertex's incident list goes with its vertex.
    void Clear();

    // -1 (logged) when x or y is outside 0..255.
    u32 AddVertex(const CoordPos &p, float altitude);
    // The new triangle, or -1 (logged) when a, b, c is not strictly counter-clockwise or names a
    // missing vertex. Pairs its edges with the opposite, still unpaired half-edges already there.
    u32 AddTriangle(u32 a, u32 b, u32 c);
    // The triangle holding p, or -1 with the reason in out (duplicate vertex, on a border edge,
    // outside).
    u32 LocatePoint(const CoordPos &p, LocateResult &out);
    // Inserts p into the triangle or inner edge holding it and restores the Delaunay property around
    // it. When touched is given, the triangles around the new vertex are appended to it.
    void InsertVertex(LocateResult &out, const CoordPos &p, Array<u32> *touched = nullptr);
    // Splits border half-edge q at vertex, which must lie strictly inside it; false (logged) when not.
    bool InsertVertexOnBorderEdge(u32 vertex, u32 q);
    void MakeDelaunay();
    void RestoreDelaunayAroundVertex(u32 vertex);
    // A border edge counts as Delaunay, and is left alone by FlipEdge.
    bool IsEdgeDelaunay(u32 e) const;
    void FlipEdge(u32 e);

    // Clear, then every vertex (its user data pointing at the input's word) and triangle. False
    // when a vertex is refused: the mesh is then left empty, since later indices would shift.
    bool BuildFromIndexedMesh(DynamicTriangulationIndexedMesh &mesh);
    void ExportToIndexedMesh(DynamicTriangulationIndexedMesh &mesh) const;
    // {x * scale, y * scale, altitude * 128 / integer precision rounded half away from zero}, from
    // the start of the triangle's first half-edge.
    struct Corner {
        i32 x = 0;
        i32 y = 0;
        i32 altitude = 0;
    };
    void GetTriangleCoordinates(u32 triangle, i32 scale, float integerPrecision, Corner out[3]) const;

    // Bare appenders for fillers that link half-edges themselves.
    u32 AddDefaultHalfEdge();
    u32 AddDefaultTriangle();

    u32 GetVertexCount() const { return u32(m_vertices.GetSize()); }
    u32 GetTriangleCount() const { return u32(m_triangles.GetSize()); }
    u32 GetHalfEdgeCount() const { return u32(m_halfEdges.GetSize()); }
    const DynamicTriangulationVertex &GetVertex(u32 v) const { return m_vertices[v]; }
    const DynamicTriangulationTriangle &GetTriangle(u32 t) const { return m_triangles[t]; }
    const DynamicTriangulationHalfEdge &GetHalfEdge(u32 h) const { return m_halfEdges[h]; }
    // Writable access drops the point-location index; it is rebuilt on the next LocatePoint.
    // An altitude does not move the vertex: the point-location index stays.
    void SetVertexAltitude(u32 v, float altitude) { m_vertices[v].m_altitude = altitude; }
    DynamicTriangulationVertex &EditVertex(u32 v) {
        m_locator.Invalidate();
        return m_vertices[v];
    }
    DynamicTriangulationTriangle &EditTriangle(u32 t) {
        m_locator.Invalidate();
        return m_triangles[t];
    }
    DynamicTriangulationHalfEdge &EditHalfEdge(u32 h) {
        m_locator.Invalidate();
        return m_halfEdges[h];
    }
    bool HasVertexUserData() const { return m_vertexUserDataFlag != 0; }

    u32 GetEndVertex(u32 h) const { return m_halfEdges[m_halfEdges[h].m_next].m_startVertex; }
    const CoordPos &GetStartPos(u32 h) const { return m_vertices[m_halfEdges[h].m_startVertex].m_pos; }

private:
    u32 LocateByScan(const CoordPos &p, LocateResult &out) const;
    bool IsOnBorderEdge(const CoordPos &p, u32 h) const;
    bool ContainsPoint(u32 triangle, const CoordPos &p) const;
    bool RebuildLocator();
    void IndexTriangle(u32 t);
    // After a change of the triangle's corners.
    void ReindexTriangle(u32 t);
    // Numbered default elements; false (nothing added) when out of memory.
    bool AppendElements(u32 halfEdgeCount, u32 triangleCount, u32 &firstHalfEdge, u32 &firstTriangle);
    void LinkHalfEdge(u32 h, u32 start, u32 triangle, u32 next);
    void SetPair(u32 h1, u32 h2);
    void AttachToVertex(u32 h);
    void DetachFromVertex(u32 h);
    void SplitTriangle(u32 vertex, u32 t);
    void SplitEdge(u32 vertex, u32 e);
    // In-circle of (vertex, start, end) against the far vertex across h; > 0 when it is inside.
    bool IsFarVertexInCircle(u32 vertex, u32 h) const;
    bool IsQuadStrictlyConvex(u32 e) const;
    // Free, with a pair: may be stacked.
    bool IsStackable(u32 h) const;
    void Push(u32 e);
    // Pops an edge and flips it when it fails the circle test (flipped = it, else -1). False once
    // the budget is spent: logged, and the stack emptied.
    bool PopAndFlip(u64 budget, u64 &spent, u32 &flipped);
    void EmptyStack();

    MemoryHeap *m_heap;
    Array<DynamicTriangulationTriangle> m_triangles;
    Array<DynamicTriangulationVertex> m_vertices;
    Array<DynamicTriangulationHalfEdge> m_halfEdges;
    Array<u32> m_stack;
    u32 m_vertexUserDataFlag = 0;
    TriangulationLocator m_locator;
};

} // namespace Ostra
