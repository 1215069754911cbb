/*
 * Supplies the parts of the ray-cast walk that do not depend on the traverse logic. SetStart takes
 * the common inputs and keeps pointers to the collector and the start triangle, so both must
 * outlive the walk. Once a half-edge blocks the walk, ComputeCollisionPosOnHalfEdge intersects it
 * with the walk's line in integer coordinates and then converts the point to floats. A half-edge
 * running along that line has no single crossing, so ComputeCollisionPosOnCollinearEdge picks the
 * point instead.
 */
#include "wendralruntime/queries/utils/raycastwalk.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"

namespace Ostra {

using raycastwalk::Dot;
using raycastwalk::Sub;

void ComputeCollisionPosOnCollinearEdge(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &s,
                                        const CoordPos64 &d, CoordPos64 &p) {
    const CoordPos64 sa = Sub(a, s), sb = Sub(b, s), sd = Sub(d, s);
    // Along x with A=0, B=10, S=4 and D=7, the product is -24, so S is inside; D heads for B, and
    // 9 < 36 keeps D. With D=12, 64 >= 36 gives B.
    if (Dot(sa, sb) < 0) {
        const bool towardsB = Dot(sd, sa) < 0;
        const CoordPos64 &end = towardsB ? b : a;
        p = Dot(sd, sd) >= Dot(towardsB ? sb : sa, towardsB ? sb : sa) ? end : d;
        return;
    }
    p = Dot(sb, sb) < Dot(sa, sa) ? b : a;
}

bool AreCellsTooFarApart(const WorldIntegerPos &a, const WorldIntegerPos &b, i64 cellSizeInCoord) {
    auto span = [cellSizeInCoord](i32 u, i32 v) {
        // Both end cells count, and widening comes before the subtraction so that distant i32
        // cells cannot overflow. With a cell size of 131072, cells 0 and 7 span 8 cells, or
        // 1048576, which reaches the limit; cells 0 and 6 do not.
        const i64 cells = (u > v ? i64(u) - v : i64(v) - u) + 1;
        return cellSizeInCoord * cells;
    };
    const i64 x = span(a.m_cellPos.x, b.m_cellPos.x), y = span(a.m_cellPos.y, b.m_cellPos.y);
    return (x > y ? x : y) >= 0x100000;
}

bool RayCastWalk::ComputeCollisionPosOnHalfEdge(const RayWalkFloor &floor, u32 h, const CoordPos64 &start,
                                                const CoordPos64 &dest) {
    const CoordPos64 a = floor.Vertex(h), b = floor.Vertex(NavHalfEdgeNext(h));
    Vec3f wa, wb, wc;
    NavHalfEdgeRawPtr(floor.m_floor, h).GetTriangleVerticesPos3f(wa, wb, wc);
    CoordPos64 p;
    u32 kind = 0;
    if (!Intersections::LineVsLineCoordPos64(a, b, m_lineStart, dest, p, kind)) {
        OSTRA_LOG_ERROR("Unknown error in RayCast Query. Check float precision issue with the function "
                        "EdgeIsBeyondDestPos");
        return false;
    }
    // The collinear case measures from the real start, not from m_lineStart.
    if (kind == 1) ComputeCollisionPosOnCollinearEdge(a, b, start, dest, p);
    const float precision = m_database->m_genMetrics.integerPrecision;
    const float cx = float(p.x) * precision, cy = float(p.y) * precision;
    m_collisionPos = Vec3f{cx, cy, PlaneAltitudeAt(wa, wb, wc, cx, cy)};
    return true;
}

void RayCastWalk::SetStart(Database *database, WorkingMemory *workingMemory, void *traverseLogicData,
                           u32 queryStat, u32 dynamicOutputMode, QueryDynamicOutputCollector &collector,
                           const Vec3f &startPos, const WorldIntegerPos &startIntegerPos,
                           const NavTrianglePtr &startTriangle) {
    m_database = database;
    m_workingMemory = workingMemory;
    m_traverseLogicData = traverseLogicData;
    m_queryStat = queryStat;
    m_dynamicOutputMode = dynamicOutputMode;
    m_collector = &collector;
    m_startPos = startPos;
    m_startIntegerPos = startIntegerPos;
    m_startTriangle = &startTriangle;
}

} // namespace Ostra
