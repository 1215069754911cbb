#pragma once

#include "foundation/types.h"

#include <cstddef>

namespace tarrowen {
namespace flow {

// What the block check reads of a node's data: its fixed words, the instance slots among them
// ({word, value bytes}; bytes 0 ends the list) and the out lists stored after the fixed words.
struct NodeShape {
    u32 words;
    u32 slots[8][2];
    u32 list_count;
};

// The shape of fixed words of these value sizes in order (0 for words that are not slots).
NodeShape shape_of(const u32 *words, u32 count, u32 lists = 0);

// The shape of `type` from a table of groups {word_count, words, lists, types} whose types share
// the words; a zero type ends a group's list.
template <typename Group, size_t N> bool shape_in(const Group (&groups)[N], u32 type, NodeShape &shape) {
    for (const Group &g : groups)
        for (u32 t : g.types) {
            if (!t) break;
            if (t != type) continue;
            shape = shape_of(g.words, g.word_count, g.lists);
            return true;
        }
    return false;
}

// The shapes of the math, vector, bool, scoped-variable, conversion and text node types; false for
// other types.
bool value_node_shape(u32 type, NodeShape &shape);
// The shapes of the camera, light, material, unit transform and unit data node types.
bool scene_node_shape(u32 type, NodeShape &shape);
// The same for the physics actor, actor creation and push, mover and raycast node types.
bool physics_node_shape(u32 type, NodeShape &shape);
// The same for the input event, touch panel, animation and particle effect node types.
bool effect_node_shape(u32 type, NodeShape &shape);

} // namespace flow
} // namespace tarrowen
