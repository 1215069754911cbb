/*
 * Serves scratch requests that are given back together when the allocator is destroyed. A pool
 * frame is opened by the first request that needs one; the buffered kind first moves a cursor
 * through its own buffer and hands what does not fit to `overflow`, so its frame often stays
 * unopened.
 */
#include "foundation/memory/temp_allocator.h"

#include "foundation/collection/array.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_memory_pool.h"

namespace tarrowen {

TempAllocator::TempAllocator()
    : Allocator(nullptr, 0), pool(&memory_globals::temp_memory_pool()), frame(TEMP_NO_FRAME) {}

TempAllocator::~TempAllocator() {
    if (frame != TEMP_NO_FRAME) pool->end_frame(frame);
}

MemoryBlock TempAllocator::allocate(u64 size, u32 alignment) {
    if (frame == TEMP_NO_FRAME) frame = pool->begin_frame();
    return {pool->allocate(size, alignment, frame), 0};
}

void TempAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(pool->backing);
}

// The derived class's storage is not constructed yet here, so its address is kept and nothing is
// read or written.
BufferedTempAllocator::BufferedTempAllocator(char *buffer_, u64 capacity_)
    : Allocator(nullptr, 0), buffer(buffer_), capacity(capacity_), cursor(buffer_) {}

MemoryBlock BufferedTempAllocator::allocate(u64 size, u32 alignment) {
    if (alignment < 4) alignment = 4;
    // The cursor stays aligned even when the request then goes to the pool.
    cursor = reinterpret_cast<char *>((u64(cursor) + alignment - 1) & ~u64(alignment - 1));
    // With 200 of 256 bytes used, a request for 100 goes to the pool, while a later one for 40
    // still fits here.
    if (u64(cursor - buffer) + size <= capacity) {
        char *p = cursor;
        cursor += size;
        return {p, 0};
    }
    return overflow.allocate(size, alignment);
}

} // namespace tarrowen
