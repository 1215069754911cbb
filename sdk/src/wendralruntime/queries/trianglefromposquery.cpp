/*
 * Looks up the navmesh triangle at a position by testing the triangles of the active floors in
 * that position's cell, and converts the query to and from its blob form. Control runs through
 * m_result: binding sets it to not initialised, Initialize moves it to not processed, and both
 * perform methods return at once from another state, so a second run needs a new Initialize. The
 * two differ in where the integer position comes from and then share RunAlgorithm. Horizontal
 * tests use that integer position, while altitude tests use the z of the float position.
 */
#include "wendralruntime/queries/trianglefromposquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/blobs/trianglefromposqueryblob.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/triangleatcoordpos.h"
#include "wendralruntime/querysystem/querystatistics.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

#include <cmath>

namespace Ostra {

TriangleFromPosQuery::TriangleFromPosQuery() : m_inputIntegerPos(InvalidWorldIntegerPos) {}

TriangleFromPosQuery::~TriangleFromPosQuery() = default;

// Settings made before binding are lost, so ranges and mode have to be set afterwards. The query
// cannot run from the state left here until Initialize has been called.
void TriangleFromPosQuery::BindToDatabase(Database *database) {
    BindToDatabaseBase(database);
    m_inputPos3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_inputIntegerPos = InvalidWorldIntegerPos;
    ResetPositionSpatializationRange(database);
    m_altitudeMode = TriangleFromPosAltitudeMode_Closest;
    m_resultTrianglePtr.Invalidate();
    m_resultAltitude = FLT_MAX;
    m_result = TriangleFromPosResult_NotInitialized;
}

// Leaves the ranges and the altitude mode alone, so one setting can serve several positions in
// turn.
void TriangleFromPosQuery::Initialize(const Vec3f &position) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_inputPos3f = position;
    m_inputIntegerPos = InvalidWorldIntegerPos;
    m_resultTrianglePtr.Invalidate();
    m_resultAltitude = FLT_MAX;
    m_result = TriangleFromPosResult_NotProcessed;
}

void TriangleFromPosQuery::ProcessAPI(WorkingMemory *workingMemory) {
    PerformQuery(workingMemory);
    m_processStatus = QueryProcessStatus_Done;
}

void TriangleFromPosQuery::PerformQuery(WorkingMemory *workingMemory) {
    if (m_result != TriangleFromPosResult_NotProcessed) return;
    // Unbound (only reported when bound or initialised): nothing to search.
    if (!m_database || !m_database->HasMetrics()) {
        m_result = TriangleFromPosResult_NoTriangleFound;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_inputPos3f, m_inputIntegerPos);
    RunAlgorithm(workingMemory);
}

