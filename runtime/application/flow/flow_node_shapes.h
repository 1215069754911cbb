#pragma once

#include "foundation/types.h"

namespace tarrowen {
namespace flow {

// What the block check reads of a node's data: its fixed words, the instance slots among them
// ({word, value bytes}; bytes 0 ends the list) and the out lists stored after the fixed words.
struct NodeShape {
    u32 words;
    u32 slots[6][2];
    u32 list_count;
};

// The shapes of the math, vector, bool, scoped-variable, conversion and text node types; false for
// other types.
bool value_node_shape(u32 type, NodeShape &shape);
// The shapes of the camera, light, material, unit transform and unit data node types.
bool scene_node_shape(u32 type, NodeShape &shape);

} // namespace flow
} // namespace tarrowen
