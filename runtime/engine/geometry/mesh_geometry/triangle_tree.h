#pragma once

#include "foundation/collection/array.h"

namespace tarrowen::mesh_geometry {

// A geometry's box tree over its triangles, read in place: {u32 node count, u32 node offset,
// u32 entry offset} (offsets from the tree's start), nodes depth first, each node's first child
// right after it. An inner node's `first` is minus the index of the node after its subtree; a
// leaf owns entries [first, end). An entry is a triangle index (bits 0-26) and the triangle's
// material slot (bits 27-31).
struct TriangleTreeNode {
    float min[3], max[3];
    i32 first, end;
};
static_assert(sizeof(TriangleTreeNode) == 32);

enum : u32 { TRIANGLE_INDEX_MASK = 0x07FFFFFF, MATERIAL_SLOT_SHIFT = 27 };

// Appends the entries of every leaf whose box overlaps `box` (min x, y, z, max x, y, z); touching
// boxes overlap. Subtrees whose box misses are skipped without a stack.
void triangle_tree_query(Array<u32> &out, const void *tree, const float box[6]);

// Whether two boxes (min, max) overlap, touching included.
bool boxes_overlap(const float a[6], const float b[6]);

// What the geometry's indices look like to the check: the index count, and when the indices are
// on the CPU, them and the vertex count they must stay below.
struct TriangleTreeBounds {
    u32 index_count;
    const u16 *indices16; // one of the two, or neither
    const u32 *indices32;
    u32 vertex_count;
};

// Checks a tree of `size` bytes at a 4-aligned address before anything reads it in place: arrays
// inside, skips forward and within the nodes, leaves inside the entries, triangles below the
// index count / 3 and their indices below the vertex count. Null when sound, else what is wrong.
const char *check_triangle_tree(const void *tree, u64 size, const TriangleTreeBounds &bounds);

} // namespace tarrowen::mesh_geometry
