#include "foundation/memory/heap_allocator.h"

#include "foundation/collection/array.h"
#include "foundation/memory/mspace.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/os/virtual_memory.h"
#include "foundation/utility/error_handler.h"

#include <atomic>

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

// Chunk sizes up to this wait in the thread caches. Lists 0-32 hold chunks of exactly index * 16
// bytes; above 512 bytes four lists share each doubling (640, 768, 896, 1024, 1280, ...), so that
// the mid-sized blocks most engine threads take and give back stay off the heap's lock too.
constexpr u32 EXACT_CLASSES = 33;
constexpr u64 LARGEST_EXACT_CHUNK = (EXACT_CLASSES - 1) * 16;
constexpr u64 LARGEST_CACHED_CHUNK = 65536;
static_assert(EXACT_CLASSES + 28 == ThreadCache::CLASSES, "seven doublings of four lists above 512 bytes");

// The chunk size list `index` hands out.
constexpr u64 class_bytes(u32 index) {
    if (index < EXACT_CLASSES) return u64(index) * 16;
    u32 k = index - EXACT_CLASSES, d = k / 4;
    return (LARGEST_EXACT_CHUNK << d) + u64(k % 4 + 1) * (128ull << d);
}

// Each list's thread_cache_limit, so that no call divides.
struct ClassLimits {
    u16 limit[ThreadCache::CLASSES];
    constexpr ClassLimits() : limit() {
        for (u32 i = 1; i < ThreadCache::CLASSES; ++i)
            limit[i] = u16(thread_cache_limit(class_bytes(i)));
    }
};
constexpr ClassLimits CLASS_LIMITS;

// How many blocks a refill of each list takes: half its limit, but at most REFILL_BYTES of them, so
// that a thread that takes one block of a large class is not handed its whole list's worth.
constexpr u64 REFILL_BYTES = 131072;
struct ClassBatches {
    u16 batch[ThreadCache::CLASSES];
    constexpr ClassBatches() : batch() {
        for (u32 i = 1; i < ThreadCache::CLASSES; ++i) {
            u64 n = CLASS_LIMITS.limit[i] / 2;
            if (n * class_bytes(i) > REFILL_BYTES) n = REFILL_BYTES / class_bytes(i);
            batch[i] = u16(n > 1 ? n : 1);
        }
    }
};
constexpr ClassBatches CLASS_BATCHES;

// The list whose chunks serve a chunk of `nb` bytes (the smallest class that holds it).
inline u32 class_at_least(u64 nb) {
    if (nb <= LARGEST_EXACT_CHUNK) return u32(nb / 16);
    u32 d = 0;
    while ((LARGEST_EXACT_CHUNK << (d + 1)) < nb)
        ++d;
    u64 step = 128ull << d;
    return EXACT_CLASSES + d * 4 + u32((nb - (LARGEST_EXACT_CHUNK << d) + step - 1) / step) - 1;
}

// The list a free chunk of `size` bytes waits in (the largest class it holds).
inline u32 class_at_most(u64 size) {
    if (size <= LARGEST_EXACT_CHUNK) return u32(size / 16);
    u32 d = 0;
    while ((LARGEST_EXACT_CHUNK << (d + 1)) < size)
        ++d;
    return EXACT_CLASSES + d * 4 + u32((size - (LARGEST_EXACT_CHUNK << d)) / (128ull << d)) - 1;
}

inline u64 chunk_size_of(const void *p) {
    return mspace_load_head(mspace_chunk_of(const_cast<void *>(p))) & ~MSPACE_FLAG_BITS;
}

// Under AddressSanitizer a waiting chunk's payload is poisoned but for its first word (its list
// link), as the mspace's quick chunks keep theirs: script bindings tell a light userdata's kind by
// its first word, and a game may hand back one of an object it destroyed.
inline void poison_waiting(void *p, u64 size) {
#ifdef TW_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(static_cast<char *>(p) + 8, size - 24);
#else
    (void)p, (void)size;
#endif
}

