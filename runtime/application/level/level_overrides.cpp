/*
 * Builds the tree of unit overrides that a level passes down to the levels nested in it. A level
 * first reads its own table into a tree and then merges the enclosing level's sub-tree over it.
 * With A containing B containing C, a value that A sets for a unit in C thus replaces the one set
 * by B.
 */
#include "application/level/level_overrides.h"

#include "application/level/level_resource.h"

namespace tarrowen {
namespace level_overrides {

namespace {

// Adding children through this lookup keeps the ids among siblings unique, so child can stop at
// the first match.
LevelOverrideNode *child_or_new(Allocator &a, LevelOverrideNode *node, u64 id) {
    for (LevelOverrideNode *c : node->children)
        if (c->id == id) return c;
    node->children.push_back(make_new<LevelOverrideNode>(a, a, id));
    return node->children.back();
}

void merge(Allocator &a, LevelOverrideNode *into, const LevelOverrideNode *from) {
    // Only the pointer to the value is copied: the `from` nodes may go afterwards, but the block
    // holding the value has to outlive the merged tree.
    for (const LevelOverride &r : from->records) {
        LevelOverride *same = nullptr;
        for (LevelOverride &o : into->records)
            if (o.unit_id == r.unit_id && o.kind == r.kind) same = &o;
        if (same)
            same->value = r.value;
        else
            into->records.push_back(r);
    }
    for (const LevelOverrideNode *c : from->children)
        merge(a, child_or_new(a, into, c->id), c);
}

} // namespace

LevelOverrideNode *build(Allocator &a, const void *block, u64 id, const LevelOverrideNode *parent) {
    LevelOverrideNode *root = make_new<LevelOverrideNode>(a, a, id);
    if (const u32 table = level_resource::header(block).nested_overrides) {
        // The load checked the chain for its count's entries.
        const u32 count = level_resource::word(block, table);
        u32 entry = table + 4;
        for (u32 i = 0; i < count; ++i) {
            const u32 kind = level_resource::word(block, entry),
                      length = level_resource::word(block, entry + 4);
            const u8 *path = level_resource::at<u8>(block, level_resource::word(block, entry + 8));
            LevelOverrideNode *node = root;
            u64 step;
            // The ids before the last lead through nested levels and the last one names the unit.
            // A path B, C, U puts the record for U on the node root/B/C; a path of one id puts it
            // on the root.
            for (u32 k = 0; k + 1 < length; ++k) {
                memcpy(&step, path + 8 * k, 8);
                node = child_or_new(a, node, step);
            }
            memcpy(&step, path + 8 * (length - 1), 8);
            node->records.push_back(
                {step, kind, level_resource::at<u8>(block, level_resource::word(block, entry + 12))});
            entry = level_resource::word(block, entry + 16);
        }
    }
    // Has to follow the level's own table, because the later value replaces the earlier.
    if (parent) merge(a, root, parent);
    return root;
}

void destroy(Allocator &a, LevelOverrideNode *node) {
    if (!node) return;
    for (LevelOverrideNode *c : node->children)
        destroy(a, c);
    make_delete(a, node);
}

const LevelOverrideNode *child(const LevelOverrideNode *node, u64 id) {
    for (const LevelOverrideNode *c : node->children)
        if (c->id == id) return c;
    // build accepts this null as its parent: the enclosing level then overrides nothing there.
    return nullptr;
}

} // namespace level_overrides
} // namespace tarrowen
