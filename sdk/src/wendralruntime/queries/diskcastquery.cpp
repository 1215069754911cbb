#include "wendralruntime/queries/diskcastquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/diskcastqueryblob.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/queries/utils/disktraversal.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

namespace {
constexpr Vec3f UnsetPos{FLT_MAX, FLT_MAX, FLT_MAX};
} // namespace

BaseDiskCastQuery::BaseDiskCastQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_arrivalIntegerPos(InvalidWorldIntegerPos) {}

BaseDiskCastQuery::~BaseDiskCastQuery() = default;

void BaseDiskCastQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    m_safetyDist = 0.01f;
    ResetPositionSpatializationRange(database);
    m_startOverlapMode = 1;
    m_dynamicOutputMode = 0;
    m_startPos3f = m_collisionPos3f = m_arrivalPos3f = UnsetPos;
    m_direction = Vec2f{FLT_MAX, FLT_MAX};
    m_radius = m_distance = FLT_MAX;
    m_startIntegerPos = m_arrivalIntegerPos = InvalidWorldIntegerPos;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_collisionHalfEdgePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = DiskCastQueryResult_NotInitialized;
}

void BaseDiskCastQuery::Initialize(const Vec3f &start, float radius, const Vec2f &direction, float distance) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_startPos3f = start;
    m_radius = radius;
    m_direction = direction;
    m_distance = distance;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_collisionHalfEdgePtr.Invalidate();
    m_startIntegerPos = m_arrivalIntegerPos = InvalidWorldIntegerPos;
    m_collisionPos3f = m_arrivalPos3f = UnsetPos;
    m_dynamicOutput.Reset();
    m_result = DiskCastQueryResult_NotProcessed;
}

u32 BaseDiskCastQuery::GetResultFromTraversalResult(u32 traversalResult) {
    if (traversalResult >= 1 && traversalResult <= 3) return DiskCastQueryResult_LackOfWorkingMemory;
    OSTRA_LOG_ERROR("Unknown error in the traversal");
    return DiskCastQueryResult_TraversalError;
}

void BaseDiskCastQuery::SetArrivalAtStart() {
    m_arrivalPos3f = m_startPos3f;
    m_arrivalIntegerPos = m_startIntegerPos;
    m_arrivalTrianglePtr = m_startTrianglePtr;
}

