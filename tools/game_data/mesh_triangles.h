#pragma once

// A mesh as triangles of indexed vertices, each a position and a texture coordinate: what a unit's
// `triangles` member and an imported mesh file both give.

#include "foundation/types.h"

#include <array>
#include <string>
#include <vector>

namespace game_data {

struct MeshTriangles {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs; // one a position
    std::vector<std::array<tarrowen::u32, 3>> indices;
};

// The most vertices and triangles a mesh holds: its corners are 16-bit indices.
enum : tarrowen::u32 { MAX_MESH_VERTICES = 65535, MAX_MESH_TRIANGLES = 65535 / 3 };

// Wavefront OBJ text: "v x y z", "vt u v", "f a/b c/d e/f ..." (3 or more corners, a fan;
// "a", "a/b", "a//n" and "a/b/n" forms; negative numbers count back from the last one read). A
// corner without a texture coordinate takes its position's x and y. Other statements (normals,
// groups, materials, smoothing, comments) are left out. Throws a `SourceError` naming the file
// and line of what it cannot read.
MeshTriangles parse_obj_mesh(const std::string &file, const std::string &text);

} // namespace game_data
