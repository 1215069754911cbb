#pragma once

#include "foundation/collection/array.h"

// A tree of id paths that a level builds from a table in its resource: each entry's path of keys
// leads from the root to a leaf holding the entry's value and payload.
namespace tarrowen {
namespace flow {

struct LevelPathNode {
    explicit LevelPathNode(Allocator &a) : key(0), value(0), payload(nullptr), children(a) {}
    LevelPathNode(Allocator &a, u64 key, u32 value, const void *payload)
        : key(key), value(value), payload(payload), children(a) {}

    u64 key;
    u32 value;
    const void *payload;
    Array<LevelPathNode> children;
};
static_assert(sizeof(LevelPathNode) == 48);

using LevelPathTree = LevelPathNode;

namespace level_path_tree {

// Builds from {u32 entry count, then chained entries {value, path length, path offset, payload
// offset, next offset}}, all offsets from `level_data`. Paths of length 0 are skipped.
LevelPathTree *build(Allocator &allocator, u64 root_key, const u8 *level_data, u32 table_offset);
// For each child of other's root: a child of tree's root with the same key and value takes its
// payload; otherwise a deep copy of it is appended.
void merge(LevelPathTree *tree, const LevelPathTree *other);
void destroy(Allocator &allocator, LevelPathTree *tree);

} // namespace level_path_tree
} // namespace flow
} // namespace tarrowen
