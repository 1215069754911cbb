/*
 * Copies a NavTag into the flat record and writes the record out as a dynamic tag, where an
 * exclusive one gets red and the flag but none of its words.
 */
#include "wendralgamekit/gamekitnavtaginfo.h"

#include "wendralruntime/navmesh/dynamicnavtag.h"

namespace Ostra {

void GameKitNavTagInfo::FromNavTagBlob(const NavTag &tag) {
    for (u32 i = 0; i < 4; ++i)
        m_words[i] = i < tag.m_words.GetCount() ? tag.m_words.GetValues()[i] : 0xFFFFFFFF;
    m_color[0] = tag.m_flags[1];
    m_color[1] = tag.m_flags[2];
    m_color[2] = tag.m_flags[3];
    m_color[3] = 255;
    // Bit 0 of flag byte 0 is the exclusive bit; bytes 1 to 3 hold the colour.
    m_exclusive = tag.m_flags[0] & 1;
    if (m_exclusive) {
        m_color[0] = 255;
        m_color[1] = 0;
        m_color[2] = 0;
    }
}

void GameKitNavTagInfo::ToDynamicNavTag(DynamicNavTag &tag) const {
    tag.m_flags = 0;
    tag.m_words.Clear();
    if (m_exclusive) {
        tag.m_flags = 1;
        tag.SetColor(255, 0, 0);
        return;
    }
    for (u32 word : m_words)
        tag.m_words.PushBack(word);
    tag.SetColor(m_color[0], m_color[1], m_color[2]);
}

} // namespace Ostra
