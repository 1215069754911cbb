#include "wendralruntime/queries/nearestborderhalfedgefromposquery.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/nearestborderhalfedgefromposqueryblob.h"
#include "wendralruntime/queries/utils/borderhalfedge.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/querystatistics.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

#include <cmath>

namespace Ostra {

namespace {

constexpr Vec3f UnsetPos{FLT_MAX, FLT_MAX, FLT_MAX};

i64 FloorDiv(i64 a, i64 b) {
    const i64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

i32 ClampToCell(i64 v, i32 lo, i32 hi) {
    return v < lo ? lo : v > hi ? hi : i32(v);
}

} // namespace

BaseNearestBorderHalfEdgeFromPosQuery::BaseNearestBorderHalfEdgeFromPosQuery()
    : m_inputIntegerPos(InvalidWorldIntegerPos), m_nearestIntegerPos(InvalidWorldIntegerPos) {}

BaseNearestBorderHalfEdgeFromPosQuery::~BaseNearestBorderHalfEdgeFromPosQuery() = default;

void BaseNearestBorderHalfEdgeFromPosQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    m_horizontalTolerance = 2.0f;
    ResetPositionSpatializationRange(database);
    m_inputPos3f = m_nearestPos3f = UnsetPos;
    m_squareDistance = FLT_MAX;
    m_inputIntegerPos = m_nearestIntegerPos = InvalidWorldIntegerPos;
    m_nearestHalfEdgeOnBorder.Invalidate();
    m_nextHalfEdgeOnBorder.Invalidate();
    m_prevHalfEdgeOnBorder.Invalidate();
    m_result = NearestBorderHalfEdgeFromPosQueryResult_NotInitialized;
}

void BaseNearestBorderHalfEdgeFromPosQuery::Initialize(const Vec3f &pos) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_inputPos3f = pos;
    m_inputIntegerPos = m_nearestIntegerPos = InvalidWorldIntegerPos;
    m_nearestHalfEdgeOnBorder.Invalidate();
    m_nextHalfEdgeOnBorder.Invalidate();
    m_prevHalfEdgeOnBorder.Invalidate();
    m_nearestPos3f = UnsetPos;
    m_squareDistance = FLT_MAX;
    m_result = NearestBorderHalfEdgeFromPosQueryResult_NotProcessed;
}

template <typename TraverseLogic>
void BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != NearestBorderHalfEdgeFromPosQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a position that is not a number is near nothing.
    if (!m_database || !m_database->HasMetrics() || !std::isfinite(m_inputPos3f.x) ||
        !std::isfinite(m_inputPos3f.y) || !std::isfinite(m_inputPos3f.z)) {
        m_result = NearestBorderHalfEdgeFromPosQueryResult_NoBorderFound;
        return;
    }
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_inputPos3f, m_inputIntegerPos);
    PerformQueryWithInputCoordPos<TraverseLogic>(workingMemory);
}

