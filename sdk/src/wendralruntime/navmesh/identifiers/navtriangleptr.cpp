/*
 * Narrows a raw triangle index to 16 bits and clears floor and index together once either is
 * invalid.
 */
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

namespace Ostra {

void NavTrianglePtr::Set(const NavTriangleRawPtr &raw) {
    m_navFloorPtr.Set(raw.m_navFloor);
    // Unchecked, 0x10005 would truncate to triangle 5.
    m_triangleIndex = raw.m_triangleIndex > 0xFFFF ? InvalidIndex : u16(raw.m_triangleIndex);
}

bool NavTrianglePtr::ValidateOrRelease() {
    if (m_triangleIndex != InvalidIndex && m_navFloorPtr.ValidateOrRelease()) return true;
    Invalidate();
    return false;
}

} // namespace Ostra
