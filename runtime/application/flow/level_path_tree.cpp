/*
 * Builds, merges and frees trees whose nodes hold their children by value in arrays. Building
 * walks each table entry's key path from the root, adding missing nodes on the way. Payloads stay
 * pointers into the level data, also after a merge, so that data must outlive the use of payloads
 * in every tree that took them.
 */
#include "application/flow/level_path_tree.h"

#include <cstring>

namespace tarrowen {
namespace flow {
namespace level_path_tree {

namespace {

u32 word(const u8 *base, u64 offset) {
    u32 v;
    memcpy(&v, base + offset, 4);
    return v;
}

LevelPathNode *child_with_key(LevelPathNode *n, u64 key) {
    for (LevelPathNode &c : n->children)
        if (c.key == key) return &c;
    return nullptr;
}

void copy_children(LevelPathNode &to, const LevelPathNode &from) {
    for (const LevelPathNode &c : from.children) {
        to.children.push_back(LevelPathNode(to.children.allocator(), c.key, c.value, c.payload));
        copy_children(to.children.back(), c);
    }
}

} // namespace

LevelPathTree *build(Allocator &allocator, u64 root_key, const u8 *level_data, u32 table_offset) {
    LevelPathTree *root = make_new<LevelPathNode>(allocator, allocator, root_key, 0u, nullptr);
    const u32 count = word(level_data, table_offset);
    u64 entry = u64(table_offset) + 4;
    for (u32 i = 0; i < count; ++i) {
        const u32 value = word(level_data, entry), length = word(level_data, entry + 4);
        const u8 *path = level_data + word(level_data, entry + 8);
        const u32 payload = word(level_data, entry + 12);
        LevelPathNode *at = root;
        // A path A, B, C with value 7 finds or adds A and B, new ones with value 0 and no payload,
        // then appends C with 7. Comparing k + 1 keeps a length of 0 from wrapping.
        for (u32 k = 0; k + 1 < length; ++k) {
            u64 key;
            memcpy(&key, path + 8ull * k, 8);
            LevelPathNode *next = child_with_key(at, key);
            if (!next) {
                at->children.push_back(LevelPathNode(allocator, key, 0, nullptr));
                // Taken after the push, which may move the siblings; `at` itself is not in this
                // array and stays put.
                next = &at->children.back();
            }
            at = next;
        }
        if (length) {
            u64 key;
            memcpy(&key, path + 8ull * (length - 1), 8);
            // Appended without a lookup, so entries with the same path become separate siblings.
            at->children.push_back(LevelPathNode(allocator, key, value, level_data + payload));
        }
        entry = word(level_data, entry + 16);
    }
    return root;
}

void merge(LevelPathTree *tree, const LevelPathTree *other) {
    for (const LevelPathNode &c : other->children) {
        LevelPathNode *same = nullptr;
        for (LevelPathNode &t : tree->children)
            if (t.key == c.key && t.value == c.value) {
                same = &t;
                break;
            }
        if (same) {
            // Only the payload changes; the children already under the match stay, and those under
            // `c` are not copied.
            same->payload = c.payload;
            continue;
        }
        tree->children.push_back(LevelPathNode(tree->children.allocator(), c.key, c.value, c.payload));
        copy_children(tree->children.back(), c);
    }
}

void destroy(Allocator &allocator, LevelPathTree *tree) {
    make_delete(allocator, tree);
}

} // namespace level_path_tree
} // namespace flow
} // namespace tarrowen