// A chunk of `size` bytes starts waiting in list `index`: it links in and its payload is marked
// (or poisoned) as waiting. A waiting chunk stays marked in use in the mspace, so its neighbours
// never coalesce with it; its second word holds the heap's key xor its address, which tells a
// chunk that waits from one in use (a second free of it is ignored).
inline void cache_push(ThreadCache &c, u32 index, void *p, u64 size, u64 key) {
    thread_cache_link(c, index, p, size);
    static_cast<u64 *>(p)[1] = key ^ u64(p);
    poison_waiting(p, size);
}

// Takes the head of a non-empty list and its chunk size; a broken mark (a write after free) ends
// the process.
inline void *cache_pop(ThreadCache &c, u32 index, u64 key, u64 &size) {
    void *p = c.lists[index];
    // Lists below 512 bytes hold exact sizes; the rest hold chunks of their size or a little more.
    size = index < EXACT_CLASSES - 1 ? class_bytes(index) : chunk_size_of(p);
#ifdef TW_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(p, size - 16);
#endif
    u64 *words = static_cast<u64 *>(p);
    if (words[1] != (key ^ u64(p)) || (words[0] & (MSPACE_ALIGNMENT - 1))) mspace_corruption();
    words[1] = 0; // a live block must not look as if it waited
    return thread_cache_unlink(c, index, size);
}

// Whether a block whose chunk is marked in use waits in some thread's cache instead. Under
// AddressSanitizer the poisoning after a waiting chunk's first word tells.
inline bool cache_waiting(const void *p, u64 key) {
#ifdef TW_ADDRESS_SANITIZER
    (void)key;
    return __asan_address_is_poisoned(static_cast<const char *>(p) + 8);
#else
    return static_cast<const u64 *>(p)[1] == (key ^ u64(p));
#endif
}

// A key that an address xor-ed with it is unlikely to match by chance in a block's data: mixed from
// the heap's and the stack's addresses, which the address-space layout randomises.
u64 make_cache_key(const void *heap) {
    int local = 0;
    u64 x = u64(heap) ^ (u64(&local) << 21) ^ 0x5bd1e9955bd1e995ull;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}

u32 chunk_class(u64 size) {
    u64 nb = (size + MSPACE_CHUNK_OVERHEAD + MSPACE_ALIGNMENT - 1) & ~(MSPACE_ALIGNMENT - 1);
    return class_at_least(nb < MSPACE_MIN_CHUNK_SIZE ? MSPACE_MIN_CHUNK_SIZE : nb);
}

// Chunks above LARGEST_CACHED_CHUNK and up to this wait in a thread's runs (ThreadCache::runs), up
// to LARGE_CACHE_BYTES of them: a thread that takes and gives back large blocks stays off the lock.
// A run serves a request that leaves at most a quarter of it to spare, as its lists do.
constexpr u64 LARGEST_RUN_CHUNK = 1 << 20;
constexpr u64 LARGE_CACHE_BYTES = 8 << 20; // with 4 MiB, half the large requests found no run

// A large chunk starts waiting in the cache's runs, marked as a listed one is.
inline void run_push(ThreadCache &c, void *p, u64 size, u64 key) {
    thread_cache_keep_run(c, p, size);
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
    static_cast<u64 *>(p)[1] = key ^ u64(p);
    poison_waiting(p, size);
}

inline void *run_take(ThreadCache &c, u32 i, u64 key) {
    ThreadCache::Run run = thread_cache_take_run(c, i);
    c.bytes.store(c.bytes.load(std::memory_order_relaxed) - run.size, std::memory_order_relaxed);
#ifdef TW_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(run.pointer, run.size - 16);
#endif
    u64 *words = static_cast<u64 *>(run.pointer);
    if (words[1] != (key ^ u64(run.pointer))) mspace_corruption();
    words[1] = 0;
    return run.pointer;
}

} // namespace

