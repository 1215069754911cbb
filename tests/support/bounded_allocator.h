#pragma once

// For fuzz targets: a malloc allocator that traps on any single allocation above a limit (an
// allocation the input cannot back) and tracks its live blocks, so that a target can check for
// leaks, and free what a fatal path left behind.
//
// The live blocks form a ring through a header in front of each block, with no branch on where a
// block sits in it, rather than a set ordered by address: addresses and the order of frees may
// differ between runs of one seed (the heap shifts with whatever else the process allocates; a
// script collector frees in an order a random hash sets), and coverage that followed them would
// make two runs explore different inputs.

#include "foundation/memory/allocator.h"

#include <cstdlib>

namespace tarrowen::test {

class BoundedAllocator : public Allocator {
public:
    explicit BoundedAllocator(u64 limit = ~u64(0)) : Allocator(nullptr, 1), limit(limit) {
        ring.prev = ring.next = &ring;
    }
    ~BoundedAllocator() override { free_all(); }
    MemoryBlock allocate(u64 size, u32 alignment) override {
        if (size > limit) __builtin_trap();
        const u64 align = alignment < alignof(Header) ? alignof(Header) : alignment;
        const u64 offset = (sizeof(Header) + align - 1) / align * align;
        void *raw = nullptr;
        if (posix_memalign(&raw, align, offset + (size ? size : 1))) abort();
        u8 *p = static_cast<u8 *>(raw) + offset;
        Header *h = header(p);
        *h = {this, raw, &ring, ring.next};
        ring.next->prev = h;
        ring.next = h;
        ++live;
        return {p, size};
    }
    u64 deallocate(void *p) override {
        if (!p) return 0;
        Header *h = header(p);
        if (h->owner != this) __builtin_trap(); // not ours, or freed twice
        h->owner = nullptr;
        h->prev->next = h->next;
        h->next->prev = h->prev;
        --live;
        free(h->raw);
        return 0;
    }
    u64 allocated_size(void *) override { return 0; }
    void free_all() {
        for (Header *h = ring.next; h != &ring;) {
            Header *next = h->next;
            free(h->raw);
            h = next;
        }
        ring.prev = ring.next = &ring;
        live = 0;
    }

    u64 limit;
    long live = 0;

private:
    struct Header {
        BoundedAllocator *owner;
        void *raw;
        Header *prev, *next;
    };
    static Header *header(void *p) { return static_cast<Header *>(p) - 1; }

    Header ring = {}; // the list's ends meet here
};

} // namespace tarrowen::test
