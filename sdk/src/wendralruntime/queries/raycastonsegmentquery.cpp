#include "wendralruntime/queries/raycastonsegmentquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

namespace {
constexpr Vec3f UnsetPos{FLT_MAX, FLT_MAX, FLT_MAX};

bool IsFinite(const Vec3f &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
} // namespace

RayCastOnSegmentQuery::RayCastOnSegmentQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_arrivalIntegerPos(InvalidWorldIntegerPos),
      m_segmentStartIntegerPos(InvalidWorldIntegerPos), m_segmentEndIntegerPos(InvalidWorldIntegerPos) {}

RayCastOnSegmentQuery::~RayCastOnSegmentQuery() = default;

void RayCastOnSegmentQuery::ResetOutputs() {
    m_startIntegerPos = m_arrivalIntegerPos = InvalidWorldIntegerPos;
    m_segmentStartIntegerPos = m_segmentEndIntegerPos = InvalidWorldIntegerPos;
    m_collisionPos3f = m_arrivalPos3f = UnsetPos;
    m_arrivalTrianglePtr.Invalidate();
    m_collisionHalfEdgePtr.Invalidate();
    m_dynamicOutput.Reset();
}

void RayCastOnSegmentQuery::BindToDatabase(Database *database) {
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

void RayCastOnSegmentQuery::Initialize(const Vec3f &start, const NavTrianglePtr &startTriangle,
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
    m_result = RayCastQueryResult_NotProcessed;
}

void RayCastOnSegmentQuery::PerformQuery(WorkingMemory *workingMemory) {
    if (m_result != RayCastQueryResult_NotProcessed) return;
    // Misuse was reported at binding. Inputs that are not numbers would make integers of nothing.
    if (!m_database || !m_database->HasMetrics() || !IsFinite(m_startPos3f) ||
        !IsFinite(m_segmentStartPos3f) || !IsFinite(m_segmentEndPos3f) || !std::isfinite(m_maxDistance)) {
        m_result = RayCastQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    metrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_segmentStartPos3f, m_segmentStartIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_segmentEndPos3f, m_segmentEndIntegerPos);

    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    m_result = [&]() -> u32 {
        if (!collector.Init(workingMemory, m_dynamicOutputMode))
            return RayCastQueryResult_LackOfWorkingMemory;
        Vec2f direction;
        Vec2f{m_segmentEndPos3f.x - m_segmentStartPos3f.x, m_segmentEndPos3f.y - m_segmentStartPos3f.y}
            .GetNormalized(direction);
        RayCastWalk walk(m_arrivalIntegerPos, m_arrivalPos3f, m_collisionPos3f, m_arrivalTrianglePtr,
                         m_collisionHalfEdgePtr);
        walk.m_destPos = Vec3f{m_startPos3f.x + m_maxDistance * direction.x,
                               m_startPos3f.y + m_maxDistance * direction.y, m_startPos3f.z};
        if (!IsFinite(walk.m_destPos)) return RayCastQueryResult_StartOutside;
        metrics.GetWorldIntegerPosFromVec3f(walk.m_destPos, walk.m_destIntegerPos);
        if (!utils.FindTriangleFromPositionIfNotValid(m_startTrianglePtr, m_startPos3f, m_startIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return RayCastQueryResult_StartOutside;
        const i64 cellSize = metrics.GetCellSizeInCoordChecked();
        if (AreCellsTooFarApart(m_segmentStartIntegerPos, m_segmentEndIntegerPos, cellSize)) {
            OSTRA_LOG_WARNING("startPos and destPos are too far from each other, overflow may occur during "
                              "computation, result may be incoherent");
            return RayCastQueryResult_StartAndDestinationTooFar;
        }
        const CoordPos64 s = ToCoordPos64(m_segmentStartIntegerPos, cellSize);
        const CoordPos64 e = ToCoordPos64(m_segmentEndIntegerPos, cellSize);
        const CoordPos64 d = ToCoordPos64(walk.m_destIntegerPos, cellSize);
        auto squareDistance = [](const CoordPos64 &a, const CoordPos64 &b) {
            const __int128 dx = b.x - a.x, dy = b.y - a.y;
            return dx * dx + dy * dy;
        };
        // Never past the segment's end. A segment without length gives no line: the ray stays.
        if (!(s == e) && squareDistance(s, e) < squareDistance(s, d)) {
            walk.m_destPos = m_segmentEndPos3f;
            walk.m_destIntegerPos = m_segmentEndIntegerPos;
        }
        walk.SetStart(m_database, workingMemory, m_traverseLogicUserData, m_queryStat, m_dynamicOutputMode,
                      collector, m_startPos3f, m_startIntegerPos, m_startTrianglePtr);
        walk.m_lineStart = s;
        walk.m_lineThrough = e;
        walk.m_arrivalAtStartPos = m_startPos3f;
        return walk.Run<DefaultTraverseLogic>();
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

} // namespace Ostra
