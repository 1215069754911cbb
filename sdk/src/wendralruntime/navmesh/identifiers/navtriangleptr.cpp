#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

namespace Ostra {

void NavTrianglePtr::Set(const NavTriangleRawPtr &raw) {
    m_navFloorPtr.Set(raw.m_navFloor);
    m_triangleIndex = raw.m_triangleIndex > 0xFFFF ? InvalidIndex : u16(raw.m_triangleIndex);
}

void NavTrianglePtr::Invalidate() {
    m_navFloorPtr.Release();
    m_triangleIndex = InvalidIndex;
}

NavTriangleRawPtr NavTrianglePtr::GetRawPtr() const {
    NavTriangleRawPtr raw;
    raw.m_navFloor = m_navFloorPtr.GetNavFloor();
    raw.m_triangleIndex = m_triangleIndex;
    return raw;
}

bool NavTrianglePtr::ValidateOrRelease() {
    if (m_triangleIndex != InvalidIndex && m_navFloorPtr.ValidateOrRelease()) return true;
    Invalidate();
    return false;
}

} // namespace Ostra
