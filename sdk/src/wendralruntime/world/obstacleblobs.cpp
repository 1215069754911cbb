/*
 * Fills the visual debug blobs of box and cylinder obstacles, and counts failed spatializations in
 * a finished results blob. Each DoBuild must also work in a pass that does not write: array
 * allocations are requested in both kinds of pass, while fields are filled only when there is a
 * blob to write to. An allocation placed behind the IsWriting check would be missed by the other
 * pass.
 */
#include "wendralruntime/world/obstacleblobs.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

namespace {
u32 TagVolumeStatus(const TagVolume *volume) {
    return volume ? volume->GetStatus() : 0;
}
} // namespace

u32 GetBoundDatabaseCount(const DatabaseBinding *binding) {
    return binding ? binding->GetBoundDatabaseCount() : 0;
}

void WriteDatabaseIndices(const DatabaseBinding *binding, u32 *indices) {
    // Null indices skip the loop, and a null binding counts as 0 databases, so it is not
    // dereferenced.
    for (u32 i = 0; indices && i < GetBoundDatabaseCount(binding); ++i) {
        const Database *database = binding->GetBoundDatabase(i);
        // A null database still takes its slot, so entry i keeps matching position i of the
        // binding.
        indices[i] = database ? database->m_databaseIndex : 0xFFFFFFFFu;
    }
}

void BoxObstacleBlobBuilder::DoBuild() {
    BoxObstacleBlob *root = GetRoot();
    // This blob has no arrays, so a pass that does not write has nothing to request.
    if (!IsWriting()) return;
    const BoxObstacle &box = m_element;
    root->m_localCenter = box.GetLocalCenter();
    root->m_localHalfExtents = box.GetLocalHalfExtents();
    const Transform &t = box.GetTransform();
    // Row i fills floats 3i to 3i + 2, so the translation, row 3, lands in 9 to 11.
    const Vec3f rows[4] = {t.m_axes[0], t.m_axes[1], t.m_axes[2], t.m_translation};
    for (u32 i = 0; i < 4; ++i) {
        root->m_transform[3 * i] = rows[i].x;
        root->m_transform[3 * i + 1] = rows[i].y;
        root->m_transform[3 * i + 2] = rows[i].z;
    }
    root->m_linearVelocity = box.GetLinearVelocity();
    root->m_angularVelocity = box.GetAngularVelocity();
    root->m_rotationMode = box.GetRotationMode();
    root->m_tagVolumeIntegrationStatus = TagVolumeStatus(box.GetTagVolume());
    root->m_visualDebugId = box.GetRegistryIndex();
}

void BoxObstacleSpatializedCylindersBlobBuilder::DoBuild() {
    BoxObstacleSpatializedCylindersBlob *root = GetRoot();
    const BoxObstacle &box = m_element;
    const u32 count = box.GetCylindersInUseCount();
    // Requested before the IsWriting check so that both passes ask for the same count.
    SpatializedCylinderBlob *cylinders =
        AllocArray(BlobField(root, &BoxObstacleSpatializedCylindersBlob::m_cylinders), count);
    if (!IsWriting()) return;
    root->m_visualDebugId = box.GetRegistryIndex();
    for (u32 i = 0; i < count; ++i)
        SpatializedCylinderBlobBuilder(box.GetRegistryIndex(), box.GetCylinderInUse(i)).Write(&cylinders[i]);
}

void BoxObstacleSpatializedCylinderConfigsBlobBuilder::DoBuild() {
    BoxObstacleSpatializedCylinderConfigsBlob *root = GetRoot();
    const BoxObstacle &box = m_element;
    const u32 count = box.GetCylindersInUseCount();
    SpatializedCylinderConfigBlob *configs =
        AllocArray(BlobField(root, &BoxObstacleSpatializedCylinderConfigsBlob::m_configs), count);
    // The second array is also requested before the return, and in the same order in both passes.
    u32 *indices = AllocArray(BlobField(root, &BoxObstacleSpatializedCylinderConfigsBlob::m_databaseIndices),
                              GetBoundDatabaseCount(box.GetDatabaseBinding()));
    if (!IsWriting()) return;
    root->m_visualDebugId = box.GetRegistryIndex();
    for (u32 i = 0; i < count; ++i)
        SpatializedCylinderConfigBlobBuilder(box.GetRegistryIndex(), box.GetCylinderInUse(i))
            .Write(&configs[i]);
    WriteDatabaseIndices(box.GetDatabaseBinding(), indices);
}

