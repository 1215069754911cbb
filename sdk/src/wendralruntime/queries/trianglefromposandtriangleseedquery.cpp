/*
 * Looks for the triangle under a position among the triangles that share a vertex with a seed
 * triangle, without a wider search. Both perform methods settle the integer position and call
 * RunAlgorithm, which turns around each seed vertex by hopping across paired half-edges. Accepts
 * decides on each triangle met, and the first match ends the search. A query must be bound and
 * initialised before each run, and runs only while its result is NotProcessed.
 */
#include "wendralruntime/queries/trianglefromposandtriangleseedquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/triangleatcoordpos.h"
#include "wendralruntime/querysystem/querystatistics.h"

namespace Ostra {

namespace {

// More triangles around one vertex than this only comes from a damaged pairing.
constexpr u32 MaxTurnSteps = 4096;

// The half-edge across h, when it leads to a usable floor.
bool Cross(const NavHalfEdgeRawPtr &h, NavHalfEdgeRawPtr &across) {
    // The output is overwritten even when the answer is false, so callers must not go on from it
    // then.
    across = h.GetPairHalfEdgeRawPtr();
    return across.IsUsable();
}

// Index and floor must both match, since triangle indices repeat from floor to floor.
bool IsSeedTriangle(const NavHalfEdgeRawPtr &h, const NavFloor *seedFloor, u32 seedTriangle) {
    return h.m_navFloor == seedFloor && NavHalfEdgeTriangle(h.GetHalfEdgeIndex()) == seedTriangle;
}

} // namespace

TriangleFromPosAndTriangleSeedQuery::TriangleFromPosAndTriangleSeedQuery()
    : m_inputIntegerPos(InvalidWorldIntegerPos) {}

TriangleFromPosAndTriangleSeedQuery::~TriangleFromPosAndTriangleSeedQuery() {
    m_resultTrianglePtr.Invalidate();
    m_seedTrianglePtr.Invalidate();
}

void TriangleFromPosAndTriangleSeedQuery::ProcessAPI(WorkingMemory *workingMemory) {
    PerformQuery(workingMemory);
    m_processStatus = QueryProcessStatus_Done;
}

void TriangleFromPosAndTriangleSeedQuery::BindToDatabase(Database *database) {
    BindToDatabaseBase(database);
    m_inputPos3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_inputIntegerPos = InvalidWorldIntegerPos;
    m_resultTrianglePtr.Invalidate();
    m_seedTrianglePtr.Invalidate();
    m_result = TriangleFromSeedResult_NotInitialized;
}

// Keeps the seed but clears the integer position, which the perform methods fill in.
void TriangleFromPosAndTriangleSeedQuery::Initialize(const NavTrianglePtr &seed, const Vec3f &position) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_seedTrianglePtr = seed;
    m_inputPos3f = position;
    m_inputIntegerPos = InvalidWorldIntegerPos;
    m_resultTrianglePtr.Invalidate();
    m_result = TriangleFromSeedResult_NotProcessed;
}

// Coordinates are relative to a cell, so a floor of another cell is rejected before they are
// compared. The turn may still pass through such a floor. The box test spares most distant points
// the triangle test.
bool TriangleFromPosAndTriangleSeedQuery::Accepts(const NavFloor *floor, u32 triangle) const {
    if (!(floor->m_cellPos == m_inputIntegerPos.m_cellPos)) return false;
    const CoordPos &p = m_inputIntegerPos.m_posInCell;
    return IsCoordPosInFloorBox(*floor->m_navFloorBlob, p) &&
           IsCoordPosInTriangle(*floor->m_navFloorBlob, triangle, p);
}

// The search needs no working memory, hence the unnamed parameter.
void TriangleFromPosAndTriangleSeedQuery::PerformQuery(WorkingMemory *) {
    if (m_result != TriangleFromSeedResult_NotProcessed) return;
    if (!m_database || !m_database->HasMetrics()) {
        m_result = TriangleFromSeedResult_InvalidSeed;
        return;
    }
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_inputPos3f, m_inputIntegerPos);
    RunAlgorithm();
}

