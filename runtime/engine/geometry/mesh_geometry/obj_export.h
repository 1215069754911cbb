#pragma once

#include "foundation/collection/string_stream.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class MeshObject;

namespace mesh_geometry {

// The text lines of a mesh exported as a Wavefront OBJ file: "v x y z" per vertex, transformed by
// the pose, and "f a b c" per whole triangle, numbered from `vertex_base`, which then moves past
// the mesh's vertices. A mesh without CPU positions, or with positions of another format than
// three floats or four halves, is skipped with its faces and a log line, so later numbers stay
// right. False when skipped.
bool append_obj_mesh(const MeshObject &mesh, const Matrix4x4 &pose, StringStream &vertices,
                     StringStream &faces, u32 &vertex_base);

} // namespace mesh_geometry
} // namespace tarrowen
