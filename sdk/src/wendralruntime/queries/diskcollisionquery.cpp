#include "wendralruntime/queries/diskcollisionquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/diskcollisionqueryblob.h"
#include "wendralruntime/queries/utils/disktraversal.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

BaseDiskCollisionQuery::BaseDiskCollisionQuery() : m_centerIntegerPos(InvalidWorldIntegerPos) {}

BaseDiskCollisionQuery::~BaseDiskCollisionQuery() = default;

void BaseDiskCollisionQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    ResetPositionSpatializationRange(database);
    m_dynamicOutputMode = 0;
    m_center3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_radius = FLT_MAX;
    m_centerIntegerPos = InvalidWorldIntegerPos;
    m_centerTrianglePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = DiskCollisionQueryResult_NotInitialized;
}

void BaseDiskCollisionQuery::Initialize(const Vec3f &center, float radius) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_center3f = center;
    m_radius = radius;
    m_centerIntegerPos = InvalidWorldIntegerPos;
    m_centerTrianglePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = DiskCollisionQueryResult_NotProcessed;
}

u32 BaseDiskCollisionQuery::GetResultFromTraversalResult(u32 traversalResult) {
    if (traversalResult >= 1 && traversalResult <= 3) return DiskCollisionQueryResult_LackOfWorkingMemory;
    OSTRA_LOG_ERROR("Unknown error in the traversal");
    return DiskCollisionQueryResult_TraversalError;
}

template <typename TraverseLogic>
void BaseDiskCollisionQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != DiskCollisionQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a centre or radius that is not a number, or a negative
    // radius, is no disk on the mesh.
    if (!m_database || !m_database->HasMetrics() || !std::isfinite(m_center3f.x) ||
        !std::isfinite(m_center3f.y) || !std::isfinite(m_center3f.z) || !std::isfinite(m_radius) ||
        m_radius < 0.0f) {
        m_result = DiskCollisionQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_center3f, m_centerIntegerPos);
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    m_result = [&]() -> u32 {
        if (!utils.FindTriangleFromPositionIfNotValid(m_centerTrianglePtr, m_center3f, m_centerIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return DiskCollisionQueryResult_StartOutside;
        if (!TraverseLogic::TestsNothing &&
            !TraverseLogic::CanTraverseTriangle(m_traverseLogicUserData, m_centerTrianglePtr.GetRawPtr(),
                                                nullptr))
            return DiskCollisionQueryResult_StartNavTagForbidden;
        if (!collector.Init(workingMemory, m_dynamicOutputMode))
            return DiskCollisionQueryResult_LackOfWorkingMemory;

        DiskTraversalInput input;
        input.m_database = m_database;
        input.m_workingMemory = workingMemory;
        input.m_traverseLogicUserData = m_traverseLogicUserData;
        input.m_startTriangle = &m_centerTrianglePtr;
        input.m_center = m_center3f;
        input.m_centerIntegerPos = m_centerIntegerPos;
        input.m_radius = m_radius;
        input.m_dynamicOutputMode = m_dynamicOutputMode;
        input.m_collector = &collector;
        DiskTraversalOutput output;
        if (m_diskTraversal)
            m_diskTraversal->TraverseDisk(input, output);
        else
            output.m_failed = true; // no walk to run: failure code 0
        if (output.m_failed) return GetResultFromTraversalResult(output.m_failureCode);
        return output.m_collision ? DiskCollisionQueryResult_Collision : DiskCollisionQueryResult_NoCollision;
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

template void BaseDiskCollisionQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);

Ptr<BlobHandler> &BaseDiskCollisionQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<DiskCollisionQueryBlob>(handler);
}

void BaseDiskCollisionQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<DiskCollisionQueryBlobBuilder>(*this, handler);
}

void BaseDiskCollisionQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    if (!queryBlob || blobSize < sizeof(DiskCollisionQueryBlob) ||
        !CheckNativeBlobOfType<DiskCollisionQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("DiskCollisionQueryBlob refused: %u bytes, an array lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const DiskCollisionQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_center, blob.m_radius);
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    m_dynamicOutputMode = blob.m_dynamicOutputMode;
}

void DiskCollisionQueryBlobBuilder::DoBuild() {
    BaseDiskCollisionQuery &q = m_query;
    Database *database = q.GetDatabase();
    if (IsWriting()) {
        DiskCollisionQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        if (database) {
            root.m_databaseIdx = database->m_databaseIndex;
            root.m_center = q.GetCenterPos();
            root.m_radius = q.GetRadius();
            root.m_rangeAbove = q.GetRangeAbove();
            root.m_rangeBelow = q.GetRangeBelow();
            root.m_dynamicOutputMode = q.GetDynamicOutputMode();
        }
    }
    const bool performed = database && q.GetResult() >= DiskCollisionQueryResult_StartOutside;
    DiskCollisionResultRecord *result =
        AllocArray(BlobField(GetRoot(), &DiskCollisionQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    if (result) result->m_result = q.GetResult();
    WriteTriangle(BlobField(result, &DiskCollisionResultRecord::m_centerTriangle), q.GetCenterTrianglePtr());
    QueryDynamicOutput *output = q.GetDynamicOutput();
    WriteDynamicOutput(BlobField(result, &DiskCollisionResultRecord::m_dynamicOutputs),
                       output && !output->IsEmpty() ? output : nullptr);
}

} // namespace Ostra
