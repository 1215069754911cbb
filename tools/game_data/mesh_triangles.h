#pragma once

// A mesh as triangles of indexed vertices, each a position, a normal and a texture coordinate: what
// a unit's `triangles` member and an imported mesh file both give.

#include "foundation/types.h"

#include <array>
#include <string>
#include <vector>

namespace game_data {

struct MeshTriangles {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals; // one a position, of length 1
    std::vector<std::array<float, 2>> uvs;     // one a position
    // Red, green, blue and alpha (0 to 255), one a position, when the source colours its vertices.
    std::vector<std::array<tarrowen::u8, 4>> colours;
    std::vector<std::array<tarrowen::u32, 3>> indices;
    // The lines of an OBJ file's faces with triangles without area, which are left out.
    std::vector<tarrowen::u32> lines_without_area;
};

// The most nodes a skin has: the skinned material's palette holds that many bone matrices.
constexpr tarrowen::u32 SKIN_BONES = 64;
// A skinned mesh's vertex channels: per vertex four bones (indices into the skin's nodes) and
// their weights (0 for a slot a vertex leaves unused).
struct SkinChannels {
    std::vector<std::array<tarrowen::u32, 4>> bones;
    std::vector<std::array<float, 4>> weights;
};

// The most vertices and triangles a mesh holds: its corners are 16-bit indices.
enum : tarrowen::u32 { MAX_MESH_VERTICES = 65535, MAX_MESH_TRIANGLES = 65535 / 3 };

// Wavefront OBJ text: "v x y z" (or "v x y z r g b", its colour from 0 to 1; a file that colours
// some vertices has the others white), "vt u v", "vn x y z",
// "f a/b/n c/d/n e/f/n ..." (3 or more
// corners, a fan; "a", "a/b", "a//n" and "a/b/n" forms; negative numbers count back from the last
// one read). A corner without a texture coordinate takes its position's x and y. A corner without
// a normal is smooth: the mean of the faces about its position, weighted by their angles there, among the
// faces of its smoothing group ("s 1"); under "s off" (or "s 0") each face is flat. A triangle
// without area is left out (its line in `lines_without_area`). Other statements (groups,
// materials, comments) are left out. Throws a `SourceError` naming the file and line of what it
// cannot read.
MeshTriangles parse_obj_mesh(const std::string &file, const std::string &text);

// The vector at length 1; false, leaving it, for one of no (or no finite) length.
bool normalise(std::array<float, 3> &vector);

// A colour component from 0 to 1 (held there) as a byte from 0 to 255.
tarrowen::u8 colour_byte(float component);

// Twice the triangle's area along its normal (counter-clockwise seen from its front), from the
// positions of its corners.
std::array<float, 3> triangle_normal(const MeshTriangles &mesh, const std::array<tarrowen::u32, 3> &corners);

// The normal of each vertex without one (a normal of 0 length): the mean of the normals of the
// triangles at the vertices that share its smoothing key (one a vertex), each weighted by its angle
// at the corner; the vertex's first triangle's own normal where these cancel out.
void smooth_normals(MeshTriangles &mesh, const std::vector<tarrowen::u64> &keys);

// The mesh of a file written with +y up turned so that its up is +z, as the engine's: (x, y, z)
// becomes (x, -z, y), a rotation, so every triangle keeps its front.
void turn_y_up_to_z_up(MeshTriangles &mesh);

// The mesh scaled along the engine's axes by factors above 0 (a mirror would turn its faces
// inside out), its normals kept at right angles to its faces.
void scale_mesh(MeshTriangles &mesh, const std::array<float, 3> &scale);

// The triangles as the physics layer's cooked triangle mesh (platform/pxl/README.md), for a unit's
// mesh actor: one vertex a distinct position, 16-bit indices.
std::vector<tarrowen::u8> cooked_triangle_mesh(const MeshTriangles &mesh);

// The convex hull of the positions as the physics layer's cooked convex mesh, the hull its cooking
// computes, for convex shapes (which dynamic actors may have); empty when the hull has fewer than
// 4 or more than 255 corners, or no volume.
std::vector<tarrowen::u8> cooked_convex_mesh(const MeshTriangles &mesh);

} // namespace game_data
