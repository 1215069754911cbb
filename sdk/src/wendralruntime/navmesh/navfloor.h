#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/box3f.h"

namespace Ostra {

// The part of a navigation floor that the kernel's users read: its triangles' vertex positions in
// world units and its extent. Floors are built and linked by the database.
class NavFloor {
public:
    Array<Vec3f> m_vertices;
    Array<u32> m_triangleVertices; // three vertex indices per triangle
    Box3f m_extent;

    u32 GetTriangleCount() const { return u32(m_triangleVertices.GetSize() / 3); }
};

// One triangle of a floor, not counted.
struct NavTriangleRawPtr {
    NavFloor *m_navFloor = nullptr;
    u32 m_triangleIndex = 0;

    void GetVerticesPos3f(Vec3f &v0, Vec3f &v1, Vec3f &v2) const;
};

} // namespace Ostra