void BoxObstacleSpatializationResultsBlobBuilder::DoBuild() {
    BoxObstacleSpatializationResultsBlob *root = GetRoot();
    const BoxObstacle &box = m_element;
    const u32 count = box.GetCylindersInUseCount();
    SpatializationResultBlob *results =
        AllocArray(BlobField(root, &BoxObstacleSpatializationResultsBlob::m_results), count);
    // Each result has a record array of its own, so the loop runs in both passes and the write
    // check sits inside it.
    for (u32 i = 0; i < count; ++i) {
        const SpatializedCylinder &cylinder = box.GetCylinderInUse(i);
        SpatializationResultBlob *result = BlobElement(results, i);
        // The count has to match the number of records WriteSpatializationResults puts there for
        // the same cylinder.
        SpatializationResultRecordBlob *records = AllocArray(
            BlobField(result, &SpatializationResultBlob::m_results), GetSpatializationResultCount(cylinder));
        // There is no element to fill when nothing is being written; the allocation above has been
        // requested by then.
        if (!result) continue;
        result->m_visualDebugId = box.GetRegistryIndex();
        WriteSpatializationResults(cylinder, records);
    }
    if (IsWriting()) root->m_visualDebugId = box.GetRegistryIndex();
}

void CylinderObstacleBlobBuilder::DoBuild() {
    CylinderObstacleBlob *root = GetRoot();
    const CylinderObstacle &cylinder = m_element;
    // The size comes from the same binding that WriteDatabaseIndices walks below, so the array has
    // exactly one slot per bound database.
    u32 *indices = AllocArray(BlobField(root, &CylinderObstacleBlob::m_databaseIndices),
                              GetBoundDatabaseCount(cylinder.GetDatabaseBinding()));
    if (!IsWriting()) return;
    root->m_tagVolumeIntegrationStatus = TagVolumeStatus(cylinder.GetTagVolume());
    root->m_visualDebugId = cylinder.GetRegistryIndex();
    WriteDatabaseIndices(cylinder.GetDatabaseBinding(), indices);
    root->m_doesTriggerTagVolume = cylinder.DoesTriggerTagVolume() ? 1 : 0;
}

void BoxObstacleArrayBlobBuilder::DoBuild() {
    BoxObstaclesCollectionBlob *root = GetRoot();
    BoxObstacleBlob *boxes =
        AllocArray(BlobField(root, &BoxObstaclesCollectionBlob::m_boxObstacles), m_count);
    // Runs in both passes, handing each box's own builder the matching element. Every entry of the
    // list is dereferenced, so none may be null.
    for (u32 i = 0; i < m_count; ++i) {
        BoxObstacleBlobBuilder box(*m_boxes[i]);
        BuildRecordWith(box, BlobElement(boxes, i));
    }
}

// Counts cylinders, not records. For one cylinder with the records (database 0, found 1) and
// (database 1, found 0), the answer is 0 for database 0, 1 for database 1, and also 1 for database
// 2, which has no record.
u32 CountCylindersWithoutTriangleIn(const BoxObstacleSpatializationResultsBlob &blob, u32 databaseIndex) {
    u32 count = 0;
    for (u32 c = 0; c < blob.m_results.GetCount(); ++c) {
        const SpatializationResultBlob &cylinder = blob.m_results.GetValues()[c];
        bool found = false;
        for (u32 r = 0; r < cylinder.m_results.GetCount() && !found; ++r) {
            const SpatializationResultRecordBlob &record = cylinder.m_results.GetValues()[r];
            // One successful record is enough: the search stops there, and failed records for the
            // same database do not matter.
            found = record.m_databaseIndex == databaseIndex && record.m_found != 0;
        }
        if (!found) ++count;
    }
    return count;
}

// Counts records over all databases. The cylinder in the example above adds 1, for its failed
// record in database 1; a cylinder without records adds nothing here, though
// CountCylindersWithoutTriangleIn counts it.
u32 CountResultsWithoutTriangle(const BoxObstacleSpatializationResultsBlob &blob) {
    u32 count = 0;
    for (u32 c = 0; c < blob.m_results.GetCount(); ++c) {
        const SpatializationResultBlob &cylinder = blob.m_results.GetValues()[c];
        for (u32 r = 0; r < cylinder.m_results.GetCount(); ++r)
            if (cylinder.m_results.GetValues()[r].m_found == 0) ++count;
    }
    return count;
}

} // namespace Ostra
