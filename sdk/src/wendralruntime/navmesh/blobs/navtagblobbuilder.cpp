/*
 * Copies a tag's words into the blob's array and, only while the builder is writing, stores the
 * flag byte and the colour behind them.
 */
#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"

namespace Ostra {

void NavTagBlobBuilder::DoBuild() {
    const u32 count = u32(m_tag.m_words.GetSize());
    CopyArray(BlobField(GetRoot(), &NavTag::m_words), count ? &m_tag.m_words[0] : nullptr, count);
    if (IsWriting()) {
        NavTag &root = *GetRoot();
        root.m_flags[0] = m_tag.m_flags;
        root.m_flags[1] = m_tag.m_colorR;
        root.m_flags[2] = m_tag.m_colorG;
        root.m_flags[3] = m_tag.m_colorB;
    }
}

} // namespace Ostra
