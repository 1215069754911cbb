#pragma once

#include "application/flow/flow_data.h"
#include "application/flow/flow_node_kinds.h"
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

namespace layout {

// The instance bytes a slot of the value type takes.
constexpr u32 slot_bytes(char type) {
    switch (type) {
    case 'v':
        return 12;
    case 'q':
        return 16;
    case 's':
        return STRING_FIELD_SIZE;
    case 'i':
    case 'a':
    case 'm':
    case 'c':
    case 'l':
    case 'h':
    case 't':
        return 8;
    default:
        return 4;
    }
}

// Not a constant expression: a kind whose words the shape cannot hold stops the build there.
inline void no_shape() {}

} // namespace layout

// The kind's shape from its fields: inputs, outputs, state words and blocks are slots, constants and
// unread words are not. A binding walks the out lists itself, so a kind with one lists none here.
consteval NodeShape shape_of(const NodeKind &kind) {
    NodeShape shape = {0, {}, 0};
    u32 n = 0;
    bool bound = false;
    layout::each_field(kind.fields, [&](const layout::Field &f, u32 w, u32) {
        shape.words = w + f.words;
        if (f.role == '&') bound = true;
        if (f.role == '!') ++shape.list_count;
        if (f.type == '?' || f.role == '*' || f.role == '$') layout::no_shape();
        const bool is_slot = f.role == ' ' || f.role == '~' || f.role == '^' || (f.role == '>' && f.words);
        if (!is_slot) return false;
        if (n == 8) layout::no_shape();
        shape.slots[n][0] = w;
        shape.slots[n][1] = f.role == '^' ? f.bytes : layout::slot_bytes(f.type);
        ++n;
        return false;
    });
    if (bound) shape.list_count = 0;
    return shape;
}

// A node type and its shape.
struct KindShape {
    u32 type;
    NodeShape shape;
};

consteval KindShape checked(const NodeKind &kind) {
    return {kind.type, shape_of(kind)};
}

// The same, the node reading one byte of the slot at that word.
consteval KindShape reading_a_byte(const NodeKind &kind, u32 word) {
    KindShape k = checked(kind);
    for (auto &s : k.shape.slots)
        if (s[1] && s[0] == word) s[1] = 1;
    return k;
}

// The shape of `type` in the table.
template <size_t N> bool shape_in(const KindShape (&table)[N], u32 type, NodeShape &shape) {
    for (const KindShape &k : table)
        if (k.type == type) {
            shape = k.shape;
            return true;
        }
    return false;
}

// The shape of a node type the block check reads by its shape alone (Compare Values sizes its slots
// by its data, the nodes bound to another flow have their bindings checked too, and the Lua and level
// story nodes have records of their own); false for other types.
bool node_shape(u32 type, NodeShape &shape);
// Its parts: the math, vector, bool, scoped-variable, conversion and text node types;
bool value_node_shape(u32 type, NodeShape &shape);
// the camera, light, material, unit transform and unit data node types;
bool scene_node_shape(u32 type, NodeShape &shape);
// the physics actor, actor creation and push, mover and raycast node types;
bool physics_node_shape(u32 type, NodeShape &shape);
// the input event, touch panel, animation and particle effect node types.
bool effect_node_shape(u32 type, NodeShape &shape);

} // namespace flow
} // namespace tarrowen
