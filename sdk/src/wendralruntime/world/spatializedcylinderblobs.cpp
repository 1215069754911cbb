/*
 * Turns spatialized cylinders and points into the records shown by the viewer: motion, dimensions,
 * and the triangle found in each bound database. The cylinder overloads forward to the point
 * versions, so both kinds of element share one result format. The count function sizes the array
 * and also bounds the loop that fills it.
 */
#include "wendralruntime/world/spatializedcylinderblobs.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/spatializedcylinder.h"

namespace Ostra {

void SpatializedCylinderBlobBuilder::Write(SpatializedCylinderBlob *root) const {
    if (!root) return;
    root->m_visualDebugId = m_id;
    // Without a point the position is left as it was, while the id and the velocity are still
    // written.
    if (m_cylinder.m_spatializedPoint) root->m_position = m_cylinder.m_spatializedPoint->GetPosition();
    root->m_velocity2d = Vec2f{m_cylinder.m_velocity.x, m_cylinder.m_velocity.y};
    root->m_velocityZ = m_cylinder.m_velocity.z;
}

void SpatializedCylinderConfigBlobBuilder::Write(SpatializedCylinderConfigBlob *root) const {
    if (!root) return;
    root->m_visualDebugId = m_id;
    root->m_height = m_cylinder.m_spatializedPoint ? m_cylinder.m_spatializedPoint->GetHeight() : 0.0f;
    root->m_radius = m_cylinder.m_radius;
}

u32 GetSpatializationResultCount(const SpatializedPoint *point) {
    return point ? point->GetResultCount() : 0;
}

u32 GetSpatializationResultCount(const SpatializedCylinder &cylinder) {
    return GetSpatializationResultCount(cylinder.m_spatializedPoint.Get());
}

void WriteSpatializationResults(const SpatializedCylinder &cylinder,
                                SpatializationResultRecordBlob *records) {
    WriteSpatializationResults(cylinder.m_spatializedPoint.Get(), records);
}

void WriteSpatializationResults(const SpatializedPoint *point, SpatializationResultRecordBlob *records) {
    const DatabaseBinding *binding = point ? point->GetDatabaseBinding() : nullptr;
    // Null records end the loop at once, and a null point counts 0 results, so point is not
    // dereferenced below when it is null.
    for (u32 i = 0; records && i < GetSpatializationResultCount(point); ++i) {
        SpatializationResultRecordBlob &record = records[i];
        // Result i belongs to bound database i, so one index serves both.
        const Database *database = binding ? binding->GetBoundDatabase(i) : nullptr;
        if (database) {
            record.m_databaseIndex = database->m_databaseIndex;
            record.m_rangeAbove = database->m_positionSpatializationRange.m_rangeAbove;
            record.m_rangeBelow = database->m_positionSpatializationRange.m_rangeBelow;
        }
        const SpatializationResult &result = point->GetResult(i);
        // The database's index and ranges are already written by now, so a miss still shows which
        // database was searched and how far; m_found, the centre and the normal are left alone.
        if (!result.IsTriangleUsable()) continue;
        record.m_found = 1;
        Vec3f a, b, c;
        result.m_triangle.GetVerticesPos3f(a, b, c);
        record.m_triangleCenter =
            Vec3f{(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f};
        // The normal is the cross product of the two edges leaving a. With a (0,0,0), b (1,0,0)
        // and c (0,1,0), u is (1,0,0), v is (0,1,0) and the normal is (0,0,1). Its length is twice
        // the triangle's area.
        const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        record.m_triangleNormal = Vec3f{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    }
}

// Keeps a bare pointer to the cylinder's point, which must therefore outlive the builder.
SpatializationResultBlobBuilder::SpatializationResultBlobBuilder(u32 id, const SpatializedCylinder &cylinder)
    : m_id(id), m_point(cylinder.m_spatializedPoint.Get()) {}

void SpatializationResultBlobBuilder::DoBuild() {
    SpatializationResultBlob *root = GetRoot();
    // Allocated ahead of the IsWriting test so that the counting pass reserves the room too.
    SpatializationResultRecordBlob *records = AllocArray(
        BlobField(root, &SpatializationResultBlob::m_results), GetSpatializationResultCount(m_point));
    if (!IsWriting()) return;
    root->m_visualDebugId = m_id;
    WriteSpatializationResults(m_point, records);
}

} // namespace Ostra
