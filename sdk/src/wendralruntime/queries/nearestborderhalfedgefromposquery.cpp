/*
 * Prepares a query for the border half-edge nearest to a position and moves it in and out of
 * blobs. BindToDatabase sets the defaults, then Initialize takes the position and makes the query
 * ready to process. InitFromQueryBlob repeats those two steps from recorded inputs, and the blob
 * builder writes the inputs plus, once the query has run, one result record.
 */
#include "wendralruntime/queries/nearestborderhalfedgefromposquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/nearestborderhalfedgefromposqueryblob.h"
#include "wendralruntime/queries/utils/borderhalfedgesearch.h"

#include <cmath>

namespace Ostra {

namespace {

// FLT_MAX on all axes marks a position not set yet, matching the FLT_MAX used for the squared
// distance.
constexpr Vec3f UnsetNearestPos{FLT_MAX, FLT_MAX, FLT_MAX};

} // namespace

BaseNearestBorderHalfEdgeFromPosQuery::BaseNearestBorderHalfEdgeFromPosQuery()
    : m_inputIntegerPos(InvalidWorldIntegerPos), m_nearestIntegerPos(InvalidWorldIntegerPos) {}

BaseNearestBorderHalfEdgeFromPosQuery::~BaseNearestBorderHalfEdgeFromPosQuery() = default;

// Resets the tolerance and the vertical ranges along with the results, so custom settings must be
// applied after binding.
void BaseNearestBorderHalfEdgeFromPosQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    m_horizontalTolerance = 2.0f;
    ResetPositionSpatializationRange(database);
    m_inputPos3f = m_nearestPos3f = UnsetNearestPos;
    m_squareDistance = FLT_MAX;
    m_inputIntegerPos = m_nearestIntegerPos = InvalidWorldIntegerPos;
    m_nearestHalfEdgeOnBorder.Invalidate();
    m_nextHalfEdgeOnBorder.Invalidate();
    m_prevHalfEdgeOnBorder.Invalidate();
    m_result = NearestBorderHalfEdgeFromPosQueryResult_NotInitialized;
}

// Clears what an earlier run found but keeps the database, tolerance and ranges, so a bound query
// can be reused for another position.
void BaseNearestBorderHalfEdgeFromPosQuery::Initialize(const Vec3f &pos) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_inputPos3f = pos;
    m_inputIntegerPos = m_nearestIntegerPos = InvalidWorldIntegerPos;
    m_nearestHalfEdgeOnBorder.Invalidate();
    m_nextHalfEdgeOnBorder.Invalidate();
    m_prevHalfEdgeOnBorder.Invalidate();
    m_nearestPos3f = UnsetNearestPos;
    m_squareDistance = FLT_MAX;
    m_result = NearestBorderHalfEdgeFromPosQueryResult_NotProcessed;
}

Ptr<BlobHandler> &BaseNearestBorderHalfEdgeFromPosQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<NearestBorderHalfEdgeFromPosQueryBlob>(handler);
}

void BaseNearestBorderHalfEdgeFromPosQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<NearestBorderHalfEdgeFromPosQueryBlobBuilder>(*this, handler);
}

void BaseNearestBorderHalfEdgeFromPosQuery::InitFromQueryBlob(World *world, const void *queryBlob,
                                                              u32 blobSize) {
    // The size is tested before the type check, and no field is read until both have passed.
    if (!queryBlob || blobSize < sizeof(NearestBorderHalfEdgeFromPosQueryBlob) ||
        !CheckNativeBlobOfType<NearestBorderHalfEdgeFromPosQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("NearestBorderHalfEdgeFromPosQueryBlob refused: %u bytes, an array lies outside them",
                        blobSize);
        return;
    }
    const auto &blob = *static_cast<const NearestBorderHalfEdgeFromPosQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_inputPos);
    // Set after BindToDatabase, which would otherwise overwrite the recorded values with its
    // defaults.
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    // The sign is dropped, so a recorded -1.5 becomes 1.5.
    m_horizontalTolerance = std::fabs(blob.m_horizontalTolerance);
}

// The inputs are written only when IsWriting holds, but AllocArray is called either way with the
// same count.
void NearestBorderHalfEdgeFromPosQueryBlobBuilder::DoBuild() {
    BaseNearestBorderHalfEdgeFromPosQuery &q = m_query;
    Database *database = q.GetDatabase();
    if (IsWriting()) {
        NearestBorderHalfEdgeFromPosQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        if (database) {
            root.m_databaseIdx = database->m_databaseIndex;
            root.m_inputPos = q.GetInputPos();
            root.m_horizontalTolerance = q.GetHorizontalTolerance();
            root.m_rangeAbove = q.GetRangeAbove();
            root.m_rangeBelow = q.GetRangeBelow();
        }
    }
    // NoBorderFound is the lowest result that counts as performed, so a search that found nothing
    // is still recorded.
    const bool performed = database && q.GetResult() >= NearestBorderHalfEdgeFromPosQueryResult_NoBorderFound;
    NearestBorderResultRecord *result = AllocArray(
        BlobField(GetRoot(), &NearestBorderHalfEdgeFromPosQueryBlob::m_results), performed ? 1 : 0);
    // Null when there is no record to fill, for instance when the query has not run.
    if (!result) return;
    result->m_result = q.GetResult();
    FillQueryHalfEdgeBlob(result->m_nearestHalfEdge, q.GetNearestHalfEdgePtrOnBorder());
    FillQueryHalfEdgeBlob(result->m_nextHalfEdge, q.GetNextHalfEdgePtrAlongBorder());
    FillQueryHalfEdgeBlob(result->m_prevHalfEdge, q.GetPrevHalfEdgePtrAlongBorder());
    result->m_nearestPos = q.GetNearestPos();
    result->m_squareDistance = q.GetSquareDistanceToNearestBorder();
}

} // namespace Ostra
