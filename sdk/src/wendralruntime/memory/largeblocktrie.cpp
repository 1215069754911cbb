/*
 * Keeps large-block headers in a binary trie linked through the headers themselves, so it needs no
 * memory of its own. Address bits, highest first, choose the child at each step, and a header may
 * sit at any depth along its path. Insertion takes the first empty slot, removal moves a leaf up
 * into the hole, and lookup returns the lowest header at or above an address.
 */
#include "wendralruntime/memory/largeblocktrie.h"

namespace Ostra {

void LargeBlockHeader::SetOwner(MemoryHeap *heap, uptr a) {
    uptr code = a <= 4 ? 0 : a == 8 ? 1 : a == 16 ? 2 : 3;
    ownerWord = uptr(heap) | code;
    if (code == 3) alignment = a;
}

uptr LargeBlockHeader::GetAlignment() const {
    switch (ownerWord & 3) {
    case 0:
        return 4;
    case 1:
        return 8;
    case 2:
        return 16;
    default:
        return alignment;
    }
}

// Marks the top node: this parent is compared but never followed, as it points at the root
// variable and not at a header.
static LargeBlockHeader *RootAsParent(LargeBlockHeader **root) {
    return reinterpret_cast<LargeBlockHeader *>(root);
}

void InsertLargeBlock(LargeBlockHeader **root, LargeBlockHeader *h) {
    h->child[0] = h->child[1] = nullptr;
    if (!*root) {
        *root = h;
        h->parent = RootAsParent(root);
        return;
    }
    uptr key = uptr(h);
    LargeBlockHeader *node = *root;
    while (node != h) {
        LargeBlockHeader *&slot = node->child[key >> 63];
        if (!slot) {
            slot = h;
            h->parent = node;
            return;
        }
        node = slot;
        key <<= 1;
    }
}

void RemoveLargeBlock(LargeBlockHeader **root, LargeBlockHeader *h) {
    LargeBlockHeader *leaf = nullptr;
    if (h->child[0] || h->child[1]) {
        // Any leaf below h fits in its place, as it shares the address bits that lead there.
        leaf = h->child[1] ? h->child[1] : h->child[0];
        while (leaf->child[0] || leaf->child[1])
            leaf = leaf->child[1] ? leaf->child[1] : leaf->child[0];
        // Detached before h's children are copied: a leaf directly under h would otherwise become
        // its own child.
        LargeBlockHeader *p = leaf->parent;
        p->child[p->child[1] == leaf ? 1 : 0] = nullptr;
    }
    if (h->parent == RootAsParent(root)) {
        *root = leaf;
    } else {
        LargeBlockHeader *p = h->parent;
        p->child[p->child[1] == h ? 1 : 0] = leaf;
    }
    if (leaf) {
        leaf->parent = h->parent;
        for (int i = 0; i < 2; ++i) {
            leaf->child[i] = h->child[i];
            if (leaf->child[i]) leaf->child[i]->parent = leaf;
        }
    }
    h->parent = h->child[0] = h->child[1] = nullptr;
}

// Smallest node of a subtree: children for bit 0 hold smaller keys than those for bit 1, but
// each node's own key may lie anywhere within its subtree's range.
static LargeBlockHeader *SubtreeMin(LargeBlockHeader *node) {
    LargeBlockHeader *best = node;
    while (node) {
        if (node < best) best = node;
        node = node->child[0] ? node->child[0] : node->child[1];
    }
    return best;
}

LargeBlockHeader *FindLargeBlock(LargeBlockHeader *root, uptr address) {
    LargeBlockHeader *best = nullptr;
    LargeBlockHeader *above = nullptr; // deepest subtree whose keys all exceed the address
    uptr key = address;
    for (LargeBlockHeader *node = root; node; key <<= 1) {
        if (uptr(node) >= address && (!best || node < best)) best = node;
        const uptr bit = key >> 63;
        // A deeper find replaces it: it shares more leading bits with the address, so its keys are
        // smaller.
        if (bit == 0 && node->child[1]) above = node->child[1];
        node = node->child[bit];
    }
    if (above) {
        LargeBlockHeader *m = SubtreeMin(above);
        if (!best || m < best) best = m;
    }
    return best;
}

} // namespace Ostra
