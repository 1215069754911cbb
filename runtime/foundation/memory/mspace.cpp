#include "foundation/memory/mspace.h"

#include "foundation/memory/heap_allocator.h"

#include <cstdlib>
#include <new>
#include <unistd.h>

// Design. One contiguous run of memory: the state at its start, then chunks, then the top chunk
// (the untouched rest) up to the end. Growing and trimming move that end in 2 MiB units through the
// heap's `morecore`, so every chunk lies between the state and the top: ownership by address.
//
// A chunk is [prev_foot][head][payload]; the chunk size is a multiple of 16 (32 at least) and the
// payload 16-aligned. `head` holds the size and three bits: CINUSE (this chunk is in use), PINUSE
// (the one before it is not on a bin) and QUICK (this chunk waits on a quick list). `prev_foot`
// holds the previous chunk's size only while that one is on a bin, so an in-use chunk's payload runs
// over the next chunk's prev_foot: 8 bytes of overhead per chunk. Binned neighbours always coalesce:
// a binned chunk never follows a binned chunk or precedes the top.
//
// Freed chunks below 1 KiB go on singly linked exact-size quick lists, without coalescing and
// without touching their neighbours, and a request of that size takes them back first: most small
// traffic costs a push and a pop. To its neighbours a quick chunk looks in use. Waiting must not
// change when the heap trims: whenever a trim may be due (the top and all free chunks together
// exceed the trim threshold), a chunk that joins the top sees the top that full coalescing would
// have made. So while a trim may be due only a chunk whose successor is in use may wait (freeing it
// cannot reach the top), and a chunk that joins the top, or whose run of free chunks reaches it
// through quick chunks, first releases all quick chunks. They are also all released before the heap
// grows.
//
// Binned chunks sit on doubly linked bins. Chunks below 256 bytes (requests up to 232 bytes) have
// exact size bins; larger ones have 8 bins per power of two. A request takes its quick list's head,
// else the head of its own bin when that fits, else the head of the next non-empty bin (found with
// bitmaps; every chunk there fits), else the top, else the heap grows. A split leaves its remainder
// on a bin. Freeing merges with binned neighbours or the top; a top above 10 MiB gives whole units
// back, down to at most 2 MiB.
//
// Links and sizes are checked where they are used; a broken one ends the process. Under
// AddressSanitizer the payload of every free chunk (but a quick chunk's link) and of the top is
// poisoned.

