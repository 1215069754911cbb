#include "foundation/memory/arena_allocator.h"

#include <cstring>

#include "foundation/collection/array.h"

namespace tarrowen {

namespace {

enum : u64 { CHUNK_HEADER = 16, BLOCK_HEADER = 8 };

struct ChunkHeader {
    char *next;
    u64 size;
};

ChunkHeader &header_of(char *chunk) {
    return *reinterpret_cast<ChunkHeader *>(chunk);
}

// Enters the arena's lock when it has one.
struct ArenaLock {
    explicit ArenaLock(os::CriticalSection *cs) : cs(cs) {
        if (cs) os::enter_critical_section(*cs);
    }
    ~ArenaLock() {
        if (cs) os::leave_critical_section(*cs);
    }
    os::CriticalSection *cs;
};

} // namespace

ArenaAllocator::ArenaAllocator(const char *name_, u32 thread_safety_, Allocator &backing_, u64 chunk_size_,
                               u32 lock_flag_)
    : Allocator(name_, thread_safety_), backing(&backing_), chunk_size(chunk_size_), first(nullptr),
      current(nullptr), cursor(nullptr), remaining(0), used(0), reserved(0), lock_flag(lock_flag_),
      lock_pointer(nullptr) {
    if (lock_flag == 1) {
        os::initialize_critical_section(critical_section, 4000);
        lock_pointer = &critical_section;
    }
}

ArenaAllocator::~ArenaAllocator() {
    release_chunks();
    if (lock_pointer) os::delete_critical_section(critical_section);
}

// New chunks go in behind the current one and become current, so the current chunk is always the
// last: there is never a spare chunk ahead to reuse.
void ArenaAllocator::take_chunk(u64 need) {
    u64 wanted = need + CHUNK_HEADER > chunk_size ? need + CHUNK_HEADER : chunk_size;
    MemoryBlock block = backing->allocate(wanted, 4);
    char *chunk = static_cast<char *>(block.pointer);
    u64 size = block.size ? block.size : wanted;
    reserved += size;
    header_of(chunk) = {nullptr, size};
    if (!first)
        first = chunk;
    else
        header_of(current).next = chunk;
    current = chunk;
    cursor = chunk + CHUNK_HEADER;
    remaining = size - CHUNK_HEADER;
    used += CHUNK_HEADER;
}

MemoryBlock ArenaAllocator::allocate(u64 size, u32 alignment) {
    ArenaLock lock(lock_pointer);
    if (size + BLOCK_HEADER + alignment > remaining) take_chunk(size + BLOCK_HEADER + alignment);
    char *block =
        reinterpret_cast<char *>((u64(cursor) + BLOCK_HEADER + alignment - 1) & ~u64(alignment - 1));
    // The size header sits right before the block, which may be only 4-byte aligned.
    memcpy(block - BLOCK_HEADER, &size, sizeof size);
    u64 taken = u64(block + size - cursor);
    cursor = block + size;
    remaining -= taken;
    used += taken;
    return {block, size};
}

u64 ArenaAllocator::deallocate(void *p) {
    if (!p) return 0;
    char *block = static_cast<char *>(p);
    u64 size;
    memcpy(&size, block - BLOCK_HEADER, sizeof size);
    ArenaLock lock(lock_pointer);
    if (block + size == cursor) {
        // The last block: its bytes can be handed out again (its alignment gap stays lost).
        cursor = block - BLOCK_HEADER;
        remaining += size + BLOCK_HEADER;
        used -= size + BLOCK_HEADER;
    }
    return size;
}

u64 ArenaAllocator::allocated_size(void *p) {
    ArenaLock lock(lock_pointer);
    u64 size;
    memcpy(&size, static_cast<char *>(p) - BLOCK_HEADER, sizeof size);
    return size;
}

void ArenaAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(backing);
}

void ArenaAllocator::release_chunks() {
    char *chunk = first;
    while (chunk) {
        char *next = header_of(chunk).next;
        reserved -= header_of(chunk).size;
        backing->deallocate(chunk);
        chunk = next;
    }
    first = current = cursor = nullptr;
    remaining = used = reserved = 0;
}

void ArenaAllocator::reset() {
    ArenaLock lock(lock_pointer);
    release_chunks();
}

} // namespace tarrowen
