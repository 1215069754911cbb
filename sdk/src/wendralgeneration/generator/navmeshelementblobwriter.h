#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

namespace Ostra {

class GeneratorSystem;
class GuidCompound;

// A sector's NavMeshElementBlob: the box of its cells, its sector GUIDs, the generation parameters
// and a copy of every NavCellBlob of the list, in list order.
class NavMeshElementBlobWriter final : public BlobBuilder<NavMeshElementBlob> {
public:
    NavMeshElementBlobWriter(const GeneratorSystem &system, const GuidCompound &guids,
                             const Array<Ptr<BlobHandler>> &cells, u32 reserved = 0)
        : m_system(system), m_guids(guids), m_cells(cells), m_reserved(reserved) {}
    void DoBuild() override;

private:
    const GeneratorSystem &m_system;
    const GuidCompound &m_guids;
    const Array<Ptr<BlobHandler>> &m_cells;
    u32 m_reserved;
};

} // namespace Ostra
