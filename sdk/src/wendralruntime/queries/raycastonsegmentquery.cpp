/*
 * Manages the state of a ray cast that starts on a segment and follows its line. Binding returns
 * inputs, outputs and the dynamic output mode to their unset values; Initialize then stores new
 * inputs, clears the previous outputs and marks the query as ready to perform. Both go through
 * ResetOutputs.
 */
#include "wendralruntime/queries/raycastonsegmentquery.h"

#include "wendralruntime/database/database.h"

namespace Ostra {

namespace {
constexpr Vec3f UnsetPos{FLT_MAX, FLT_MAX, FLT_MAX};

} // namespace

BaseRayCastOnSegmentQuery::BaseRayCastOnSegmentQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_arrivalIntegerPos(InvalidWorldIntegerPos),
      m_segmentStartIntegerPos(InvalidWorldIntegerPos), m_segmentEndIntegerPos(InvalidWorldIntegerPos) {}

BaseRayCastOnSegmentQuery::~BaseRayCastOnSegmentQuery() = default;

// Must not clear the start triangle, which is an input: Initialize stores it before calling this.
// The integer positions are cleared here because they belong to the previous run's float
// positions.
void BaseRayCastOnSegmentQuery::ResetOutputs() {
    m_startIntegerPos = m_arrivalIntegerPos = InvalidWorldIntegerPos;
    m_segmentStartIntegerPos = m_segmentEndIntegerPos = InvalidWorldIntegerPos;
    m_collisionPos3f = m_arrivalPos3f = UnsetPos;
    m_arrivalTrianglePtr.Invalidate();
    m_collisionHalfEdgePtr.Invalidate();
    m_dynamicOutput.Reset();
}

void BaseRayCastOnSegmentQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    ResetPositionSpatializationRange(database);
    m_startPos3f = m_segmentStartPos3f = m_segmentEndPos3f = UnsetPos;
    m_maxDistance = FLT_MAX;
    m_startTrianglePtr.Invalidate();
    m_dynamicOutputMode = 0;
    ResetOutputs();
    m_result = RayCastQueryResult_NotInitialized;
}

void BaseRayCastOnSegmentQuery::Initialize(const Vec3f &start, const NavTrianglePtr &startTriangle,
                                           const Vec3f &segmentStart, const Vec3f &segmentEnd,
                                           float maxDistance) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_startPos3f = start;
    m_startTrianglePtr = startTriangle;
    m_segmentStartPos3f = segmentStart;
    m_segmentEndPos3f = segmentEnd;
    m_maxDistance = maxDistance;
    ResetOutputs();
    // Makes the query ready to perform, once no output of an earlier run is left.
    m_result = RayCastQueryResult_NotProcessed;
}

} // namespace Ostra
