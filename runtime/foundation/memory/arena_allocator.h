#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// A bump allocator over chunks taken from a backing allocator. Blocks are released all at once by
// `reset` or destruction; only the most recent block can be given back on its own.
// Each chunk starts with a 16-byte header {next chunk, chunk size}; each block is preceded by its
// size in 8 bytes.
class ArenaAllocator : public Allocator {
public:
    ArenaAllocator(const char *name, u32 thread_safety, Allocator &backing, u64 chunk_size, u32 lock_flag);
    ~ArenaAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override;
    u64 total_size() override { return reserved; }
    u64 used_size() override { return used; }
    void append_backing_allocators(Array<Allocator *> &out) override;
    bool is_temporary() override { return true; }

    // Returns every chunk to the backing allocator.
    void reset();

    Allocator *backing;
    u64 chunk_size;
    char *first;
    char *current;
    char *cursor;
    u64 remaining;
    u64 used;     // blocks with their headers and alignment gaps, plus 16 per chunk started
    u64 reserved; // sizes of the chunks obtained
    u32 lock_flag;
    os::CriticalSection *lock_pointer;
    os::CriticalSection critical_section;

private:
    void take_chunk(u64 need);
    void release_chunks();
};

} // namespace tarrowen
