#pragma once

#include "foundation/types.h"

// The block check's part for the node types whose data holds records and texts of their own: the
// Lua nodes (5, 16, 17, 18) and the level story node (46).
namespace tarrowen {
namespace flow {

struct BlockBounds {
    const u8 *base;
    u64 size;
    u32 instance_size;

    // `bytes` from `offset` inside the block, at any alignment.
    bool inside(u64 offset, u64 bytes) const { return offset <= size && bytes <= size - offset; }
    bool fits(u64 offset, u64 bytes) const { return offset % 4 == 0 && inside(offset, bytes); }
    // Not connected, or `bytes` inside the instance clear of the parent link.
    bool slot(u32 offset, u64 bytes) const;
    // A text ending inside the block; `end` is past its terminator.
    bool text(u64 offset, u64 &end) const;
};

// For those types: null when the node data at `data` is sound, with its out lists (`list_count`
// back to back from `lists`) for the caller to walk, else what is wrong; `handled` false for
// other types.
const char *check_record_node(const BlockBounds &block, u32 type, u64 data, bool &handled, u64 &lists,
                              u64 &list_count);

} // namespace flow
} // namespace tarrowen
