#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class NavFloor;

// A half-edge of a floor: the floor (not counted) and an index word holding the half-edge index
// in its low 16 bits (0x3FFF for none) and the link index in its high 16 bits (0xFFFF for none).
// The default is the invalid handle. Floor links are records of this form.
struct NavHalfEdgeRawPtr {
    static constexpr u32 InvalidIndex = 0x3FFF;
    static constexpr u32 InvalidLinkIndex = 0xFFFF;

    NavFloor *m_navFloor = nullptr;
    u32 m_indexWord = 0xFFFF3FFFu;

    NavHalfEdgeRawPtr() = default;
    NavHalfEdgeRawPtr(NavFloor *floor, u32 halfEdge, u32 link = InvalidLinkIndex)
        : m_navFloor(floor), m_indexWord((link << 16) | (halfEdge & 0xFFFF)) {}

    u32 GetHalfEdgeIndex() const { return m_indexWord & 0xFFFF; }
    u32 GetLinkIndex() const { return m_indexWord >> 16; }
    bool IsValid() const { return m_navFloor && GetHalfEdgeIndex() != InvalidIndex; }
    void Invalidate() { *this = NavHalfEdgeRawPtr(); }
};
static_assert(sizeof(NavHalfEdgeRawPtr) == 16);

} // namespace Ostra
