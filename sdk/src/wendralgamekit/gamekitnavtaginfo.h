#pragma once

#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

struct DynamicNavTag;

// A flat copy of a NavTag that scripts can read: its first four words (0xFFFFFFFF past the
// tag's end), its colour and its exclusive flag. Exclusive tags are shown red.
struct GameKitNavTagInfo {
    u32 m_words[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    u8 m_color[4] = {0, 0, 0, 255};
    u8 m_exclusive = 0;

    void FromNavTagBlob(const NavTag &tag);
    void ToDynamicNavTag(DynamicNavTag &tag) const;
};
static_assert(sizeof(GameKitNavTagInfo) == 24);

} // namespace Ostra