void TriangleFromPosQuery::PerformQueryWithInputCoordPos(WorkingMemory *workingMemory,
                                                         const WorldIntegerPos &integerPos) {
    if (m_result != TriangleFromPosResult_NotProcessed) return;
    if (!m_database) {
        m_result = TriangleFromPosResult_NoTriangleFound;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    // The caller supplies just the horizontal place. RunAlgorithm still takes z from the position
    // given to Initialize, so the two must describe the same point.
    m_inputIntegerPos = integerPos;
    RunAlgorithm(workingMemory);
}

void TriangleFromPosQuery::RunAlgorithm(WorkingMemory *workingMemory) {
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    m_resultTrianglePtr.Invalidate();
    m_resultAltitude = FLT_MAX;
    // This result stands until a triangle is accepted, so the return for a cell without floors
    // needs no assignment of its own.
    m_result = TriangleFromPosResult_NoTriangleFound;

    const ActiveNavFloorCollection *collection =
        m_database->m_activeNavFloorGrid
            ? m_database->m_activeNavFloorGrid->GetCollection(m_inputIntegerPos.m_cellPos)
            : nullptr;
    if (!collection || collection->GetCount() == 0) return;

    WorkingMemArray<NavFloor *> floors;
    // Room for the whole collection is reserved up front, which lets the loop below push floors
    // without checking for failure.
    if (!floors.Init(workingMemory) || !floors.Reserve(collection->GetCount())) {
        OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
        m_result = TriangleFromPosResult_LackOfWorkingMemory;
        return;
    }
    const float z = m_inputPos3f.z;
    for (u32 i = 0; i < collection->GetCount(); ++i) {
        NavFloor *floor = collection->Get(i);
        // A NavCell whose floors are being replaced leaves null entries for a moment.
        if (!floor) continue;
        // Cuts by altitude before a triangle is read, with the same ranges as the triangle test.
        // For a floor from 10 to 12, 1 above and 2 below, a z from 9 to 14 is kept.
        if (floor->m_altMin - m_rangeAbove <= z && z <= floor->m_altMax + m_rangeBelow)
            floors.PushBack(floor);
    }

    // The difference d below is z minus the triangle's altitude, so it is positive when the
    // triangle lies under the position. A sign of 1 keeps d >= 0, -1 keeps d <= 0, and 0 lets both
    // sides pass.
    const float sign = m_altitudeMode == TriangleFromPosAltitudeMode_Closest     ? 0.0f
                       : m_altitudeMode == TriangleFromPosAltitudeMode_AtOrBelow ? 1.0f
                                                                                 : -1.0f;
    const CoordPos p = m_inputIntegerPos.m_posInCell;
    const float precision = m_database->m_genMetrics.integerPrecision;
    const float px = float(p.x) * precision;
    const float py = float(p.y) * precision;
    float best = FLT_MAX;
    NavFloor *bestFloor = nullptr;
    u32 bestTriangle = 0;
    for (u32 i = 0; i < floors.GetCount(); ++i) {
        NavFloor *floor = floors[i];
        const NavFloorBlob &blob = *floor->m_navFloorBlob;
        if (!IsCoordPosInFloorBox(blob, p)) continue;
        const float *altitudes = blob.m_altitudes.GetValues();
        const u32 *words = blob.m_halfEdges.GetValues();
        const NavVertex *vertices = blob.m_vertices.GetValues();
        const u32 triangleCount = blob.GetTriangleCount();
        for (u32 t = 0; t < triangleCount; ++t) {
            u32 v[3];
            CoordPos c[3];
            if (!IsCoordPosInTriangle(words, vertices, t, p, c, v)) continue;
            Vec3f w[3];
            for (u32 k = 0; k < 3; ++k)
                w[k] = Vec3f{float(c[k].x) * precision, float(c[k].y) * precision, altitudes[v[k]]};
            const float altitude = PlaneAltitudeAt(w[0], w[1], w[2], px, py);
            const float d = z - altitude;
            const float distance = std::fabs(d);
            // The range above limits how far the triangle may lie over the position, the range
            // below how far under it. With z 5, above 1 and below 2, altitudes from 3 to 6 pass.
            // The strict comparison keeps the first found of two equally near triangles.
            if (-m_rangeAbove <= d && d <= m_rangeBelow && d * sign >= 0.0f && distance < best) {
                best = distance;
                bestFloor = floor;
                bestTriangle = t;
                m_resultAltitude = altitude;
            }
        }
    }
    if (bestFloor) {
        m_resultTrianglePtr = NavTrianglePtr(bestFloor, u16(bestTriangle));
        m_result = TriangleFromPosResult_TriangleFound;
    }
}

Ptr<BlobHandler> &TriangleFromPosQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<TriangleFromPosQueryBlob>(handler);
}

void TriangleFromPosQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<TriangleFromPosQueryBlobBuilder>(*this, handler);
}

void TriangleFromPosQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    if (!queryBlob || blobSize < sizeof(TriangleFromPosQueryBlob) ||
        !CheckNativeBlobOfType<TriangleFromPosQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("TriangleFromPosQueryBlob refused: %u bytes, an array lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const TriangleFromPosQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_inputPos);
    // Written after binding, which would replace these three with the database's ranges and the
    // default mode.
    m_altitudeMode = blob.m_altitudeMode;
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
}

// The allocation and the triangle are handled whether or not IsWriting holds, while plain fields
// are filled in under a guard. A query that has run stores one result, also when it found nothing
// or lacked memory; one that has not run stores an empty array.
void TriangleFromPosQueryBlobBuilder::DoBuild() {
    TriangleFromPosQuery &q = m_query;
    if (IsWriting()) {
        TriangleFromPosQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        root.m_databaseIdx = q.GetDatabase() ? q.GetDatabase()->m_databaseIndex : 0;
        root.m_inputPos = q.GetInputPos();
        root.m_altitudeMode = q.GetAltitudeMode();
        root.m_rangeAbove = q.GetRangeAbove();
        root.m_rangeBelow = q.GetRangeBelow();
    }
    const bool performed = q.GetResult() >= TriangleFromPosResult_NoTriangleFound;
    TriangleFromPosQueryResultBlob *result =
        AllocArray(BlobField(GetRoot(), &TriangleFromPosQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    if (result) {
        result->m_result = u32(q.GetResult());
        result->m_altitude = q.GetResultAltitude();
    }
    WriteTriangle(BlobField(result, &TriangleFromPosQueryResultBlob::m_triangle), q.ResultTrianglePtr());
}

} // namespace Ostra
