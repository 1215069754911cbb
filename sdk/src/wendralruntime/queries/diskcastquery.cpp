/*
 * Keeps the state of a disk cast between runs and converts the query to and from its blob, while
 * the sweep itself is a template in diskcastqueryimpl.h. Control goes from BindToDatabase, which
 * restores default settings, to Initialize, which takes the inputs and arms the query, and then to
 * the run, which fills the arrival and collision fields. The result code ties these steps
 * together: it tells the run whether it may start and the blob builder whether there are results
 * to write.
 */
#include "wendralruntime/queries/diskcastquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/diskcastqueryblob.h"

#include <cmath>

namespace Ostra {

namespace {
// FLT_MAX in each coordinate marks a position that no run has filled in yet.
constexpr Vec3f UnsetPos{FLT_MAX, FLT_MAX, FLT_MAX};
} // namespace

BaseDiskCastQuery::BaseDiskCastQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_arrivalIntegerPos(InvalidWorldIntegerPos) {}

BaseDiskCastQuery::~BaseDiskCastQuery() = default;

// Resets the settings as well as the inputs and results, so ranges, safety distance and modes have
// to be set after binding. The query can't run yet: PerformQueryWith returns at once until
// Initialize moves the result to NotProcessed.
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

// Keeps the safety distance, ranges and modes, so one binding can serve several casts. It clears
// the start triangle, so SetStartTrianglePtr has to be called after it.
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
    // The one state a run accepts; running the same query again needs another Initialize.
    m_result = DiskCastQueryResult_NotProcessed;
}

// Sweep calls this after ruling out Status_Done. A status of 2 becomes LackOfWorkingMemory, while
// 4 is logged and becomes TraversalError.
u32 BaseDiskCastQuery::GetResultFromTraversalResult(u32 traversalResult) {
    if (traversalResult >= 1 && traversalResult <= 3) return DiskCastQueryResult_LackOfWorkingMemory;
    OSTRA_LOG_ERROR("Unknown error in the traversal");
    return DiskCastQueryResult_TraversalError;
}

// Used for the CannotMove outcomes. It copies the start triangle and integer position, so both
// must have been resolved before the call.
void BaseDiskCastQuery::SetArrivalAtStart() {
    m_arrivalPos3f = m_startPos3f;
    m_arrivalIntegerPos = m_startIntegerPos;
    m_arrivalTrianglePtr = m_startTrianglePtr;
}

Ptr<BlobHandler> &BaseDiskCastQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<DiskCastQueryBlob>(handler);
}

void BaseDiskCastQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<DiskCastQueryBlobBuilder>(*this, handler);
}

void BaseDiskCastQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    // The size test comes before the type check and the cast, so neither header fields nor arrays
    // are read from a blob shorter than its root.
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
    // These follow BindToDatabase because binding would overwrite them with defaults.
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
    // Relies on the order of the enum: NotInitialized (0) and NotProcessed (1) lie below
    // StartOutside (2), and every outcome of a run is at or above it.
    const bool performed = database && q.GetResult() >= DiskCastQueryResult_StartOutside;
    RayCastQueryResultBlob *result =
        AllocArray(BlobField(GetRoot(), &DiskCastQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    // The record can be null here, so direct writes are guarded, while the Write calls below are
    // made either way.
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
