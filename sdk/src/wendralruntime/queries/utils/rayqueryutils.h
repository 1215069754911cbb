#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <initializer_list>

namespace Ostra {

class NavFloor;
class QueryDynamicOutputCollector;

// The two sub-segments a ray walk keeps open; closed ones go to the output arrays.
struct RayOpenSubsegments {
    NavTagSubsegment m_navTag;
    CostMultiplierSubsegment m_costMultiplier;
};

// The 64-bit coordinates of an integer position: cell x cell size + position in the cell.
inline CoordPos64 ToCoordPos64(const WorldIntegerPos &p, i64 cellSizeInCoord) {
    return CoordPos64{i64(p.m_cellPos.x) * cellSizeInCoord + p.m_posInCell.x,
                      i64(p.m_cellPos.y) * cellSizeInCoord + p.m_posInCell.y};
}

// Where a walk stands: the floor it is in, its blob, the blob's half-edge words and vertices, and
// the floor's cell origin in coordinates. Walks read these at every step, so they are at hand.
struct RayWalkFloor {
    NavFloor *m_floor = nullptr;
    const NavFloorBlob *m_blob = nullptr;
    const u32 *m_halfEdgeWords = nullptr;
    const NavVertex *m_vertices = nullptr;
    CoordPos64 m_cellOrigin;

    // The floor of a usable half-edge handle, its origin from the database's cell size.
    static RayWalkFloor Of(NavFloor *floor);
    // A floor with its blob and origin at hand.
    static RayWalkFloor Of(NavFloor *floor, const NavFloorBlob &blob, const CoordPos64 &cellOrigin) {
        return RayWalkFloor{floor, &blob, blob.m_halfEdges.GetValues(), blob.m_vertices.GetValues(),
                            cellOrigin};
    }
    // The start vertex of a half-edge of this floor.
    CoordPos64 Vertex(u32 halfEdge) const {
        const NavVertex &v = m_vertices[NavHalfEdgeWord::GetStartVertex(m_halfEdgeWords[halfEdge])];
        return CoordPos64{m_cellOrigin.x + i64(v.x) * 128, m_cellOrigin.y + i64(v.y) * 128};
    }
};

namespace RayWalkMath {
using i128 = __int128;
constexpr i64 PrecisionLimit = 2147483647;

// The walk itself is exact; the warning still tells that a caller handed it values the 32-bit
// forms of other queries could not take. The test is inline, the warning is not.
void WarnIfWide(std::initializer_list<i64> differences);
inline void CheckWide(std::initializer_list<i64> differences) {
    bool wide = false;
    for (i64 d : differences)
        wide |= d > PrecisionLimit || d < -PrecisionLimit;
    if (wide) WarnIfWide(differences);
}
// (v - s) x d: positive when v lies left of the line from s along d.
inline i128 Side(const CoordPos64 &v, const CoordPos64 &s, const CoordPos64 &d) {
    return i128(v.x - s.x) * d.y - i128(v.y - s.y) * d.x;
}
} // namespace RayWalkMath

// The state of one straight walk over the mesh and the steps every ray-shaped query shares. Every
// decision is exact: coordinates of up to 62 bits give 128-bit products. Lives on the stack of
// one query run.
class RayQueryUtils {
public:
    RayQueryUtils(const Vec3f &start, const Vec3f &destination, void *traverseLogicData,
                  QueryDynamicOutputCollector *collector, u32 dynamicOutputMode, float initialCostMultiplier,
                  u32 computeCostMode);

    // 0, 1 or 2: the half-edge of the triangle through which the line from start towards
    // destination leaves it. A line through a vertex leaves by the half-edge that ends there; a
    // zero-length segment gives 2.
    static u32 GetExitHalfEdge(const CoordPos64 v[3], const CoordPos64 &start, const CoordPos64 &destination);
    static u32 GetExitHalfEdge(const NavTriangleRawPtr &triangle, const CoordPos64 &start,
                               const CoordPos64 &destination);
    // True when the destination lies on the triangle's side of the half-edge, so the segment ends
    // before crossing it. A destination on the half-edge belongs to the triangle whose half-edge
    // points towards +x (or +y when vertical). `direction` is the walk's line direction
    // (destination - start unless the line is given by another point).
    static bool EdgeIsBeyondDestPos(const RayWalkFloor &floor, u32 halfEdge, const CoordPos64 &start,
                                    const CoordPos64 &direction, const CoordPos64 &destination);
    static bool EdgeIsBeyondDestPos(const RayWalkFloor &floor, u32 halfEdge, const CoordPos64 &start,
                                    const CoordPos64 &destination) {
        return EdgeIsBeyondDestPos(floor, halfEdge, start,
                                   CoordPos64{destination.x - start.x, destination.y - start.y}, destination);
    }
    // The exit from the triangle entered through `entry`: the half-edge after it when the vertex
    // opposite lies on or right of the line from start through `through`, else the one before it.
    static u32 GetNextExitHalfEdge(const RayWalkFloor &floor, u32 entry, const CoordPos64 &start,
                                   const CoordPos64 &through);
    // The half-edge on the other side of `exit` (a pair, or a usable link), or an invalid handle
    // when the segment would leave the mesh there.
    static NavHalfEdgeRawPtr CrossHalfEdge(const RayWalkFloor &floor, u32 exit) {
        const u32 word = floor.m_halfEdgeWords[exit];
        if (NavHalfEdgeWord::HasPair(word))
            return NavHalfEdgeRawPtr(floor.m_floor, NavHalfEdgeWord::GetIndex(word));
        return CrossLink(floor, word);
    }
    // The other side of a half-edge without a pair: a usable link, else an invalid handle.
    static NavHalfEdgeRawPtr CrossLink(const RayWalkFloor &floor, u32 word);

