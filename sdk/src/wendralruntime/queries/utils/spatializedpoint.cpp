/*
 * Keeps one record per database of a point's binding, holding the triangle under the point,
 * together with the floors' lists of the points standing on them. A record's index is the
 * database's position in the binding, so replacing the binding rebuilds the records. ClearResult
 * also takes the point off its floor's list, while ResetResults and InvalidateForDatabase leave
 * that list alone. Floors hold bare pointers to points, so Clear has to unregister before it drops
 * the records.
 */
#include "wendralruntime/queries/utils/spatializedpoint.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

namespace {

void RemoveFromFloor(NavFloor *floor, SpatializedPoint *point) {
    Array<SpatializedPoint *> &points = floor->m_locatedObjects;
    for (uptr i = 0; i < points.GetSize(); ++i) {
        if (points[i] != point) continue;
        // The last entry fills the hole, so the list's order is not kept. A point that is not
        // listed changes nothing.
        points[i] = points.Back();
        points.PopBack();
        return;
    }
}

} // namespace

const char *GetSpatializedPointObjectTypeName(u32 type) {
    switch (type) {
    case SpatializedPointObjectType_Undefined:
        return "Undefined";
    case SpatializedPointObjectType_Bot:
        return "Bot";
    case SpatializedPointObjectType_CylinderObstacle:
        return "CylinderObstacle";
    case SpatializedPointObjectType_BoxObstacle:
        return "BoxObstacle";
    case SpatializedPointObjectType_PointOfInterest:
        return "PointOfInterest";
    default:
        return "Unknown";
    }
}

bool SpatializationResult::IsTriangleUsable() const {
    // The floor is read through the stored pointer, so a record must be cleared before its floor
    // is freed.
    const NavFloor *floor = m_triangle.m_navFloor;
    return floor && floor->m_navFloorBlob && floor->m_floorIdx != 0xFFFF &&
           m_triangle.m_triangleIndex != 0xFFFF;
}

SpatializationAltitudeRange ComputeAltitudeRange(const Database &database, bool halved, float extraAbove) {
    SpatializationAltitudeRange range{database.m_positionSpatializationRange.m_rangeAbove + extraAbove,
                                      database.m_positionSpatializationRange.m_rangeBelow};
    if (halved) {
        const float tolerance = database.m_genMetrics.altitudeTolerance;
        // extraAbove is already included, so it is halved too: 2 + 1 above gives 1.5. With a
        // tolerance of 0.5, a range of 0.8 gives 0.5 rather than 0.4.
        range.m_rangeAbove = range.m_rangeAbove / 2.0f < tolerance ? tolerance : range.m_rangeAbove / 2.0f;
        range.m_rangeBelow = range.m_rangeBelow / 2.0f < tolerance ? tolerance : range.m_rangeBelow / 2.0f;
    }
    return range;
}

void SpatializedPoint::InitFromConfig(const SpatializedPointConfig &config) {
    m_object = config.m_object;
    m_objectType = config.m_objectType;
    m_subIndex = config.m_subIndex;
    m_height = config.m_height;
    // Going through the setter takes a point that is already in use off its old floors first.
    SetDatabaseBinding(config.m_databaseBinding.Get());
}

void SpatializedPoint::SetDatabaseBinding(DatabaseBinding *binding) {
    // Records of the old binding cannot be matched with the new one's databases.
    UnregisterFromAllFloors();
    m_databaseBinding = binding;
    // Sizes the records from the new binding, so it must follow the assignment.
    AllocateResults();
    m_needsUpdate = true;
}

void SpatializedPoint::AllocateResults() {
    m_results.ClearAndRelease();
    const u32 count = m_databaseBinding ? m_databaseBinding->GetBoundDatabaseCount() : 0;
    // With nothing bound, or when the reservation fails, the point is left without records;
    // GetNavTrianglePtr then returns none and NeedsUpdate false.
    if (count == 0 || !m_results.Reserve(count)) return;
    m_results.Resize(count);
}

