#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"

namespace Ostra {

class TagVolume;
struct CoordSystem;
struct TagVolumeInitConfig;

// A client position in navigation space: component k = factor(k) x client[index(k)] x the client
// to navigation scale; the identity without a system. False for an axis index outside 0..2.
bool ClientToNavigation(const float *client, const CoordSystem *system, Vec3f &out);

// A tag volume given as generator input: a contour, an altitude range and the tag it applies.
struct ClientInputTagVolume {
    ClientInputTagVolume() { m_navTag.SetColor(255, 140, 0); }

    // Copies the tag, converts the points (three floats each) and scales the altitudes; 0, with
    // only the tag copied, for no points (or a point the system cannot convert).
    int InitFromClient(const float *points, u32 count, const DynamicNavTag &navTag, float minAltitude,
                       float maxAltitude, const CoordSystem *system = nullptr);
    int InitFromClient(const float *points, u32 count, const u32 *words, u32 wordCount, u8 flags, u8 r, u8 g,
                       u8 b, float minAltitude, float maxAltitude, const CoordSystem *system = nullptr);
    // The contour's (x, y), the tag with its flags or-ed with 4, the altitudes.
    void ToInitConfig(TagVolumeInitConfig &config) const;
    static bool MakeTagVolume(TagVolume &volume, const TagVolumeInitConfig &config);

    Array<Vec3f> m_points;
    DynamicNavTag m_navTag;
    float m_minAltitude = 0.0f;
    float m_maxAltitude = 0.0f;
};

// Its saved form, 36 bytes; the two words after the tag are written as 0 and -1.
struct ClientInputTagVolumeBlob {
    BlobArray<Vec3f> m_points;
    float m_minAltitude = 0.0f;
    float m_maxAltitude = 0.0f;
    NavTag m_navTag;
    u32 m_unused0 = 0;
    i32 m_unused1 = -1;
};
static_assert(sizeof(ClientInputTagVolumeBlob) == 36);

class ClientInputTagVolumeBlobBuilder final : public BlobBuilder<ClientInputTagVolumeBlob> {
public:
    explicit ClientInputTagVolumeBlobBuilder(const ClientInputTagVolume &volume) : m_volume(volume) {}
    void DoBuild() override;

private:
    const ClientInputTagVolume &m_volume;
};

// Copies points, altitudes, words, flags and colour from a record whose arrays lie in the bounds;
// false (and nothing read) when one does not.
bool ReadClientInputTagVolume(const ClientInputTagVolumeBlob &blob, const BlobBounds &bounds,
                              ClientInputTagVolume &volume);

} // namespace Ostra
