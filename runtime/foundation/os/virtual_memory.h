#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// Address-space reservations with an emulated 64 KiB allocation granularity: reservations start
// on 64 KiB boundaries and are sized in whole 64 KiB units, as the allocators' numbers expect.
enum : u64 { VIRTUAL_PAGE_SIZE = 4096, ALLOCATION_GRANULARITY = 65536 };

// Reserves address space without backing it; null on failure.
void *reserve_memory(u64 size);
// Reserves exactly at `address` (64 KiB aligned) or fails with null; never replaces a mapping.
void *reserve_memory_at(void *address, u64 size);
// Makes [p, p + size) of a reservation readable and writable; false when the system refuses.
bool commit_memory(void *p, u64 size);
// Gives the pages back to the system and makes the range inaccessible; the range stays reserved.
bool decommit_memory(void *p, u64 size);
// Releases a whole reservation made by reserve_memory or allocate_memory, by its base.
bool release_memory(void *base);
// Reserves and commits; null on failure.
void *allocate_memory(u64 size);
// The size of the reservation starting at `base`, 0 when there is none.
u64 reserved_size(void *base);
// Number of live reservations (for tests and the memory report).
u32 reservation_count();

} // namespace tarrowen::os
