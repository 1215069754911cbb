/*
 * Caches samplers, descriptor table indices and pipelines so that recording threads can reuse what
 * they already have. sampler_set stores a set in the CPU sampler heap; sampler_table copies that
 * set into the calling thread's sampler ring and remembers the GPU handle. Each thread reaches its
 * caches through a thread-local slot checked against the lists' serial. The lists own the caches,
 * so destroying them frees the caches of every thread.
 */
#include "d3d12_render_device/device/d3d12_descriptor_caches.h"

#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "foundation/collection/btree_map.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>

namespace tarrowen {

struct SamplerTableCache {
    explicit SamplerTableCache(Allocator &a) : tables(a) { tables.root->entries.reserve(100); }
    BTreeMap<SamplerSetLocation, u64> tables;
};

struct DescriptorIndexMap {
    enum : u32 { BUCKETS = 1370 };
    explicit DescriptorIndexMap(Allocator &a) : indices(a) { indices.rehash(BUCKETS); }
    HashMap<u32, u32> indices;
};

namespace {

std::atomic<u32> next_cache_serial{1};

// Serial 0 belongs to no lists, as numbering starts at 1. The pointers do not own the caches.
struct ThreadCaches {
    u32 serial = 0;
    DescriptorIndexMap *descriptors = nullptr;
    SamplerTableCache *samplers = nullptr;
    PipelineMap *pipelines = nullptr;
};
thread_local ThreadCaches thread_caches;

// This thread's caches of these lists: those of an earlier opening are dropped (the lists that
// held them have freed them).
ThreadCaches &caches_of(ThreadCacheLists &lists) {
    ThreadCaches &t = thread_caches;
    // Assigning just the serial resets the three pointers to null, so each cache is made anew on
    // its next use.
    if (t.serial != lists.serial) t = {lists.serial};
    return t;
}

template <typename T> T *registered(ThreadCacheLists &lists, Array<T *> &list, Mutex &lock) {
    T *cache = make_new<T>(*lists.allocator, *lists.allocator);
    // Only the append needs the lock; afterwards the thread uses its own cache without one.
    ScopedLock l(lock);
    list.push_back(cache);
    return cache;
}

DescriptorIndexMap &descriptor_map(ThreadCacheLists &lists) {
    ThreadCaches &t = caches_of(lists);
    if (!t.descriptors) t.descriptors = registered(lists, lists.descriptor_maps, lists.descriptor_lock);
    return *t.descriptors;
}

} // namespace

ThreadCacheLists *create_thread_cache_lists(Allocator &a) {
    ThreadCacheLists *lists = make_new<ThreadCacheLists>(a, a);
    lists->serial = next_cache_serial++;
    return lists;
}

// Threads keep their pointers to the freed caches. The different serial of the next lists makes
// caches_of drop them before use.
void destroy_thread_caches(Allocator &a, ThreadCacheLists *lists) {
    if (!lists) return;
    for (DescriptorIndexMap *m : lists->descriptor_maps)
        make_delete(a, m);
    for (SamplerTableCache *c : lists->sampler_tables)
        make_delete(a, c);
    for (PipelineMap *m : lists->pipeline_maps)
        make_delete(a, m);
    make_delete(a, lists);
}

PipelineMap &thread_pipeline_map(ThreadCacheLists &lists) {
    ThreadCaches &t = caches_of(lists);
    if (!t.pipelines) t.pipelines = registered(lists, lists.pipeline_maps, lists.pipeline_lock);
    return *t.pipelines;
}

SamplerSetLocation sampler_set(SamplerSetMap &owner, const D3D12_SAMPLER_DESC *descriptions, u32 count) {
    static_assert(sizeof(D3D12_SAMPLER_DESC) == 52);
    if (!count) return {};
    u32 key = 0;
    // Each hash seeds the next, so the key depends on the order of the samplers as well as their
    // contents. The asserted 52 bytes are thirteen 4-byte fields without padding, so no stray
    // bytes enter the hash.
    for (u32 i = 0; i < count; ++i)
        key = murmur_hash_32(&descriptions[i], sizeof(D3D12_SAMPLER_DESC), key);
    const u32 found = owner.find(key);
    if (found != HASH_MAP_END && !owner.entries[found].value.empty()) return owner.entries[found].value;

    D3D12DescriptorHeap &heap = *memory_services()->cpu_sampler_heap;
    Range range;
    heap.allocate(range, count);
    for (u32 i = 0; i < count; ++i)
        heap.device->CreateSampler(&descriptions[i], heap.cpu_handle(range, i));
    // The samplers follow one another from the range's offset, which lets sampler_table rebuild
    // the range from these three numbers and copy the set in one call.
    const SamplerSetLocation location = {range.page, range.offset, count};
    owner[key] = location;
    return location;
}

u64 sampler_table(ThreadCacheLists &lists, ID3D12Device *device, const SamplerSetLocation &set) {
    ThreadCaches &t = caches_of(lists);
    if (!t.samplers) t.samplers = registered(lists, lists.sampler_tables, lists.sampler_lock);
    BTreeMap<SamplerSetLocation, u64> &tables = t.samplers->tables;
    const auto found = tables.find(set);
    if (found != tables.end()) return found->value;

    D3D12DescriptorRing &ring = *thread_sampler_ring();
    const u32 at = ring.allocate(set.count);
    if (at == D3D12RingBuffer::FAILED) {
        logging::log(LOG_ERROR, "Resource Binder",
                     temp_printf("Sampler ring has no room for a set of %u samplers", set.count));
        // Nothing is cached on failure, so a later call tries again.
        return 0;
    }
    const D3D12DescriptorHeap &heap = *memory_services()->cpu_sampler_heap;
    device->CopyDescriptorsSimple(set.count, ring.cpu_handle(at),
                                  heap.cpu_handle(Range{set.heap, set.first, set.count}),
                                  D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    const u64 handle = ring.gpu_handle(at).ptr;
    tables.find_or_insert(set)->value = handle;
    return handle;
}

u64 descriptor_from_index(ThreadCacheLists &lists, u32 key) {
    const HashMap<u32, u32> &indices = descriptor_map(lists).indices;
    const u32 found = indices.find(key);
    if (found == HASH_MAP_END) return 0;
    // The cache holds a ring index, which is turned into a handle with the calling thread's ring.
    // An index therefore has meaning only on the thread that stored it.
    return thread_table_ring()->gpu_handle(indices.entries[found].value).ptr;
}

void store_descriptor_index(ThreadCacheLists &lists, u32 key, u32 index) {
    descriptor_map(lists).indices[key] = index;
}

void clear_descriptor_indices(ThreadCacheLists &lists) {
    HashMap<u32, u32> &indices = descriptor_map(lists).indices;
    // The fresh map keeps the allocator and gets its initial bucket count back. Without this step
    // a key could still resolve to a ring index whose table has since been overwritten.
    indices = HashMap<u32, u32>(indices.entries.allocator());
    indices.rehash(DescriptorIndexMap::BUCKETS);
}

} // namespace tarrowen
