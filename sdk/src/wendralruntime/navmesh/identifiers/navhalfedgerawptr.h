#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class NavFloor;

// A half-edge of a floor: the floor (not counted) and an index word whose low 16 bits are the
// half-edge index, 0x3FFF for none. The default is the invalid handle.
struct NavHalfEdgeRawPtr {
    static constexpr u32 InvalidIndex = 0x3FFF;

    NavFloor *m_navFloor = nullptr;
    u32 m_indexWord = 0xFFFF3FFFu;

    u32 GetHalfEdgeIndex() const { return m_indexWord & 0xFFFF; }
    bool IsValid() const { return m_navFloor && GetHalfEdgeIndex() != InvalidIndex; }
};

} // namespace Ostra
