#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

// Where a sampler set's descriptors lie in the CPU sampler heap; {0, 0, 0} is none.
struct SamplerSetLocation {
    u32 heap, first, count;
    bool empty() const { return heap == 0 && first == 0 && count == 0; }
    bool operator<(const SamplerSetLocation &o) const {
        if (heap != o.heap) return heap < o.heap;
        if (first != o.first) return first < o.first;
        return count < o.count;
    }
};

// Sampler sets by the hash of their descriptions (held by whoever creates shader passes).
using SamplerSetMap = HashMap<u32, SamplerSetLocation>;
using PipelineMap = HashMap<u64, ID3D12PipelineState *, Low32Hash>;
struct SamplerTableCache;
struct DescriptorIndexMap;

// The per-thread caches of the recording threads, one list per kind, each appended to under its
// own lock on a thread's first use. Every cache is freed by destroy_thread_caches, when no thread
// records any more.
struct ThreadCacheLists {
    explicit ThreadCacheLists(Allocator &a)
        : allocator(&a), descriptor_maps(a), sampler_tables(a), pipeline_maps(a) {}
    Allocator *allocator;
    // Tells these lists' thread caches from those of an earlier opening of the device.
    u32 serial = 0;
    Array<DescriptorIndexMap *> descriptor_maps;
    Array<SamplerTableCache *> sampler_tables;
    Array<PipelineMap *> pipeline_maps;
    Mutex descriptor_lock, sampler_lock, pipeline_lock;
};

ThreadCacheLists *create_thread_cache_lists(Allocator &allocator);
void destroy_thread_caches(Allocator &allocator, ThreadCacheLists *lists);

// The calling thread's pipeline map, made on first use.
PipelineMap &thread_pipeline_map(ThreadCacheLists &lists);

// The location of the set of these descriptions: found by the hash of their bytes, or created in
// the CPU sampler heap and remembered in `owner`. No descriptions: {0, 0, 0}.
SamplerSetLocation sampler_set(SamplerSetMap &owner, const D3D12_SAMPLER_DESC *descriptions, u32 count);
// The GPU handle of the set's copy in the calling thread's sampler ring, copied there once; 0
// (logged) when the ring has no room.
u64 sampler_table(ThreadCacheLists &lists, ID3D12Device *device, const SamplerSetLocation &set);

// The calling thread's cache of descriptor tables placed in its table ring (ring B): the GPU
// handle of the table stored under `key`, or 0.
u64 descriptor_from_index(ThreadCacheLists &lists, u32 key);
void store_descriptor_index(ThreadCacheLists &lists, u32 key, u32 index);
// Forgets every table of the calling thread (its table ring was emptied).
void clear_descriptor_indices(ThreadCacheLists &lists);

} // namespace tarrowen
