#pragma once

#include "foundation/memory/allocator.h"

#include <atomic>

struct AllocatorApi;

namespace tarrowen {

// The named allocator a plug-in gets from the engine: it forwards to a backing allocator and
// counts the usable bytes it holds, atomically, so plug-in threads may share it. The name is kept
// by pointer and must outlive the allocator.
class PluginAllocator : public Allocator {
public:
    PluginAllocator(const char *name, Allocator &backing);

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;
    u64 allocated_size(void *p) override { return backing->allocated_size(p); }
    u64 total_size() override { return held.load(std::memory_order_relaxed); }
    void append_backing_allocators(Array<Allocator *> &out) override;

    Allocator *backing;
    std::atomic<u64> held;
};

// The table of `get_engine_api` id 4.
AllocatorApi *allocator_api_table();

} // namespace tarrowen
