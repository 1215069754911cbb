#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;

struct InputArchive;

namespace flow {

// Walks a compiled block once against its size, so that what the runtime reads in place later
// stays inside it: the header's tables, every node that a table or a port list names, the nested
// and event port lists, the variable and event tables' order and value types, the subroutine
// nodes with their bindings, and the image. `physics_entries` are the port entries that the owner's
// physics events fire (0xFFFFFFFF: none); each must name a node that takes physics events.
// `scratch` holds the walk's bookkeeping for the call. Returns null when the block is sound, else
// what is wrong.
const char *check_flow_data(const void *block, u64 size, Allocator &scratch,
                            const u32 *physics_entries = nullptr, u32 physics_entry_count = 0);

// The same check; a fault is fatal, naming "flow" and the resource.
void verify_flow_data(const void *block, u64 size, IdString64 name, Allocator &scratch,
                      const u32 *physics_entries = nullptr, u32 physics_entry_count = 0);

// Load callback of the raw "flow" resource type: the block, checked.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);

} // namespace flow
} // namespace tarrowen
