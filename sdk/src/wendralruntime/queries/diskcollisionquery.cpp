/*
 * Manages the lifecycle and blob form of a test that asks whether a border touches a standing
 * disk; the flood that answers it is a template defined elsewhere. BindToDatabase clears
 * everything, Initialize stores the centre and radius and marks the query ready, and a run then
 * leaves its answer in the result code. The blob builder reads that same code to decide whether a
 * result record is written, and InitFromQueryBlob rebuilds the inputs but not the results.
 */
#include "wendralruntime/queries/diskcollisionquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/diskcollisionqueryblob.h"

namespace Ostra {

BaseDiskCollisionQuery::BaseDiskCollisionQuery() : m_centerIntegerPos(InvalidWorldIntegerPos) {}

BaseDiskCollisionQuery::~BaseDiskCollisionQuery() = default;

// Output mode and spatialization range return to their defaults here, so callers set them after
// binding.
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

// Leaves the range and output mode alone, but drops the centre triangle; a known triangle must be
// supplied afterwards.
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

// Status 1 gives LackOfWorkingMemory; 0 or 4 would be logged and give TraversalError.
u32 BaseDiskCollisionQuery::GetResultFromTraversalResult(u32 traversalResult) {
    if (traversalResult >= 1 && traversalResult <= 3) return DiskCollisionQueryResult_LackOfWorkingMemory;
    OSTRA_LOG_ERROR("Unknown error in the traversal");
    return DiskCollisionQueryResult_TraversalError;
}

Ptr<BlobHandler> &BaseDiskCollisionQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<DiskCollisionQueryBlob>(handler);
}

void BaseDiskCollisionQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<DiskCollisionQueryBlobBuilder>(*this, handler);
}

void BaseDiskCollisionQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    // On refusal the method returns before touching any member, so a previously prepared query
    // keeps its state.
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
    // Written straight to the members once binding has reset them; earlier assignments would be
    // lost.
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
    // Yields one record after a run and an empty array before it. Codes for states without results
    // therefore have to stay below StartOutside.
    const bool performed = database && q.GetResult() >= DiskCollisionQueryResult_StartOutside;
    DiskCollisionResultRecord *result =
        AllocArray(BlobField(GetRoot(), &DiskCollisionQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    // The result code is the only plain field; the triangle and outputs go through the Write
    // calls, which also run when the record is null.
    if (result) result->m_result = q.GetResult();
    WriteTriangle(BlobField(result, &DiskCollisionResultRecord::m_centerTriangle), q.GetCenterTrianglePtr());
    QueryDynamicOutput *output = q.GetDynamicOutput();
    // An output object that holds nothing is passed as null, just like a missing one.
    WriteDynamicOutput(BlobField(result, &DiskCollisionResultRecord::m_dynamicOutputs),
                       output && !output->IsEmpty() ? output : nullptr);
}

} // namespace Ostra