    // False (with the working-memory warning) when the crossed triangles cannot grow.
    bool SaveCrossedTriangle(const NavTriangleRawPtr &triangle);
    // Everything that happens when the segment enters the triangle of `entry`; false when an
    // output array cannot grow.
    bool OnCrossTriangle(const NavHalfEdgeRawPtr &entry, RayOpenSubsegments &open, float costMultiplier,
                         bool hasCostMultiplier, float &cost);
    bool OnCrossTriangleWithoutCost(const NavHalfEdgeRawPtr &entry, RayOpenSubsegments &open);
    void AddCostUpToPosition(const Vec3f &position, float &cost) const;
    // The crossing of the segment's line with the half-edge's line, its altitude along the
    // half-edge; parallel lines give the half-edge's point nearest the destination.
    void ComputeCrossingPosition(const NavHalfEdgeRawPtr &halfEdge, Vec3f &position) const;
    bool SaveCrossedHalfEdge(const NavHalfEdgeRawPtr &halfEdge, const Vec3f &position);
    bool HasNavTagChanged(const NavHalfEdgeRawPtr &entry, NavTagSubsegment &open) const;
    bool CloseNavTagSubsegment(const Vec3f &position, const NavHalfEdgeRawPtr &entry, NavTagSubsegment &open);
    bool CloseCostMultiplierSubsegment(const Vec3f &position, float costMultiplier,
                                       CostMultiplierSubsegment &open);

    Vec3f m_start;
    Vec3f m_destination;
    void *m_traverseLogicData;
    u32 m_dynamicOutputMode;
    u32 m_computeCostMode;
    QueryDynamicOutputCollector *m_collector;
    float m_costFactor = 0.0f;
    Vec3f m_lastCostPosition;
    float m_currentCostMultiplier;
};

// Closes the open sub-segments the mode records at the walk's final position; false when an
// append fails.
bool SaveCrossedPoint(u32 dynamicOutputMode, QueryDynamicOutputCollector &collector, const Vec3f &position,
                      RayOpenSubsegments &open);

// The steps every walk takes for each triangle, inline: walks are a few of them per triangle.

inline bool RayQueryUtils::EdgeIsBeyondDestPos(const RayWalkFloor &floor, u32 halfEdge, const CoordPos64 &s,
                                               const CoordPos64 &d, const CoordPos64 &destination) {
    using RayWalkMath::i128;
    const CoordPos64 a = floor.Vertex(halfEdge);
    const CoordPos64 b = floor.Vertex(NavHalfEdgeNext(halfEdge));
    RayWalkMath::CheckWide({d.x, d.y, a.x - s.x, a.y - s.y, b.x - s.x, b.y - s.y, b.x - a.x, b.y - a.y,
                            destination.x - a.x, destination.y - a.y, destination.x - b.x,
                            destination.y - b.y});
    const i128 square =
        i128(destination.x - s.x) * (destination.x - s.x) + i128(destination.y - s.y) * (destination.y - s.y);
    const i128 alongA = i128(d.x) * (a.x - s.x) + i128(d.y) * (a.y - s.y);
    const i128 alongB = i128(d.x) * (b.x - s.x) + i128(d.y) * (b.y - s.y);
    if (alongA < square && alongB < square) return false;
    const CoordPos64 e{b.x - a.x, b.y - a.y};
    const i128 c = i128(e.x) * (destination.y - a.y) - i128(e.y) * (destination.x - a.x);
    return (e.x > 0 || (e.x == 0 && e.y > 0)) ? c >= 0 : c > 0;
}

inline u32 RayQueryUtils::GetNextExitHalfEdge(const RayWalkFloor &floor, u32 entry, const CoordPos64 &s,
                                              const CoordPos64 &destination) {
    const CoordPos64 opposite = floor.Vertex(NavHalfEdgePrev(entry));
    const CoordPos64 d{destination.x - s.x, destination.y - s.y};
    return RayWalkMath::Side(opposite, s, d) <= 0 ? NavHalfEdgeNext(entry) : NavHalfEdgePrev(entry);
}

} // namespace Ostra
