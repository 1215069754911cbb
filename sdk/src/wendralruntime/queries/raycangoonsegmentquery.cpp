/*
 * Holds the set-up and the final step of the query that follows a segment's line from a start
 * position to the segment's end. Binding clears the inputs and outputs and leaves the result at
 * NotInitialized; Initialize stores the inputs and moves it to NotProcessed, the only state from
 * which the walk runs. The integer positions stay invalid until the walk converts the float ones.
 * When the walk reaches the last triangle, it calls SetArrivalResult, which decides between
 * success, wrong floor and lack of memory.
 */
#include "wendralruntime/queries/raycangoonsegmentquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"

namespace Ostra {

namespace {

constexpr Vec3f Unset3f{FLT_MAX, FLT_MAX, FLT_MAX};

} // namespace

BaseRayCanGoOnSegmentQuery::BaseRayCanGoOnSegmentQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_segmentStartIntegerPos(InvalidWorldIntegerPos),
      m_segmentEndIntegerPos(InvalidWorldIntegerPos) {}

BaseRayCanGoOnSegmentQuery::~BaseRayCanGoOnSegmentQuery() = default;

void BaseRayCanGoOnSegmentQuery::BindToDatabase(Database *database) {
    BindToDatabaseBase(database);
    ResetPositionSpatializationRange(database);
    m_computeCostMode = 0;
    m_cost = FLT_MAX;
    m_startPos3f = Unset3f;
    m_segmentStartPos3f = Unset3f;
    m_segmentEndPos3f = Unset3f;
    m_startIntegerPos = InvalidWorldIntegerPos;
    m_segmentStartIntegerPos = InvalidWorldIntegerPos;
    m_segmentEndIntegerPos = InvalidWorldIntegerPos;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = RayCanGoOnSegmentQueryResult_NotInitialized;
}

// Can be called again on a bound query: the outputs of the previous run are dropped first. The
// dynamic output and cost modes are not touched here.
void BaseRayCanGoOnSegmentQuery::Initialize(const Vec3f &startPos, const NavTrianglePtr &startTriangle,
                                            const Vec3f &segmentStart, const Vec3f &segmentEnd) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_startPos3f = startPos;
    m_segmentStartPos3f = segmentStart;
    m_segmentEndPos3f = segmentEnd;
    m_startTrianglePtr = startTriangle;
    m_startIntegerPos = InvalidWorldIntegerPos;
    m_segmentStartIntegerPos = InvalidWorldIntegerPos;
    m_segmentEndIntegerPos = InvalidWorldIntegerPos;
    m_arrivalTrianglePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_cost = 0.0f;
    m_result = RayCanGoOnSegmentQueryResult_NotProcessed;
}

void BaseRayCanGoOnSegmentQuery::SetArrivalResult(const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
                                                  QueryDynamicOutputCollector &collector) {
    Vec3f v0, v1, v2;
    arrival.GetTriangleVerticesPos3f(v0, v1, v2);
    const Vec3f &end = m_segmentEndPos3f;
    // The arrival altitude is that of the triangle's plane under the segment end, not the altitude
    // the caller gave.
    const float z = PlaneAltitudeAt(v0, v1, v2, end.x, end.y);
    if (!SaveCrossedPoint(m_dynamicOutputMode, collector, Vec3f{end.x, end.y, z}, open)) {
        m_result = RayCanGoOnSegmentQueryResult_LackOfWorkingMemory;
        return;
    }
    // Set before the altitude test, so the arrival triangle is also available when the result is
    // ArrivalInWrongFloor.
    m_arrivalTrianglePtr.Set(
        NavTriangleRawPtr{arrival.m_navFloor, NavHalfEdgeTriangle(arrival.GetHalfEdgeIndex())});
    // Positive when the requested end lies above the floor. With a range of 2 above and 1 below,
    // an end at 10 accepts a floor from 9 to 12: a floor at 11.5 gives -1.5 and succeeds, one at
    // 8.5 gives 1.5 and is the wrong floor.
    const float dz = end.z - z;
    m_result = dz >= -m_rangeAbove && dz <= m_rangeBelow ? RayCanGoOnSegmentQueryResult_Success
                                                         : RayCanGoOnSegmentQueryResult_ArrivalInWrongFloor;
}

} // namespace Ostra
