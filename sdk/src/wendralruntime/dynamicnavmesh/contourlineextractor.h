#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/sliceedge.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class Database;
class WorkingMemory;
struct NavFloorBlob;

// The boundary of the part of one floor whose altitude lies in [altMin, altMax]: the floor's border
// pieces inside the range and the iso-lines where its triangles cross the two altitudes, as slice
// edges in pixels from the cell origin. Only the triangles whose mask bit is set give pieces, and
// only pieces touching the enlarged box are kept.
class ContourLineExtractor {
public:
    // vertexPositions: per floor vertex (x, y, altitude); triangleMask: one bit per triangle.
    ContourLineExtractor(const Database *database, const NavFloorBlob *floor, const Vec3f *vertexPositions,
                         const u32 *triangleMask, const Box2i &enlargedBox, float altMin, float altMax);

    // False when working memory runs out; else the pieces are appended to the output.
    bool Extract(WorkingMemory *workingMemory, Array<SliceEdge> *output);
    // The point of A-B at the level, each coordinate to the nearest integer, halves away from zero.
    static CoordPos ComputeLevelPoint(const Vec3f &a, const Vec3f &b, float level);

    // The walk over the masked triangles, once the crossings are known; vertexStates: 0 below,
    // 1 in range, 2 above.
    void WalkTriangles(const u8 *vertexStates);
    void AddBoundaryEdge(const CoordPos &p, const CoordPos &q, float za, float zb, u32 halfEdge);
    void AddContourEdge(const CoordPos &p, const CoordPos &q, float z, u32 halfEdge);
    void AddCrossingBoundaryEdge(u32 halfEdge, float za, float zb, const CoordPos &a, const CoordPos &b);
    void AddContourEdgesOfPair(u32 a, u32 b, float za, float zb);

    const Database *m_database;
    const NavFloorBlob *m_floor;
    const u32 *m_triangleMask;
    const Vec3f *m_vertexPositions;
    Box2i m_box;
    float m_lowerAltitude;
    float m_upperAltitude;
    Array<SliceEdge> *m_outputEdges = nullptr;
    CoordPos *m_lowerCrossings = nullptr;
    CoordPos *m_upperCrossings = nullptr;
    u32 *m_crossingFlags = nullptr; // bit 2h: lower crossing of h set; bit 2h + 1: upper

private:
    bool HasLower(u32 h) const { return (m_crossingFlags[(2 * h) >> 5] >> ((2 * h) & 31)) & 1; }
    bool HasUpper(u32 h) const { return (m_crossingFlags[(2 * h + 1) >> 5] >> ((2 * h + 1) & 31)) & 1; }
    void SetFlag(u32 bit) { m_crossingFlags[bit >> 5] |= 1u << (bit & 31); }
    CoordPos VertexPos(u32 vertex) const;
    void AddPiece(const CoordPos &p, const CoordPos &q, float za, float zb, u32 halfEdge, u32 type);
};

} // namespace Ostra
