#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/allocator.h"

namespace tarrowen {

// Scratch memory of the instance merger's jobs: each thread bumps a pointer through its own chain
// of blocks without a lock; nothing is freed one by one, `reset` gives everything back at once.
// The backing allocator, the registry of first blocks and its lock are process-wide (one instance
// at a time; a second construction replaces them).
class ThreadLinearAllocator final : public Allocator {
public:
    enum : u64 { HEADER = 32, BLOCK_SIZE = 0x100020 };
    struct Block {
        u64 used; // offset of the first free byte from the block start
        u64 capacity;
        Block *previous, *next;
    };
    static_assert(sizeof(Block) == HEADER, "the block header is four words");

    ThreadLinearAllocator(Allocator &registry_allocator, Allocator &backing);
    ~ThreadLinearAllocator() override;

    // Makes the calling thread ready to allocate: registers its first block on first use, and
    // moves it back to that block after a reset.
    static void prepare_thread();
    // Frees every overflow block of every thread and empties the first blocks. Only while no
    // thread allocates.
    static void reset();

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *) override { return 0; }
    u64 allocated_size(void *) override { return 0; }

    // The calling thread's blocks (null before its first prepare_thread).
    static Block *thread_first_block();
    static Block *thread_current_block();

    Allocator &registry_allocator;
    Array<Block *> *registry;
};

} // namespace tarrowen
