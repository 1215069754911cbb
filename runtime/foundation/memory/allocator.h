#pragma once

#include "foundation/thread/mutex.h"
#include "foundation/types.h"

#include <new>

namespace tarrowen {

template <typename T> struct Array;

struct MemoryBlock {
    void *pointer;
    u64 size; // usable bytes the allocator accounts for; 0 when it does not track sizes
};

// The interface every allocator implements. Named allocators link themselves into the
// process-wide registry from construction to destruction.
class Allocator {
public:
    Allocator(const char *name, u32 thread_safety);
    virtual ~Allocator();
    Allocator(const Allocator &) = delete;
    Allocator &operator=(const Allocator &) = delete;

    virtual MemoryBlock allocate_block(u64 size, u32 alignment) { return allocate(size, alignment); }
    virtual void *allocate_pointer(u64 size, u32 alignment) { return allocate(size, alignment).pointer; }
    virtual u64 deallocate_pointer(void *p) { return deallocate(p); }
    virtual u64 allocated_size(void *p) = 0;
    virtual u64 total_size() { return 0; }
    virtual u64 used_size() { return total_size(); }
    virtual void append_backing_allocators(Array<Allocator *> &out) {}
    virtual bool is_temporary() { return false; }
    virtual void lock();
    virtual void *locked_allocate(u64 size, u32 alignment);
    virtual u64 locked_deallocate(void *p);
    virtual void unlock();
    virtual MemoryBlock allocate(u64 size, u32 alignment) = 0;
    virtual u64 deallocate(void *p) = 0;

    // Runs the object's destructor without freeing, then gives its memory back.
    template <typename T> static void make_delete(Allocator &a, T *object) {
        if (!object) return;
        object->~T();
        a.deallocate(const_cast<void *>(static_cast<const void *>(object)));
    }

    u32 thread_safety;
    const char *name;
    Allocator *next;     // toward older registrations
    Allocator *previous; // toward the list head
};

template <typename T, typename... Args> T *make_new(Allocator &a, Args &&...args) {
    void *p = a.allocate(sizeof(T), alignof(T) < 4 ? 4 : u32(alignof(T))).pointer;
    return new (p) T(static_cast<Args &&>(args)...);
}

template <typename T> void make_delete(Allocator &a, T *object) {
    Allocator::make_delete(a, object);
}

// The registry of named allocators, newest first.
struct AllocatorList {
    Allocator *first = nullptr;
    Mutex mutex;
};

namespace memory_globals {
// Null before the global hierarchy creates it and after it is torn down.
extern AllocatorList *allocator_list;
} // namespace memory_globals

// Calls `visit` for every registered allocator, newest first, under the registry's lock.
void for_each_allocator(void (*visit)(Allocator &a, void *user), void *user);

} // namespace tarrowen
