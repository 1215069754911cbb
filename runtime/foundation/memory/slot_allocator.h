#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// Small blocks (up to 1024 bytes) from 32 size classes of fixed-size slots. Pages from the backing
// allocator are cut into 16 KiB blocks, each serving one class; the header at the end of a block is
// found from any slot's address, so freeing is O(1). Memory goes back with hysteresis, so that
// allocate-then-free-all cycles stay in user space: a class keeps its last block when it empties
// (other empty blocks return to a shared pool), and up to EMPTY_PAGE_LIMIT pages whose blocks are
// all in the pool stay held; a page past that goes back to the backing allocator at once, and
// `trim` gives back everything empty. Not thread-safe: the generic allocator above serialises the
// calls.
class SlotAllocator : public Allocator {
public:
    enum : u32 {
        BLOCK_SIZE = 16384,
        BLOCK_HEADER_SIZE = 80,
        BLOCK_CAPACITY = BLOCK_SIZE - BLOCK_HEADER_SIZE,
        CLASS_COUNT = 32,
        MAX_SLOT_SIZE = 1024,
        EMPTY_PAGE_LIMIT = 4,
    };

    struct Block; // the header in the last bytes of each block

    struct SizeClass {
        u32 slot_size;
        u32 live_slots;
        u32 total_slots;    // slots of all its blocks
        Block *blocks;      // all its blocks
        Block *free_blocks; // its blocks with at least one free slot
    };

    // `backing` must hand out blocks aligned to the page size (a page allocator does).
    SlotAllocator(const char *name, Allocator &backing, u32 page_size);
    // Gives back the empty pages; pages with live slots stay with the backing allocator.
    ~SlotAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    // The first class whose slots hold `size` bytes at `alignment`; CLASS_COUNT when none does.
    u32 class_index(u64 size, u32 alignment) const;
    // A slot of class `index`.
    void *allocate_slot(u32 index) { return take_slot(classes[index]); }
    // The class of a live slot, read from its block's header (whose first word is the class).
    u32 class_of(const void *p) const {
        u64 block_end = (u64(p) & ~u64(BLOCK_SIZE - 1)) + BLOCK_SIZE;
        return u32(*reinterpret_cast<const SizeClass *const *>(block_end - BLOCK_HEADER_SIZE) - classes);
    }
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override { return u64(pages_held) * page_size; }
    u64 used_size() override;
    void append_backing_allocators(Array<Allocator *> &out) override;

    // Returns every empty block to the pool and every page without a live slot to the backing
    // allocator.
    void trim();

    u32 page_size;
    u32 block_size;
    Allocator *backing;
    SizeClass classes[CLASS_COUNT];
    i32 class_count;
    u32 pages_held;
    u32 empty_pages;     // held pages with no block given to a class
    Block *spare_blocks; // blocks not given to any class

private:
    void *take_slot(SizeClass &c);
    void give_block(SizeClass &c);
    void release_block(SizeClass &c, Block *b);
    void release_page(char *page);
    u32 *page_counter(void *p) const;
};

namespace slot_class_detail {

constexpr u32 SLOT_SIZES[SlotAllocator::CLASS_COUNT] = {8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                                                        64,  72,  80,  96,  112, 128, 144, 160, 192, 224, 256,
                                                        288, 320, 384, 448, 512, 576, 640, 768, 896, 1024};

// The first class whose slots hold a request, indexed by the request size in 4-byte steps.
struct ClassTable {
    u8 first[SlotAllocator::MAX_SLOT_SIZE / 4 + 1];
    constexpr ClassTable() : first() {
        u32 c = 0;
        for (u32 i = 0; i <= SlotAllocator::MAX_SLOT_SIZE / 4; ++i) {
            while (SLOT_SIZES[c] < i * 4)
                ++c;
            first[i] = u8(c);
        }
    }
};
inline constexpr ClassTable CLASS_TABLE;

} // namespace slot_class_detail

// Inline: the default allocator asks it on every small request.
inline u32 SlotAllocator::class_index(u64 size, u32 alignment) const {
    if (size > MAX_SLOT_SIZE) return CLASS_COUNT;
    // Slots sit at multiples of their size from a 16 KiB boundary, so a slot size that is a
    // multiple of the alignment gives aligned slots.
    u32 mask = alignment ? alignment - 1 : 0;
    // The sizes are read from the constant table: `classes` shares lines with the counts every
    // slot taken or freed rewrites.
    u32 i = slot_class_detail::CLASS_TABLE.first[(size + 3) >> 2];
    while (i < CLASS_COUNT && (slot_class_detail::SLOT_SIZES[i] & mask) != 0)
        ++i;
    return i;
}

} // namespace tarrowen
