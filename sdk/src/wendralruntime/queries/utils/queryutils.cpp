/*
 * Turns a position into a usable triangle handle for the queries, and computes plane altitudes.
 * The lookups share one path: a handle that passes validation is kept, otherwise a local
 * TriangleFromPosQuery is prepared, run in the caller's working memory, and its result moved into
 * the handle. They differ only in whether the integer position is ignored, supplied or returned.
 */
#include "wendralruntime/queries/utils/queryutils.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/trianglefromposquery.h"

#include <utility>

namespace Ostra {

bool ValidateTriangleOrRelease(NavTrianglePtr &triangle) {
    NavFloor *floor = triangle.GetNavFloor();
    // Only a missing blob empties the handle here; an inactive floor or an invalid index returns
    // false and leaves it as it was.
    if (floor && !floor->m_navFloorBlob) {
        triangle.Invalidate();
        return false;
    }
    return floor && floor->IsActive() && triangle.GetTriangleIndex() != NavTrianglePtr::InvalidIndex;
}

namespace {

void Prepare(TriangleFromPosQuery &query, const QueryUtils &utils, const Vec3f &position, float rangeAbove,
             float rangeBelow) {
    query.BindToDatabase(utils.m_database);
    query.Initialize(position);
    query.SetPositionSpatializationRange(rangeAbove, rangeBelow);
    query.SetPerformQueryStat(utils.m_queryStat);
}

// Overwrites the handle on both outcomes, so a stale triangle cannot survive a failed search.
bool TakeResult(TriangleFromPosQuery &query, NavTrianglePtr &triangle) {
    if (query.GetResult() == TriangleFromPosResult_TriangleFound) {
        triangle = std::move(query.ResultTrianglePtr()); // the query ends here: no count to add
        return true;
    }
    triangle.Invalidate();
    return false;
}

} // namespace

bool QueryUtils::FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position,
                                                    float rangeAbove, float rangeBelow) {
    if (ValidateTriangleOrRelease(triangle)) return true;
    TriangleFromPosQuery query;
    Prepare(query, *this, position, rangeAbove, rangeBelow);
    query.PerformQuery(m_workingMemory);
    return TakeResult(query, triangle);
}

bool QueryUtils::FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position,
                                                    const WorldIntegerPos &integerPos, float rangeAbove,
                                                    float rangeBelow) {
    if (ValidateTriangleOrRelease(triangle)) return true;
    TriangleFromPosQuery query;
    Prepare(query, *this, position, rangeAbove, rangeBelow);
    query.PerformQueryWithInputCoordPos(m_workingMemory, integerPos);
    return TakeResult(query, triangle);
}

bool QueryUtils::FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position,
                                                    float rangeAbove, float rangeBelow,
                                                    WorldIntegerPos &integerPos) {
    integerPos = InvalidWorldIntegerPos;
    if (ValidateTriangleOrRelease(triangle)) {
        // Without a database or its metrics the kept handle still gives true, with the integer
        // position left invalid.
        if (m_database && m_database->HasMetrics())
            m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(position, integerPos);
        return true;
    }
    TriangleFromPosQuery query;
    Prepare(query, *this, position, rangeAbove, rangeBelow);
    query.PerformQuery(m_workingMemory);
    if (!TakeResult(query, triangle)) return false;
    integerPos = query.GetInputIntegerPos();
    return true;
}

// Takes the cross product of two edges as the normal and solves the plane equation for z. With a
// (0, 0, 0), b (1, 0, 1) and c (0, 1, 0) the normal is (-1, 0, 1), so x = 0.5, y = 0 gives 0.5.
float PlaneAltitudeAt(const Vec3f &a, const Vec3f &b, const Vec3f &c, float x, float y) {
    const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
    const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
    const float nx = e1y * e2z - e1z * e2y;
    const float ny = e1z * e2x - e1x * e2z;
    const float nz = e1x * e2y - e1y * e2x;
    // Also true for three points in line; it guards the division below.
    if (nz == 0.0f) return a.z;
    return a.z - (nx * (x - a.x) + ny * (y - a.y)) / nz;
}

} // namespace Ostra