// Takes the integer position as given; the float position is not read.
void TriangleFromPosAndTriangleSeedQuery::PerformQueryWithInputCoordPos(WorkingMemory *,
                                                                        const WorldIntegerPos &integerPos) {
    if (m_result != TriangleFromSeedResult_NotProcessed) return;
    if (!m_database || !m_database->HasMetrics()) {
        m_result = TriangleFromSeedResult_InvalidSeed;
        return;
    }
    m_inputIntegerPos = integerPos;
    RunAlgorithm();
}

void TriangleFromPosAndTriangleSeedQuery::RunAlgorithm() {
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    // The pointer is validated first, because the triangle count is read through its floor.
    if (!ValidateTriangleOrRelease(m_seedTrianglePtr) ||
        m_seedTrianglePtr.GetTriangleIndex() >= m_seedTrianglePtr.GetNavFloor()->GetTriangleCount()) {
        m_result = TriangleFromSeedResult_InvalidSeed;
        return;
    }
    NavFloor *seedFloor = m_seedTrianglePtr.GetNavFloor();
    const u32 seedTriangle = m_seedTrianglePtr.GetTriangleIndex();
    // Sets both the triangle and the result on a match, so the caller only has to return.
    auto found = [this](const NavHalfEdgeRawPtr &entry) {
        if (!Accepts(entry.m_navFloor, NavHalfEdgeTriangle(entry.GetHalfEdgeIndex()))) return false;
        m_resultTrianglePtr =
            NavTrianglePtr(entry.m_navFloor, u16(NavHalfEdgeTriangle(entry.GetHalfEdgeIndex())));
        m_result = TriangleFromSeedResult_TriangleFound;
        return true;
    };

    // Triangle 5 owns half-edges 15, 16 and 17. For k = 0 the turn leaves through 17, for k = 1
    // through 15 and for k = 2 through 16, so each edge neighbour is the first triangle of one
    // turn. The seed itself is not tested.
    for (u32 k = 0; k < 3; ++k) {
        const NavHalfEdgeRawPtr h(seedFloor, 3 * seedTriangle + k);
        // One way round the start vertex of h: out through the half-edge before the entry one.
        NavHalfEdgeRawPtr entry;
        bool blocked = !Cross(NavHalfEdgeRawPtr(seedFloor, NavHalfEdgePrev(h.GetHalfEdgeIndex())), entry);
        for (u32 step = 0; !blocked && step < MaxTurnSteps; ++step) {
            // Tested before acceptance, so a full circle ends without looking at the seed.
            if (IsSeedTriangle(entry, seedFloor, seedTriangle)) break; // the vertex is surrounded
            if (found(entry)) return;
            // The half-edge argument is a temporary built from the old entry, so writing the new
            // one into the same variable is sound.
            blocked =
                !Cross(NavHalfEdgeRawPtr(entry.m_navFloor, NavHalfEdgePrev(entry.GetHalfEdgeIndex())), entry);
        }
        // Not blocked means the circle closed or the step limit was hit; the other way is needed
        // only when a border cut the turn short.
        if (!blocked) continue;
        // The other way, from across h itself, out through the half-edge after the entry one; the
        // triangle across h is tested by the turn around h's end.
        if (!Cross(h, entry)) continue;
        for (u32 step = 0; step < MaxTurnSteps; ++step) {
            // Reaching a border on this side as well means the vertex's reachable triangles are
            // done.
            if (!Cross(NavHalfEdgeRawPtr(entry.m_navFloor, NavHalfEdgeNext(entry.GetHalfEdgeIndex())), entry))
                break;
            if (IsSeedTriangle(entry, seedFloor, seedTriangle)) break;
            if (found(entry)) return;
        }
    }
    // Reached only after all three vertices gave no match.
    m_resultTrianglePtr.Invalidate();
    m_result = TriangleFromSeedResult_NoTriangleFound;
}

} // namespace Ostra
