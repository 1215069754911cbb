/*
 * Lays out a flat height field: the altitude array is requested on every call, the header fields
 * are filled only while writing.
 */
#include "wendralruntime/collision/heightfieldblob.h"

namespace Ostra {

void HeightFieldBlobBuilder::DoBuild() {
    HeightFieldBlob *root = GetRoot();
    // This u32 product relies on the limit checked in InitFromParameters.
    AllocArray(BlobField(root, &HeightFieldBlob::m_altitudes), m_countX * m_countY);
    if (!IsWriting()) return;
    root->m_originX = m_originX;
    root->m_originY = m_originY;
    root->m_tileSize = m_tileSize;
    root->m_vertexCountX = m_countX;
    root->m_vertexCountY = m_countY;
}

} // namespace Ostra
