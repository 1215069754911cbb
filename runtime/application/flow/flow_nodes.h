#pragma once

#include "application/flow/flow_context.h"

namespace tarrowen {
namespace flow_nodes {

using flow::FlowContext;
using flow::FlowNode;

// A node type's trigger function: node data is the record + 8, entry the port entry that reached
// the node (node index | input port << 16).
using TriggerFunction = void (*)(FlowContext *context, const u32 *node_data, u32 entry);

struct NodeTrigger {
    u64 type; // equals the entry's index
    TriggerFunction trigger;
};

// One entry per node type, indexed directly. The node groups put their functions in its
// initialiser; types 3, 7, 12-15, 64, 101, 209, 221, 238 and 280 have none, 278 the shared empty
// one. Tests may swap entries and must put them back.
extern NodeTrigger NodeTriggerTable[flow::NODE_TYPE_COUNT];

void empty_trigger(FlowContext *context, const u32 *node_data, u32 entry);

// The out-event and data handlers that node groups own (types 2, 10, 21, 28, 39, 64, 101 and 170
// fire; 12-15 take data). Unset: the event or data is ignored.
using OutEventHandler = void (*)(FlowContext *context, const FlowNode *node, u32 entry);
using DataHandler = void (*)(FlowContext *context, const FlowNode *node, u32 key, const void *value);
struct NodeHandlers {
    OutEventHandler out_event[flow::NODE_TYPE_COUNT];
    DataHandler data[flow::NODE_TYPE_COUNT];
};
extern NodeHandlers node_handlers;

// Where an event node's output lists start in its data (bytes), whether the entry's port picks one
// of them and, for a node whose in-ports outnumber its lists, how many there are; `known` false for
// the types whose event is not a plain list.
struct EventLists {
    bool known;
    u32 first;
    bool by_port;
    u32 count = 0xFFFFFFFF;
};
EventLists event_lists(u32 type);

// Fires an event node: the parent flow's bound inputs first, then its output by type.
void trigger_out_event(FlowContext *context, const FlowNode *node, u32 entry);
// Stores event data in an event node's instance slot, by type.
void set_data(FlowContext *context, const FlowNode *node, u32 key, const void *value);

// What a physics trigger hands a volume node (type 35): the actor and its generation at the event.
struct ActorEventData {
    u64 reserved[2];
    void *actor; // Actor
    u32 generation;
};

enum : u32 { RAW_VALUE_KEY = 0x68363FEC };

} // namespace flow_nodes
} // namespace tarrowen
