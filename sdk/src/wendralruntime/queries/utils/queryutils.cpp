#include "wendralruntime/queries/utils/queryutils.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/trianglefromposquery.h"

namespace Ostra {

bool ValidateTriangleOrRelease(NavTrianglePtr &triangle) {
    NavFloor *floor = triangle.GetNavFloor();
    if (floor && !floor->m_navFloorBlob) {
        triangle.Invalidate();
        return false;
    }
    return floor && floor->IsActive() && triangle.GetTriangleIndex() != NavTrianglePtr::InvalidIndex;
}

namespace {

bool TakeResult(TriangleFromPosQuery &query, NavTrianglePtr &triangle) {
    if (query.GetResult() == TriangleFromPosQuery::Result_TriangleFound) {
        triangle = query.GetResultTrianglePtr();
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
    query.BindToDatabase(m_database);
    query.Initialize(position);
    query.SetPositionSpatializationRange(rangeAbove, rangeBelow);
    query.SetPerformQueryStat(m_queryStat);
    query.PerformQuery(m_workingMemory);
    return TakeResult(query, triangle);
}

bool QueryUtils::FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position,
                                                    const WorldIntegerPos &integerPos, float rangeAbove,
                                                    float rangeBelow) {
    if (ValidateTriangleOrRelease(triangle)) return true;
    TriangleFromPosQuery query;
    query.BindToDatabase(m_database);
    query.Initialize(position);
    query.SetPositionSpatializationRange(rangeAbove, rangeBelow);
    query.SetPerformQueryStat(m_queryStat);
    query.PerformQueryWithInputCoordPos(m_workingMemory, integerPos);
    return TakeResult(query, triangle);
}

bool QueryUtils::FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position,
                                                    float rangeAbove, float rangeBelow, WorldIntegerPos &integerPos) {
    integerPos = WorldIntegerPos{{INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}};
    if (ValidateTriangleOrRelease(triangle)) {
        if (m_database && m_database->HasMetrics())
            m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(position, integerPos);
        return true;
    }
    TriangleFromPosQuery query;
    query.BindToDatabase(m_database);
    query.Initialize(position);
    query.SetPositionSpatializationRange(rangeAbove, rangeBelow);
    query.SetPerformQueryStat(m_queryStat);
    query.PerformQuery(m_workingMemory);
    if (!TakeResult(query, triangle)) return false;
    integerPos = query.GetInputIntegerPos();
    return true;
}

} // namespace Ostra
