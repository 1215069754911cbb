#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

class BlobCollection;

// The nav graphs of a NavData for the viewer: a copy of each NavGraphBlob. Each reference has the
// {count, offset} layout of an array header, its count being the copied blob's root size.
struct NavGraphArray {
    u32 m_worldElementId = 0xFFFFFFFFu;
    u32 m_databaseIndex = 0;
    BlobArray<BlobArray<u8>> m_navGraphs;
};
static_assert(sizeof(NavGraphArray) == 16);

// How the vertices of each runtime nav graph of a NavData are linked to the navigation mesh.
struct NavGraphArrayLinkInfoBlob {
    u32 m_worldElementId = 0xFFFFFFFFu;
    BlobArray<u8> m_graphs; // 12-byte graph records; filled once runtime nav graphs exist
};
static_assert(sizeof(NavGraphArrayLinkInfoBlob) == 12);

class NavGraphArrayBuilder final : public BlobBuilder<NavGraphArray> {
public:
    NavGraphArrayBuilder(u32 elementId, u32 databaseIndex, const BlobCollection *navGraphs)
        : m_elementId(elementId), m_databaseIndex(databaseIndex), m_navGraphs(navGraphs) {}
    void DoBuild() override;

private:
    u32 m_elementId;
    u32 m_databaseIndex;
    const BlobCollection *m_navGraphs;
};

class NavGraphArrayLinkInfoBlobBuilder final : public BlobBuilder<NavGraphArrayLinkInfoBlob> {
public:
    explicit NavGraphArrayLinkInfoBlobBuilder(u32 elementId) : m_elementId(elementId) {}
    void DoBuild() override;

private:
    u32 m_elementId;
};

} // namespace Ostra
