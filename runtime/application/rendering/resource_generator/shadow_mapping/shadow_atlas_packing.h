#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

namespace resource_generator {

// Every frame each face of a shadow-casting local light gets a square region of the shadow atlas.
// The packer works in atlas units: x and y run from 0 to 1 across the atlas.

// A node of the two-way split tree; it has either no children or two.
struct PackingNode {
    PackingNode *first;
    PackingNode *second;
    float x, y, width, height;
    u8 full;
};

// Nodes point at one another, so the array is sized once and never grown.
enum : u32 { PACKING_NODE_CAPACITY = 4096 };

// The node array of one frame and its root, which is not in the array.
struct PackingTree {
    explicit PackingTree(Allocator &allocator);

    PackingNode root;
    Array<PackingNode> nodes;
    // Set when an insertion needed a node past the capacity; that insertion failed.
    bool out_of_nodes;
};

// Appends a node with no children, a zero rectangle and full clear; null at the capacity (the
// tree's out_of_nodes is then set).
PackingNode *new_packing_node(PackingTree &tree);

// The exact-fit leaf that now stands for a width x height rectangle under `node`, or null. The leaf
// is not set full: the caller does that once it has drawn into it.
PackingNode *insert_packing_node(PackingNode &node, float width, float height, PackingTree &tree);

// One entry per light face: bits 62-63 hold 3 - level, the rest the light's place in the view's
// visible light list.
struct PackingKey {
    u64 key;
    u32 request;
};

// The fraction of the screen covered by a normalised-device rectangle, clamped to the screen.
float screen_coverage(float min_x, float max_x, float min_y, float max_y);
// 0 above 0.66, 1 above 0.33, else 2 (both single-precision constants).
u32 coverage_level(float coverage);
u32 level_resolution(u32 level, u32 min_resolution, u32 max_resolution);
// The light goes by its place in the visible list, not by its address: the list's order is the
// same on every run and executable, where heap addresses are not, and ties in a level decide which
// faces the budget halves.
u64 packing_key(u32 level, u32 light_index);

// Descending by key: level 0 faces first, and within a level later lights of the list first.
void sort_packing_keys(PackingKey *keys, u32 n);

// Halves the resolutions (indexed by request) from the end of the sorted order, one halving per face
// per pass, until the squared sum `area` fits `budget` or a pass halves nothing. Returns the new sum.
u64 fit_packing_budget(const PackingKey *keys, u32 n, u32 *resolution, u32 min_resolution, u64 area,
                       u64 budget);

} // namespace resource_generator

} // namespace tarrowen
