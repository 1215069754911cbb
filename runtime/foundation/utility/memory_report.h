#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
struct StringStream;

// The memory figures of a crash report, in bytes.
struct MemoryStatus {
    u64 total_physical;
    u64 working_set;
    u64 peak_working_set;
    u64 available_physical;
    u64 debug_total; // the "debug_allocator"
    u64 debug_used;
    u64 debug_peak; // no peak is kept for that allocator: always 0
};

// n in groups of three digits, right-aligned in 10 columns. One static buffer: the next call
// overwrites it.
const char *format_thousands(u64 n);

namespace memory_globals {

MemoryStatus memory_status();

// Appends the tree of registered allocators under the allocators they draw from, with totals
// and the process's counters. Working memory comes from `working`, or from a temp allocator of
// the calling thread when it is null. Does nothing before the registry exists.
void write_allocator_report(StringStream &out, Allocator *working);

// "<total> K " and, when used differs, "<used> K <percent> %"; then a line break. Sizes in KiB.
void write_size_columns(StringStream &out, u64 used, u64 total);

} // namespace memory_globals
} // namespace tarrowen
