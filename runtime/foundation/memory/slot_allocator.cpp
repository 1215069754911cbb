#include "foundation/memory/slot_allocator.h"

#include "foundation/collection/array.h"
#include "foundation/utility/assert.h"

#include <cstddef>
#include <cstring>

namespace tarrowen {

struct SlotAllocator::Block {
    struct InUse {
        SizeClass *owner;
        u32 slot_size;
        u32 slot_count;
    };
    struct Spare {
        Block *previous;
        Block *next;
    };
    // A block on the spare list keeps that list's links in the words of its owner and sizes.
    union {
        InUse use;
        Spare spare;
    };
    u32 free_slots;
    u32 padding;
    char *next_unused; // next never-used slot
    void *freed;       // freed slots, linked through their first 8 bytes
    Block *previous, *next;
    Block *previous_free, *next_free;
    u64 page_counter; // the last block's holds the page's count of blocks given to classes
};
static_assert(sizeof(SlotAllocator::Block) == SlotAllocator::BLOCK_HEADER_SIZE);
static_assert(offsetof(SlotAllocator::Block, use) == 0, "class_of reads the owner from the first word");

namespace {

SlotAllocator::Block *header_of(void *p) {
    u64 block_end = (u64(p) & ~u64(SlotAllocator::BLOCK_SIZE - 1)) + SlotAllocator::BLOCK_SIZE;
    return reinterpret_cast<SlotAllocator::Block *>(block_end - SlotAllocator::BLOCK_HEADER_SIZE);
}

char *block_start(SlotAllocator::Block *b) {
    return reinterpret_cast<char *>(b) + SlotAllocator::BLOCK_HEADER_SIZE - SlotAllocator::BLOCK_SIZE;
}

// Slots of 12, 20 ... bytes are only 4-byte aligned: the free links are copied, not loaded.
void *load_link(void *slot) {
    void *link;
    memcpy(&link, slot, sizeof link);
    return link;
}

void push_spare(SlotAllocator::Block *&head, SlotAllocator::Block *b) {
    b->spare.previous = nullptr;
    b->spare.next = head;
    if (head) head->spare.previous = b;
    head = b;
}

void unlink_spare(SlotAllocator::Block *&head, SlotAllocator::Block *b) {
    if (b->spare.previous)
        b->spare.previous->spare.next = b->spare.next;
    else
        head = b->spare.next;
    if (b->spare.next) b->spare.next->spare.previous = b->spare.previous;
}

} // namespace

SlotAllocator::SlotAllocator(const char *name_, Allocator &backing_, u32 page_size_)
    : Allocator(name_, 0), page_size(page_size_), block_size(BLOCK_SIZE), backing(&backing_), classes(),
      class_count(CLASS_COUNT), pages_held(0), empty_pages(0), spare_blocks(nullptr) {
    // A backing allocator that rounds pages up gets whole blocks of the larger size used.
    MemoryBlock probe = backing->allocate(page_size, 4);
    if (probe.size > page_size) page_size = u32((probe.size + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE);
    backing->deallocate(probe.pointer);
    for (u32 i = 0; i < CLASS_COUNT; ++i)
        classes[i].slot_size = slot_class_detail::SLOT_SIZES[i];
}

SlotAllocator::~SlotAllocator() {
    trim();
}

MemoryBlock SlotAllocator::allocate(u64 size, u32 alignment) {
    u32 i = class_index(size, alignment);
    if (i < CLASS_COUNT) return {take_slot(classes[i]), classes[i].slot_size};
    out_of_memory(__FILE__, __LINE__, "tarrowen::SlotAllocator::alloc",
                  "SlotAllocator `%s` failed allocating %u bytes, total %u", name ? name : "unknown",
                  u32(size), u32(total_size()));
}

void *SlotAllocator::take_slot(SizeClass &c) {
    if (!c.free_blocks) give_block(c);
    Block *b = c.free_blocks;
    ++c.live_slots;
    if (--b->free_slots == 0) {
        c.free_blocks = b->next_free;
        if (c.free_blocks) c.free_blocks->previous_free = nullptr;
    }
    if (void *slot = b->freed) {
        b->freed = load_link(slot);
        return slot;
    }
    void *slot = b->next_unused;
    b->next_unused += c.slot_size;
    return slot;
}

void SlotAllocator::give_block(SizeClass &c) {
    if (!spare_blocks) {
        ++pages_held;
        char *page = static_cast<char *>(backing->allocate(page_size, page_size).pointer);
        TW_ASSERT(page && u64(page) % page_size == 0,
                  "SlotAllocator `%s` got a page that is not aligned to %u", name ? name : "unknown",
                  page_size);
        *page_counter(page) = 0;
        ++empty_pages;
        // Pushed in address order, so the highest block is taken first.
        for (u32 offset = 0; offset + BLOCK_SIZE <= page_size; offset += BLOCK_SIZE)
            push_spare(spare_blocks, header_of(page + offset));
    }
    Block *b = spare_blocks;
    unlink_spare(spare_blocks, b);

    u32 count = BLOCK_CAPACITY / c.slot_size;
    b->use = {&c, c.slot_size, count};
    b->free_slots = count;
    b->next_unused = block_start(b);
    b->freed = nullptr;
    b->previous = nullptr;
    b->next = c.blocks;
    if (c.blocks) c.blocks->previous = b;
    c.blocks = b;
    b->previous_free = nullptr;
    b->next_free = c.free_blocks;
    if (c.free_blocks) c.free_blocks->previous_free = b;
    c.free_blocks = b;
    c.total_slots += count;
    if ((*page_counter(b))++ == 0) --empty_pages;
}

u64 SlotAllocator::deallocate(void *p) {
    if (!p) return 0;
    Block *b = header_of(p);
    SizeClass &c = *b->use.owner;
    memcpy(p, &b->freed, sizeof b->freed);
    b->freed = p;
    --c.live_slots;
    if (++b->free_slots == 1) {
        b->previous_free = nullptr;
        b->next_free = c.free_blocks;
        if (c.free_blocks) c.free_blocks->previous_free = b;
        c.free_blocks = b;
    }
    u32 slot_size = b->use.slot_size;
    // A class keeps its last block: a scope that frees all it took does not give the block back.
    if (b->free_slots == b->use.slot_count && (b != c.blocks || b->next)) release_block(c, b);
    return slot_size;
}

void SlotAllocator::release_block(SizeClass &c, Block *b) {
    c.total_slots -= b->use.slot_count;
    if (b->previous)
        b->previous->next = b->next;
    else
        c.blocks = b->next;
    if (b->next) b->next->previous = b->previous;
    if (b->previous_free)
        b->previous_free->next_free = b->next_free;
    else
        c.free_blocks = b->next_free;
    if (b->next_free) b->next_free->previous_free = b->previous_free;
    push_spare(spare_blocks, b);

    if (--*page_counter(b)) return;
    // A few empty pages stay for the next blocks; past that, the page goes at once.
    if (empty_pages < EMPTY_PAGE_LIMIT) {
        ++empty_pages;
        return;
    }
    release_page(reinterpret_cast<char *>(page_counter(b)) + 8 - page_size);
}

// The page has no block given to a class: all of them are in the pool.
void SlotAllocator::release_page(char *page) {
    --pages_held;
    for (u32 offset = 0; offset + BLOCK_SIZE <= page_size; offset += BLOCK_SIZE)
        unlink_spare(spare_blocks, header_of(page + offset));
    backing->deallocate(page);
}

void SlotAllocator::trim() {
    for (SizeClass &c : classes)
        for (Block *b = c.blocks; b;) {
            Block *next = b->next;
            if (b->free_slots == b->use.slot_count) release_block(c, b);
            b = next;
        }
    // Pages are released from the head of the pool; releasing one unlinks all its blocks.
    for (Block *b = spare_blocks; b;) {
        if (*page_counter(b)) {
            b = b->spare.next;
            continue;
        }
        --empty_pages;
        release_page(reinterpret_cast<char *>(page_counter(b)) + 8 - page_size);
        b = spare_blocks;
    }
}

u64 SlotAllocator::allocated_size(void *p) {
    return p ? header_of(p)->use.slot_size : 0;
}

u64 SlotAllocator::used_size() {
    u64 used = 0;
    for (const SizeClass &c : classes)
        for (const Block *b = c.blocks; b; b = b->next)
            used += u64(b->use.slot_count - b->free_slots) * c.slot_size;
    return used;
}

void SlotAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(backing);
}

u32 *SlotAllocator::page_counter(void *p) const {
    u64 page_end = u64(p) - u64(p) % page_size + page_size;
    return reinterpret_cast<u32 *>(page_end - 8);
}

} // namespace tarrowen
