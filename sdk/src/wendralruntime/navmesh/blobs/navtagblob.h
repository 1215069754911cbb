#pragma once

#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

// A NavTag as stored: its 32-bit words, then four flag bytes (bit 0 of the first: exclusive).
struct NavTag {
    BlobArray<u32> m_words;
    u8 m_flags[4] = {0, 0, 0, 0};
};
static_assert(sizeof(NavTag) == 12);

} // namespace Ostra
