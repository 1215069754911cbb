/*
 * Hands stream memory to recording threads from one block list per thread and frees blocks that
 * have gone unused. A request finds the caller's list through a thread-local cache, picks the
 * best-fitting free block, and takes new memory only when none fits. Slots and entries point at
 * each other by index, so both sides must change together, under the list's busy flag. Releasing a
 * block only sets its flag, which leaves it in the list it came from whichever thread releases it.
 * Collection walks the lists under the pool's lock and compacts their slots.
 */
#include "engine/renderer/device/rps_data_pool.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/memory/streamed_copy.h"
#include "foundation/os/clock.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <new>

namespace tarrowen {

namespace {

constexpr double COLLECT_AFTER_SECONDS = 30.0;

// Ids start at 1, so a thread's initial cache, with pool id 0, matches no pool.
std::atomic<u64> next_pool_id{1};

// The identity of the calling thread: the address of its own copy of this variable.
thread_local char thread_tag;

// Remembers only the last pool used: a thread that alternates between two pools takes the locked
// lookup at each switch.
struct ThreadCache {
    u64 pool_id;
    RpsThreadList *list;
};
thread_local ThreadCache thread_cache = {0, nullptr};

// Spins until the flag was 0. The acquire pairs with the release in unlock_list, so slot changes
// by the previous holder are visible.
void lock_list(RpsThreadList &list) {
    while (list.busy.exchange(1, std::memory_order_acquire))
        __builtin_ia32_pause();
}

void unlock_list(RpsThreadList &list) {
    list.busy.store(0, std::memory_order_release);
}

} // namespace

// A growth copy this large would push the thread's cache out and still not be read again until
// the stream grows once more or its reader walks it, so it streams past the caches: the new
// block's lines are not fetched first, and the records being written stay cached.
void copy_into_grown_block(void *to, const void *from, size_t bytes) {
    if (bytes < RPS_STREAMED_COPY_FROM) {
        memcpy(to, from, bytes);
        return;
    }
    copy_streaming_lines(static_cast<u8 *>(to), static_cast<const u8 *>(from), bytes);
    // The streamed lines land before the block is handed on.
    _mm_sfence();
}

RpsThreadList::RpsThreadList(Allocator &a, const void *owner_)
    : slots(a), chunks(a), entry_count(0), busy(0), owner(owner_) {
    slots.reserve(2048);
    chunks.reserve(16);
}

// Returns only the chunks. The blocks their entries point at must have been freed before, as the
// pool's destructor does.
RpsThreadList::~RpsThreadList() {
    for (RpsBlockEntry *chunk : chunks)
        chunks.allocator().deallocate(chunk);
}

// Chunks fill in order: with 128 entries in one chunk, the next call adds a second chunk and
// returns 128, which entry() maps to chunk 1, position 0.
u32 RpsThreadList::add_entry() {
    if (entry_count == chunks.size() * RPS_ENTRIES_PER_CHUNK) {
        void *p = chunks.allocator()
                      .allocate(sizeof(RpsBlockEntry) * RPS_ENTRIES_PER_CHUNK, alignof(RpsBlockEntry))
                      .pointer;
        RpsBlockEntry *chunk = static_cast<RpsBlockEntry *>(p);
        for (u32 i = 0; i < RPS_ENTRIES_PER_CHUNK; ++i)
            new (&chunk[i]) RpsBlockEntry{nullptr, RPS_UNUSED_ENTRY, {1}, 0.0};
        chunks.push_back(chunk);
    }
    return entry_count++;
}

RpsDataPool::RpsDataPool(Allocator &a, Counter counter_, u64 frequency_)
    : allocator("RpsDataPool", memory_globals::default_allocator()), lists(a),
      counter(counter_ ? counter_ : os::coarse_counter),
      frequency(frequency_ ? frequency_ : os::performance_frequency()), id(next_pool_id.fetch_add(1)) {
    creation_time = counter();
    last_collection_time = creation_time;
    lists.reserve(16);
}

// Slots name exactly the blocks still held, so walking them frees each block once. This comes
// before the list is deleted, because the entries live in its chunks.
RpsDataPool::~RpsDataPool() {
    Allocator &a = lists.allocator();
    for (RpsThreadList *list : lists) {
        for (RpsSlot &slot : list->slots)
            allocator.deallocate(list->entry(slot.block).memory);
        make_delete(a, list);
    }
}

RpsThreadList &RpsDataPool::thread_list() {
    if (thread_cache.pool_id == id) return *thread_cache.list;
    RpsThreadList *found = nullptr;
    {
        // Other threads may be appending their own lists, which can move the array, so both search
        // and append need the lock.
        ScopedLock l(lock);
        for (RpsThreadList *list : lists)
            if (list->owner == &thread_tag) found = list;
        if (!found) {
            found = make_new<RpsThreadList>(lists.allocator(), lists.allocator(), &thread_tag);
            lists.push_back(found);
        }
    }
    thread_cache = {id, found};
    return *found;
}

void RpsDataPool::allocate(RpsBlock &out, u32 size, const RpsBlock *previous) {
    RpsThreadList &list = thread_list();
    lock_list(list);

    // Best fit among this thread's free blocks; the first of equal sizes wins, an exact one at once.
    u32 best = RPS_UNUSED_ENTRY;
    // For a request of 100 over free slots of 256, 128 and 128, the 256 is taken first, then
    // replaced by the first 128; the second is no smaller and is skipped.
    u32 best_size = 0;
    const u32 slot_count = list.slots.size();
    const RpsSlot *slots = list.slots.data();
    for (u32 i = 0; i < slot_count; ++i) {
        const u32 s = slots[i].size;
        if (s < size || (best != RPS_UNUSED_ENTRY && s >= best_size)) continue;
        // The acquire pairs with the store in release(), so the last user's accesses are finished
        // before the block is reused.
        if (slots[i].free_flag->load(std::memory_order_acquire) != 1) continue;
        best = i;
        best_size = s;
        if (s == size) break;
    }

    const u64 now = counter();
    RpsBlockEntry *entry;
    u32 block_size;
    if (best != RPS_UNUSED_ENTRY) {
        entry = &list.entry(slots[best].block);
        block_size = best_size;
    } else {
        void *memory = allocator.allocate(size, 16).pointer;
        // An entry emptied by collection is reused before a new one is added, so chunks grow only
        // when every entry holds a block.
        u32 index = RPS_UNUSED_ENTRY;
        for (u32 i = 0; i < list.entry_count; ++i)
            if (list.entry(i).slot == RPS_UNUSED_ENTRY) {
                index = i;
                break;
            }
        if (index == RPS_UNUSED_ENTRY) index = list.add_entry();
        entry = &list.entry(index);
        entry->memory = memory;
        entry->slot = list.slots.size();
        list.slots.push_back({size, index, &entry->free_flag});
        block_size = size;
    }
    entry->last_use = seconds_since_creation(now);

    // The previous block is still marked in use during the search, so it cannot be chosen as its
    // own replacement. It is released only after the copy, since another holder could overwrite it
    // from then on.
    if (previous) {
        // A smaller block than the previous one takes what fits.
        copy_into_grown_block(entry->memory, previous->memory,
                              previous->size < block_size ? previous->size : block_size);
        release(*previous);
    }
    // Relaxed is enough here: a collector reads the flag only after taking the busy flag, whose
    // release in unlock_list publishes this store.
    entry->free_flag.store(0, std::memory_order_relaxed);
    unlock_list(list);
    out = {block_size, &entry->free_flag, entry->memory};
}

void RpsDataPool::collect_garbage() {
    const u64 now = counter();
    if (double(now - last_collection_time) / double(frequency) < COLLECT_AFTER_SECONDS) return;
    last_collection_time = now;
    const double seconds = seconds_since_creation(now);

    u64 total = 0;
    {
        ScopedLock l(lock);
        for (RpsThreadList *list : lists) {
            // A list its owner is searching right now waits for the next collection.
            if (list->busy.exchange(1, std::memory_order_acquire)) continue;
            for (u32 i = 0; i < list->entry_count; ++i) {
                RpsBlockEntry &e = list->entry(i);
                // Age counts from the last hand-out, not the release, so a block held for 40
                // seconds can be freed as soon as it is released.
                if (e.slot == RPS_UNUSED_ENTRY || !(seconds - e.last_use > COLLECT_AFTER_SECONDS)) continue;
                if (e.free_flag.load(std::memory_order_acquire) != 1) continue;
                const u32 s = e.slot;
                total += list->slots[s].size;
                allocator.deallocate(e.memory);
                e.memory = nullptr;
                // The last slot fills the gap and its entry is told the new index: removing slot 0
                // of three moves slot 2 to 0 and leaves two.
                list->slots[s] = list->slots.back();
                list->entry(list->slots[s].block).slot = s;
                list->slots.pop_back();
                // Must come after the move: when the removed slot is itself the last, the line
                // that updates the moved entry writes to this same entry.
                e.slot = RPS_UNUSED_ENTRY;
            }
            unlock_list(*list);
        }
    }
    logging::log(LOG_INFO, "RpsDataPool", temp_printf("Garbage Collected: %u", u32(total)));
}

} // namespace tarrowen
