#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// A buddy allocator over one region its owner supplies. The tree of power-of-two blocks is placed
// so that its end meets the region's end; the part of the tree before the region, plus the state
// map at the region's start, is taken for good at construction. Not locked: the owner serialises.
class BuddyAllocator : public Allocator {
public:
    enum { MAX_LEVELS = 32 };
    enum : u8 { NOT_A_BLOCK = 0, SPLIT = 1, FREE = 2, ALLOCATED = 3 };

    BuddyAllocator();
    BuddyAllocator(u32 leaf_size, void *region, u64 region_size);
    BuddyAllocator(BuddyAllocator &&other);
    BuddyAllocator &operator=(BuddyAllocator &&other);

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override { return region_size; }
    u64 used_size() override { return used; }

    u64 block_size(u32 level) const { return (u64(leaf_size) * leaf_count) >> level; }
    u8 node_state(u32 level, char *block) const;

    u32 leaf_size;
    u32 leaf_count; // a power of two
    char *tree_base;
    u8 *state_map;    // 2 bits per node
    char *link_limit; // free-list links are written only at or above it
    u32 level_count;
    char *free_lists[MAX_LEVELS];
    u64 used;
    u64 region_size;

private:
    u64 node_index(u32 level, char *block) const;
    void set_state(u32 level, char *block, u8 state);
    void push(u32 level, char *block);
    char *pop(u32 level);
    void unlink(u32 level, char *block);
    char *take(u32 level);
    u32 level_of(char *block) const;
};

} // namespace tarrowen
