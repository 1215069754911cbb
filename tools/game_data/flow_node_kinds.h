#pragma once

// The Flow node kinds a game's `flow` member may name: the engine's kinds, whose node data
// application/flow/flow_node_kinds.h declares in its notation, with the ports events enter them by.
// `in_ports` names the ports events enter by, port 0 first; "" marks a data node, which runs
// when a node reading its output runs, "-" an event node, which only its event enters, and " " a
// node only the events it forwards enter.

#include "foundation/types.h"

#include <string>
#include <vector>

namespace game_data {

struct FlowNodeKind {
    enum Registration : tarrowen::u8 { NONE, BUTTON, AXIS, TOUCH };
    const char *name;
    tarrowen::u32 type;
    const char *fields;
    const char *in_ports;
    Registration registration = NONE;
};

// One field of a kind, its notation read.
struct FlowNodeField {
    // ' ' input, '>' output, '~' state, '=' constant, '!' out list, '*' argument, '_' unread,
    // '%' event, '&' binding, '?' input of the node's `type`, '^' a block of outputs, '$' Lua records
    char role;
    std::string name;
    char type = 0;           // of an input, output, state or constant
    tarrowen::u32 start = 0; // a state's start value without a member; a block's size
    tarrowen::u32 at = ~0u;  // an output's place in the block before it (~0u: a slot of its own)
};

const std::vector<FlowNodeKind> &flow_node_kinds();
// The kind of that name, or null.
const FlowNodeKind *find_flow_node_kind(const std::string &name);
// The kind's fields in order; "*" gives the five argument slots "arg1" to "arg5".
std::vector<FlowNodeField> flow_node_fields(const FlowNodeKind &kind);
// The words a constant of that type takes.
tarrowen::u32 flow_constant_words(char type);

} // namespace game_data
