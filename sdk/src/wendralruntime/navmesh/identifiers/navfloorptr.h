#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class NavFloor;

// A counted handle to a floor. The floor's own count keeps its block alive while a handle holds it,
// but the floor may leave its cell meanwhile: IsValid tells whether it is still in use.
class NavFloorPtr {
public:
    NavFloorPtr() = default;
    explicit NavFloorPtr(NavFloor *floor) { Set(floor); }
    NavFloorPtr(const NavFloorPtr &other) { Set(other.m_navFloor); }
    NavFloorPtr(NavFloorPtr &&other) noexcept : m_navFloor(other.m_navFloor) { other.m_navFloor = nullptr; }
    NavFloorPtr &operator=(const NavFloorPtr &other) {
        Set(other.m_navFloor);
        return *this;
    }
    NavFloorPtr &operator=(NavFloorPtr &&other) noexcept;
    ~NavFloorPtr() { Release(); }

    // Counts the new floor before letting go of the old one, so assigning a floor to itself is safe.
    void Set(NavFloor *floor);
    // Drops the count; the last one frees the floor's block.
    void Release() {
        if (m_navFloor) ReleaseHeld();
    }

    NavFloor *GetNavFloor() const { return m_navFloor; }
    // Held, still over its blob and still in its cell.
    bool IsValid() const;
    // Lets go of a floor that is no longer valid; true while a valid floor is held.
    bool ValidateOrRelease();

    bool operator==(const NavFloorPtr &other) const { return m_navFloor == other.m_navFloor; }

private:
    void ReleaseHeld();

    NavFloor *m_navFloor = nullptr;
};

} // namespace Ostra
