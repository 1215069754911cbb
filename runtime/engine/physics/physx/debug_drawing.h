#pragma once

#include "engine/renderer/line_object.h"
#include "foundation/collection/array.h"
#include "pxl/pxl.h"

// Collision geometry as debug lines, in world space. Primitive shapes use the line object's own
// primitives; meshes and height fields are drawn line by line.
namespace tarrowen {

// The shape's geometry at its world pose. The viewer matrix (its translation row is the viewer's
// position) places the fine grid of height fields. An unknown geometry type is fatal.
void debug_draw_shape(const physx::PxShape &shape, u32 colour, LineObject &target, const Matrix4x4 &viewer);
// Every shape of a rigid actor, in the actor's order; nothing for other actors.
void debug_draw_actor(const physx::PxActor &actor, u32 colour, LineObject &target, const Matrix4x4 &viewer);
// The closed loop of `count` edges index[first + k] -> index[first + (k + 1) % count], each end
// transformed by the matrix. Index sizes are 1, 2 or 4 bytes; any other size reads index 0.
void debug_draw_polygon(const physx::PxVec3 *vertices, const void *indices, u32 index_size, u32 first,
                        u32 count, const Matrix4x4 &m, u32 colour, Array<DebugLine> &lines);
// Cells (x, z) of the height field from the starts below the ends in the given steps, each as the
// triangle P(x, z) -> P(x + dx, z) -> P(x, z + dz) -> P(x, z), P being the height at those sample
// coordinates placed by the matrix.
void debug_draw_height_field_cells(const physx::PxHeightField &field, const Matrix4x4 &m,
                                   Array<DebugLine> &lines, u32 colour, float x_start, float x_step,
                                   float x_end, float z_start, float z_step, float z_end);

} // namespace tarrowen