namespace tarrowen {

namespace {

using Chunk = MspaceChunk;

constexpr u64 PINUSE = MSPACE_PINUSE, CINUSE = MSPACE_CINUSE, QUICK = MSPACE_QUICK;
constexpr u64 FLAG_BITS = MSPACE_FLAG_BITS;
constexpr u64 ALIGN_MASK = MSPACE_ALIGNMENT - 1;
constexpr u64 MIN_LARGE_SIZE = MSPACE_SMALL_LIMIT;
constexpr u32 FIRST_LARGE_LEVEL = 8; // log2 of MIN_LARGE_SIZE
constexpr u32 SUB_BIN_BITS = 3;
constexpr u32 SUB_BIN_COUNT = 1u << SUB_BIN_BITS;
constexpr u64 MAX_REQUEST = 1ull << 46;
constexpr u64 TOP_FOOT_SIZE = 80; // room the top always keeps when trimmed
constexpr u64 SYS_ALLOC_PADDING = TOP_FOOT_SIZE + MSPACE_ALIGNMENT;
constexpr u64 TRIM_THRESHOLD = MSPACE_GRANULARITY + MSPACE_TRIM_HYSTERESIS;

static_assert(MIN_LARGE_SIZE == 1u << FIRST_LARGE_LEVEL && SUB_BIN_COUNT == MSPACE_SUB_BINS);
static_assert(MSPACE_QUICK_LIMIT / MSPACE_ALIGNMENT <= 64, "one bit per quick list in a u64");

#ifdef TW_ADDRESS_SANITIZER
void poison(const void *p, u64 n) {
    ASAN_POISON_MEMORY_REGION(p, n);
}
void unpoison(const void *p, u64 n) {
    ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
inline void poison(const void *, u64) {}
inline void unpoison(const void *, u64) {}
#endif

void corruption() {
    mspace_corruption();
}

u64 chunk_size(const Chunk *c) {
    return c->head & ~FLAG_BITS;
}
Chunk *chunk_at(void *p, u64 offset) {
    return reinterpret_cast<Chunk *>(static_cast<char *>(p) + offset);
}
char *address(Chunk *c) {
    return reinterpret_cast<char *>(c);
}
void *chunk_to_mem(Chunk *c) {
    return address(c) + 16;
}
Chunk *mem_to_chunk(const void *p) {
    return const_cast<Chunk *>(mspace_chunk_of(p));
}
u64 request_size(u64 bytes) {
    u64 size = (bytes + MSPACE_CHUNK_OVERHEAD + ALIGN_MASK) & ~ALIGN_MASK;
    return size < MSPACE_MIN_CHUNK_SIZE ? MSPACE_MIN_CHUNK_SIZE : size;
}
u64 granularity_align(u64 size) {
    return (size + MSPACE_GRANULARITY - 1) & ~(MSPACE_GRANULARITY - 1);
}
void large_bin_of(u64 size, u32 &level, u32 &sub) {
    u32 msb = 63 - u32(__builtin_clzll(size));
    level = msb - FIRST_LARGE_LEVEL;
    sub = u32(size >> (msb - SUB_BIN_BITS)) & (SUB_BIN_COUNT - 1);
}

// The chunk before c is no longer on a bin; c may be a block in use on another thread.
void set_pinuse(Chunk *c) {
    mspace_store_head(c, c->head | PINUSE);
}

// Makes [c, c + size) a free chunk on its bin. The chunk before it is not on a bin.
__attribute__((always_inline)) inline void insert_chunk(Mspace *m, Chunk *c, u64 size) {
    c->head = size | PINUSE;
    Chunk *next = chunk_at(c, size);
    next->prev_foot = size;
    mspace_store_head(next, next->head & ~PINUSE);
    Chunk **bin;
    if (size < MIN_LARGE_SIZE) {
        u32 i = u32(size / MSPACE_ALIGNMENT);
        bin = &m->small_bins[i];
        m->small_map |= 1u << i;
    } else {
        u32 level, sub;
        large_bin_of(size, level, sub);
        bin = &m->large_bins[level][sub];
        m->level_map |= 1ull << level;
        m->sub_maps[level] |= u8(1u << sub);
    }
    c->fd = *bin;
    c->bk = nullptr;
    if (*bin) (*bin)->bk = c;
    *bin = c;
    m->free_bytes += size;
    poison(address(c) + sizeof(Chunk), size - sizeof(Chunk));
}

__attribute__((always_inline)) inline void unlink_chunk(Mspace *m, Chunk *c, u64 size) {
    Chunk *fd = c->fd, *bk = c->bk;
    if (bk) {
        if (bk->fd != c) corruption();
        bk->fd = fd;
    } else if (size < MIN_LARGE_SIZE) {
        u32 i = u32(size / MSPACE_ALIGNMENT);
        if (m->small_bins[i] != c) corruption();
        m->small_bins[i] = fd;
        if (!fd) m->small_map &= ~(1u << i);
    } else {
        u32 level, sub;
        large_bin_of(size, level, sub);
        if (m->large_bins[level][sub] != c) corruption();
        m->large_bins[level][sub] = fd;
        if (!fd) {
            m->sub_maps[level] &= u8(~(1u << sub));
            if (!m->sub_maps[level]) m->level_map &= ~(1ull << level);
        }
    }
    if (fd) {
        if (fd->bk != c) corruption();
        fd->bk = bk;
    }
    m->free_bytes -= size;
    unpoison(address(c) + sizeof(Chunk), size - sizeof(Chunk));
}

Chunk *take_bin_head(Mspace *m, u32 level, u32 sub) {
    Chunk *c = m->large_bins[level][sub];
    unlink_chunk(m, c, chunk_size(c));
    return c;
}

// The head of the first non-empty large bin from (level, sub) on; any chunk there is big enough.
Chunk *take_large_from(Mspace *m, u32 level, u32 sub) {
    u32 subs = sub < SUB_BIN_COUNT ? m->sub_maps[level] & (0xFFu << sub) : 0;
    if (subs) return take_bin_head(m, level, u32(__builtin_ctz(subs)));
    u64 levels = m->level_map & (~0ull << (level + 1));
    if (!levels) return nullptr;
    level = u32(__builtin_ctzll(levels));
    return take_bin_head(m, level, u32(__builtin_ctz(m->sub_maps[level])));
}

// A binned chunk of at least nb bytes, unlinked, or null.
Chunk *take_chunk(Mspace *m, u64 nb) {
    if (nb < MIN_LARGE_SIZE) {
        u32 bits = m->small_map & (~0u << (nb / MSPACE_ALIGNMENT));
        if (bits) {
            Chunk *c = m->small_bins[__builtin_ctz(bits)];
            unlink_chunk(m, c, chunk_size(c));
            return c;
        }
        return m->level_map ? take_large_from(m, 0, 0) : nullptr;
    }
    u32 level, sub;
    large_bin_of(nb, level, sub);
    // Only the head of the request's own bin is tried: walking the bin costs a cache miss a chunk.
    Chunk *c = m->large_bins[level][sub];
    if (c && chunk_size(c) >= nb) {
        unlink_chunk(m, c, chunk_size(c));
        return c;
    }
    return take_large_from(m, level, sub + 1);
}

// Marks the front nb bytes of an unlinked free chunk in use and bins the rest.
void *use_chunk(Mspace *m, Chunk *c, u64 nb) {
    u64 size = chunk_size(c);
    u64 rest = size - nb;
    if (rest >= MSPACE_MIN_CHUNK_SIZE) {
        c->head = nb | PINUSE | CINUSE;
        insert_chunk(m, chunk_at(c, nb), rest);
    } else {
        c->head |= CINUSE;
        set_pinuse(chunk_at(c, size));
    }
    return chunk_to_mem(c);
}

void set_top(Mspace *m, Chunk *top, u64 size) {
    m->top = top;
    m->top_size = size;
    top->head = size | PINUSE;
}

// Needs top_size >= nb + MSPACE_MIN_CHUNK_SIZE: the top always stays a chunk.
void *carve_top(Mspace *m, u64 nb) {
    Chunk *c = m->top;
    unpoison(address(c) + 16, nb); // the payload and the new top's head
    set_top(m, chunk_at(c, nb), m->top_size - nb);
    c->head = nb | PINUSE | CINUSE;
    return chunk_to_mem(c);
}

void *grow_and_carve(Mspace *m, u64 nb) {
    if (m->extendable) {
        u64 size = granularity_align(nb + SYS_ALLOC_PADDING - m->top_size);
        char *end = address(m->top) + m->top_size;
        // The heap's memory is contiguous: a successful growth starts at the old end.
        if (u64(m->heap->morecore(i64(size))) != MORECORE_FAILURE) {
            poison(end, size);
            set_top(m, m->top, m->top_size + size);
            return carve_top(m, nb);
        }
    }
    m->heap->mmap(granularity_align(nb + SYS_ALLOC_PADDING));
    return nullptr;
}

void trim(Mspace *m) {
    if (!m->extendable) return;
    u64 extra = ((m->top_size - TOP_FOOT_SIZE + (MSPACE_GRANULARITY - 1)) / MSPACE_GRANULARITY - 1) *
                MSPACE_GRANULARITY;
    if (!extra) return;
    char *end = address(m->top) + m->top_size;
    unpoison(end - extra, extra); // the pages go back; their shadow must not stay poisoned
    if (u64(m->heap->morecore(-i64(extra))) == MORECORE_FAILURE) {
        poison(end - extra, extra);
        return;
    }
    set_top(m, m->top, m->top_size - extra);
}

void join_top(Mspace *m, Chunk *c, u64 size) {
    set_top(m, c, m->top_size + size);
    poison(address(c) + 16, m->top_size - 16);
    if (m->top_size > m->trim_threshold) trim(m);
}

void release_quick(Mspace *m);
template <bool MAY_RELEASE_QUICK> void release_chunk(Mspace *m, Chunk *c, u64 size);

// Releases all quick chunks while the unlinked free chunk c is held in use, then c.
void release_quick_around(Mspace *m, Chunk *c, u64 size) {
    c->head = size | PINUSE | CINUSE;
    set_pinuse(chunk_at(c, size));
    release_quick(m);
    release_chunk<false>(m, c, size);
}

// Whether coalescing everything could make the top pass the trim threshold once a chunk of this
// size (taken off any list) is freed.
bool trim_may_be_due(Mspace *m, u64 size) {
    return m->top_size + size + m->free_bytes > m->trim_threshold;
}

// Whether the free chunks from c on reach the top; a long run is taken to reach it.
bool quick_run_reaches_top(Mspace *m, Chunk *c) {
    for (int i = 0; i < 8; ++i) {
        if (c == m->top) return true;
        u64 head = c->head;
        if (head & CINUSE) return false;
        u64 size = head & ~FLAG_BITS;
        if (size < MSPACE_MIN_CHUNK_SIZE || size > u64(address(m->top) - address(c))) corruption();
        c = chunk_at(c, size);
    }
    return true;
}

// Frees a chunk marked in use: merges it with binned neighbours and the top, and bins it. A quick
// chunk after it cannot be taken off its singly linked list: it is left where it is, unless the
// run after it reaches the top while a trim may be due; then all quick chunks are released first
// (MAY_RELEASE_QUICK is false while they are being released).
template <bool MAY_RELEASE_QUICK> void release_chunk(Mspace *m, Chunk *c, u64 size) {
    if (!(c->head & PINUSE)) {
        u64 previous_size = c->prev_foot;
        if (previous_size > u64(address(c) - m->least)) corruption();
        Chunk *previous = reinterpret_cast<Chunk *>(address(c) - previous_size);
        if (chunk_size(previous) != previous_size || (previous->head & (CINUSE | QUICK))) corruption();
        unlink_chunk(m, previous, previous_size);
        c = previous;
        size += previous_size;
    }
    Chunk *next = chunk_at(c, size);
    if (next != m->top) {
        u64 next_head = next->head;
        if (!(next_head & PINUSE)) corruption();
        if (!(next_head & (CINUSE | QUICK))) {
            // Binned; what follows it is in use, quick or the top.
            u64 next_size = next_head & ~FLAG_BITS;
            unlink_chunk(m, next, next_size);
            size += next_size;
            next = chunk_at(c, size);
            next_head = next != m->top ? next->head : 0;
        }
        if (next != m->top) {
            if (MAY_RELEASE_QUICK && (next_head & QUICK) && trim_may_be_due(m, size) &&
                quick_run_reaches_top(m, next)) {
                release_quick_around(m, c, size);
                return;
            }
            insert_chunk(m, c, size);
            return;
        }
    }
    // Quick chunks behind this one would have joined the top too: release them first whenever that
    // could make the top pass the trim threshold.
    if (MAY_RELEASE_QUICK && m->quick_map && trim_may_be_due(m, size)) {
        release_quick_around(m, c, size);
        return;
    }
    join_top(m, c, size);
}

void release_quick(Mspace *m) {
    while (m->quick_map) {
        u32 i = u32(__builtin_ctzll(m->quick_map));
        u64 size = u64(i) * MSPACE_ALIGNMENT;
        Chunk *c = m->quick[i];
        m->quick[i] = nullptr;
        m->quick_map &= ~(1ull << i);
        while (c) {
            u64 head = c->head;
            Chunk *link = c->fd;
            if ((head & ~PINUSE) != (size | QUICK) || mspace_bad_link(m, c, link)) corruption();
            mspace_unpoison_waiting(c, size);
            m->free_bytes -= size;
            c->head = head ^ (QUICK | CINUSE);
            release_chunk<false>(m, c, size);
            c = link;
        }
    }
}

void *malloc_chunk(Mspace *m, u64 nb) {
    for (;;) {
        if (Chunk *c = take_chunk(m, nb)) return use_chunk(m, c, nb);
        if (nb + MSPACE_MIN_CHUNK_SIZE <= m->top_size) return carve_top(m, nb);
        if (!m->quick_map) return grow_and_carve(m, nb);
        release_quick(m); // before growing, the quick chunks may coalesce into room
    }
}

Mspace *init_mspace(char *memory, u64 size, HeapAllocator *heap, bool extendable) {
    char *state = reinterpret_cast<char *>((u64(memory) + ALIGN_MASK) & ~ALIGN_MASK);
    char *first = state + ((sizeof(Mspace) + ALIGN_MASK) & ~ALIGN_MASK);
    char *end = memory + size;
    if (end < first || u64(end - first) < 2 * MSPACE_MIN_CHUNK_SIZE) return nullptr;
    Mspace *m = new (state) Mspace();
    m->heap = heap;
    m->base = memory;
    m->least = first;
    m->extendable = extendable;
    m->trim_threshold = extendable ? TRIM_THRESHOLD : ~0ull;
    set_top(m, reinterpret_cast<Chunk *>(first), u64(end - first) & ~ALIGN_MASK);
    poison(first + 16, m->top_size - 16);
    return m;
}

} // namespace

Mspace *create_mspace(HeapAllocator *heap) {
    void *memory = heap->morecore(i64(MSPACE_GRANULARITY));
    if (u64(memory) == MORECORE_FAILURE) return nullptr;
    return init_mspace(static_cast<char *>(memory), MSPACE_GRANULARITY, heap, true);
}

Mspace *create_mspace_with_base(void *base, u64 size, HeapAllocator *heap) {
    return init_mspace(static_cast<char *>(base), size, heap, false);
}

void destroy_mspace(Mspace *m) {
    char *end = address(m->top) + m->top_size;
    unpoison(m->base, u64(end - m->base));
}

void mspace_corruption() {
    static const char text[] = "heap corruption detected\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    abort();
}

void *mspace_malloc_slow(Mspace *m, u64 bytes) {
    return bytes < MAX_REQUEST ? malloc_chunk(m, request_size(bytes)) : nullptr;
}

void mspace_free_slow(Mspace *m, MspaceChunk *c, u64 size) {
    release_chunk<true>(m, c, size);
}

u32 mspace_split(void *p, u64 piece, u32 count) {
    Chunk *c = reinterpret_cast<Chunk *>(static_cast<char *>(p) - 16);
    const u64 head = c->head, size = head & ~FLAG_BITS;
    if (!(head & CINUSE) || (head & QUICK) || (piece & ALIGN_MASK) || piece < MSPACE_MIN_CHUNK_SIZE)
        corruption();
    u32 n = size / piece < count ? u32(size / piece) : count;
    if (n < 2) return 1;
    // Every piece but the first has an in-use chunk before it; the last takes the rest.
    mspace_store_head(c, piece | (head & (PINUSE | CINUSE)));
    for (u32 k = 1; k < n; ++k) {
        Chunk *next = reinterpret_cast<Chunk *>(address(c) + u64(k) * piece);
        mspace_store_head(next, (k + 1 < n ? piece : size - u64(k) * piece) | PINUSE | CINUSE);
    }
    return n;
}

void *mspace_memalign(Mspace *m, u64 alignment, u64 bytes) {
    if (bytes >= MAX_REQUEST || alignment >= MAX_REQUEST) return nullptr;
    u64 nb = request_size(bytes);
    // Enough to find an aligned spot with room for a free chunk in front of it.
    char *mem = static_cast<char *>(malloc_chunk(m, nb + alignment + MSPACE_MIN_CHUNK_SIZE));
    if (!mem) return nullptr;
    Chunk *c = mem_to_chunk(mem);
    if (u64(mem) & (alignment - 1)) {
        char *spot = reinterpret_cast<char *>((u64(mem) + alignment - 1) & ~(alignment - 1)) - 16;
        if (u64(spot - address(c)) < MSPACE_MIN_CHUNK_SIZE) spot += alignment;
        u64 lead = u64(spot - address(c));
        Chunk *aligned = reinterpret_cast<Chunk *>(spot);
        aligned->head = (chunk_size(c) - lead) | PINUSE | CINUSE;
        c->head = lead | (c->head & PINUSE) | CINUSE;
        release_chunk<true>(m, c, lead);
        c = aligned;
    }
    u64 size = chunk_size(c);
    if (size > nb + MSPACE_MIN_CHUNK_SIZE) {
        c->head = nb | (c->head & PINUSE) | CINUSE;
        Chunk *rest = chunk_at(c, nb);
        rest->head = (size - nb) | PINUSE | CINUSE;
        release_chunk<true>(m, rest, size - nb);
    }
    return chunk_to_mem(c);
}

} // namespace tarrowen
