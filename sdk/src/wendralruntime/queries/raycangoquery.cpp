/*
 * Holds the state handling of the straight-line walk query and its conversion to and from a blob.
 * Binding resets everything to defaults, Initialize stores the two positions and makes the query
 * ready, and the templated walk then fills the outputs, ending in SetArrivalResult when it reaches
 * the destination's triangle. The blob builder writes the inputs and, once the query has been
 * performed, one result entry. Reading a blob restores the inputs alone, so the query comes back
 * ready to be performed.
 */
#include "wendralruntime/queries/raycangoquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/raycangoqueryblob.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

namespace Ostra {

namespace {

// Indexed by margin mode, and the margins do not grow with the mode: mode 3 gives 45, mode 4 gives
// 35, and modes 1 and 6 both give 10. If MarginModeCount is raised without adding a value here,
// the new mode silently gets a margin of 0.
constexpr u32 MarginTable[BaseRayCanGoQuery::MarginModeCount] = {0, 10, 15, 45, 35, 30, 10};

} // namespace

u32 BaseRayCanGoQuery::GetMarginInCoord(u32 marginMode) {
    return marginMode < MarginModeCount ? MarginTable[marginMode] : 0;
}

void BaseRayCanGoQuery::SetMarginMode(u32 mode) {
    if (mode >= MarginModeCount) {
        OSTRA_LOG_ERROR("Margin mode %u is not a margin mode (0 to %u); the query keeps mode %u", mode,
                        MarginModeCount - 1, m_marginMode);
        return;
    }
    m_marginMode = mode;
}

BaseRayCanGoQuery::BaseRayCanGoQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_destIntegerPos(InvalidWorldIntegerPos) {}

BaseRayCanGoQuery::~BaseRayCanGoQuery() = default;

// Also puts the margin, cost and dynamic output modes back to 0, so they must be set after
// binding. Initialize leaves these modes alone, and they carry over from one run to the next.
void BaseRayCanGoQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    ResetPositionSpatializationRange(database);
    m_computeCostMode = 0;
    m_marginMode = 0;
    m_dynamicOutputMode = 0;
    m_startPos3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_destPos3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_cost = FLT_MAX;
    m_startIntegerPos = InvalidWorldIntegerPos;
    m_destIntegerPos = InvalidWorldIntegerPos;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_dynamicOutput.Reset();
    m_result = RayCanGoQueryResult_NotInitialized;
}

void BaseRayCanGoQuery::Initialize(const Vec3f &start, const Vec3f &destination) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_startPos3f = start;
    m_destPos3f = destination;
    // The walk converts only integer positions that are still invalid. Without this reset, a
    // reused query would follow the line of its previous positions.
    m_startIntegerPos = InvalidWorldIntegerPos;
    m_destIntegerPos = InvalidWorldIntegerPos;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_cost = 0.0f;
    // Gives up this query's reference to the block, so a block meant for reuse has to be passed to
    // SetDynamicOutput after this call.
    m_dynamicOutput.Reset();
    m_result = RayCanGoQueryResult_NotProcessed;
}

void BaseRayCanGoQuery::SetArrivalResult(const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
                                         QueryDynamicOutputCollector &collector) {
    Vec3f v0, v1, v2;
    arrival.GetTriangleVerticesPos3f(v0, v1, v2);
    const float z = PlaneAltitudeAt(v0, v1, v2, m_destPos3f.x, m_destPos3f.y);
    // On failure the arrival triangle stays invalid, and the walk's callback recognises the
    // failure by this result.
    if (!SaveCrossedPoint(m_dynamicOutputMode, collector, Vec3f{m_destPos3f.x, m_destPos3f.y, z}, open)) {
        m_result = RayCanGoQueryResult_LackOfWorkingMemory;
        return;
    }
    m_arrivalTrianglePtr.Set(
        NavTriangleRawPtr{arrival.m_navFloor, NavHalfEdgeTriangle(arrival.GetHalfEdgeIndex())});
    // For a destination at altitude 5 over a floor at 4, dz is 1 and the range below must be at
    // least 1. A dz that is not a number fails both comparisons and counts as the wrong floor.
    const float dz = m_destPos3f.z - z;
    m_result = dz >= -m_rangeAbove && dz <= m_rangeBelow ? RayCanGoQueryResult_Success
                                                         : RayCanGoQueryResult_ArrivalInWrongFloor;
}

