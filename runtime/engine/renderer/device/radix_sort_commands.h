#pragma once

#include "engine/renderer/device/command_entry.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// Below this many entries the sort merges insertion-sorted runs instead, and the array keeps its
// storage whichever allocator the scratch comes from.
constexpr u32 RADIX_SORT_MIN_ENTRIES = 2048;

// Sorts the entries by sort key, ascending and stable: equal keys keep their order. Least
// significant byte first; a byte where every key agrees costs no pass. The scratch storage comes
// from the array's allocator, and the array may end up owning it; with a `scratch` allocator (a
// thread's temp allocator) it comes from there and the sorted entries are copied back when they
// end up in it.
void radix_sort_commands(Array<CommandEntry> &entries, Allocator *scratch = nullptr);

} // namespace tarrowen
