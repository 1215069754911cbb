#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// One node of a terrain's patch quadtree. Only child 0 tells whether a node has children; a node
// with children has all four (the unit reader refuses any other tree).
struct TerrainPatchNode {
    enum : u32 { LEAF = 0xFFFFFFFF };
    float lowest, highest; // relative to the height of the patch centre
    u32 children[4];       // -x -y, +x -y, +x +y, -x +y
};
static_assert(sizeof(TerrainPatchNode) == 24);

// The box of a visited patch: a translation to the patch centre, the local box around it, and its
// rectangle on screen (normalised device coordinates).
struct TerrainPatchBox {
    enum : u8 { VISIBLE = 2 };
    Matrix4x4 transform;
    Vector4 local_min, local_max;
    float screen[4]; // min x, min y, max x, max y
    u8 flags;
};

// A patch chosen for drawing.
struct TerrainPatch {
    float width, height;
    float x, y; // centre
    u32 zero;
    u32 level; // 0 at the root
    float lowest, highest;
    float morph_range; // parent level size minus the morph start
    float morph_start;
    float plane_distance; // of the centre to the reference plane
    TerrainPatchBox box;
};

// What a walk measures patches against.
struct TerrainPatchView {
    Matrix4x4 view_projection;
    Vector3 camera;
    float plane[4]; // a, b, c, d: distance = a x + b y + c z - d
    float base_size;
};

} // namespace tarrowen
