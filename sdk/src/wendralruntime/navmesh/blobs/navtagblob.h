#pragma once

#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

// A NavTag as stored: its 32-bit words, then the flag byte (bit 0: exclusive) and the colour's
// red, green and blue.
struct NavTag {
    BlobArray<u32> m_words;
    u8 m_flags[4] = {0, 0, 0, 0};

    // Same exclusive bit and the same words in the same order; the colour does not count.
    bool IsEqual(const NavTag &other) const {
        if (((m_flags[0] ^ other.m_flags[0]) & 1) || m_words.GetCount() != other.m_words.GetCount())
            return false;
        for (u32 i = 0; i < m_words.GetCount(); ++i)
            if (m_words.GetValues()[i] != other.m_words.GetValues()[i]) return false;
        return true;
    }
};
static_assert(sizeof(NavTag) == 12);
using NavTagBlob = NavTag;

} // namespace Ostra
