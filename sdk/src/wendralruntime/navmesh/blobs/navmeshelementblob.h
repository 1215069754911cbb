#pragma once

#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/navmesh/navmeshgenparameters.h"

namespace Ostra {

// One generated sector's navigation mesh: its cells and the parameters it was generated with.
struct NavMeshElementBlob {
    Box2i m_cellBox;
    BlobArray<OvGuid> m_guids;
    u32 m_guidStamp = 0;
    NavMeshGenParameters m_genParameters;
    u32 m_reserved = 0; // written as 0, carried and swapped
    BlobArray<BlobRef<NavCellBlob>> m_cells;

    u32 GetCellCount() const { return m_cells.GetCount(); }
    const NavCellBlob *GetCell(u32 c) const { return m_cells.GetValues()[c].Get(); }

    bool IsValid() const;
    // For data from outside: whether every array lies inside the blob's byte size and every
    // vertex, pair, link and NavTag index is in range. Logs the first fault and returns false.
    // Run before IsValid, which trusts the indices.
    bool IsStructurallySound(u32 byteSize) const;
};
static_assert(sizeof(NavMeshElementBlob) == 76);

} // namespace Ostra
