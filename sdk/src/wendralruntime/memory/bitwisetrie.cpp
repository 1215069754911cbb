/*
 * Keeps caller-owned nodes in a binary trie and allocates nothing. A node's depth picks the key
 * bit that chooses its child, so all keys under a child share the bits on the path to it, while
 * the node's own key may lie anywhere in that range. Every walk therefore compares the full key at
 * each node before it descends. Insertion, removal and replacement keep the parent links in step
 * with the child slots.
 */
#include "wendralruntime/memory/bitwisetrie.h"

namespace Ostra {

namespace {
u32 Bit(uptr key, int bit) {
    return bit >= 0 ? u32((key >> bit) & 1) : 0;
}

// Changes only the link from above and the replacement's parent; callers settle the children
// first. A null replacement empties the slot.
void Relink(TrieLinks *&root, TrieLinks *node, TrieLinks *replacement) {
    if (!node->parent)
        root = replacement;
    else
        node->parent->child[node->parent->child[1] == node ? 1 : 0] = replacement;
    if (replacement) replacement->parent = node->parent;
}

// The extreme key of a subtree lies on its path that prefers one side, but any node of the path
// may hold it.
TrieLinks *Extreme(TrieLinks *t, TrieKeyOf keyOf, bool largest) {
    TrieLinks *best = t;
    for (; t; t = t->child[largest] ? t->child[largest] : t->child[!largest])
        if (largest ? keyOf(t) > keyOf(best) : keyOf(t) < keyOf(best)) best = t;
    return best;
}

// Keys on the search path can lie on either side of the searched key, so each is a candidate
// beside the best of the subtree the path left behind.
TrieLinks *Bound(TrieLinks *t, uptr key, TrieKeyOf keyOf, bool above) {
    TrieLinks *best = nullptr;
    TrieLinks *beside = nullptr; // the deepest subtree wholly on the wanted side of the key
    for (int bit = 63; t; --bit) {
        const uptr k = keyOf(t);
        if (k == key) return t;
        if ((above ? k > key : k < key) && (!best || (above ? k < keyOf(best) : k > keyOf(best)))) best = t;
        const u32 d = Bit(key, bit);
        // A deeper subtree shares more leading bits with the key, so its keys are nearer and it
        // may overwrite the earlier one.
        if (d == (above ? 0u : 1u) && t->child[above ? 1 : 0]) beside = t->child[above ? 1 : 0];
        t = t->child[d];
    }
    if (beside) {
        TrieLinks *e = Extreme(beside, keyOf, !above);
        if (!best || (above ? keyOf(e) < keyOf(best) : keyOf(e) > keyOf(best))) best = e;
    }
    return best;
}

void VisitAll(TrieLinks *t, void (*visit)(TrieLinks *, void *), void *context) {
    for (; t; t = t->child[1]) {
        if (t->child[0]) VisitAll(t->child[0], visit, context);
        visit(t, context);
    }
}
} // namespace

// The child links are cleared even when the key turns out to be taken, so the node must not
// already be in a trie.
TrieLinks *TrieInsert(TrieLinks *&root, TrieLinks *node, TrieKeyOf keyOf) {
    node->child[0] = node->child[1] = nullptr;
    const uptr key = keyOf(node);
    if (!root) {
        root = node;
        node->parent = nullptr;
        return nullptr;
    }
    TrieLinks *t = root;
    for (int bit = 63;; --bit) {
        if (keyOf(t) == key) return t;
        TrieLinks *&slot = t->child[Bit(key, bit)];
        if (!slot) {
            slot = node;
            node->parent = t;
            return nullptr;
        }
        t = slot;
    }
}

// Any leaf below the node shares the bits that lead to it, so it can move up without breaking a
// lookup.
void TrieRemove(TrieLinks *&root, TrieLinks *node) {
    TrieLinks *r = node->child[1] ? node->child[1] : node->child[0];
    if (r) { // the deepest rightmost leaf below takes the node's place
        while (r->child[1] || r->child[0])
            r = r->child[1] ? r->child[1] : r->child[0];
        // Must come before the children are copied: when the leaf is the node's direct child, this
        // clears that slot, and the leaf does not become its own child.
        r->parent->child[r->parent->child[1] == r ? 1 : 0] = nullptr;
        r->child[0] = node->child[0];
        r->child[1] = node->child[1];
        for (TrieLinks *c : r->child)
            if (c) c->parent = r;
    }
    Relink(root, node, r);
}

void TrieReplace(TrieLinks *&root, TrieLinks *node, TrieLinks *replacement) {
    replacement->child[0] = node->child[0];
    replacement->child[1] = node->child[1];
    for (TrieLinks *c : replacement->child)
        if (c) c->parent = replacement;
    Relink(root, node, replacement);
}

TrieLinks *TrieFind(TrieLinks *t, uptr key, TrieKeyOf keyOf) {
    for (int bit = 63; t; --bit) {
        if (keyOf(t) == key) return t;
        t = t->child[Bit(key, bit)];
    }
    return nullptr;
}

TrieLinks *TrieCeiling(TrieLinks *root, uptr key, TrieKeyOf keyOf) {
    return Bound(root, key, keyOf, true);
}

TrieLinks *TrieFloor(TrieLinks *root, uptr key, TrieKeyOf keyOf) {
    return Bound(root, key, keyOf, false);
}

void TrieVisit(TrieLinks *root, void (*visit)(TrieLinks *, void *), void *context) {
    VisitAll(root, visit, context);
}

} // namespace Ostra
