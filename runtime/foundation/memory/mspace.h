#pragma once

#include "foundation/types.h"

#include "foundation/os/address_sanitizer.h"
#ifdef TW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace tarrowen {

class HeapAllocator;

enum : u64 {
    MSPACE_ALIGNMENT = 16,
    MSPACE_CHUNK_OVERHEAD = 8,
    MSPACE_MIN_CHUNK_SIZE = 32,
    MSPACE_GRANULARITY = 0x200000, // growth and trimming go in whole units of this
    // A trim leaves at most one unit at the top, but starts only once the top passes that by this
    // much: a heap whose top swings back and forth does not give pages back only to fault them in
    // again.
    MSPACE_TRIM_HYSTERESIS = 8 * MSPACE_GRANULARITY,
    MORECORE_FAILURE = ~0ull, // what a failed growth callback returns, as sbrk does
    // Chunk head bits.
    MSPACE_PINUSE = 1, // the chunk before is not on a bin
    MSPACE_CINUSE = 2, // this chunk is in use
    MSPACE_QUICK = 4,  // this chunk waits on a quick list
    MSPACE_FLAG_BITS = 7,
    MSPACE_QUICK_LIMIT = 1024, // freed chunks below this wait on quick lists
    MSPACE_SMALL_LIMIT = 256,  // chunks below this have exact-size bins
    MSPACE_LARGE_LEVELS = 40,  // powers of two of large chunks: user addresses lie below 2^47
    MSPACE_SUB_BINS = 8,       // large bins per power of two
};

// The malloc space under a HeapAllocator (design in mspace.cpp). It takes every byte of its memory
// through its heap's growth callbacks and keeps this state at the start of that memory. The state is
// visible here only so that the quick-list paths of malloc and free inline into the heap.
struct MspaceChunk {
    u64 prev_foot;
    u64 head;
    MspaceChunk *fd; // free chunks only
    MspaceChunk *bk; // binned chunks only
};

struct Mspace {
    HeapAllocator *heap; // receives the growth callbacks
    char *base;          // start of the memory; this state lives there
    char *least;         // the first chunk
    MspaceChunk *top;
    u64 top_size;
    u64 free_bytes;     // on bins and quick lists: the most that coalescing could add to the top
    u64 trim_threshold; // a top above this is trimmed; never reached over a fixed buffer
    bool extendable;    // grows through morecore; false over a fixed buffer
    u32 small_map;      // bit per non-empty small bin
    u64 quick_map;      // bit per non-empty quick list
    u64 level_map;      // bit per power of two with a non-empty large bin
    u8 sub_maps[MSPACE_LARGE_LEVELS];
    MspaceChunk *quick[MSPACE_QUICK_LIMIT / MSPACE_ALIGNMENT];
    MspaceChunk *small_bins[MSPACE_SMALL_LIMIT / MSPACE_ALIGNMENT];
    MspaceChunk *large_bins[MSPACE_LARGE_LEVELS][MSPACE_SUB_BINS];
};

// Starts empty and grows through heap->morecore; null when the first growth fails.
Mspace *create_mspace(HeapAllocator *heap);
// Lives inside [base, base + size) and never grows; null when the buffer is too small.
Mspace *create_mspace_with_base(void *base, u64 size, HeapAllocator *heap);
// The memory stays where it is: the heap owns it.
void destroy_mspace(Mspace *m);

// `alignment` is a power of two of at least 32.
void *mspace_memalign(Mspace *m, u64 alignment, u64 bytes);

// Cuts the in-use chunk of block `p` into up to `count` in-use chunks of `piece` bytes (a multiple
// of 16) from its start, the last taking the rest; each is freed on its own. Returns how many.
u32 mspace_split(void *p, u64 piece, u32 count);

// The head of a chunk in use is read without the heap's lock by the thread that holds the block (its
// size and in-use bits stay put), while freeing or allocating the chunk before it rewrites its PINUSE
// bit under the lock. Those reads and the writes of a neighbour's head are relaxed atomics, which
// compile to plain moves.
inline u64 mspace_load_head(const MspaceChunk *c) {
    return __atomic_load_n(&c->head, __ATOMIC_RELAXED);
}
inline void mspace_store_head(MspaceChunk *c, u64 head) {
    __atomic_store_n(&c->head, head, __ATOMIC_RELAXED);
}
inline const MspaceChunk *mspace_chunk_of(const void *p) {
    return reinterpret_cast<const MspaceChunk *>(static_cast<const char *>(p) - 16);
}

