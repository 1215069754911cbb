#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// Address-space reservations with an emulated 64 KiB allocation granularity: reservations start
// on 64 KiB boundaries and are sized in whole 64 KiB units, as the allocators' numbers expect.
enum : u64 { VIRTUAL_PAGE_SIZE = 4096, ALLOCATION_GRANULARITY = 65536 };

// Reserves address space without backing it; null on failure.
void *reserve_memory(u64 size);
// Reserves like reserve_memory, but where the GROWTH_HEADROOM bytes after the range are free, so
// that reserve_memory_at can extend it there later. The system places its own mappings top-down,
// each new one right below the last, so the range after a reservation it chose is normally taken;
// these reservations come from a zone of the address space far below that. Falls back to
// reserve_memory when the zone has no room.
enum : u64 { GROWTH_HEADROOM = 64ull << 30 };
void *reserve_growable_memory(u64 size);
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

// A run of address space that shares one state: inside a mapping, or free. `base` is the queried
// address rounded down to the page size, `size` reaches the end of the run.
struct MemoryRegion {
    u64 base;
    u64 size;
    bool free;
};
// Describes the region at `address` from the process's memory map; false when it cannot be read.
bool query_region(u64 address, MemoryRegion &out);

// The calling thread's error code of the last failed system call above.
i32 last_error();
// The system's text for an error code, cut at a character boundary to fit `capacity` bytes with
// its terminator; empty when the system has no text for the code.
void error_text(i32 code, char *buffer, u32 capacity);

} // namespace tarrowen::os
