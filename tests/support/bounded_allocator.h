#pragma once

// For fuzz targets: a malloc allocator that traps on any single allocation above a limit (an
// allocation the input cannot back) and tracks its live blocks, so that a target can check for
// leaks, and free what a fatal path left behind.
//
// The live blocks form a list through a header in front of each block rather than a set ordered by
// address: addresses shift with whatever else the process allocates (libFuzzer rereads its corpus
// folder on a clock), and an ordered set's coverage would follow them, so two runs of one seed
// would explore different inputs.

#include "foundation/memory/allocator.h"

#include <cstdlib>

namespace tarrowen::test {

class BoundedAllocator : public Allocator {
public:
    explicit BoundedAllocator(u64 limit = ~u64(0)) : Allocator(nullptr, 1), limit(limit) {}
    ~BoundedAllocator() override { free_all(); }
    MemoryBlock allocate(u64 size, u32 alignment) override {
        if (size > limit) __builtin_trap();
        const u64 align = alignment < alignof(Header) ? alignof(Header) : alignment;
        const u64 offset = (sizeof(Header) + align - 1) / align * align;
        void *raw = nullptr;
        if (posix_memalign(&raw, align, offset + (size ? size : 1))) abort();
        u8 *p = static_cast<u8 *>(raw) + offset;
        Header *h = header(p);
        *h = {this, raw, nullptr, first};
        if (first) first->prev = h;
        first = h;
        ++live;
        return {p, size};
    }
    u64 deallocate(void *p) override {
        if (!p) return 0;
        Header *h = header(p);
        if (h->owner != this) __builtin_trap(); // not ours, or freed twice
        h->owner = nullptr;
        (h->prev ? h->prev->next : first) = h->next;
        if (h->next) h->next->prev = h->prev;
        --live;
        free(h->raw);
        return 0;
    }
    u64 allocated_size(void *) override { return 0; }
    void free_all() {
        while (first) {
            Header *h = first;
            first = h->next;
            free(h->raw);
        }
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

    Header *first = nullptr;
};

} // namespace tarrowen::test
