#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// The links of a node of a bitwise trie keyed from the top bit down, in which every node holds a
// key (not only the leaves). Keys are unique; owners that keep equal keys hang them in rings of
// their own. Lookups take at most 64 steps.
struct TrieLinks {
    TrieLinks *parent;
    TrieLinks *child[2];
};

using TrieKeyOf = uptr (*)(const TrieLinks *links);

// Null when inserted; the node that already holds the key otherwise (nothing inserted).
TrieLinks *TrieInsert(TrieLinks *&root, TrieLinks *node, TrieKeyOf keyOf);
void TrieRemove(TrieLinks *&root, TrieLinks *node);
// The replacement takes the node's place (same key).
void TrieReplace(TrieLinks *&root, TrieLinks *node, TrieLinks *replacement);
TrieLinks *TrieFind(TrieLinks *root, uptr key, TrieKeyOf keyOf);
// The node of the smallest key at or above, or of the largest key at or below; null when none.
TrieLinks *TrieCeiling(TrieLinks *root, uptr key, TrieKeyOf keyOf);
TrieLinks *TrieFloor(TrieLinks *root, uptr key, TrieKeyOf keyOf);
// Every node: a node's first subtree, the node, then its second subtree. The visit must not change
// the trie.
void TrieVisit(TrieLinks *root, void (*visit)(TrieLinks *node, void *context), void *context);

} // namespace Ostra
