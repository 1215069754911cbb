#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/mutex.h"

#include <atomic>

namespace tarrowen {

// What a stream holds of a pool block: its size, its free flag (1 = free, 0 = in use) and its memory.
struct RpsBlock {
    u32 size;
    std::atomic<u8> *free_flag;
    void *memory;
};

// One block the thread has taken. Entries live in fixed chunks that never move, so the free flag a
// stream points at stays put however the thread's slot array grows or is compacted.
struct RpsBlockEntry {
    void *memory;
    u32 slot; // RPS_UNUSED_ENTRY while the entry holds no block
    std::atomic<u8> free_flag;
    double last_use; // seconds since the pool was made, when the block was last handed out
};

struct RpsSlot {
    u32 size;
    u32 block; // entry index
    std::atomic<u8> *free_flag;
};

enum : u32 { RPS_UNUSED_ENTRY = 0xFFFFFFFF, RPS_ENTRIES_PER_CHUNK = 128, RPS_STREAMED_COPY_FROM = 1u << 20 };

// The copy a growth makes of the old block into the new one; from RPS_STREAMED_COPY_FROM bytes
// it writes past the caches.
void copy_into_grown_block(void *to, const void *from, size_t bytes);

// The blocks of one thread. Only the owning thread searches and adds; the collection of another
// thread takes `busy` to compact the slots, and skips a list whose owner is working on it. Each list
// has its own cache lines: the owners write their `busy` flags all the time.
struct alignas(64) RpsThreadList {
    RpsThreadList(Allocator &a, const void *owner);
    ~RpsThreadList();

    RpsBlockEntry &entry(u32 index) {
        return chunks[index / RPS_ENTRIES_PER_CHUNK][index % RPS_ENTRIES_PER_CHUNK];
    }
    u32 add_entry();

    Array<RpsSlot> slots;
    Array<RpsBlockEntry *> chunks;
    u32 entry_count;
    std::atomic<u8> busy;
    const void *owner;
};

// Recycled stream memory, one block list per thread: recording on many threads takes blocks without
// contending on one heap, and last frame's blocks serve this frame.
class RpsDataPool {
public:
    using Counter = u64 (*)();

    // `a` holds the pool's arrays; the blocks come from the pool's own "RpsDataPool" allocator over
    // the default allocator. The counter and its frequency (0: the performance counter's) time
    // the blocks' last use; by default the coarse reading of the performance counter, since every
    // allocation takes a stamp and only the 30-second age of a block is ever asked.
    explicit RpsDataPool(Allocator &a, Counter counter = nullptr, u64 frequency = 0);
    ~RpsDataPool();
    RpsDataPool(const RpsDataPool &) = delete;
    RpsDataPool &operator=(const RpsDataPool &) = delete;

    // A block of at least `size` bytes, in use. With a previous block, its bytes are copied into the
    // new one and it is released.
    void allocate(RpsBlock &out, u32 size, const RpsBlock *previous);
    // Any thread may release a block; its own thread's next search sees it free.
    static void release(const RpsBlock &block) { block.free_flag->store(1, std::memory_order_release); }
    // Frees the free blocks last handed out more than 30 seconds ago, at most every 30 seconds.
    void collect_garbage();

    u64 creation_time;
    u64 last_collection_time;
    ChildAllocator allocator;
    Array<RpsThreadList *> lists;
    Mutex lock;

    Counter counter;
    u64 frequency;
    u64 id; // tells this pool from an earlier one at the same address in a thread's cache

private:
    RpsThreadList &thread_list();
    double seconds_since_creation(u64 now) const { return double(now - creation_time) / double(frequency); }
};

} // namespace tarrowen
