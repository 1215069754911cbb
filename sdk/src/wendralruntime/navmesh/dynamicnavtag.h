#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

// A navigation tag in editable form: its words, a flag byte (bit 0: exclusive) and a colour.
struct DynamicNavTag {
    Array<u32> m_words;
    u8 m_flags = 0;
    u8 m_colorR = 0;
    u8 m_colorG = 0;
    u8 m_colorB = 0;

    bool IsExclusive() const { return (m_flags & 1) != 0; }
    // The same test as between two stored NavTags: exclusive bit and words; not the colour.
    bool IsEqualToBlob(const NavTag &blob) const {
        if (IsExclusive() != ((blob.m_flags[0] & 1) != 0) || m_words.GetSize() != blob.m_words.GetCount())
            return false;
        for (u32 i = 0; i < blob.m_words.GetCount(); ++i)
            if (m_words[i] != blob.m_words.GetValues()[i]) return false;
        return true;
    }
    bool IsEqual(const DynamicNavTag &other) const {
        if (IsExclusive() != other.IsExclusive() || m_words.GetSize() != other.m_words.GetSize())
            return false;
        for (uptr i = 0; i < m_words.GetSize(); ++i)
            if (m_words[i] != other.m_words[i]) return false;
        return true;
    }
    void SetColor(u8 r, u8 g, u8 b) {
        m_colorR = r;
        m_colorG = g;
        m_colorB = b;
    }
};

} // namespace Ostra