template <typename TraverseLogic> void BaseDiskCastQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != DiskCastQueryResult_NotProcessed) return;
    // Misuse was reported at binding. Inputs that are not numbers, a negative radius or distance
    // and a direction without length move no disk: the start is then nowhere.
    const float directionLength2 = m_direction.x * m_direction.x + m_direction.y * m_direction.y;
    if (!m_database || !m_database->HasMetrics() || !std::isfinite(m_startPos3f.x) ||
        !std::isfinite(m_startPos3f.y) || !std::isfinite(m_startPos3f.z) || !std::isfinite(m_radius) ||
        m_radius < 0.0f || !std::isfinite(m_distance) || m_distance < 0.0f ||
        !std::isfinite(directionLength2) || !(directionLength2 > 0.0f) ||
        !std::isfinite(m_startPos3f.x + m_direction.x * m_distance) ||
        !std::isfinite(m_startPos3f.y + m_direction.y * m_distance)) {
        m_result = DiskCastQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    m_result = [&]() -> u32 {
        if (!utils.FindTriangleFromPositionIfNotValid(m_startTrianglePtr, m_startPos3f, m_startIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return DiskCastQueryResult_StartOutside;
        if (!TraverseLogic::TestsNothing &&
            !TraverseLogic::CanTraverseTriangle(m_traverseLogicUserData, m_startTrianglePtr.GetRawPtr(),
                                                nullptr))
            return DiskCastQueryResult_StartNavTagForbidden;
        if (!collector.Init(workingMemory, m_dynamicOutputMode))
            return DiskCastQueryResult_LackOfWorkingMemory;

        DiskTraversalInput input;
        input.m_database = m_database;
        input.m_workingMemory = workingMemory;
        input.m_traverseLogicUserData = m_traverseLogicUserData;
        input.m_startTriangle = &m_startTrianglePtr;
        input.m_center = m_startPos3f;
        input.m_centerIntegerPos = m_startIntegerPos;
        input.m_radius = m_radius;
        input.m_direction = m_direction;
        input.m_distance = m_distance;
        input.m_dynamicOutputMode = m_dynamicOutputMode;
        input.m_collector = &collector;
        DiskTraversalOutput output;
        if (m_diskTraversal)
            m_diskTraversal->TraverseSweptDisk(input, output);
        else
            output.m_failed = true; // no walk to run: failure code 0
        if (output.m_failed) return GetResultFromTraversalResult(output.m_failureCode);

        float freeDistance = m_distance;
        if (output.m_collision) {
            m_collisionHalfEdgePtr.Set(output.m_collisionHalfEdge);
            m_collisionPos3f = output.m_collisionPos;
            const float cx = output.m_collisionPos.x - m_startPos3f.x;
            const float cy = output.m_collisionPos.y - m_startPos3f.y;
            // The start-overlap step of the query templates is not here yet: a disk that
            // already touches a border where it stands cannot move, whatever the mode.
            if (cx * cx + cy * cy < m_radius * m_radius) {
                SetArrivalAtStart();
                return DiskCastQueryResult_CannotMove;
            }
            const float t = cx * m_direction.x + cy * m_direction.y;
            const float e = cx * m_direction.y - cy * m_direction.x;
            // Rounding can make e a little larger than the radius: the root then counts 0.
            freeDistance = t - m_safetyDist - std::sqrt(std::fmax(0.0f, m_radius * m_radius - e * e));
            if (!(freeDistance >= 0.0f)) {
                SetArrivalAtStart();
                return DiskCastQueryResult_CannotMove;
            }
        }

        RayCastQuery<TraverseLogic> ray;
        ray.BindToDatabase(m_database);
        ray.SetTraverseLogicUserData(m_traverseLogicUserData);
        ray.SetPositionSpatializationRange(m_rangeAbove, m_rangeBelow);
        ray.SetPerformQueryStat(m_queryStat);
        ray.Initialize(m_startPos3f, Vec2f{m_direction.x * freeDistance, m_direction.y * freeDistance});
        ray.SetStartTrianglePtr(m_startTrianglePtr);
        ray.PerformQuery(workingMemory);
        if (ray.GetResult() != RayCastQueryResult_Arrival) {
            OSTRA_LOG_ERROR("Unexpected error in DiskCastQuery");
            return DiskCastQueryResult_UnexpectedError;
        }
        m_arrivalPos3f = ray.GetArrivalPos();
        m_arrivalIntegerPos = ray.GetArrivalIntegerPos();
        m_arrivalTrianglePtr = ray.GetArrivalTrianglePtr();
        return freeDistance != m_distance ? DiskCastQueryResult_Collision : DiskCastQueryResult_Arrival;
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

template void BaseDiskCastQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);

Ptr<BlobHandler> &BaseDiskCastQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<DiskCastQueryBlob>(handler);
}

void BaseDiskCastQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<DiskCastQueryBlobBuilder>(*this, handler);
}

void BaseDiskCastQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    if (!queryBlob || blobSize < sizeof(DiskCastQueryBlob) ||
        !CheckNativeBlobOfType<DiskCastQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("DiskCastQueryBlob refused: %u bytes, an array lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const DiskCastQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_startPos, blob.m_radius, blob.m_direction, blob.m_distance);
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    m_dynamicOutputMode = blob.m_dynamicOutputMode;
    m_safetyDist = blob.m_safetyDistance;
}

void DiskCastQueryBlobBuilder::DoBuild() {
    BaseDiskCastQuery &q = m_query;
    Database *database = q.GetDatabase();
    if (IsWriting()) {
        DiskCastQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        if (database) {
            root.m_databaseIdx = database->m_databaseIndex;
            root.m_startPos = q.GetStartPos();
            root.m_radius = q.GetRadius();
            root.m_direction = q.GetDirection();
            root.m_distance = q.GetDistance();
            root.m_rangeAbove = q.GetRangeAbove();
            root.m_rangeBelow = q.GetRangeBelow();
            root.m_safetyDistance = q.GetSafetyDist();
            root.m_dynamicOutputMode = q.GetDynamicOutputMode();
        }
    }
    const bool performed = database && q.GetResult() >= DiskCastQueryResult_StartOutside;
    RayCastQueryResultBlob *result =
        AllocArray(BlobField(GetRoot(), &DiskCastQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    if (result) {
        result->m_result = q.GetResult();
        result->m_arrivalPos = q.GetArrivalPos();
        result->m_collisionPos = q.GetCollisionPos();
        FillQueryHalfEdgeBlob(result->m_collisionHalfEdge, q.GetCollisionNavHalfEdgePtr());
    }
    WriteTriangle(BlobField(result, &RayCastQueryResultBlob::m_startTriangle), q.GetStartTrianglePtr());
    WriteTriangle(BlobField(result, &RayCastQueryResultBlob::m_arrivalTriangle), q.GetArrivalTrianglePtr());
    QueryDynamicOutput *output = q.GetDynamicOutput();
    WriteDynamicOutput(BlobField(result, &RayCastQueryResultBlob::m_dynamicOutputs),
                       output && !output->IsEmpty() ? output : nullptr);
}

} // namespace Ostra
