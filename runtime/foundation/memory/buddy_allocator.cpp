/*
 * Carves one region into power-of-two blocks seen as a binary tree, with a 2-bit state per node
 * and one free list per level; level 0 is the whole tree. Allocation pops a block from the list of
 * the fitting level and splits a larger one when that list is empty. Freeing merges a block with
 * its buddy for as long as the buddy is free too. States and lists must change together, and a
 * block's size is recovered from the states alone.
 */
#include "foundation/memory/buddy_allocator.h"

#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

namespace {

// Free blocks are doubly linked through their first 16 bytes.
struct FreeLinks {
    char *next;
    char *previous;
};

FreeLinks &links_of(char *block) {
    return *reinterpret_cast<FreeLinks *>(block);
}

} // namespace

BuddyAllocator::BuddyAllocator()
    : Allocator(nullptr, 0), leaf_size(0), leaf_count(0), tree_base(nullptr), state_map(nullptr),
      link_limit(nullptr), level_count(0), free_lists{}, used(0), region_size(0) {}

BuddyAllocator::BuddyAllocator(u32 leaf_size_, void *region, u64 region_size_) : BuddyAllocator() {
    u64 leaves = region_size_ / leaf_size_;
    TW_ASSERT(leaf_size_ >= sizeof(FreeLinks) && leaves >= 2,
              "Buddy region of %llu bytes with %u-byte leaves", (unsigned long long)region_size_, leaf_size_);
    leaf_size = leaf_size_;
    region_size = region_size_;
    leaf_count = 1;
    level_count = 1;
    while (leaf_count < leaves) {
        leaf_count *= 2;
        ++level_count;
    }
    char *start = static_cast<char *>(region);
    // With 64-byte leaves, a 640-byte region has 10 leaves, so leaf_count is 16 and the tree
    // starts 384 bytes before the region. The map takes 8 bytes, and (384 + 8 + 63) / 64 = 7
    // leaves are reserved, leaving 9.
    u64 outside = (leaf_count - leaves) * leaf_size;
    tree_base = start - outside;
    state_map = reinterpret_cast<u8 *>(start);
    // A tree of n leaves has 2n - 1 nodes, which at four to the byte fit in n / 2 bytes.
    memset(state_map, 0, leaf_count / 2);
    link_limit = start + leaf_count / 2;

    set_state(0, tree_base, FREE);
    push(0, tree_base);
    // The part of the tree before the region and the state map stay allocated for good.
    u64 reserved_leaves = (outside + leaf_count / 2 + leaf_size - 1) / leaf_size;
    // Leaves come out in address order here, since each split leaves its upper half alone on its
    // list. Calling take directly keeps them out of the used count.
    for (u64 i = 0; i < reserved_leaves; ++i)
        take(level_count - 1);
}

BuddyAllocator::BuddyAllocator(BuddyAllocator &&other) : BuddyAllocator() {
    *this = static_cast<BuddyAllocator &&>(other);
}

BuddyAllocator &BuddyAllocator::operator=(BuddyAllocator &&other) {
    if (this == &other) return *this;
    leaf_size = other.leaf_size;
    leaf_count = other.leaf_count;
    tree_base = other.tree_base;
    state_map = other.state_map;
    link_limit = other.link_limit;
    level_count = other.level_count;
    memcpy(free_lists, other.free_lists, sizeof free_lists);
    used = other.used;
    region_size = other.region_size;

    other.leaf_size = other.leaf_count = other.level_count = 0;
    other.tree_base = other.link_limit = nullptr;
    other.state_map = nullptr;
    memset(other.free_lists, 0, sizeof other.free_lists);
    other.used = other.region_size = 0;
    return *this;
}

u64 BuddyAllocator::node_index(u32 level, char *block) const {
    return (u64(1) << level) - 1 + u64(block - tree_base) / block_size(level);
}

u8 BuddyAllocator::node_state(u32 level, char *block) const {
    u64 i = node_index(level, block);
    return (state_map[i / 4] >> (i % 4 * 2)) & 3;
}

void BuddyAllocator::set_state(u32 level, char *block, u8 state) {
    u64 i = node_index(level, block);
    u8 shift = u8(i % 4 * 2);
    state_map[i / 4] = u8((state_map[i / 4] & ~(3 << shift)) | (state << shift));
}

void BuddyAllocator::push(u32 level, char *block) {
    char *head = free_lists[level];
    // A block below the limit may lie before the region or over the state map, so nothing is
    // written into it. It needs no links: during construction it is alone on its list, and
    // afterwards no free block starts there.
    if (block >= link_limit) links_of(block) = {head, nullptr};
    if (head && head >= link_limit) links_of(head).previous = block;
    free_lists[level] = block;
}

char *BuddyAllocator::pop(u32 level) {
    char *block = free_lists[level];
    if (!block) return nullptr;
    if (block >= link_limit) {
        char *next = links_of(block).next;
        free_lists[level] = next;
        if (next) links_of(next).previous = nullptr;
    } else {
        free_lists[level] = nullptr;
    }
    return block;
}

void BuddyAllocator::unlink(u32 level, char *block) {
    FreeLinks &l = links_of(block);
    if (l.previous)
        links_of(l.previous).next = l.next;
    else
        free_lists[level] = l.next;
    if (l.next) links_of(l.next).previous = l.previous;
}

char *BuddyAllocator::take(u32 level) {
    if (char *block = pop(level)) {
        set_state(level, block, ALLOCATED);
        return block;
    }
    if (level == 0) return nullptr;
    char *parent = take(level - 1);
    if (!parent) return nullptr;
    set_state(level - 1, parent, SPLIT);
    char *upper = parent + block_size(level);
    set_state(level, upper, FREE);
    push(level, upper);
    set_state(level, parent, ALLOCATED);
    return parent;
}

u32 BuddyAllocator::level_of(char *block) const {
    // A block shares its address with its first descendants, so the search climbs from the leaves
    // and stops at the deepest node in use. This relies on merges resetting both halves to
    // NOT_A_BLOCK.
    u32 level = level_count - 1;
    while (level > 0 && node_state(level, block) == NOT_A_BLOCK)
        --level;
    return level;
}

MemoryBlock BuddyAllocator::allocate(u64 size, u32) {
    if (size > block_size(0)) return {nullptr, 0};
    u32 level = level_count - 1;
    // Finds the smallest block that holds the request: 100 bytes over 64-byte leaves take 128.
    while (block_size(level) < size)
        --level;
    char *block = take(level);
    if (!block) return {nullptr, 0};
    used += block_size(level);
    return {block, block_size(level)};
}

u64 BuddyAllocator::deallocate(void *p) {
    if (!p) return 0;
    char *block = static_cast<char *>(p);
    u32 level = level_of(block);
    u64 size = block_size(level);
    used -= size;

    set_state(level, block, FREE);
    push(level, block);
    while (level > 0) {
        u64 bs = block_size(level);
        char *buddy = (u64(block - tree_base) / bs) % 2 ? block - bs : block + bs;
        // A SPLIT buddy still has some part in use, so merging stops there. The reserved leaves
        // stop it before the root.
        if (node_state(level, buddy) != FREE) break;
        unlink(level, block);
        unlink(level, buddy);
        set_state(level, block, NOT_A_BLOCK);
        set_state(level, buddy, NOT_A_BLOCK);
        block = block < buddy ? block : buddy;
        --level;
        set_state(level, block, FREE);
        push(level, block);
    }
    return size;
}

u64 BuddyAllocator::allocated_size(void *p) {
    return block_size(level_of(static_cast<char *>(p)));
}

} // namespace tarrowen