template <typename TraverseLogic>
void BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWithInputCoordPos(WorkingMemory *workingMemory) {
    if (m_result != NearestBorderHalfEdgeFromPosQueryResult_NotProcessed) return;
    m_result = NearestBorderHalfEdgeFromPosQueryResult_NoBorderFound;
    if (!m_database || !m_database->HasMetrics() || !m_database->m_activeNavFloorGrid ||
        !m_database->m_navCellGrid)
        return;
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    const float tolerance = std::fabs(m_horizontalTolerance);
    const double halfSide = std::round(double(tolerance) * double(metrics.invIntegerPrecision));
    if (!std::isfinite(halfSide) || !std::isfinite(m_inputPos3f.z) || halfSide > double(1ll << 40) ||
        m_inputIntegerPos.m_cellPos.x == INT_MAX)
        return;
    const i64 e = i64(halfSide);
    const i64 cellSize = metrics.GetCellSizeInCoordChecked();
    const CoordPos64 p = ToCoordPos64(m_inputIntegerPos, cellSize);

    WorkingMemArray<NavFloor *> floors;
    if (!floors.Init(workingMemory)) {
        OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
        m_result = NearestBorderHalfEdgeFromPosQueryResult_LackOfWorkingMemory;
        return;
    }
    const CellBox &box = m_database->m_navCellGrid->GetCellBox();
    if (box.IsEmpty()) return;
    const i32 minX = ClampToCell(FloorDiv(p.x - e, cellSize), box.m_minX, box.m_maxX);
    const i32 maxX = ClampToCell(FloorDiv(p.x + e, cellSize), box.m_minX, box.m_maxX);
    const i32 minY = ClampToCell(FloorDiv(p.y - e, cellSize), box.m_minY, box.m_maxY);
    const i32 maxY = ClampToCell(FloorDiv(p.y + e, cellSize), box.m_minY, box.m_maxY);
    if (FloorDiv(p.x + e, cellSize) < box.m_minX || FloorDiv(p.x - e, cellSize) > box.m_maxX ||
        FloorDiv(p.y + e, cellSize) < box.m_minY || FloorDiv(p.y - e, cellSize) > box.m_maxY)
        return;

    const float z = m_inputPos3f.z;
    const double lowest = double(z) - m_rangeBelow, highest = double(z) + m_rangeAbove;
    double best = INFINITY;
    NavHalfEdgeRawPtr bestHalfEdge;
    double bestX = 0.0, bestY = 0.0;
    Vec3f bestPos = UnsetPos;
    for (i32 cy = minY; cy <= maxY; ++cy) {
        for (i32 cx = minX; cx <= maxX; ++cx) {
            const ActiveNavFloorCollection *collection =
                m_database->m_activeNavFloorGrid->GetCollection(CellPos{cx, cy});
            if (!collection) continue;
            floors.Clear();
            for (u32 i = 0; i < collection->GetCount(); ++i) {
                NavFloor *floor = collection->Get(i);
                // A NavCell whose floors are being replaced leaves null entries for a moment.
                if (!floor || !floor->m_navFloorBlob) continue;
                if (floor->m_altMax < lowest || floor->m_altMin > highest) continue;
                if (!floors.PushBack(floor)) {
                    OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
                    m_result = NearestBorderHalfEdgeFromPosQueryResult_LackOfWorkingMemory;
                    return;
                }
            }
            for (u32 i = 0; i < floors.GetCount(); ++i) {
                NavFloor *floor = floors[i];
                const u32 count = floor->m_navFloorBlob->GetHalfEdgeCount();
                for (u32 h = 0; h < count; ++h) {
                    const NavHalfEdgeRawPtr raw(floor, h);
                    if constexpr (!TraverseLogic::TestsNothing) {
                        const NavTriangleRawPtr own{floor, NavHalfEdgeTriangle(h)};
                        if (!TraverseLogic::CanTraverseTriangle(m_traverseLogicUserData, own, nullptr))
                            continue;
                    }
                    if (!IsBorderHalfEdge<TraverseLogic>(raw, m_traverseLogicUserData)) continue;
                    const CoordPos64 s = raw.GetStartVertexCoordPos64();
                    const CoordPos64 t = raw.GetEndVertexCoordPos64();
                    const double ex = double(t.x - s.x), ey = double(t.y - s.y);
                    const double length2 = ex * ex + ey * ey;
                    double u =
                        length2 > 0.0 ? (double(p.x - s.x) * ex + double(p.y - s.y) * ey) / length2 : 0.0;
                    u = u < 0.0 ? 0.0 : u > 1.0 ? 1.0 : u;
                    const double qx = double(s.x) + u * ex, qy = double(s.y) + u * ey;
                    if (std::fabs(qx - double(p.x)) > double(e) || std::fabs(qy - double(p.y)) > double(e))
                        continue;
                    Vec3f a, b;
                    raw.GetVerticesPos3f(a, b);
                    const double altitude = double(a.z) + u * (double(b.z) - double(a.z));
                    if (altitude < lowest || altitude > highest) continue;
                    const Vec3f q{float(double(a.x) + u * (double(b.x) - double(a.x))),
                                  float(double(a.y) + u * (double(b.y) - double(a.y))), float(altitude)};
                    const double dx = double(q.x) - m_inputPos3f.x, dy = double(q.y) - m_inputPos3f.y,
                                 dz = altitude - z;
                    const double d2 = dx * dx + dy * dy + dz * dz;
                    if (d2 < best) {
                        best = d2;
                        bestHalfEdge = raw;
                        bestX = qx;
                        bestY = qy;
                        bestPos = q;
                    }
                }
            }
        }
    }
    if (!bestHalfEdge.IsValid()) return;
    m_squareDistance = float(best);
    m_nearestPos3f = bestPos;
    m_nearestHalfEdgeOnBorder.Set(bestHalfEdge);
    metrics.GetWorldIntegerPos(CoordPos64{i64(std::llround(bestX)), i64(std::llround(bestY))},
                               m_nearestIntegerPos);
    m_nextHalfEdgeOnBorder.Set(
        NextBorderHalfEdge<TraverseLogic>(bestHalfEdge, m_traverseLogicUserData, true));
    m_prevHalfEdgeOnBorder.Set(
        NextBorderHalfEdge<TraverseLogic>(bestHalfEdge, m_traverseLogicUserData, false));
    m_result = NearestBorderHalfEdgeFromPosQueryResult_BorderFound;
}

template void BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
template void
BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWithInputCoordPos<DefaultTraverseLogic>(WorkingMemory *);

Ptr<BlobHandler> &BaseNearestBorderHalfEdgeFromPosQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<NearestBorderHalfEdgeFromPosQueryBlob>(handler);
}

void BaseNearestBorderHalfEdgeFromPosQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<NearestBorderHalfEdgeFromPosQueryBlobBuilder>(*this, handler);
}

void BaseNearestBorderHalfEdgeFromPosQuery::InitFromQueryBlob(World *world, const void *queryBlob,
                                                              u32 blobSize) {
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
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    m_horizontalTolerance = std::fabs(blob.m_horizontalTolerance);
}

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
    const bool performed = database && q.GetResult() >= NearestBorderHalfEdgeFromPosQueryResult_NoBorderFound;
    NearestBorderResultRecord *result = AllocArray(
        BlobField(GetRoot(), &NearestBorderHalfEdgeFromPosQueryBlob::m_results), performed ? 1 : 0);
    if (!result) return;
    result->m_result = q.GetResult();
    FillQueryHalfEdgeBlob(result->m_nearestHalfEdge, q.GetNearestHalfEdgePtrOnBorder());
    FillQueryHalfEdgeBlob(result->m_nextHalfEdge, q.GetNextHalfEdgePtrAlongBorder());
    FillQueryHalfEdgeBlob(result->m_prevHalfEdge, q.GetPrevHalfEdgePtrAlongBorder());
    result->m_nearestPos = q.GetNearestPos();
    result->m_squareDistance = q.GetSquareDistanceToNearestBorder();
}

} // namespace Ostra