Ptr<BlobHandler> &BaseRayCanGoQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<RayCanGoQueryBlob>(handler);
}

void BaseRayCanGoQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<RayCanGoQueryBlobBuilder>(*this, handler);
}

void BaseRayCanGoQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    // The null and size tests come first, so the type check runs only on bytes that hold at least
    // a whole root.
    if (!queryBlob || blobSize < sizeof(RayCanGoQueryBlob) ||
        !CheckNativeBlobOfType<RayCanGoQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("RayCanGoQueryBlob refused: %u bytes, an array lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const RayCanGoQueryBlob *>(queryBlob);
    // Checked before anything is assigned, so a refused blob leaves the query as it was; the mode
    // is later stored directly, without going through SetMarginMode.
    if (blob.m_marginMode >= MarginModeCount) {
        OSTRA_LOG_ERROR("RayCanGoQueryBlob refused: margin mode %u is not a margin mode", blob.m_marginMode);
        return;
    }
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_startPos, blob.m_destPos);
    // Ranges and modes are restored last because BindToDatabase resets them.
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    m_marginMode = blob.m_marginMode;
    m_dynamicOutputMode = blob.m_dynamicOutputMode;
    m_computeCostMode = blob.m_computeCostMode;
}

// The root's fields are filled only while writing, but the allocation and the nested writes below
// are reached either way, so they must not depend on IsWriting.
void RayCanGoQueryBlobBuilder::DoBuild() {
    BaseRayCanGoQuery &q = m_query;
    Database *database = q.GetDatabase();
    if (IsWriting()) {
        RayCanGoQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        if (database) {
            root.m_databaseIdx = database->m_databaseIndex;
            root.m_startPos = q.GetStartPos();
            root.m_destPos = q.GetDestPos();
            root.m_rangeAbove = q.GetRangeAbove();
            root.m_rangeBelow = q.GetRangeBelow();
            root.m_marginMode = q.GetMarginMode();
            root.m_dynamicOutputMode = q.GetDynamicOutputMode();
            root.m_computeCostMode = q.GetComputeCostMode();
            // The margin converted to world units: mode 3 with a precision of 0.01 gives 45 * 0.01
            // = 0.45. InitFromQueryBlob does not read it back; it relies on the mode.
            root.m_marginInWorld = float(BaseRayCanGoQuery::GetMarginInCoord(q.GetMarginMode())) *
                                   database->m_genMetrics.integerPrecision;
        }
    }
    // Relies on the order of the enum: only NotInitialized (0) and NotProcessed (1) come before
    // StartOutside (2). A collision (4) therefore writes one entry, while a query still waiting to
    // run writes an empty array.
    const bool performed = database && q.GetResult() >= RayCanGoQueryResult_StartOutside;
    RayCanGoQueryResultBlob *result =
        AllocArray(BlobField(GetRoot(), &RayCanGoQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    if (result) {
        result->m_result = q.GetResult();
        result->m_cost = q.GetCost();
    }
    NavTrianglePtr start = q.GetStartTrianglePtr(), arrival = q.GetArrivalTrianglePtr();
    WriteTriangle(BlobField(result, &RayCanGoQueryResultBlob::m_startTriangle), start);
    WriteTriangle(BlobField(result, &RayCanGoQueryResultBlob::m_arrivalTriangle), arrival);
    QueryDynamicOutput *output = q.GetDynamicOutput();
    WriteDynamicOutput(BlobField(result, &RayCanGoQueryResultBlob::m_dynamicOutputs),
                       output && !output->IsEmpty() ? output : nullptr);
}

} // namespace Ostra
