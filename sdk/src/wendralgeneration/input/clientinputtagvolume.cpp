/*
 * Brings tag volumes given by the client into navigation space, hands them on as init configs, and
 * saves and restores them as blob records. InitFromClient converts the contour point by point
 * through ClientToNavigation and stores it with the tag and the altitude range. ToInitConfig then
 * drops each point's z, since the config takes its height range from the altitudes. DoBuild and
 * ReadClientInputTagVolume are the two ends of one record layout, so a field added to one has to
 * be added to the other.
 */
#include "wendralgeneration/input/clientinputtagvolume.h"

#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

bool ClientToNavigation(const float *client, const CoordSystem *system, Vec3f &out) {
    if (!system) {
        out = {client[0], client[1], client[2]};
        return true;
    }
    float *to = &out.x;
    for (u32 k = 0; k < 3; ++k) {
        // An axis with factor -1 and index 2, at scale 0.01, turns client[2] = 300 into -3.
        // Components before a bad axis are already written when false is returned, so out is not
        // to be used then.
        const CoordSystem::Axis &axis = system->m_axis[k];
        if (axis.index < 0 || axis.index > 2) return false;
        to[k] = axis.factor * client[axis.index] * system->m_clientToNavigationScale;
    }
    return true;
}

int ClientInputTagVolume::InitFromClient(const float *points, u32 count, const DynamicNavTag &navTag,
                                         float minAltitude, float maxAltitude, const CoordSystem *system) {
    m_navTag = navTag;
    m_points.Clear();
    if (count == 0) return 0;
    for (u32 i = 0; i < count; ++i) {
        Vec3f p;
        // Widening i first keeps 3 * i from wrapping at 32 bits where uptr is larger. One bad
        // point drops the whole contour, so no half-converted one is left behind.
        if (!ClientToNavigation(points + 3 * uptr(i), system, p)) {
            m_points.Clear();
            return 0;
        }
        m_points.PushBack(p);
    }
    const float scale = system ? system->m_clientToNavigationScale : 1.0f;
    // Altitudes get the scale only, not the axis factors: 100 to 300 at scale 0.01 becomes 1 to 3.
    m_minAltitude = minAltitude * scale;
    m_maxAltitude = maxAltitude * scale;
    return 1;
}

int ClientInputTagVolume::InitFromClient(const float *points, u32 count, const u32 *words, u32 wordCount,
                                         u8 flags, u8 r, u8 g, u8 b, float minAltitude, float maxAltitude,
                                         const CoordSystem *system) {
    DynamicNavTag tag;
    if (wordCount) tag.m_words.Append(words, wordCount);
    tag.m_flags = flags;
    tag.SetColor(r, g, b);
    return InitFromClient(points, count, tag, minAltitude, maxAltitude, system);
}

void ClientInputTagVolume::ToInitConfig(TagVolumeInitConfig &config) const {
    config.m_points.Clear();
    for (const Vec3f &p : m_points)
        config.m_points.PushBack(Vec2f{p.x, p.y});
    config.m_navTag = m_navTag;
    config.m_navTag.m_flags = u8(m_navTag.m_flags | 4);
    config.m_altitudeMin = m_minAltitude;
    config.m_altitudeMax = m_maxAltitude;
}

bool ClientInputTagVolume::MakeTagVolume(TagVolume &volume, const TagVolumeInitConfig &config) {
    return volume.Init(config);
}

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
    // The record itself must lie in the bounds before its array headers may be read.
    if (!bounds.Contains(&blob, sizeof(blob))) return false;
    const Vec3f *points = bounds.Values(blob.m_points);
    const u32 *words = bounds.Values(blob.m_navTag.m_words);
    // A null pointer is fine for an empty array and a refusal for one with a count. Both arrays
    // are tested before volume is first changed.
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
