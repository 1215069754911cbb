#pragma once

#include "engine/renderer/device/command_entry.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// Sorts the entries by sort key, ascending and stable: equal keys keep their order. Least
// significant byte first; a byte where every key agrees costs no pass. The scratch storage comes
// from the array's allocator, and the array may end up owning it.
void radix_sort_commands(Array<CommandEntry> &entries);

} // namespace tarrowen
