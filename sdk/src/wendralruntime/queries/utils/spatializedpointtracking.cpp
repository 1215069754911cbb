// Following a spatialized point's triangles as it moves: a cheap walk from the previous triangle,
// a search from scratch only when the walk cannot tell.
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/queries/utils/spatializedpoint.h"

#include <cmath>

namespace Ostra {

namespace {

// NaN and infinity both fail, so one bad coordinate rejects the whole position.
bool IsFinite(const Vec3f &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Exact comparison without tolerance: the smallest shift counts as a move, and since NaN never
// equals itself, a position holding one counts as moved each time.
bool SamePosition(const Vec3f &a, const Vec3f &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Nothing can be found: no mesh, or a position no integer coordinate stands for.
bool CannotSpatialize(const Database *database, const Vec3f &position) {
    return !database || !database->HasMetrics() || !IsFinite(position);
}

} // namespace

// Searches from scratch, with no previous triangle to help. The result is stamped and emptied
// before anything can fail, so a miss leaves an empty triangle with the database's current stamp,
// and UpdateSpatialization does not search again for an unmoved point until that stamp changes.
void SpatializedPoint::FindTriangleFromPos(SpatializationResult &result, Database *database,
                                           const SpatializationAltitudeRange &range, const Vec3f &position,
                                           const WorldIntegerPos *integerPosition) {
    result.m_stamp = database ? database->m_updateStamp : SpatializationResult::NeverFound;
    result.ClearTriangle();
    if (CannotSpatialize(database, position)) return;
    TriangleFromPosQuery query;
    query.BindToDatabase(database);
    query.Initialize(position);
    query.SetPositionSpatializationRange(range.m_rangeAbove, range.m_rangeBelow);
    query.SetPerformQueryStat(PerformQueryStat_Spatialization);
    // A cell x of INT_MAX marks an integer position without a cell; the query then works from the
    // float position given to Initialize.
    if (integerPosition && integerPosition->m_cellPos.x != INT_MAX)
        query.PerformQueryWithInputCoordPos(&database->m_workingMemory, *integerPosition);
    else
        query.PerformQuery(&database->m_workingMemory);
    if (query.GetResult() == TriangleFromPosResult_TriangleFound)
        result.m_triangle = query.GetResultTrianglePtr().GetRawPtr();
}

// Walks straight from the previous triangle to the new position and takes the triangle it arrives
// in. Any outcome but success falls back to FindTriangleFromPos, so a blocked ray costs a second
// query but does not by itself lose the point.
void SpatializedPoint::UpdateTriangleWithRayCanGo(SpatializationResult &result, Database *database,
                                                  const SpatializationAltitudeRange &range,
                                                  const Vec3f &previousPosition,
                                                  const NavTriangleRawPtr &previousTriangle,
                                                  const Vec3f &newPosition) {
    result.m_stamp = database ? database->m_updateStamp : SpatializationResult::NeverFound;
    result.ClearTriangle();
    if (CannotSpatialize(database, newPosition)) return;
    // A walk needs a finite start. The new position has already passed that test, so a search can
    // still succeed.
    if (!IsFinite(previousPosition)) {
        FindTriangleFromPos(result, database, range, newPosition, nullptr);
        return;
    }
    RayCanGoQuery<> query;
    query.BindToDatabase(database);
    query.Initialize(previousPosition, newPosition);
    query.SetStartTrianglePtr(NavTrianglePtr(previousTriangle));
    query.SetPositionSpatializationRange(range.m_rangeAbove, range.m_rangeBelow);
    query.SetPerformQueryStat(PerformQueryStat_Spatialization);
    query.PerformQuery(&database->m_workingMemory);
    if (query.GetResult() == RayCanGoQueryResult_Success) {
        result.m_triangle = query.GetArrivalTrianglePtr().GetRawPtr();
        return;
    }
    // The search reuses the integer destination held by the ray query.
    const WorldIntegerPos &destination = query.GetDestIntegerPos();
    FindTriangleFromPos(result, database, range, newPosition, &destination);
}

// Stores one database's new result. ChangeFloor needs the old triangle, so it must run before the
// assignment. Going from triangle 4 to 7 of one floor only sets m_changed; the same floor and
// index set nothing, but the new stamp is still stored.
void SpatializedPoint::ReplaceResult(SpatializationResult &stored, const SpatializationResult &result) {
    if (stored.m_triangle.m_navFloor != result.m_triangle.m_navFloor) {
        ChangeFloor(this, stored.m_triangle, result.m_triangle);
        m_changed = true;
    } else if (stored.m_triangle.m_triangleIndex != result.m_triangle.m_triangleIndex) {
        m_changed = true;
    }
    stored = result;
}

// Refreshes each database's result. A moved point walks from its stored triangle if that is usable
// and searches otherwise; an unmoved one searches only when its stamp is out of date.
void SpatializedPoint::UpdateSpatialization(const Vec3f &newPosition) {
    const bool moved = !SamePosition(newPosition, m_position);
    for (u32 i = 0; i < m_results.GetSize(); ++i) {
        Database *database = GetBoundDatabase(i);
        SpatializationResult &stored = m_results[i];
        // A separate result keeps the stored triangle intact while the walk starts from it, and
        // lets ReplaceResult compare old with new.
        SpatializationResult result;
        if (!database) {
            // Without a database the triangle stays empty, so ReplaceResult drops the floor held
            // before.
            result.m_stamp = stored.m_stamp;
        } else {
            const SpatializationAltitudeRange range = ComputeAltitudeRange(*database, false, m_height);
            if (!moved) {
                if (stored.m_stamp == database->m_updateStamp) continue;
                FindTriangleFromPos(result, database, range, newPosition, nullptr);
            } else if (stored.IsTriangleUsable()) {
                UpdateTriangleWithRayCanGo(result, database, range, m_position, stored.m_triangle,
                                           newPosition);
            } else {
                FindTriangleFromPos(result, database, range, newPosition, nullptr);
            }
        }
        ReplaceResult(stored, result);
    }
    // Written after the loop, because the walk in each database starts from the old m_position.
    m_position = newPosition;
    m_needsUpdate = false;
}

// Takes results computed beforehand, in the order of m_results and at least as many. With null
// results only the position and the update flag change.
void SpatializedPoint::ApplySpatialization(const Vec3f &newPosition, const SpatializationResult *results) {
    for (u32 i = 0; results && i < m_results.GetSize(); ++i)
        ReplaceResult(m_results[i], results[i]);
    m_position = newPosition;
    m_needsUpdate = false;
}

void SpatializedPoint::ComputeSpatialization(const SpatializedPoint &reference, const Vec3f &position,
                                             u32 altitudeMode, float extraHeight) {
    DatabaseBinding *binding = reference.GetDatabaseBinding();
    // Results can be matched only between lists of the same world; otherwise nothing is written.
    if (!binding || !m_databaseBinding || binding->GetWorld() != m_databaseBinding->GetWorld()) return;
    const bool moved = !SamePosition(position, reference.m_position);
    for (u32 i = 0; i < m_results.GetSize(); ++i) {
        Database *database = GetBoundDatabase(i);
        if (!database) continue;
        // The two lists may hold a database at different places, so it is looked up in the
        // reference's list instead of reusing i.
        const i32 r = binding->GetBoundDatabaseIdx(database);
        const SpatializationResult *from =
            r != DatabaseBinding::NotBound && u32(r) < reference.m_results.GetSize()
                ? &reference.m_results[u32(r)]
                : nullptr;
        const SpatializationAltitudeRange range =
            ComputeAltitudeRange(*database, altitudeMode == 1, extraHeight);
        SpatializationResult &out = m_results[i];
        // The reference's triangle is a start for the walk if the position differs, and a ready
        // answer if it is the same and the stamp is current. A reference stamped 4 in a database
        // now at 5 is searched again.
        if (from && moved && from->IsTriangleUsable())
            UpdateTriangleWithRayCanGo(out, database, range, reference.m_position, from->m_triangle,
                                       position);
        else if (from && !moved && from->m_stamp == database->m_updateStamp)
            out = *from;
        else
            FindTriangleFromPos(out, database, range, position, nullptr);
    }
}

} // namespace Ostra
