#pragma once

#include "foundation/types.h"

#include <cstring>

// Compiled Flow is one position-independent block read in place: every reference in it is a byte
// offset from the block's start. These are its records and lookups.
//
// The compiled types live in `tarrowen::flow` while the world's Flow stand-ins still hold the
// names `tarrowen::FlowData` and `tarrowen::FlowContext`.
namespace tarrowen {

class Allocator;

namespace flow {

enum : u32 {
    NODE_TYPE_COUNT = 284,
    SUBROUTINE_NODE_TYPE = 39,
    NOT_CONNECTED = 0xFFFFFFFF,
    PARENT_LINK_SIZE = 28,
    STRING_FIELD_SIZE = 128,
    VALUE_TYPE_STRING = 7,
};

// The block's header; every field is an offset from the block start or a count.
struct FlowData {
    u32 reserved0;
    u32 node_table;
    u32 external_event_count;
    u32 external_events;
    u32 variable_count;
    u32 variables;
    u32 return_list;
    u32 reserved28, reserved32;
    u32 subroutine_count;
    u32 subroutines;
    u32 button_node_count, axis_node_count, touch_node_count, context_node_count;
    u32 button_nodes, axis_nodes, touch_nodes, context_nodes;
    u32 image;
    u32 instance_size;
};
static_assert(sizeof(FlowData) == 84);

// A node record; its type's own data follows at +8.
struct FlowNode {
    u32 type;
    u32 nested; // port list run before the node, 0: none
    const u32 *data() const { return reinterpret_cast<const u32 *>(this + 1); }
};

// u32 count, then count entries of node index (low 16 bits) | port << 16.
struct FlowPortList {
    u32 count;
    const u32 *entries() const { return &count + 1; }
};

struct FlowExternalEvent {
    u32 id;
    u32 entry;
};

struct FlowVariable {
    u32 name;
    u32 offset; // in the instance data
    u32 type;   // value type code
};

inline const u8 *bytes(const FlowData *data) {
    return reinterpret_cast<const u8 *>(data);
}
template <typename T> const T *at(const FlowData *data, u32 offset) {
    return reinterpret_cast<const T *>(bytes(data) + offset);
}

// Byte size of a value of the type code in instance data; fatal for an unknown code.
u32 size_of_type(u32 code);
// The size, or 0 with `known` false, for checks that must not end the process.
u32 size_of_known_type(u32 code, bool &known);

inline const FlowNode *node(const FlowData *data, u32 index) {
    return at<FlowNode>(data, at<u32>(data, data->node_table)[index]);
}
inline const FlowPortList *nested_list(const FlowData *data, const FlowNode *n) {
    return n->nested ? at<FlowPortList>(data, n->nested) : nullptr;
}
// Port `port` among the lists stored back to back from `first`.
inline const FlowPortList *port_list(const void *first, u32 port) {
    const u32 *p = static_cast<const u32 *>(first);
    for (u32 i = 0; i < port; ++i)
        p += 1 + p[0];
    return reinterpret_cast<const FlowPortList *>(p);
}

inline const FlowExternalEvent *external_events(const FlowData *data) {
    return at<FlowExternalEvent>(data, data->external_events);
}
// Index of the first event record whose id is not below `id` (the count when none).
u32 lower_bound_event(const FlowData *data, u32 id);
// The variable named `name`, or null.
const FlowVariable *find_variable(const FlowData *data, u32 name);

inline const u32 *subroutine_list(const FlowData *data) {
    return at<u32>(data, data->subroutines);
}
inline const u8 *image(const FlowData *data) {
    return bytes(data) + data->image;
}

// Node data words may sit at any 4-byte boundary, so 64-bit fields are copied.
inline u64 read_u64(const void *p) {
    u64 v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void write_u64(void *p, u64 v) {
    memcpy(p, &v, sizeof v);
}

} // namespace flow
} // namespace tarrowen
