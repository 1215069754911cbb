#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// One override of a unit of a level: kind 1 material, 2 position, 3 rotation, 4 scale; the value
// lies in the level block that set it.
struct LevelOverride {
    u64 unit_id;
    u32 kind;
    const u8 *value;
};

// The overrides of one level, by the path of nested level ids below it.
struct LevelOverrideNode {
    explicit LevelOverrideNode(Allocator &a, u64 id) : id(id), children(a), records(a) {}
    u64 id;
    Array<LevelOverrideNode *> children;
    Array<LevelOverride> records;
};

namespace level_overrides {

// The table of the block's nested-level overrides under `id`; with `parent` (the enclosing
// level's node for this level) its overrides replace those of the same unit and kind, or are
// added: the enclosing level's win. Sub-nodes merge the same way.
LevelOverrideNode *build(Allocator &a, const void *block, u64 id, const LevelOverrideNode *parent);
void destroy(Allocator &a, LevelOverrideNode *node);
// The sub-node of the id, or null.
const LevelOverrideNode *child(const LevelOverrideNode *node, u64 id);

} // namespace level_overrides
} // namespace tarrowen
