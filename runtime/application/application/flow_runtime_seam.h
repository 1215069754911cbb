#pragma once

#include "foundation/types.h"

// Stand-ins for the Flow runtime until it exists: the context and owner records that worlds,
// levels and units pass around, the little of a compiled Flow that the world's input registry
// reads, and the entry points through which the world fires Flow events and outputs.
namespace tarrowen {

class Allocator;
class Application;
class Level;
class Unit;
class World;

// Handed by a world to every unit and level it makes, for their Flow instances.
struct FlowOwner {
    Application *application;
    World *world;
    Allocator *allocator;
    Level *level; // the level whose Flow or units this owner serves; null for the world's own
};

struct FlowData;

// The context of one Flow instance, copied by value.
struct FlowContext {
    const FlowData *flow;
    void *instance; // the instance data block
    FlowOwner *owner;
    Unit *unit; // null for a level's Flow
};
static_assert(sizeof(FlowContext) == 32);

enum FlowInputNodeKind : u32 {
    FLOW_BUTTON_NODE = 0,
    FLOW_AXIS_NODE = 1,
    FLOW_TOUCH_NODE = 2,
    FLOW_LEVEL_UPDATE_NODE = 3,
};

enum : u32 { FLOW_PARAMETER_UNSET = 0xFFFFFFFF };

// An input node of a compiled Flow with its parameters resolved (FLOW_PARAMETER_UNSET: not set).
struct FlowInputNode {
    u32 kind; // FlowInputNodeKind
    u32 node_index;
    u32 device_type; // IdString32 of the device type name
    u32 device_index;
    u32 name; // IdString32 of the key (button) or axis name
    u32 touch_panel;
    u32 connected_outputs; // bit i: output i has connections
    u32 output_offset;     // of the node's output value in the instance data
};

// The compiled Flow as far as the world reads it: its input nodes in node order and its
// subroutines, each with the offset of its data inside the instance block.
struct FlowData {
    u32 input_node_count;
    const FlowInputNode *input_nodes;
    u32 subroutine_count;
    const FlowData *const *subroutines;
    const u32 *subroutine_offsets;
};

// What the world asks of Flow. Unset entries do nothing.
struct FlowHooks {
    // Runs a queued event: `flow_index` is node << 16 | output.
    void (*trigger_unit_event)(const FlowContext &context, u32 flow_index);
    // Runs the connections of an output.
    void (*trigger_output)(const FlowContext &context, u32 flow_index);
    // Hands a value to a node as its data under `key`.
    void (*set_node_data)(const FlowContext &context, u32 node_index, u32 key, const void *value);
    // The compiled graph in a unit resource's Flow data; null (or unset): none, and units of the
    // resource run no Flow.
    const FlowData *(*compiled_graph)(const u8 *data, u32 size);
};
inline FlowHooks flow_hooks = {};

namespace flow {

inline void trigger_unit_event(const ::tarrowen::FlowContext &context, u32 flow_index) {
    if (flow_hooks.trigger_unit_event) flow_hooks.trigger_unit_event(context, flow_index);
}
inline void trigger_output(const ::tarrowen::FlowContext &context, u32 flow_index) {
    if (flow_hooks.trigger_output) flow_hooks.trigger_output(context, flow_index);
}
inline void set_node_data(const ::tarrowen::FlowContext &context, u32 node_index, u32 key,
                          const void *value) {
    if (flow_hooks.set_node_data) flow_hooks.set_node_data(context, node_index, key, value);
}
inline const ::tarrowen::FlowData *compiled_graph(const u8 *data, u32 size) {
    return size && flow_hooks.compiled_graph ? flow_hooks.compiled_graph(data, size) : nullptr;
}

} // namespace flow

} // namespace tarrowen
