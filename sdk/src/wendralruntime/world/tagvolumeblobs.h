/*
 * Lays out the flat records that carry a tag volume's geometry and statuses, with the builders
 * that fill them from a live volume.
 */
#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/box3f.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

class TagVolume;

// A tag volume's geometry as the viewer draws it.
struct TagVolumeBlob {
    u32 m_visualDebugId = 0xFFFFFFFFu;
    BlobArray<Vec2f> m_points;
    Box3f m_box;
    u16 m_obstacleType = 0;
    u16 m_altitudeExtension = 0;
    NavTag m_navTag;
    u32 m_reserved = 0xFFFFFFFFu;
    BlobArray<u32> m_databaseIndices; // each bound database's index in the world
};
// InitFromBlob overlays this struct on a byte range, so changing a member's size or order changes
// how existing blobs are read.
static_assert(sizeof(TagVolumeBlob) == 64);

struct TagVolumeContextBlob {
    u32 m_visualDebugId = 0xFFFFFFFFu;
    u16 m_integrationStatus = 0;
    u16 m_worldStatus = 0;
};
static_assert(sizeof(TagVolumeContextBlob) == 8);

class TagVolumeBlobBuilder final : public BlobBuilder<TagVolumeBlob> {
public:
    // Holds a reference, not a copy: the volume must outlive the builder, and its values are read
    // when DoBuild runs.
    explicit TagVolumeBlobBuilder(const TagVolume &volume) : m_volume(volume) {}
    void DoBuild() override;

private:
    const TagVolume &m_volume;
};

class TagVolumeContextBlobBuilder final : public BlobBuilder<TagVolumeContextBlob> {
public:
    explicit TagVolumeContextBlobBuilder(const TagVolume &volume) : m_volume(volume) {}
    void DoBuild() override;

private:
    const TagVolume &m_volume;
};

} // namespace Ostra
