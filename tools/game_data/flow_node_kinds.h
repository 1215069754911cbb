#pragma once

// The Flow node kinds a game's `flow` member may name, each with its node type and the words of its
// node data in order, as the engine's node of that type reads them.
//
// A field is one token: "name:T" an input slot of value type T, ">name:T" an output slot,
// "~name:T" a slot the node keeps its state in (an output other nodes may read, its start value
// from the member of that name; "=N" after the type is its start value without one), "=name:K" a
// constant, "!name" an out list, "*" the five typed argument slots of a Lua call ("arguments"),
// "_" a word the node does not read, "%event" (no word) the event the node fires for ("%actor": the unit's
// actor whose events it takes; "%level_unit": the level's unit a level hands it; "%volume": the
// trigger box a level makes for it), "&" a spawn node's binding to the spawned unit's Flow (the events it
// forwards, "events"), "name:?" an input of the value type member "type" names, "^N" a block of N bytes whose
// word is its slot, each
// ">name:T@K" after it an output K bytes into the block (no word of its own), "$" a Lua Script's
// records (its in-ports "*": its `functions`).
// Value types: f float, b bool, n integer, v Vector3, q quaternion, s string, i id, u unit,
// a actor, m mover, c camera, l light, h mesh, t material.
// Constants: u a number, y the code of the value type "type" names, e the 32-bit id of a name,
// h the 64-bit id of a "flow" resource's name, t the text of a name (absent: none), T the same,
// required, p a pose (members position,
// rotation), V three numbers, Q four.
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
