/*
 * Gives each thread its own chain of memory blocks and serves allocations by moving an offset
 * forward in the current block. A thread must call prepare_thread before it allocates, and again
 * after a reset. The registry holds the first block of each thread, and the overflow blocks hang
 * off it through next, which is how reset and the destructor reach the memory of other threads.
 */
#include "d3d11_render_device/d3d_thread_linear_allocator.h"

#include "foundation/thread/mutex.h"

namespace tarrowen {

namespace {

Allocator *linear_backing = nullptr;
Array<ThreadLinearAllocator::Block *> *linear_registry = nullptr;
Mutex linear_registry_lock;
// Raised by each construction: a thread whose blocks belong to an earlier instance starts over.
u64 linear_generation = 0;
thread_local u64 linear_thread_generation = 0;
thread_local ThreadLinearAllocator::Block *linear_first = nullptr;
thread_local ThreadLinearAllocator::Block *linear_current = nullptr;

// The header lives inside the block it describes, so the first free byte lies at offset 32 and not
// 0.
void write_fresh_header(ThreadLinearAllocator::Block *b, u64 capacity,
                        ThreadLinearAllocator::Block *previous) {
    b->used = ThreadLinearAllocator::HEADER;
    b->capacity = capacity;
    b->previous = previous;
    b->next = nullptr;
}

} // namespace

ThreadLinearAllocator::ThreadLinearAllocator(Allocator &registry_allocator_, Allocator &backing)
    : Allocator(nullptr, 0), registry_allocator(registry_allocator_), registry(nullptr) {
    ScopedLock lock(linear_registry_lock);
    linear_backing = &backing;
    ++linear_generation;
    registry = make_new<Array<Block *>>(registry_allocator, registry_allocator);
    linear_registry = registry;
}

ThreadLinearAllocator::~ThreadLinearAllocator() {
    ScopedLock lock(linear_registry_lock);
    if (registry) {
        for (Block *first : *registry) {
            for (Block *b = first->next; b;) {
                Block *next = b->next;
                linear_backing->deallocate(b);
                b = next;
            }
            linear_backing->deallocate(first);
        }
        registry->clear();
        make_delete(registry_allocator, registry);
    }
    // A later construction may have installed its own registry, which has to stay in place.
    if (linear_registry == registry) linear_registry = nullptr;
    registry = nullptr;
}

void ThreadLinearAllocator::prepare_thread() {
    // The old pointers are dropped without freeing, since those blocks were registered with the
    // earlier instance.
    if (linear_thread_generation != linear_generation) linear_first = linear_current = nullptr;
    if (!linear_first) {
        ScopedLock lock(linear_registry_lock);
        linear_thread_generation = linear_generation;
        auto *b = static_cast<Block *>(linear_backing->allocate(BLOCK_SIZE, 4).pointer);
        write_fresh_header(b, BLOCK_SIZE, nullptr);
        Array<Block *> &r = *linear_registry;
        if (r.size() + 1 > r.capacity()) {
            // Computed in 64 bits so that the doubling cannot wrap; the capacity goes from 0 to 10
            // to 30.
            const u64 grown = u64(r.capacity()) * 2 + 10;
            r.reserve(u32(grown > r.size() + 1 ? grown : r.size() + 1));
        }
        r.push_back(b);
        linear_first = linear_current = b;
    }
    // After a reset linear_current may still point to a freed overflow block. The cleared next of
    // the first block is the sign to go back to it.
    if (!linear_first->next) linear_current = linear_first;
}

MemoryBlock ThreadLinearAllocator::allocate(u64 size, u32 alignment) {
    if (alignment == 0) alignment = 1;
    Block *b = linear_current;
    // Reserves the full alignment as the worst case for padding. When the request does not fit,
    // the rest of this block stays unused until the next reset.
    if (alignment + size > b->capacity - b->used) {
        const u64 want = size + HEADER > BLOCK_SIZE ? size + HEADER : u64(BLOCK_SIZE);
        const MemoryBlock m = linear_backing->allocate(want, alignment);
        auto *fresh = static_cast<Block *>(m.pointer);
        write_fresh_header(fresh, m.size ? m.size : want, b);
        b->next = fresh;
        b = fresh;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(b) + b->used;
    // Rounds the address itself, not the offset: with the block at 0x10000 and used at 42,
    // alignment 16 moves 0x1002A to 0x10030, and used grows by 6 plus the size.
    const uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
    b->used += (aligned - start) + size;
    linear_current = b;
    return {reinterpret_cast<void *>(aligned), size};
}

void ThreadLinearAllocator::reset() {
    ScopedLock lock(linear_registry_lock);
    if (!linear_registry) return;
    for (Block *first : *linear_registry) {
        for (Block *b = first->next; b;) {
            Block *next = b->next;
            linear_backing->deallocate(b);
            b = next;
        }
        // The first block is kept for its thread. Clearing next also removes the link to the
        // blocks just freed.
        write_fresh_header(first, BLOCK_SIZE, nullptr);
    }
}

ThreadLinearAllocator::Block *ThreadLinearAllocator::thread_first_block() {
    return linear_first;
}
ThreadLinearAllocator::Block *ThreadLinearAllocator::thread_current_block() {
    return linear_current;
}

} // namespace tarrowen
