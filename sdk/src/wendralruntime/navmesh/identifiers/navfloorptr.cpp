/*
 * Moves, replaces and drops the one reference a handle holds on its floor, keeping the pointer and
 * the floor's count in step.
 */
#include "wendralruntime/navmesh/identifiers/navfloorptr.h"

#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

NavFloorPtr &NavFloorPtr::operator=(NavFloorPtr &&other) noexcept {
    // Without this test a self-move would release the floor and leave the handle empty.
    if (this != &other) {
        Release();
        m_navFloor = other.m_navFloor;
        other.m_navFloor = nullptr;
    }
    return *this;
}

void NavFloorPtr::Set(NavFloor *floor) {
    if (floor == m_navFloor) return; // the reference held stays the one held
    if (floor) floor->AddRef();
    NavFloor *old = m_navFloor;
    m_navFloor = floor;
    if (old) old->Release();
}

// Needs a held floor, which the inline Release checks. The handle is emptied before the count
// drops, so it never points at a freed block.
void NavFloorPtr::ReleaseHeld() {
    NavFloor *old = m_navFloor;
    m_navFloor = nullptr;
    old->Release();
}

bool NavFloorPtr::IsValid() const {
    return m_navFloor && m_navFloor->m_navFloorBlob && m_navFloor->m_floorIdx != 0xFFFF;
}

bool NavFloorPtr::ValidateOrRelease() {
    if (IsValid()) return true;
    Release();
    return false;
}

} // namespace Ostra
