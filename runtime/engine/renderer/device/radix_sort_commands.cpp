#include "engine/renderer/device/radix_sort_commands.h"

#include <cstring>

namespace tarrowen {

void radix_sort_commands(Array<CommandEntry> &entries, Allocator *scratch_allocator) {
    const u32 n = entries.size();
    if (n < 2) return;
    Allocator &a = scratch_allocator ? *scratch_allocator : entries.allocator();
    const u32 scratch_capacity = n > 10 ? n : 10;
    MemoryBlock block = a.allocate(u64(scratch_capacity) * sizeof(CommandEntry), alignof(CommandEntry));
    CommandEntry *scratch = static_cast<CommandEntry *>(block.pointer);

    // All eight histograms in one read of the keys.
    u32 counts[8][256];
    memset(counts, 0, sizeof(counts));
    const CommandEntry *in = entries.data();
    for (u32 i = 0; i < n; ++i) {
        const u64 key = in[i].sort_key;
        for (u32 b = 0; b < 8; ++b)
            ++counts[b][(key >> (8 * b)) & 0xFF];
    }

    CommandEntry *from = entries.data();
    CommandEntry *to = scratch;
    u32 passes = 0;
    const u64 first_key = from[0].sort_key;
    for (u32 b = 0; b < 8; ++b) {
        u32 *count = counts[b];
        if (count[(first_key >> (8 * b)) & 0xFF] == n) continue;
        u32 start = 0;
        for (u32 v = 0; v < 256; ++v) {
            const u32 c = count[v];
            count[v] = start;
            start += c;
        }
        const u32 shift = 8 * b;
        for (u32 i = 0; i < n; ++i) {
            const CommandEntry &e = from[i];
            to[count[(e.sort_key >> shift) & 0xFF]++] = e;
        }
        CommandEntry *t = from;
        from = to;
        to = t;
        ++passes;
    }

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