HeapAllocator::HeapAllocator(const char *name_, PageAllocator &backing_, u32 thread_safety_, u64 reserve_size,
                             u32 flags_)
    : Allocator(name_, thread_safety_), backing(&backing_), lock_pointer(nullptr), mspace(nullptr),
      flags(flags_), caching(thread_safety_ != 0), cache_key(make_cache_key(this)), base(0), reserved(0),
      apart(), top(0), committed(0), critical_section(), allocated(0), peak(0) {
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
    : Allocator(name_, 1), backing(nullptr), lock_pointer(&critical_section), mspace(nullptr), flags(0),
      granularity(0), caching(false), cache_key(0), base(u64(buffer)), reserved(size), apart(), top(0),
      committed(size), critical_section(), allocated(0), peak(0) {
    os::initialize_critical_section(critical_section, 4000);
    mspace = create_mspace_with_base(buffer, size, this);
    if (!mspace)
        out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::HeapAllocator", "failed to create heap");
}

HeapAllocator::~HeapAllocator() {
    if (caching) detach_thread_caches(this);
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
    if (caching && alignment <= MSPACE_ALIGNMENT && size <= LARGEST_CACHED_CHUNK - MSPACE_CHUNK_OVERHEAD) {
        if (ThreadCache *cache = find_thread_cache(this)) {
            u32 index = chunk_class(size);
            if (cache->lists[index]) {
                u64 chunk;
                void *p = cache_pop(*cache, index, cache_key, chunk);
                return {p, chunk - MSPACE_CHUNK_OVERHEAD};
            }
            return refill_and_allocate(*cache, index);
        }
    }
    if (caching && alignment <= MSPACE_ALIGNMENT && size <= LARGEST_RUN_CHUNK - MSPACE_CHUNK_OVERHEAD) {
        if (ThreadCache *cache = find_thread_cache(this)) {
            u64 nb = (size + MSPACE_CHUNK_OVERHEAD + MSPACE_ALIGNMENT - 1) & ~(MSPACE_ALIGNMENT - 1);
            u32 best = thread_cache_best_run(*cache, nb, nb + nb / 4);
            if (best != cache->run_count) {
                u64 chunk = cache->runs[best].size;
                return {run_take(*cache, best, cache_key), chunk - MSPACE_CHUNK_OVERHEAD};
            }
        }
    }
    MemoryBlock block;
    {
        HeapLock guard(lock_pointer);
        block = allocate_unlocked(size, alignment);
    }
    if (!block.pointer) [[unlikely]]
        return allocate_after_flush(size, alignment);
    return block;
}

// Takes the block and half a list's worth of its class under one lock, as one chunk cut into
// pieces of the class's size: a thread's blocks then lie side by side, and seldom share a cache
// line with a block another thread writes. The block is of the class's size, so that it serves the
// same class again once it is freed.
MemoryBlock HeapAllocator::refill_and_allocate(ThreadCache &cache, u32 index) {
    const u64 piece = class_bytes(index);
    const u32 batch = CLASS_BATCHES.batch[index];
    MemoryBlock block;
    u32 pieces = 1;
    {
        HeapLock guard(lock_pointer);
        block = allocate_unlocked(batch * piece - MSPACE_CHUNK_OVERHEAD, MSPACE_ALIGNMENT);
        if (!block.pointer) block = allocate_unlocked(piece - MSPACE_CHUNK_OVERHEAD, MSPACE_ALIGNMENT);
        // Under the lock: freeing the chunk before the block rewrites the first piece's head.
        if (block.pointer) pieces = mspace_split(block.pointer, piece, batch);
    }
    if (!block.pointer) [[unlikely]]
        return allocate_after_flush(piece - MSPACE_CHUNK_OVERHEAD, MSPACE_ALIGNMENT);
    if (pieces == 1) return block;
    const u64 whole = block.size + MSPACE_CHUNK_OVERHEAD;
    // Linked from the last piece back, so that the list hands them out in address order.
    char *first = static_cast<char *>(block.pointer);
    for (u32 k = pieces - 1; k > 0; --k) {
        // The last piece takes what the mspace left over; it goes to the list it fills.
        const u64 chunk = k + 1 < pieces ? piece : whole - u64(k) * piece;
        const u32 j = chunk <= LARGEST_CACHED_CHUNK ? class_at_most(chunk) : ThreadCache::CLASSES;
        void *p = first + u64(k) * piece;
        if (j < ThreadCache::CLASSES && cache.counts[j] < CLASS_LIMITS.limit[j]) {
            cache_push(cache, j, p, chunk, cache_key);
        } else {
            HeapLock guard(lock_pointer);
            deallocate_unlocked(p, chunk - MSPACE_CHUNK_OVERHEAD);
        }
    }
    return {block.pointer, piece - MSPACE_CHUNK_OVERHEAD};
}

// Before the heap reports that it is full, the blocks waiting in this thread's cache go back and
// may coalesce into room.
MemoryBlock HeapAllocator::allocate_after_flush(u64 size, u32 alignment) {
    MemoryBlock block = {nullptr, 0};
    if (caching) {
        flush_thread_cache(this);
        HeapLock guard(lock_pointer);
        block = allocate_unlocked(size, alignment);
    }
    if (!block.pointer) out_of_memory(__FILE__, __LINE__, "tarrowen::HeapAllocator::alloc", "out of memory");
    return block;
}

u64 HeapAllocator::deallocate(void *p) {
    if (!p) return 0;
    if (caching) {
        // Only the previous-in-use bit of an owned chunk's head changes under other threads.
        u64 head = mspace_load_head(mspace_chunk_of(p));
        u64 size = head & ~MSPACE_FLAG_BITS;
        if ((head & (MSPACE_CINUSE | MSPACE_QUICK)) == MSPACE_CINUSE && size >= MSPACE_MIN_CHUNK_SIZE &&
            size <= LARGEST_CACHED_CHUNK) {
            if (ThreadCache *cache = find_thread_cache(this)) {
                if (cache_waiting(p, cache_key)) return 0;
                u32 index = class_at_most(size);
                cache_push(*cache, index, p, size, cache_key);
                if (cache->counts[index] > CLASS_LIMITS.limit[index]) {
                    HeapLock guard(lock_pointer);
                    release_cached(*cache, index, cache->counts[index] / 2);
                }
                return size - MSPACE_CHUNK_OVERHEAD;
            }
        }
        if ((head & (MSPACE_CINUSE | MSPACE_QUICK)) == MSPACE_CINUSE && size > LARGEST_CACHED_CHUNK &&
            size <= LARGEST_RUN_CHUNK) {
            if (ThreadCache *cache = find_thread_cache(this)) {
                if (cache_waiting(p, cache_key)) return 0;
                if (cache->run_count == ThreadCache::RUNS ||
                    cache->run_bytes.load(std::memory_order_relaxed) + size > LARGE_CACHE_BYTES) {
                    HeapLock guard(lock_pointer);
                    while (cache->run_count &&
                           (cache->run_count == ThreadCache::RUNS ||
                            cache->run_bytes.load(std::memory_order_relaxed) + size > LARGE_CACHE_BYTES))
                        locked_deallocate(run_take(*cache, 0, cache_key));
                }
                run_push(*cache, p, size, cache_key);
                return size - MSPACE_CHUNK_OVERHEAD;
            }
        }
    }
    // The chunk head is read under the lock: freeing a neighbour rewrites its in-use bits.
    HeapLock guard(lock_pointer);
    return locked_deallocate(p);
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
    // A chunk that is not in use, or waits in a cache, is left alone.
    u64 usable = mspace_usable_size(p);
    if (!usable || (caching && cache_waiting(p, cache_key))) return 0;
    return deallocate_unlocked(p, usable);
}

u64 HeapAllocator::used_size() {
    if (!caching) return allocated + STATE_SIZE;
    HeapLock guard(lock_pointer);
    return allocated + STATE_SIZE - thread_cached_bytes(this);
}

void HeapAllocator::release_cached(ThreadCache &cache, u32 index, u32 count) {
    u64 size;
    for (; count && cache.lists[index]; --count)
        locked_deallocate(cache_pop(cache, index, cache_key, size));
}

void HeapAllocator::release_runs(ThreadCache &cache) {
    while (cache.run_count)
        locked_deallocate(run_take(cache, cache.run_count - 1, cache_key));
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
            // Read without the lock by owners that tell heap blocks by address.
            std::atomic_ref<u64>(reserved).store(reserved + extra, std::memory_order_release);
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
