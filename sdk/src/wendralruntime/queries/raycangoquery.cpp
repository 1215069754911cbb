#include "wendralruntime/queries/raycangoquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/blobs/raycangoqueryblob.h"
#include "wendralruntime/queries/utils/checkbordermargin.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

namespace Ostra {

namespace {

constexpr u32 MarginTable[BaseRayCanGoQuery::MarginModeCount] = {0, 10, 15, 45, 35, 30, 10};

u64 SquareLengthSaturated(const CoordPos64 &a, const CoordPos64 &b) {
    const __int128 dx = b.x - a.x, dy = b.y - a.y;
    const __int128 s = dx * dx + dy * dy;
    return s > __int128(UINT64_MAX) ? UINT64_MAX : u64(s);
}

} // namespace

u32 BaseRayCanGoQuery::GetMarginInCoord(u32 marginMode) {
    return marginMode < MarginModeCount ? MarginTable[marginMode] : 0;
}

BaseRayCanGoQuery::BaseRayCanGoQuery()
    : m_startIntegerPos(InvalidWorldIntegerPos), m_destIntegerPos(InvalidWorldIntegerPos) {}

BaseRayCanGoQuery::~BaseRayCanGoQuery() = default;

void BaseRayCanGoQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    m_rangeAbove = database ? database->m_positionSpatializationRange.m_rangeAbove : 0.0f;
    m_rangeBelow = database ? database->m_positionSpatializationRange.m_rangeBelow : 0.0f;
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
    m_startIntegerPos = InvalidWorldIntegerPos;
    m_destIntegerPos = InvalidWorldIntegerPos;
    m_startTrianglePtr.Invalidate();
    m_arrivalTrianglePtr.Invalidate();
    m_cost = 0.0f;
    m_dynamicOutput.Reset();
    m_result = RayCanGoQueryResult_NotProcessed;
}

template <typename TraverseLogic> void BaseRayCanGoQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != RayCanGoQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a query without a navigation mesh has no start triangle.
    if (!m_database || !m_database->HasMetrics()) {
        m_result = RayCanGoQueryResult_StartOutside;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    metrics.GetWorldIntegerPosFromVec3f(m_startPos3f, m_startIntegerPos);
    metrics.GetWorldIntegerPosFromVec3f(m_destPos3f, m_destIntegerPos);
    Walk<TraverseLogic>(workingMemory);
}

