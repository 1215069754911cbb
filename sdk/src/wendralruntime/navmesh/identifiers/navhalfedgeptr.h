#pragma once

#include "wendralruntime/navmesh/identifiers/navfloorptr.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"

namespace Ostra {

// A counted handle to one half-edge: the floor held by its count and the half-edge index, 0x3FFF
// for none. Copies count the floor again.
class NavHalfEdgePtr {
public:
    static constexpr u16 InvalidIndex = 0x3FFF;

    NavHalfEdgePtr() = default;
    NavHalfEdgePtr(NavFloor *floor, u16 halfEdgeIndex)
        : m_navFloorPtr(floor), m_halfEdgeIndex(halfEdgeIndex) {}
    explicit NavHalfEdgePtr(const NavHalfEdgeRawPtr &raw) { Set(raw); }

    // The link index of a raw handle is not kept.
    void Set(const NavHalfEdgeRawPtr &raw);
    void Invalidate();

    NavFloor *GetNavFloor() const { return m_navFloorPtr.GetNavFloor(); }
    u16 GetHalfEdgeIndex() const { return m_halfEdgeIndex; }
    NavHalfEdgeRawPtr GetRawPtr() const;
    bool IsValid() const { return m_halfEdgeIndex != InvalidIndex && m_navFloorPtr.IsValid(); }
    bool ValidateOrRelease();

    bool operator==(const NavHalfEdgePtr &other) const {
        return m_navFloorPtr == other.m_navFloorPtr && m_halfEdgeIndex == other.m_halfEdgeIndex;
    }

private:
    NavFloorPtr m_navFloorPtr;
    u16 m_halfEdgeIndex = InvalidIndex;
};

} // namespace Ostra