// Usable bytes of a chunk in use, 0 for a chunk that is not in use. The chunk's head word sits right
// before the block: its size (a multiple of 16) and the flag bits.
inline u64 mspace_usable_size(const void *p) {
    u64 head = mspace_load_head(mspace_chunk_of(p));
    u64 size = head & ~MSPACE_FLAG_BITS;
    return (head & MSPACE_CINUSE) && size >= MSPACE_MIN_CHUNK_SIZE ? size - MSPACE_CHUNK_OVERHEAD : 0;
}

// The out-of-line rest of malloc and free, and the end of the process on a broken chunk.
void *mspace_malloc_slow(Mspace *m, u64 bytes);
void mspace_free_slow(Mspace *m, MspaceChunk *c, u64 size);
[[noreturn, gnu::cold]] void mspace_corruption();

// While a chunk waits on a quick list its payload after the link is poisoned.
inline void mspace_poison_waiting(MspaceChunk *c, u64 size) {
#ifdef TW_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char *>(c) + 24, size - 24);
#else
    (void)c, (void)size;
#endif
}
inline void mspace_unpoison_waiting(MspaceChunk *c, u64 size) {
#ifdef TW_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<char *>(c) + 24, size - 24);
#else
    (void)c, (void)size;
#endif
}

// A quick list link must lead to another chunk of the space; that chunk's head is checked when it is
// taken.
inline bool mspace_bad_link(const Mspace *m, const MspaceChunk *c, const MspaceChunk *link) {
    return link && (link == c || reinterpret_cast<const char *>(link) < m->least || link >= m->top ||
                    (u64(link) & (MSPACE_ALIGNMENT - 1)));
}

// Takes an exact fit from a quick list inline, anything else out of line.
inline void *mspace_malloc(Mspace *m, u64 bytes) {
    if (bytes < MSPACE_QUICK_LIMIT) {
        u64 nb = (bytes + MSPACE_CHUNK_OVERHEAD + MSPACE_ALIGNMENT - 1) & ~(MSPACE_ALIGNMENT - 1);
        if (nb < MSPACE_MIN_CHUNK_SIZE) nb = MSPACE_MIN_CHUNK_SIZE;
        u32 i = u32(nb / MSPACE_ALIGNMENT);
        if (i < MSPACE_QUICK_LIMIT / MSPACE_ALIGNMENT) {
            if (MspaceChunk *c = m->quick[i]) {
                u64 head = c->head;
                MspaceChunk *link = c->fd;
                if ((head & ~MSPACE_PINUSE) != (nb | MSPACE_QUICK) || mspace_bad_link(m, c, link))
                    mspace_corruption();
                m->quick[i] = link;
                if (!link) m->quick_map &= ~(1ull << i);
                m->free_bytes -= nb;
                c->head = head ^ (MSPACE_QUICK | MSPACE_CINUSE);
                mspace_unpoison_waiting(c, nb);
                return reinterpret_cast<char *>(c) + 16;
            }
        }
    }
    return mspace_malloc_slow(m, bytes);
}

// Puts small chunks on a quick list inline, frees anything else out of line.
inline void mspace_free(Mspace *m, void *p) {
    if (!p) return;
    MspaceChunk *c = reinterpret_cast<MspaceChunk *>(static_cast<char *>(p) - 16);
    u64 head = c->head;
    u64 size = head & ~MSPACE_FLAG_BITS;
    char *top = reinterpret_cast<char *>(m->top);
    if (reinterpret_cast<char *>(c) < m->least || reinterpret_cast<char *>(c) >= top ||
        (head & (MSPACE_CINUSE | MSPACE_QUICK)) != MSPACE_CINUSE || size < MSPACE_MIN_CHUNK_SIZE ||
        size > u64(top - reinterpret_cast<char *>(c)))
        mspace_corruption();
    // Waiting must not keep a chunk out of the top while a trim could be due: either no trim can be
    // due yet, or the chunk's successor is in use, so freeing it does not reach the top.
    MspaceChunk *next = reinterpret_cast<MspaceChunk *>(reinterpret_cast<char *>(c) + size);
    if (size < MSPACE_QUICK_LIMIT && next != m->top &&
        (m->top_size + m->free_bytes + size <= m->trim_threshold ||
         (next->head & (MSPACE_PINUSE | MSPACE_CINUSE)) == (MSPACE_PINUSE | MSPACE_CINUSE))) {
        u32 i = u32(size / MSPACE_ALIGNMENT);
        c->head = head ^ (MSPACE_QUICK | MSPACE_CINUSE);
        c->fd = m->quick[i];
        m->quick[i] = c;
        m->quick_map |= 1ull << i;
        m->free_bytes += size;
        mspace_poison_waiting(c, size);
        return;
    }
    mspace_free_slow(m, c, size);
}

} // namespace tarrowen
