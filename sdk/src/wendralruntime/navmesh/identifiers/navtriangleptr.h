#pragma once

#include "wendralruntime/navmesh/identifiers/navfloorptr.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"

namespace Ostra {

// A counted handle to one triangle: the floor held by its count and the triangle index, 0xFFFF for
// none. Copies count the floor again.
class NavTrianglePtr {
public:
    static constexpr u16 InvalidIndex = 0xFFFF;

    NavTrianglePtr() = default;
    NavTrianglePtr(NavFloor *floor, u16 triangleIndex)
        : m_navFloorPtr(floor), m_triangleIndex(triangleIndex) {}
    explicit NavTrianglePtr(const NavTriangleRawPtr &raw) { Set(raw); }

    void Set(const NavTriangleRawPtr &raw);
    // Drops the floor and the index.
    void Invalidate() {
        m_navFloorPtr.Release();
        m_triangleIndex = InvalidIndex;
    }

    NavFloor *GetNavFloor() const { return m_navFloorPtr.GetNavFloor(); }
    u16 GetTriangleIndex() const { return m_triangleIndex; }
    NavTriangleRawPtr GetRawPtr() const {
        NavTriangleRawPtr raw;
        raw.m_navFloor = m_navFloorPtr.GetNavFloor();
        raw.m_triangleIndex = m_triangleIndex;
        return raw;
    }
    // The index is set and the floor is still in its cell.
    bool IsValid() const { return m_triangleIndex != InvalidIndex && m_navFloorPtr.IsValid(); }
    // As IsValid, releasing a floor that left its cell.
    bool ValidateOrRelease();

    bool operator==(const NavTrianglePtr &other) const {
        return m_navFloorPtr == other.m_navFloorPtr && m_triangleIndex == other.m_triangleIndex;
    }

private:
    NavFloorPtr m_navFloorPtr;
    u16 m_triangleIndex = InvalidIndex;
};

} // namespace Ostra