void SpatializedPoint::Clear() {
    // A floor must not keep a point that goes away.
    UnregisterFromAllFloors();
    m_results.ClearAndRelease();
    m_databaseBinding.Reset();
    m_object = nullptr;
    m_objectType = SpatializedPointObjectType_Undefined;
    m_needsUpdate = true;
}

Database *SpatializedPoint::GetBoundDatabase(u32 boundDatabaseIdx) const {
    return m_databaseBinding ? m_databaseBinding->GetBoundDatabase(boundDatabaseIdx) : nullptr;
}

NavTrianglePtr SpatializedPoint::GetNavTrianglePtr(const Database *database) const {
    if (!m_databaseBinding) return NavTrianglePtr();
    const i32 position = m_databaseBinding->GetBoundDatabaseIdx(database);
    if (position == DatabaseBinding::NotBound || u32(position) >= m_results.GetSize())
        return NavTrianglePtr();
    return NavTrianglePtr(m_results[u32(position)].m_triangle);
}

bool SpatializedPoint::NeedsUpdate(u32 boundDatabaseIdx) const {
    if (boundDatabaseIdx >= m_results.GetSize()) return false;
    const Database *database = GetBoundDatabase(boundDatabaseIdx);
    // Any difference in stamps counts, not only a newer one. m_needsUpdate is a separate flag that
    // is not consulted here.
    return database && database->m_updateStamp != m_results[boundDatabaseIdx].m_stamp;
}

bool SpatializedPoint::NeedsUpdateForAnyDatabase() const {
    for (u32 i = 0; i < m_results.GetSize(); ++i)
        if (NeedsUpdate(i)) return true;
    return false;
}

void SpatializedPoint::ClearResult(u32 boundDatabaseIdx) {
    if (boundDatabaseIdx >= m_results.GetSize()) return;
    SpatializationResult &record = m_results[boundDatabaseIdx];
    // A floor that left its cell emptied its list already, or is about to.
    if (record.IsTriangleUsable()) RemoveFromFloor(record.m_triangle.m_navFloor, this);
    // The stamp stays, so clearing alone does not make NeedsUpdate return true.
    record.ClearTriangle();
}

void SpatializedPoint::UnregisterFromAllFloors() {
    for (u32 i = 0; i < m_results.GetSize(); ++i)
        ClearResult(i);
}

// Once the triangles are forgotten, ClearResult can no longer find the floors to leave, so the
// lists must be dealt with separately.
void SpatializedPoint::ResetResults() {
    for (u32 i = 0; i < m_results.GetSize(); ++i)
        m_results[i].ClearTriangle();
}

void SpatializedPoint::InvalidateForDatabase(const Database *database) {
    const i32 position =
        m_databaseBinding ? m_databaseBinding->GetBoundDatabaseIdx(database) : DatabaseBinding::NotBound;
    if (position != DatabaseBinding::NotBound && u32(position) < m_results.GetSize())
        m_results[u32(position)].ClearTriangle();
    // Set even when the database is not in the binding; the cleared record's unchanged stamp would
    // not ask for an update by itself.
    m_needsUpdate = true;
}

void SpatializedPoint::ChangeFloor(SpatializedPoint *point, const NavTriangleRawPtr &oldTriangle,
                                   const NavTriangleRawPtr &newTriangle) {
    // Floors are compared, not triangles: a step between two triangles of one floor keeps the
    // single entry, and two null floors also end here. Past this point one side may be null, when
    // the point enters or leaves the mesh.
    if (oldTriangle.m_navFloor == newTriangle.m_navFloor) return;
    if (oldTriangle.m_navFloor) RemoveFromFloor(oldTriangle.m_navFloor, point);
    if (newTriangle.m_navFloor) newTriangle.m_navFloor->m_locatedObjects.PushBack(point);
}

} // namespace Ostra
