#include "foundation/memory/heap_allocator.h"

#include "foundation/collection/array.h"
#include "foundation/memory/mspace.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/os/virtual_memory.h"
#include "foundation/utility/error_handler.h"

namespace tarrowen {

namespace {

u64 round_up(u64 size, u64 unit) {
    return (size + unit - 1) / unit * unit;
}

// Holds the heap's lock for a scope when the heap has one.
struct HeapLock {
    explicit HeapLock(os::CriticalSection *cs) : cs(cs) {
        if (cs) os::enter_critical_section(*cs);
    }
    ~HeapLock() {
        if (cs) os::leave_critical_section(*cs);
    }
    HeapLock(const HeapLock &) = delete;
    HeapLock &operator=(const HeapLock &) = delete;
    os::CriticalSection *cs;
};

const char *display_name(const char *name) {
    return name ? name : "unknown";
}

} // namespace

HeapAllocator::HeapAllocator(const char *name_, PageAllocator &backing_, u32 thread_safety_, u64 reserve_size,
                             u32 flags_)
    : Allocator(name_, thread_safety_), backing(&backing_), base(0), top(0), reserved(0), committed(0),
      critical_section(), lock_pointer(nullptr), mspace(nullptr), allocated(0), peak(0), flags(flags_) {
    if (thread_safety) {
        os::initialize_critical_section(critical_section, 4000);
        lock_pointer = &critical_section;
    }
    granularity = (flags & COMMIT_LARGE_UNITS) ? u32(MSPACE_GRANULARITY) : backing->page_size;
    u64 size = round_up(reserve_size, granularity);
    void *range = nullptr;
    if (flags & BELOW_4GB) {
        PageAllocator::Range free_range = PageAllocator::find_free_range(size, granularity);
        if (free_range.size < size) size = free_range.size;
        if (size) range = os::reserve_memory_at(reinterpret_cast<void *>(free_range.start), size);
    } else {
        // Growth past the reservation extends it in place: it needs free address space after it.
        range = os::reserve_growable_memory(size);
    }
    if (range) {
        base = top = u64(range);
        reserved = size;
        mspace = create_mspace(this);
    }
    if (!mspace)
        out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::HeapAllocator", "failed to create heap");
}

HeapAllocator::HeapAllocator(const char *name_, void *buffer, u64 size)
    : Allocator(name_, 1), backing(nullptr), base(u64(buffer)), top(0), reserved(size), committed(size),
      critical_section(), lock_pointer(&critical_section), mspace(nullptr), allocated(0), peak(0), flags(0),
      granularity(0) {
    os::initialize_critical_section(critical_section, 4000);
    mspace = create_mspace_with_base(buffer, size, this);
    if (!mspace)
        out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::HeapAllocator", "failed to create heap");
}

HeapAllocator::~HeapAllocator() {
    if (mspace) destroy_mspace(mspace);
    if (top) {
        // The growths were whole commit units, so committed is exactly what was charged.
        backing->total.fetch_sub(committed, std::memory_order_relaxed);
        // Growth past the first reservation added reservations right after it, in the headroom the
        // first one was placed with: release them all.
        for (u64 p = base, end = base + reserved; p < end;) {
            u64 size = os::reserved_size(reinterpret_cast<void *>(p));
            if (!size) break;
            os::release_memory(reinterpret_cast<void *>(p));
            p += size;
        }
    }
    if (lock_pointer) os::delete_critical_section(critical_section);
}

// Inlined into both the locked and the unlocked entry points: these are the whole fast path.
inline MemoryBlock HeapAllocator::allocate_unlocked(u64 size, u32 alignment) {
    void *p;
    if (alignment <= MSPACE_ALIGNMENT) {
        p = mspace_malloc(mspace, size);
    } else {
        u64 a = 2 * MSPACE_ALIGNMENT;
        while (a < alignment)
            a <<= 1;
        p = mspace_memalign(mspace, a, size);
    }
    if (!p) return {nullptr, 0};
    u64 usable = mspace_usable_size(p);
    allocated += usable + MSPACE_CHUNK_OVERHEAD;
    if (allocated > peak) peak = allocated;
    return {p, usable};
}

inline u64 HeapAllocator::deallocate_unlocked(void *p, u64 usable) {
    allocated -= usable + MSPACE_CHUNK_OVERHEAD;
    mspace_free(mspace, p);
    return usable;
}

MemoryBlock HeapAllocator::allocate(u64 size, u32 alignment) {
    HeapLock guard(lock_pointer);
    MemoryBlock block = allocate_unlocked(size, alignment);
    if (!block.pointer) [[unlikely]]
        out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::alloc", "out of memory");
    return block;
}

u64 HeapAllocator::deallocate(void *p) {
    if (!p) return 0;
    // The chunk head is read under the lock: freeing a neighbour rewrites its in-use bits.
    HeapLock guard(lock_pointer);
    // A chunk that is not in use is left alone.
    u64 usable = mspace_usable_size(p);
    if (!usable) return 0;
    return deallocate_unlocked(p, usable);
}

u64 HeapAllocator::allocated_size(void *p) {
    return p ? mspace_usable_size(p) : 0;
}

void HeapAllocator::append_backing_allocators(Array<Allocator *> &out) {
    if (backing) out.push_back(backing);
}

void HeapAllocator::lock() {
    if (lock_pointer) os::enter_critical_section(*lock_pointer);
}

void *HeapAllocator::locked_allocate(u64 size, u32 alignment) {
    return allocate_unlocked(size, alignment).pointer;
}

u64 HeapAllocator::locked_deallocate(void *p) {
    if (!p) return 0;
    u64 usable = mspace_usable_size(p);
    return usable ? deallocate_unlocked(p, usable) : 0;
}

void HeapAllocator::unlock() {
    if (lock_pointer) os::leave_critical_section(*lock_pointer);
}

void *HeapAllocator::morecore(i64 increment) {
    u64 old_top = top;
    if (increment > 0) {
        u64 grow = u64(increment);
        if (committed + grow > reserved) {
            u64 extra = round_up(committed + grow - reserved, granularity);
            if (!os::reserve_memory_at(reinterpret_cast<void *>(base + reserved), extra))
                return reinterpret_cast<void *>(MORECORE_FAILURE);
            reserved += extra;
        }
        // The mspace must never see pages that are not committed.
        u64 rounded = round_up(grow, granularity);
        if (!os::commit_memory(reinterpret_cast<void *>(old_top), rounded))
            return reinterpret_cast<void *>(MORECORE_FAILURE);
        backing->total.fetch_add(rounded, std::memory_order_relaxed);
        top += grow;
    } else if (increment < 0) {
        u64 shrink = u64(-increment);
        top -= shrink;
        u64 rounded = round_up(shrink, backing->page_size);
        os::decommit_memory(reinterpret_cast<void *>(top), rounded);
        backing->total.fetch_sub(rounded, std::memory_order_relaxed);
    }
    committed += u64(increment);
    return reinterpret_cast<void *>(old_top);
}

void *HeapAllocator::mmap(u64 size) {
    out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::mmap",
                  "Cannot grow heap for `%s`, commited: %u, reserved: %u, mmap requested: %u",
                  display_name(name), u32(committed), u32(reserved), u32(size));
}

i32 HeapAllocator::munmap(void *, u64 size) {
    out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::munmap",
                  "munmap is not supported on heap `%s`, commited: %u, reserved: %u, munmap size: %u",
                  display_name(name), u32(committed), u32(reserved), u32(size));
}

} // namespace tarrowen
