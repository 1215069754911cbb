/*
 * Gives plug-ins named allocators that pass requests on to the engine's default allocator and
 * count the bytes held. The C functions cast the opaque handle back to `Allocator` and call it
 * virtually, so apart from creation and destruction they work on any engine allocator.
 */
#include "application/plugin/plugin_allocator.h"

#include "application/plugin/engine_api.h"
#include "foundation/collection/array.h"
#include "foundation/memory/memory_globals.h"

namespace tarrowen {

PluginAllocator::PluginAllocator(const char *name, Allocator &backing)
    : Allocator(name, 1), backing(&backing), held(0) {}

MemoryBlock PluginAllocator::allocate(u64 size, u32 alignment) {
    if (size == 0) return {nullptr, 0};
    MemoryBlock block = backing->allocate(size, alignment);
    // Counts the size granted, not the size asked for, because `deallocate` subtracts what the
    // backing allocator reports. Relaxed order is enough: the count guards no other data.
    if (block.pointer) held.fetch_add(block.size, std::memory_order_relaxed);
    return block;
}

u64 PluginAllocator::deallocate(void *p) {
    if (!p) return 0;
    const u64 size = backing->deallocate(p);
    held.fetch_sub(size, std::memory_order_relaxed);
    return size;
}

void PluginAllocator::append_backing_allocators(Array<Allocator *> &out) {
    out.push_back(backing);
}

namespace plugin_allocator_api {

namespace {

Allocator *engine(EngineAllocator *a) {
    return reinterpret_cast<Allocator *>(a);
}

EngineAllocator *make_plugin_allocator(const char *name) {
    Allocator &backing = memory_globals::default_allocator();
    void *memory = backing.allocate(sizeof(PluginAllocator), alignof(PluginAllocator)).pointer;
    if (!memory) return nullptr;
    // Converted to the base class before it becomes a handle, because `engine` casts the handle
    // back to exactly that type.
    Allocator *allocator = new (memory) PluginAllocator(name, backing);
    return reinterpret_cast<EngineAllocator *>(allocator);
}

// Accepts only handles from `make_plugin_allocator`, since it assumes both the class and the
// allocator its memory came from.
void destroy_plugin_allocator(EngineAllocator *allocator) {
    if (allocator)
        make_delete(memory_globals::default_allocator(), static_cast<PluginAllocator *>(engine(allocator)));
}

void *allocate(EngineAllocator *allocator, uint64_t size, uint32_t alignment) {
    return engine(allocator)->allocate(size, alignment).pointer;
}

uint64_t deallocate(EngineAllocator *allocator, void *p) {
    return engine(allocator)->deallocate(p);
}

uint64_t allocated_size(EngineAllocator *allocator, void *p) {
    return engine(allocator)->allocated_size(p);
}

uint64_t total_allocated(EngineAllocator *allocator) {
    return engine(allocator)->total_size();
}

// `make_plugin_allocator` fills slots 0 and 2.
AllocatorApi table = {
    make_plugin_allocator, destroy_plugin_allocator, make_plugin_allocator, allocate, deallocate,
    allocated_size,        total_allocated,
};

} // namespace

} // namespace plugin_allocator_api

AllocatorApi *allocator_api_table() {
    return &plugin_allocator_api::table;
}

} // namespace tarrowen
