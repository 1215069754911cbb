#include "wendralgeneration/input/clientinputtagvolume.h"

#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"

namespace Ostra {

void ClientInputTagVolumeBlobBuilder::DoBuild() {
    const u32 count = u32(m_volume.m_points.GetSize());
    CopyArray(BlobField(GetRoot(), &ClientInputTagVolumeBlob::m_points),
              count ? m_volume.m_points.GetData() : nullptr, count);
    NavTagBlobBuilder tag(m_volume.m_navTag);
    BuildRecordWith(tag, BlobField(GetRoot(), &ClientInputTagVolumeBlob::m_navTag));
    if (IsWriting()) {
        GetRoot()->m_minAltitude = m_volume.m_minAltitude;
        GetRoot()->m_maxAltitude = m_volume.m_maxAltitude;
    }
}

bool ReadClientInputTagVolume(const ClientInputTagVolumeBlob &blob, const BlobBounds &bounds,
                              ClientInputTagVolume &volume) {
    if (!bounds.Contains(&blob, sizeof(blob))) return false;
    const Vec3f *points = bounds.Values(blob.m_points);
    const u32 *words = bounds.Values(blob.m_navTag.m_words);
    if ((!points && blob.m_points.GetCount()) || (!words && blob.m_navTag.m_words.GetCount())) return false;
    volume.m_points.Clear();
    if (points) volume.m_points.Append(points, blob.m_points.GetCount());
    volume.m_navTag.m_words.Clear();
    if (words) volume.m_navTag.m_words.Append(words, blob.m_navTag.m_words.GetCount());
    volume.m_navTag.m_flags = blob.m_navTag.m_flags[0];
    volume.m_navTag.SetColor(blob.m_navTag.m_flags[1], blob.m_navTag.m_flags[2], blob.m_navTag.m_flags[3]);
    volume.m_minAltitude = blob.m_minAltitude;
    volume.m_maxAltitude = blob.m_maxAltitude;
    return true;
}

} // namespace Ostra
