#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/trianglefromposandtriangleseedquery.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"

namespace Ostra {

namespace {

using i128 = __int128;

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

bool IsNarrow(i128 v) {
    return v <= 2147483647 && v >= -2147483647;
}

// A side of the half-edge's triangle for the candidates' tests. A candidate is the nearest point
// moved by at most one coordinate per axis, so its cross product is the nearest point's plus a
// step: exact, the same sign the predicates find. Inputs past 32 bits go to the
// predicates, which warn about them.
struct CandidateSide {
    CoordPos64 a, e;
    i64 base = 0;
    bool narrow;

    CandidateSide(const CoordPos64 &origin, const CoordPos64 &edge, const CoordPos64 &nearest)
        : a(origin), e(edge) {
        const i128 x = i128(nearest.x) - a.x, y = i128(nearest.y) - a.y;
        narrow = IsNarrow(e.x) && IsNarrow(e.y) && IsNarrow(x + (x < 0 ? -1 : 1)) &&
                 IsNarrow(y + (y < 0 ? -1 : 1));
        // Every factor within 32 bits: the products and their difference fit in 64.
        if (narrow) base = e.x * i64(y) - e.y * i64(x);
    }
    i64 At(i32 dx, i32 dy) const { return base + e.x * dy - e.y * dx; }
    bool StrictlyLeft(const CoordPos64 &p, i32 dx, i32 dy) const {
        return narrow ? At(dx, dy) > 0 : Intersections::IsStrictlyOnLeftSideCoordPos64(p, a, e);
    }
    bool LeftTieBreak(const CoordPos64 &p, i32 dx, i32 dy) const {
        if (!narrow) return Intersections::IsOnLeftSideTieBreakCoordPos64(p, a, e);
        const i64 o = At(dx, dy);
        return o > 0 || (o == 0 && (e.x > 0 || (e.x == 0 && e.y > 0)));
    }
};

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
    const CoordPos64 p0 = ToCoordPos64(nearest, size);
    const CandidateSide sideAB(a, ab, p0), sideBC(b, bc, p0), sideCA(c, ca, p0);
    for (const auto &offset : Offsets) {
        const i32 dx = offset[0], dy = offset[1];
        const CoordPos64 p{p0.x + dx, p0.y + dy}; // the candidate's, as Step keeps the normal form
        if (!sideAB.StrictlyLeft(p, dx, dy)) continue;
        const WorldIntegerPos candidate = Step(nearest, dx, dy, size);
        if (sideBC.LeftTieBreak(p, dx, dy) && sideCA.LeftTieBreak(p, dx, dy)) {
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
        if (query.GetResult() == TriangleFromSeedResult_TriangleFound &&
            (!accepts || accepts(m_traverseLogicUserData, query.GetResultTrianglePtr().GetRawPtr()))) {
            integerPos = candidate;
            triangle = query.GetResultTrianglePtr();
            return true;
        }
    }
    return false;
}

} // namespace Ostra
