#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// The machine's physical memory, in bytes; zeros when the system does not say.
struct PhysicalMemory {
    u64 total;
    u64 available;
};
PhysicalMemory physical_memory();

// The process's memory counters, in bytes; zeros when they cannot be read. Private usage is the
// anonymous memory in RAM or swap; the peak "page file" usage is the peak virtual size, the
// nearest counter this system keeps.
struct ProcessMemoryCounters {
    u64 private_usage;
    u64 working_set;
    u64 peak_working_set;
    u64 peak_pagefile_usage;
};
ProcessMemoryCounters process_memory_counters();

} // namespace tarrowen::os
