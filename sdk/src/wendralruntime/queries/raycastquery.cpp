/*
 * Keeps a ray cast query's state around the walk: it binds the query to a database, loads the
 * start and the move, and converts the query to and from a blob. Binding comes first, then
 * Initialize, which sets the result to NotProcessed, the one state from which the walk runs. Both
 * calls clear earlier outputs, so one query object can be used again. Restoring from a blob goes
 * through the same two calls, and the blob builder reads the query through its getters.
 */
#include "wendralruntime/queries/raycastquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/raycastqueryblob.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

namespace {
constexpr Vec3f UnsetRayPos{FLT_MAX, FLT_MAX, FLT_MAX};

} // namespace

BaseRayCastQuery::BaseRayCastQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_arrivalIntegerPos(InvalidWorldIntegerPos) {}

BaseRayCastQuery::~BaseRayCastQuery() = default;

// Clears what the last run or the caller left, output mode and start triangle included, so
// settings made before binding are lost. Until Initialize follows, the result stays NotInitialized
// and performing the query does nothing.
void BaseRayCastQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    ResetPositionSpatializationRange(database);
    m_dynamicOutputMode = 0;
    m_startPos3f = m_collisionPos3f = m_arrivalPos3f = UnsetRayPos;
    m_maxMove2D = Vec2f{FLT_MAX, FLT_MAX};
    m_startIntegerPos = m_arrivalIntegerPos = InvalidWorldIntegerPos;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_collisionHalfEdgePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = RayCastQueryResult_NotInitialized;
}

// Drops the start triangle and start integer position too, so a caller that supplies either must
// do so after this call. The dynamic output mode is kept for the next run.
void BaseRayCastQuery::Initialize(const Vec3f &start, const Vec2f &maxMove2D) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_startPos3f = start;
    m_maxMove2D = maxMove2D;
    m_startIntegerPos = m_arrivalIntegerPos = InvalidWorldIntegerPos;
    m_collisionPos3f = m_arrivalPos3f = UnsetRayPos;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_collisionHalfEdgePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = RayCastQueryResult_NotProcessed;
}

Ptr<BlobHandler> &BaseRayCastQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<RayCastQueryBlob>(handler);
}

void BaseRayCastQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<RayCastQueryBlobBuilder>(*this, handler);
}

void BaseRayCastQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    // The size comes first, so a blob shorter than its root structure is refused before its
    // contents are looked at.
    if (!queryBlob || blobSize < sizeof(RayCastQueryBlob) ||
        !CheckNativeBlobOfType<RayCastQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("RayCastQueryBlob refused: %u bytes, an array lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const RayCastQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_startPos, blob.m_maxMove2D);
    // These follow the binding, which resets the ranges and puts the output mode back to 0.
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    m_dynamicOutputMode = blob.m_dynamicOutputMode;
}

void RayCastQueryBlobBuilder::DoBuild() {
    BaseRayCastQuery &q = m_query;
    Database *database = q.GetDatabase();
    // Root fields are filled only while writing, but the array calls below run in either case and
    // in the same order.
    if (IsWriting()) {
        RayCastQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        if (database) {
            root.m_databaseIdx = database->m_databaseIndex;
            root.m_startPos = q.GetStartPos();
            root.m_maxMove2D = q.GetMaxMove2D();
            root.m_rangeAbove = q.GetRangeAbove();
            root.m_rangeBelow = q.GetRangeBelow();
            root.m_dynamicOutputMode = q.GetDynamicOutputMode();
        }
    }
    // Results from StartOutside upwards count as performed. For lower ones the results array gets
    // length 0 and nothing more is written.
    const bool performed = database && q.GetResult() >= RayCastQueryResult_StartOutside;
    RayCastQueryResultBlob *result =
        AllocArray(BlobField(GetRoot(), &RayCastQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    // Local copies, so the writers below cannot change the query's own pointers.
    NavTrianglePtr start = q.GetStartTrianglePtr(), arrival = q.GetArrivalTrianglePtr();
    NavHalfEdgePtr collision = q.GetCollisionNavHalfEdgePtr();
    if (result) {
        result->m_result = q.GetResult();
        result->m_arrivalPos = q.GetArrivalPos();
        result->m_collisionPos = q.GetCollisionPos();
        FillQueryHalfEdgeBlob(result->m_collisionHalfEdge, collision);
    }
    WriteTriangle(BlobField(result, &RayCastQueryResultBlob::m_startTriangle), start);
    WriteTriangle(BlobField(result, &RayCastQueryResultBlob::m_arrivalTriangle), arrival);
    QueryDynamicOutput *output = q.GetDynamicOutput();
    // An output without content is passed as null, just like a missing one.
    WriteDynamicOutput(BlobField(result, &RayCastQueryResultBlob::m_dynamicOutputs),
                       output && !output->IsEmpty() ? output : nullptr);
}

} // namespace Ostra
