/*
 * Sorts command entries by key, keeping equal keys in order, with one of two methods picked by the
 * entry count. Short lists go through a merge sort, long ones through a byte-wise radix sort. Both
 * move the entries back and forth between the array and a scratch buffer of the same length, so
 * each has to settle at the end where the result landed.
 */
#include "engine/renderer/device/radix_sort_commands.h"

#include <cstring>

namespace tarrowen {

namespace {

constexpr u32 RUN = 16;

void insertion_sort(CommandEntry *e, u32 n) {
    for (u32 i = 1; i < n; ++i) {
        const CommandEntry x = e[i];
        u32 j = i;
        // The strict comparison stops at an equal key, so equal entries never pass each other.
        for (; j > 0 && x.sort_key < e[j - 1].sort_key; --j)
            e[j] = e[j - 1];
        e[j] = x;
    }
}

// Takes from the left run on equal keys, which keeps the sort stable.
void merge(const CommandEntry *l, const CommandEntry *l_end, const CommandEntry *r, const CommandEntry *r_end,
           CommandEntry *out) {
    while (l != l_end && r != r_end) {
        const bool right = r->sort_key < l->sort_key;
        *out++ = right ? *r : *l;
        r += right;
        l += !right;
    }
    // At least one run is used up here, so at least one of the two copies moves nothing.
    memcpy(out, l, u64(l_end - l) * sizeof(CommandEntry));
    out += l_end - l;
    memcpy(out, r, u64(r_end - r) * sizeof(CommandEntry));
}

// Insertion-sorted runs merged pairwise, back and forth between the entries and the scratch.
void merge_sort(CommandEntry *entries, u32 n, CommandEntry *scratch) {
    for (u32 i = 0; i < n; i += RUN)
        insertion_sort(entries + i, n - i < RUN ? n - i : RUN);
    CommandEntry *from = entries, *to = scratch;
    for (u32 width = RUN; width < n; width *= 2) {
        for (u32 i = 0; i < n; i += 2 * width) {
            // The clamps handle a short tail: with 40 entries and width 16, the last pair is 32 to
            // 40 and an empty right run, which is just copied across.
            const u32 mid = i + width < n ? i + width : n;
            const u32 end = mid + width < n ? mid + width : n;
            merge(from + i, from + mid, from + mid, from + end, to + i);
        }
        CommandEntry *t = from;
        from = to;
        to = t;
    }
    // 20 entries take one merge round and end in the scratch, so they are copied back; 40 take two
    // and are already home.
    if (from != entries) memcpy(entries, from, u64(n) * sizeof(CommandEntry));
}

} // namespace

void radix_sort_commands(Array<CommandEntry> &entries, Allocator *scratch_allocator) {
    const u32 n = entries.size();
    if (n < 2) return;
    Allocator &a = scratch_allocator ? *scratch_allocator : entries.allocator();
    if (n < RADIX_SORT_MIN_ENTRIES) {
        // Few entries sort faster by comparison than through eight histograms and their passes.
        MemoryBlock block = a.allocate(u64(n) * sizeof(CommandEntry), alignof(CommandEntry));
        merge_sort(entries.data(), n, static_cast<CommandEntry *>(block.pointer));
        a.deallocate(block.pointer);
        return;
    }
    const u32 scratch_capacity = n > 10 ? n : 10;
    MemoryBlock block = a.allocate(u64(scratch_capacity) * sizeof(CommandEntry), alignof(CommandEntry));
    CommandEntry *scratch = static_cast<CommandEntry *>(block.pointer);

    // All eight histograms in one read of the keys.
    u32 counts[8][256];
    memset(counts, 0, sizeof(counts));
    const CommandEntry *in = entries.data();
    for (u32 i = 0; i < n; ++i) {
        const u64 key = in[i].sort_key;
        // The counts don't depend on the order of the entries, so they stay valid while the passes
        // below move them.
        for (u32 b = 0; b < 8; ++b)
            ++counts[b][(key >> (8 * b)) & 0xFF];
    }

    CommandEntry *from = entries.data();
    CommandEntry *to = scratch;
    u32 passes = 0;
    const u64 first_key = from[0].sort_key;
    for (u32 b = 0; b < 8; ++b) {
        u32 *count = counts[b];
        // If all keys share this byte, the first key's bucket holds all n entries and the pass
        // would change nothing.
        if (count[(first_key >> (8 * b)) & 0xFF] == n) continue;
        u32 start = 0;
        for (u32 v = 0; v < 256; ++v) {
            const u32 c = count[v];
            // Counts become start positions: 3, 0, 2 turn into 0, 3, 3.
            count[v] = start;
            start += c;
        }
        const u32 shift = 8 * b;
        // Reading front to back while each bucket fills upwards keeps the order set by the lower
        // bytes.
        for (u32 i = 0; i < n; ++i) {
            const CommandEntry &e = from[i];
            to[count[(e.sort_key >> shift) & 0xFF]++] = e;
        }
        CommandEntry *t = from;
        from = to;
        to = t;
        ++passes;
    }

    // The scratch belongs to another allocator here, so the array cannot keep it and an odd number
    // of passes needs a copy.
    if (scratch_allocator) {
        if (passes & 1) memcpy(entries.data(), scratch, u64(n) * sizeof(CommandEntry));
        a.deallocate(scratch);
    } else if (passes & 1) {
        // The sorted entries sit in the scratch storage: the array takes it over.
        a.deallocate(entries._data);
        entries._data = scratch;
        entries._capacity = block.size ? u32(block.size / sizeof(CommandEntry)) : scratch_capacity;
    } else {
        a.deallocate(scratch);
    }
}

} // namespace tarrowen
