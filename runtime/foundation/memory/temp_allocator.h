#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

class TempMemoryPool;

// Scratch memory for the length of one scope, made on the stack. Blocks are never freed one by one:
// the first allocation opens a frame in the thread's temp memory pool and destruction closes it.
class TempAllocator : public Allocator {
public:
    TempAllocator();
    ~TempAllocator() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *) override { return 0; }
    u64 allocated_size(void *) override { return 0; }
    void append_backing_allocators(Array<Allocator *> &out) override;
    bool is_temporary() override { return true; }

    TempMemoryPool *pool;
    u32 frame; // TEMP_NO_FRAME until the first allocation
};

// A temp allocator that serves requests from a buffer inside itself first, so that small scratch
// needs never touch the pool. The buffer belongs to the concrete classes below.
class BufferedTempAllocator : public Allocator {
public:
    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *) override { return 0; }
    u64 allocated_size(void *) override { return 0; }
    void append_backing_allocators(Array<Allocator *> &out) override {
        overflow.append_backing_allocators(out);
    }
    bool is_temporary() override { return true; }

    char *buffer;
    u64 capacity;
    char *cursor;
    TempAllocator overflow;

protected:
    BufferedTempAllocator(char *buffer, u64 capacity);
};

class TempAllocator256 : public BufferedTempAllocator {
public:
    TempAllocator256() : BufferedTempAllocator(storage, sizeof storage) {}
    alignas(16) char storage[256];
};

class TempAllocator512 : public BufferedTempAllocator {
public:
    TempAllocator512() : BufferedTempAllocator(storage, sizeof storage) {}
    alignas(16) char storage[512];
};

class TempAllocator2048 : public BufferedTempAllocator {
public:
    TempAllocator2048() : BufferedTempAllocator(storage, sizeof storage) {}
    alignas(16) char storage[2048];
};

class TempAllocator8192 : public BufferedTempAllocator {
public:
    TempAllocator8192() : BufferedTempAllocator(storage, sizeof storage) {}
    alignas(16) char storage[8192];
};

} // namespace tarrowen
