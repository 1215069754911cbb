#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/trianglefromposandtriangleseedquery.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"

namespace Ostra {

namespace {

// Moves an integer position by one coordinate per axis, keeping the normal form: in-cell x in
// 1 .. size, in-cell y in 0 .. size - 1.
WorldIntegerPos Step(WorldIntegerPos p, i32 dx, i32 dy, i32 size) {
    if (dx > 0) {
        if (p.m_posInCell.x == size) {
            ++p.m_cellPos.x;
            p.m_posInCell.x = 1;
        } else {
            ++p.m_posInCell.x;
        }
    } else if (dx < 0) {
        if (p.m_posInCell.x == 1) {
            --p.m_cellPos.x;
            p.m_posInCell.x = size;
        } else {
            --p.m_posInCell.x;
        }
    }
    if (dy > 0) {
        if (p.m_posInCell.y == size - 1) {
            ++p.m_cellPos.y;
            p.m_posInCell.y = 0;
        } else {
            ++p.m_posInCell.y;
        }
    } else if (dy < 0) {
        if (p.m_posInCell.y == 0) {
            --p.m_cellPos.y;
            p.m_posInCell.y = size - 1;
        } else {
            --p.m_posInCell.y;
        }
    }
    return p;
}

constexpr i32 Offsets[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

} // namespace

bool QueryUtils::FindValidPositionNearIntersection(const Vec3f &position, const NavHalfEdgeRawPtr &halfEdge,
                                                   WorldIntegerPos &integerPos, NavTrianglePtr &triangle,
                                                   TriangleFilter accepts) {
    if (!m_database || !m_database->HasMetrics() || !halfEdge.IsUsable()) return false;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    const i32 size = metrics.GetCellSizeInCoordChecked();
    const RayWalkFloor floor = RayWalkFloor::Of(halfEdge.m_navFloor);
    const u32 h = halfEdge.GetHalfEdgeIndex();
    const CoordPos64 a = floor.Vertex(h), b = floor.Vertex(NavHalfEdgeNext(h)),
                     c = floor.Vertex(NavHalfEdgePrev(h));
    const CoordPos64 ab{b.x - a.x, b.y - a.y}, bc{c.x - b.x, c.y - b.y}, ca{a.x - c.x, a.y - c.y};
    for (i64 component : {ab.x, ab.y, bc.x, bc.y, ca.x, ca.y})
        if (component > 2147483647 || component < -2147483647)
            OSTRA_LOG_WARNING(
                "Input value requires too many bits of precision. Potential computation overflow, "
                "result may be incoherent");

    const NavTriangleRawPtr seedTriangle{halfEdge.m_navFloor, NavHalfEdgeTriangle(h)};
    WorldIntegerPos nearest;
    metrics.GetWorldIntegerPosFromVec3f(position, nearest);
    // Made only when a candidate lies outside the half-edge's own triangle.
    TriangleFromPosAndTriangleSeedQuery query;
    NavTrianglePtr seed;
    for (const auto &offset : Offsets) {
        const WorldIntegerPos candidate = Step(nearest, offset[0], offset[1], size);
        const CoordPos64 p = ToCoordPos64(candidate, size);
        if (!Intersections::IsStrictlyOnLeftSideCoordPos64(p, a, ab)) continue;
        if (Intersections::IsOnLeftSideTieBreakCoordPos64(p, b, bc) &&
            Intersections::IsOnLeftSideTieBreakCoordPos64(p, c, ca)) {
            integerPos = candidate;
            triangle.Set(seedTriangle);
            return true;
        }
        if (!seed.IsValid()) {
            seed.Set(seedTriangle);
            query.BindToDatabase(m_database);
            query.SetPerformQueryStat(m_queryStat);
        }
        query.Initialize(seed, position);
        query.PerformQueryWithInputCoordPos(m_workingMemory, candidate);
        if (query.GetResult() == TriangleFromPosAndTriangleSeedQuery::Result_TriangleFound &&
            (!accepts || accepts(m_traverseLogicUserData, query.GetResultTrianglePtr().GetRawPtr()))) {
            integerPos = candidate;
            triangle = query.GetResultTrianglePtr();
            return true;
        }
    }
    return false;
}

} // namespace Ostra
