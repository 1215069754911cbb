#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Actor;

// The shape readers that plug-ins get through the unit-geometry API table. Each takes an actor and
// a shape index into its physics actor's shape list, and writes its outputs only when it returns
// true: the shape exists and has the asked geometry. World matrices are 16 floats, rows X, Y, Z
// axis and translation.
namespace plugin_unit_geometry_api {

// The physics layer's geometry type (0 sphere, 1 plane, 2 capsule, 3 box, 4 convex mesh, 5 triangle
// mesh, 6 height field); -1 for an index past the shapes.
i32 shape_geometry_type(Actor *actor, u32 shape);
bool shape_sphere(Actor *actor, u32 shape, float *world, float *radius);
bool shape_capsule(Actor *actor, u32 shape, float *world, float *radius, float *half_height);
bool shape_box(Actor *actor, u32 shape, float *world, float *half_extents);
// The world matrix includes the mesh scale. Index size 2 for 16-bit indices, else 4; stride 12.
bool shape_triangle_mesh(Actor *actor, u32 shape, float *world, const void **indices, u32 *triangle_count,
                         const void **vertices, u32 *vertex_stride, u32 *index_size);
bool shape_heightfield(Actor *actor, u32 shape, u32 *rows, u32 *columns, float *row_scale,
                       float *column_scale);
// The world point of the height field at (row, column).
bool heightfield_sample(Actor *actor, u32 shape, float row, float column, float *point);
// The world matrix includes the mesh scale; index size 1, stride 12.
bool shape_convex_mesh(Actor *actor, u32 shape, float *world, const void **indices, u32 *polygon_count,
                       const void **vertices, u32 *vertex_stride, u32 *index_size);
bool convex_polygon_vertex_count(Actor *actor, u32 shape, u32 polygon, u32 *count);
bool convex_polygon_index_base(Actor *actor, u32 shape, u32 polygon, u32 *base);

} // namespace plugin_unit_geometry_api

} // namespace tarrowen
