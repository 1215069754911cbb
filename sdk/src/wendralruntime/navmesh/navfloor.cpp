#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

void NavTriangleRawPtr::GetVerticesPos3f(Vec3f &v0, Vec3f &v1, Vec3f &v2) const {
    const u32 *indices = &m_navFloor->m_triangleVertices[m_triangleIndex * 3];
    v0 = m_navFloor->m_vertices[indices[0]];
    v1 = m_navFloor->m_vertices[indices[1]];
    v2 = m_navFloor->m_vertices[indices[2]];
}

} // namespace Ostra
