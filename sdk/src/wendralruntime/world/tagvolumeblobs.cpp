/*
 * Flattens a live TagVolume into two blobs, one for its geometry and tag and one for its statuses.
 * DoBuild may run without writing: the array requests are made either way, the plain fields are
 * filled only while writing.
 */
#include "wendralruntime/world/tagvolumeblobs.h"

#include "wendralruntime/world/obstacleblobs.h"
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

void TagVolumeBlobBuilder::DoBuild() {
    TagVolumeBlob *root = GetRoot();
    const TagVolume &v = m_volume;
    CopyArray(BlobField(root, &TagVolumeBlob::m_points), v.m_contour.GetData(), u32(v.m_contour.GetSize()));
    CopyArray(BlobField(BlobField(root, &TagVolumeBlob::m_navTag), &NavTag::m_words),
              v.m_navTag.m_words.GetData(), u32(v.m_navTag.m_words.GetSize()));
    const DatabaseBinding *binding = v.m_dbData.GetBinding();
    u32 *indices =
        AllocArray(BlobField(root, &TagVolumeBlob::m_databaseIndices), GetBoundDatabaseCount(binding));
    // The point, tag word and index arrays are requested above this return, so a pass that writes
    // nothing still asks for the same space as the one that writes.
    if (!IsWriting()) return;
    WriteDatabaseIndices(binding, indices);
    root->m_visualDebugId = v.GetRegistryIndex();
    root->m_box = v.m_box;
    root->m_obstacleType = u16(v.GetObstacleType());
    root->m_altitudeExtension = u16(v.m_extentFlags);
    // Slot order is flags, red, green, blue; InitFromBlob reads them back in the same order.
    root->m_navTag.m_flags[0] = v.m_navTag.m_flags;
    root->m_navTag.m_flags[1] = v.m_navTag.m_colorR;
    root->m_navTag.m_flags[2] = v.m_navTag.m_colorG;
    root->m_navTag.m_flags[3] = v.m_navTag.m_colorB;
    root->m_reserved = 0xFFFFFFFFu;
}

void TagVolumeContextBlobBuilder::DoBuild() {
    if (!IsWriting()) return;
    GetRoot()->m_visualDebugId = m_volume.GetRegistryIndex();
    GetRoot()->m_integrationStatus = u16(m_volume.GetStatus());
    GetRoot()->m_worldStatus = u16(m_volume.GetWorldStatus());
}

} // namespace Ostra
