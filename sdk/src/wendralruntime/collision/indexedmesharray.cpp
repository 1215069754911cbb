/*
 * Reserves one record per mesh, then has each mesh build itself into the record with its own
 * index.
 */
#include "wendralruntime/collision/indexedmesharray.h"

namespace Ostra {

void IndexedMeshArrayBlobBuilder::DoBuild() {
    IndexedMeshBlob *entries = AllocArray(BlobField(GetRoot(), &IndexedMeshArrayBlob::m_meshes), m_count);
    for (u32 i = 0; i < m_count; ++i)
        BuildRecordWith(*m_meshes[i], BlobElement(entries, i));
}

} // namespace Ostra
