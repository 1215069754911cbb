#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class NavFloor;

// One triangle of a floor, not counted; index 0xFFFF for none.
struct NavTriangleRawPtr {
    NavFloor *m_navFloor = nullptr;
    u32 m_triangleIndex = 0xFFFF;

    bool IsValid() const { return m_navFloor && m_triangleIndex != 0xFFFF; }
    // The start vertices of half-edges 3t, 3t + 1, 3t + 2. The 64-bit and world forms read the
    // metrics through the floor's database and log while they are unset.
    void GetVerticesCoordPos64(CoordPos64 &v0, CoordPos64 &v1, CoordPos64 &v2) const;
    void GetVerticesCoordPosInCell(CoordPos &v0, CoordPos &v1, CoordPos &v2) const;
    void GetVerticesPos3f(Vec3f &v0, Vec3f &v1, Vec3f &v2) const;
    // The altitude of the triangle's plane (extended beyond its edges) at the position's x, y.
    float GetAltitudeOfPointInTriangle(const Vec3f &position) const;
    // The traverse logic's answer for the triangle (wendralruntime/queries/utils/traverselogic.h).
    template <typename TraverseLogic>
    static bool CanBeTraversed(void *userData, const NavTriangleRawPtr &triangle, float *costMultiplier);
};

} // namespace Ostra
