/*
 * Converts between raw and counted half-edge handles and clears the floor and the index together.
 */
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"

namespace Ostra {

void NavHalfEdgePtr::Set(const NavHalfEdgeRawPtr &raw) {
    m_navFloorPtr.Set(raw.m_navFloor);
    const u32 index = raw.GetHalfEdgeIndex();
    // Any index from 0x3FFF up is stored as none, so 0x4000 does not survive as an index.
    m_halfEdgeIndex = index >= InvalidIndex ? InvalidIndex : u16(index);
}

void NavHalfEdgePtr::Invalidate() {
    m_navFloorPtr.Release();
    m_halfEdgeIndex = InvalidIndex;
}

NavHalfEdgeRawPtr NavHalfEdgePtr::GetRawPtr() const {
    if (m_halfEdgeIndex == InvalidIndex) return NavHalfEdgeRawPtr();
    return NavHalfEdgeRawPtr(m_navFloorPtr.GetNavFloor(), m_halfEdgeIndex);
}

bool NavHalfEdgePtr::ValidateOrRelease() {
    // Either part failing clears both, so no floor stays counted for a missing half-edge.
    if (m_halfEdgeIndex != InvalidIndex && m_navFloorPtr.ValidateOrRelease()) return true;
    Invalidate();
    return false;
}

} // namespace Ostra
