/*
 * Writes the two viewer blobs of a NavData: copies of its nav graph blobs, and a link-info blob
 * that gets only its element id here.
 */
#include "wendralruntime/navdata/navgrapharrayblobs.h"

#include "wendralruntime/blob/blobaggregate.h"

#include <cstring>

namespace Ostra {

void NavGraphArrayBuilder::DoBuild() {
    const u32 count = m_navGraphs ? u32(m_navGraphs->GetCount()) : 0;
    if (IsWriting()) {
        GetRoot()->m_worldElementId = m_elementId;
        GetRoot()->m_databaseIndex = m_databaseIndex;
    }
    BlobArray<u8> *refs = AllocArray(IsWriting() ? &GetRoot()->m_navGraphs : nullptr, count);
    for (u32 i = 0; i < count; ++i) {
        const BlobHandler *graph = m_navGraphs->GetHandler(i);
        BlobArray<u8> *ref = refs ? &refs[i] : nullptr;
        CopyArray(ref, static_cast<const u8 *>(graph->GetBlob()), graph->GetDeepSize());
        // Set after the copy so that the count gives the root size, although the whole deep size
        // was stored.
        if (ref) ref->m_count = graph->GetShallowSize();
    }
}

void NavGraphArrayLinkInfoBlobBuilder::DoBuild() {
    if (IsWriting()) GetRoot()->m_worldElementId = m_elementId;
}

} // namespace Ostra
