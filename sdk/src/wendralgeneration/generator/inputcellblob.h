#pragma once

#include "wendralruntime/navmesh/blobs/navtagblob.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"

namespace Ostra {

// One input triangle of a cell: three vertices (x, y, altitude, all integer coordinates), its tag,
// and the tag's index in the cell's tag list (-1 until the cell assigns it).
struct GeneratorInputTriangle {
    i32 m_vertices[3][3] = {};
    NavTag m_navTag;
    i32 m_navTagIndex = -1;
};
static_assert(sizeof(GeneratorInputTriangle) == 52);

// The input triangles of one input chunk inside one cell.
struct InputCellBlob {
    float m_pixelSize = 0.0f;
    OvGuid m_guid;
    i32 m_cellX = 0, m_cellY = 0;
    i32 m_bounds[2] = {0, 0};
    BlobArray<GeneratorInputTriangle> m_triangles;
};
static_assert(sizeof(InputCellBlob) == 44);

} // namespace Ostra
