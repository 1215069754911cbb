#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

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
    // Valid, and its floor still has its blob and is active.
    bool IsUsable() const;

    // Positions of the start and end vertices (the end is the start of next(h)). The 64-bit and
    // world forms read the metrics through the floor's database and log while they are unset.
    CoordPos64 GetStartVertexCoordPos64() const;
    CoordPos64 GetEndVertexCoordPos64() const;
    Vec3f GetStartVertexPos3f() const;
    Vec3f GetEndVertexPos3f() const;
    void GetVerticesPos3f(Vec3f &start, Vec3f &end) const;
    // This half-edge's start, its end, then the start of prev(h).
    void GetTriangleVerticesPos3f(Vec3f &v0, Vec3f &v1, Vec3f &v2) const;
    Vec3f ComputeMiddlePosition() const;
    // The half-edge across: the pair in the same floor for types 6 and 7, the floor link for types
    // 0 to 4 (null floor while not made), none for an obstacle. Logs on an unusable handle.
    NavHalfEdgeRawPtr GetPairHalfEdgeRawPtr() const;

    // The border half-edge that continues the border after this border half-edge (next), or comes
    // before it (previous), as the traverse logic sees the border. Defined in
    // queries/utils/borderhalfedge.h.
    template <typename TraverseLogic>
    NavHalfEdgeRawPtr GetNextBorderHalfEdge(void *traverseLogicUserData) const;
    template <typename TraverseLogic>
    NavHalfEdgeRawPtr GetPrevBorderHalfEdge(void *traverseLogicUserData) const;
};
static_assert(sizeof(NavHalfEdgeRawPtr) == 16);

} // namespace Ostra
