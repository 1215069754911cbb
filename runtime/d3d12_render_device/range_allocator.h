#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// Units [offset, offset + size) of one page; {0, 0, 0} is nothing.
struct Range {
    u32 page = 0, offset = 0, size = 0;
    bool empty() const { return page == 0 && offset == 0 && size == 0; }
};

// Owner of the pages a range allocator carves (a buffer pool, a descriptor heap, a texture heap
// pool). The first two operations are the owner's own allocate and free.
class RangePageProvider {
public:
    virtual ~RangePageProvider() = default;
    virtual void allocate(Range &out, u32 count) = 0;
    virtual void free(const Range &range) = 0;
    // A new page of at least `count` units; its index.
    virtual u32 add_page(u32 count) = 0;
    // The page has become entirely free; false when the provider keeps its pages, and the
    // allocator then keeps the page's free block.
    virtual bool release_page(u32 page) = 0;
    virtual u32 page_units(u32 page) = 0;
};

// Best fit over one list of free blocks of all pages; asks the provider for a page when nothing
// fits and gives a page back once a merge leaves it entirely free. Not locked: the owner locks.
class RangeAllocator {
public:
    enum : u32 { NONE = 0xFFFFFFFFu };
    struct Block {
        u32 page, offset, size, index, next, previous;
    };

    RangeAllocator(RangePageProvider &provider, Allocator &allocator);
    virtual ~RangeAllocator() = default;

    virtual void allocate(Range &out, u32 count);
    virtual void free(const Range &range);

    RangePageProvider *provider;
    u32 head = NONE, tail = NONE;
    Array<Block> blocks;
    Array<u32> spare;

private:
    u32 new_block(u32 page, u32 offset, u32 size);
    void unlink(u32 index);
    void insert_before(u32 index, u32 before);
    void append(u32 index);
};

} // namespace tarrowen