template <typename TraverseLogic> void BaseRayCanGoQuery::Walk(WorkingMemory *workingMemory) {
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    m_cost = 0.0f;

    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    m_result = [&]() -> u32 {
        if (!collector.Init(workingMemory, m_dynamicOutputMode))
            return RayCanGoQueryResult_LackOfWorkingMemory;
        if (!utils.FindTriangleFromPositionIfNotValid(m_startTrianglePtr, m_startPos3f, m_startIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return RayCanGoQueryResult_StartOutside;
        const NavTriangleRawPtr startTriangle = m_startTrianglePtr.GetRawPtr();
        if (TraverseLogic::CanRefuseTriangles &&
            !TraverseLogic::CanTraverse(m_traverseLogicUserData, startTriangle, nullptr))
            return RayCanGoQueryResult_StartNavTagForbidden;

        RayQueryUtils ray(m_startPos3f, m_destPos3f, m_traverseLogicUserData, &collector, m_dynamicOutputMode,
                          1.0f, m_computeCostMode);
        if (!ray.SaveCrossedTriangle(startTriangle)) return RayCanGoQueryResult_LackOfWorkingMemory;
        RayOpenSubsegments open;
        if (m_dynamicOutputMode & QueryDynamicOutputMode_NavTagSubsegments)
            open.m_navTag.m_triangle = m_startTrianglePtr;
        open.m_navTag.m_start = m_startPos3f;
        open.m_costMultiplier.m_start = m_startPos3f;
        open.m_costMultiplier.m_costMultiplier = 1.0f;

        const i64 cellSize = m_database->m_genMetrics.GetCellSizeInCoordChecked();
        const CoordPos64 s = ToCoordPos64(m_startIntegerPos, cellSize);
        const CoordPos64 d = ToCoordPos64(m_destIntegerPos, cellSize);
        RayWalkFloor floor = RayWalkFloor::Of(startTriangle.m_navFloor);
        u32 h = 3 * startTriangle.m_triangleIndex + RayQueryUtils::GetExitHalfEdge(startTriangle, s, d);

        const u32 margin = GetMarginInCoord(m_marginMode);
        BorderMarginParams params;
        params.m_start = s;
        params.m_end = d;
        params.m_squareMargin = u64(margin) * margin;
        params.m_doubleMargin = 2 * margin;
        params.m_squareLength = SquareLengthSaturated(s, d);
        auto marginHolds = [&](u32 halfEdge) {
            return CheckBorderMargin(NavHalfEdgeRawPtr(floor.m_floor, halfEdge), params);
        };
        if (margin && (!marginHolds(NavHalfEdgeNext(h)) || !marginHolds(NavHalfEdgePrev(h))))
            return RayCanGoQueryResult_BorderWithinMargin;

        u32 entry = NavHalfEdgeRawPtr::InvalidIndex;
        for (;;) {
            if (RayQueryUtils::EdgeIsBeyondDestPos(floor, h, s, d)) {
                if (margin) {
                    const bool holds =
                        entry != NavHalfEdgeRawPtr::InvalidIndex
                            ? marginHolds(NavHalfEdgeNext(entry)) && marginHolds(NavHalfEdgePrev(entry))
                            : marginHolds(h);
                    if (!holds) return RayCanGoQueryResult_BorderWithinMargin;
                }
                SetArrivalResult(NavHalfEdgeRawPtr(floor.m_floor, h), open, collector);
                if (m_computeCostMode == 1 && m_result != RayCanGoQueryResult_LackOfWorkingMemory)
                    ray.AddCostUpToPosition(m_destPos3f, m_cost);
                return m_result;
            }
            const NavHalfEdgeRawPtr next = RayQueryUtils::CrossHalfEdge(floor, h);
            if (!next.IsValid()) return RayCanGoQueryResult_Collision;
            const NavTriangleRawPtr entered{next.m_navFloor, NavHalfEdgeTriangle(next.GetHalfEdgeIndex())};
            float multiplier = 1.0f;
            if ((TraverseLogic::CanRefuseTriangles || TraverseLogic::HasCostMultipliers) &&
                !TraverseLogic::CanTraverse(m_traverseLogicUserData, entered,
                                            TraverseLogic::HasCostMultipliers ? &multiplier : nullptr))
                return RayCanGoQueryResult_Collision;
            if (next.m_navFloor != floor.m_floor) floor = RayWalkFloor::Of(next.m_navFloor);
            const u32 recorded =
                QueryDynamicOutputMode_Triangles | QueryDynamicOutputMode_NavTagSubsegments |
                QueryDynamicOutputMode_HalfEdges |
                (TraverseLogic::HasCostMultipliers ? u32(QueryDynamicOutputMode_CostMultiplierSubsegments)
                                                   : 0u);
            if ((m_dynamicOutputMode & recorded) &&
                !ray.OnCrossTriangle(next, open, multiplier, TraverseLogic::HasCostMultipliers, m_cost)) {
                OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
                return RayCanGoQueryResult_LackOfWorkingMemory;
            }
            entry = next.GetHalfEdgeIndex();
            h = RayQueryUtils::GetNextExitHalfEdge(floor, entry, s, d);
            if (margin && !marginHolds(h)) return RayCanGoQueryResult_BorderWithinMargin;
        }
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

void BaseRayCanGoQuery::SetArrivalResult(const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
                                         QueryDynamicOutputCollector &collector) {
    Vec3f v0, v1, v2;
    arrival.GetTriangleVerticesPos3f(v0, v1, v2);
    const float z = PlaneAltitudeAt(v0, v1, v2, m_destPos3f.x, m_destPos3f.y);
    if (!SaveCrossedPoint(m_dynamicOutputMode, collector, Vec3f{m_destPos3f.x, m_destPos3f.y, z}, open)) {
        m_result = RayCanGoQueryResult_LackOfWorkingMemory;
        return;
    }
    m_arrivalTrianglePtr.Set(
        NavTriangleRawPtr{arrival.m_navFloor, NavHalfEdgeTriangle(arrival.GetHalfEdgeIndex())});
    const float dz = m_destPos3f.z - z;
    m_result = dz >= -m_rangeAbove && dz <= m_rangeBelow ? RayCanGoQueryResult_Success
                                                         : RayCanGoQueryResult_ArrivalInWrongFloor;
}

template void BaseRayCanGoQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);

Ptr<BlobHandler> &BaseRayCanGoQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    handler.Adopt(new TypedBlobHandler<RayCanGoQueryBlob>());
    return handler;
}

void BaseRayCanGoQuery::BuildQueryBlob(BlobHandler *handler) {
    if (!handler || handler->GetBlobTypeId() != BlobTypeTraits<RayCanGoQueryBlob>::typeId) return;
    RayCanGoQueryBlobBuilder builder(*this);
    builder.Build(*handler);
}

void BaseRayCanGoQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    if (!queryBlob || blobSize < sizeof(RayCanGoQueryBlob) ||
        !CheckNativeBlobOfType<RayCanGoQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("RayCanGoQueryBlob refused: %u bytes, an array lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const RayCanGoQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_startPos, blob.m_destPos);
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    m_marginMode = blob.m_marginMode;
    m_dynamicOutputMode = blob.m_dynamicOutputMode;
    m_computeCostMode = blob.m_computeCostMode;
}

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
            root.m_marginInWorld = float(BaseRayCanGoQuery::GetMarginInCoord(q.GetMarginMode())) *
                                   database->m_genMetrics.integerPrecision;
        }
    }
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
