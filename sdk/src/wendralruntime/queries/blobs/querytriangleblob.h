#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

// How every query blob records a triangle handle; the defaults are the no-triangle values.
struct QueryTriangleBlob {
    Vec3f m_vertices[3] = {};
    i32 m_cellX = 0;
    i32 m_cellY = 0;
    u32 m_floorIdx = 0xFFFFFFFF; // the floor's index in its cell
    u16 m_triangleIdx = 0xFFFF;
    u16 m_noTriangle = 1;
    NavTag m_navTag; // the triangle's NavTag, copied from its floor
};
static_assert(sizeof(QueryTriangleBlob) == 64);

} // namespace Ostra
