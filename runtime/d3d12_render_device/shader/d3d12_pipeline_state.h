#pragma once

#include "d3d12/d3d12.h"
#include "d3d12_render_device/device/d3d12_descriptor_caches.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/os/critical_section.h"

namespace tarrowen {

namespace d3d12 {
class PipelineLibrary;
}
class d3d12_resource_context;
class D3D12ShaderPass;
struct DrawErrorContext;
struct d3d12_vertex_declaration;

// What a pipeline is made of, gathered on a cache miss.
struct d3d12_pipeline_key {
    const D3D12ShaderPass *pass;
    const d3d12_vertex_declaration *declaration; // null: no input layout
    u32 topology_type;
    u32 render_target_count;
    u32 render_target_formats[8];
    u32 depth_stencil_format;
    u32 compute;
    const DrawErrorContext *draw; // what the pipeline is for, named by a refusal; may be null
};

// The pipelines of a device: the shared cache behind the recording threads' own maps (in the
// context's thread cache lists), and the pipeline library that keeps them across runs.
struct d3d12_pipeline_cache {
    explicit d3d12_pipeline_cache(Allocator &a);
    // Drops the cache's reference of every pipeline and the library.
    ~d3d12_pipeline_cache();

    struct Holder {
        ID3D12PipelineState *pipeline;
        u8 owned;
    };
    Allocator *allocator;
    os::CriticalSection lock; // the shared map, creation, the library and the count
    HashMap<u64, Holder, Low32Hash> shared;
    u32 created = 0;
    d3d12::PipelineLibrary *library = nullptr;
    Array<u8> image;
    Array<char> path; // empty: no file
};

// The pipeline of `key` for the calling recording thread: its own map first, then the shared
// cache, then created (once, whichever thread misses first). Null for a pass without a root
// signature: the draw is skipped and an error logged.
ID3D12PipelineState *find_pipeline_state(d3d12_resource_context &context, u64 key,
                                         const D3D12ShaderPass &pass,
                                         const d3d12_vertex_declaration *declaration, u32 topology_type,
                                         u32 render_target_count, const u32 *render_target_formats,
                                         u32 depth_stencil_format, u32 compute,
                                         const DrawErrorContext *draw = nullptr);
// The shared level: looks up, loads from the library or creates (a failed creation ends the process).
ID3D12PipelineState *get_pipeline_state(d3d12_resource_context &context, u64 key,
                                        const d3d12_pipeline_key &request);

} // namespace tarrowen
