#pragma once

#include "d3d12_render_device/device/d3d12_descriptor_caches.h"
#include "d3d12_render_device/device/d3d12_dynamic_resources.h"
#include "d3d12_render_device/device/d3d12_heap_pool.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "d3d12_render_device/device/d3d12_upload_batch.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/hash_map.h"
#include "foundation/os/event.h"

namespace tarrowen {

class D3D12RenderDevice;
class RenderResourceContext;
struct d3d12_pipeline_cache;
struct d3d12_root_signature;
struct IntermediateTarget;
struct ShaderPassProgram;
struct ShaderResourceContext;

struct d3d12_constant_buffer {
    u64 gpu_address; // of the data's current copy; 0 until data is placed
    u32 size;
    u32 reserved;
};
struct d3d12_render_fence {
    ID3D12Fence *fence;
    u64 last_value;
    os::EventObject *event;
};
struct d3d12_vertex_declaration {
    explicit d3d12_vertex_declaration(Allocator &a) : elements(a) {}
    Array<D3D12_INPUT_ELEMENT_DESC> elements;
    u32 hash = 0;
    u8 valid = 0;
};
struct d3d12_shader_object {
    explicit d3d12_shader_object(Allocator &a) : passes(a) {}
    Array<void *> passes;
    u32 word = 0;
    // The shader's variable table and default block, which its draws bind from (null: none).
    const ShaderResourceContext *variables = nullptr;
    const u8 *default_block = nullptr;
    // 1: a draw key's bits 52-54 pick the pass, else bits 0-2.
    u8 pass_from_key = 0;
};
// The record of a texture, render target or buffer: what the creators fill and the dispatch,
// binding and copy code read.
struct d3d12_gpu_record {
    d3d12_resource *resource;
    Range range; // in a buffer pool or the placed-texture heap pool
    Range views[2];
    D3D12_CPU_DESCRIPTOR_HANDLE view_handles[2];
    u32 view_formats[2];
    u64 size; // bytes of a buffer; its capacity
    u32 count, stride, format;
    u8 valid;
    D3D12_VERTEX_BUFFER_VIEW vertex_view;
    D3D12_INDEX_BUFFER_VIEW index_view;
    // Render targets: views[0] holds the shader views, these the target (RTV or DSV) views.
    Range target_views;
    D3D12_CPU_DESCRIPTOR_HANDLE target_handle;
    u32 view_layout; // bits 0-7 per-mip shader views, 8-15 target views per set, 16 two sets,
                     // 17 unordered-access views, 18 depth-stencil target views
    u32 mips, samples;
    u64 byte_size;
    float clear_color[4];
    u8 depth;
    u32 width, height; // of a render target or back buffer
};

class d3d12_resource_context;

// A texture's initial data as its record carries it: one pointer per subresource (slices, then
// mips), or one block starting with the intermediate marker.
struct TextureInitialData {
    u32 count;
    const void *const *pointers;
};

// Creates, fills and releases the records of one resource type (textures, targets, buffers).
struct d3d12_resource_creator {
    // False: nothing was created and the handle stays without a record.
    bool (*create)(d3d12_resource_context &context, d3d12_gpu_record &record,
                   const RenderResource &description);
    void (*release)(d3d12_resource_context &context, d3d12_gpu_record &record);
    // Writes initial data (null: none) through the batch; false when the ring had no room.
    bool (*write)(d3d12_resource_context &context, d3d12_gpu_record &record,
                  const RenderResource &description, const void *data, D3D12UploadBatch &batch);
};

// The Direct3D 12 side of render resource handles: per handle index a slot in a pool of records of
// the handle's type, plus what the records share (null descriptors, interned shader bytecode, the
// placed-texture heap pool). Used on the render thread only.
class d3d12_resource_context {
public:
    enum : u32 { NO_SLOT = 0xFFFFFFFFu, VIRTUAL = 0x80000000u, TYPES = 12 };
    enum NullView : u32 {
        NULL_TEXTURE_2D,
        NULL_TEXTURE_3D,
        NULL_TEXTURE_CUBE,
        NULL_BUFFER,
        NULL_RAW_BUFFER,
        NULL_UAV
    };

    template <typename T> struct Pool {
        explicit Pool(Allocator &a) : records(a), free(a) {}
        // The last freed slot, or a new one.
        u32 take() {
            if (free.size()) {
                const u32 s = free.back();
                free.pop_back();
                return s;
            }
            records.push_back(T{});
            return records.size() - 1;
        }
        Array<T> records;
        Array<u32> free;
    };
    struct BytecodeKey {
        u64 hash;
        const void *bytes;
        u64 size;
    };
    struct BytecodeHash {
        static u32 hash(const BytecodeKey &k) { return u32(k.hash); }
        static bool equal(const BytecodeKey &a, const BytecodeKey &b);
    };

    d3d12_resource_context(Allocator &allocator, D3D12RenderDevice &device, u32 streaming_pool_mib);
    ~d3d12_resource_context();

    void alloc(const RenderResource &description);
    // A shader (type 10) with one pass per compiled pass record and their root signatures; `word`
    // names it in messages. `alloc` of a shader object takes the programs its description links.
    void alloc_shader(const RenderResource &description, const Array<ShaderPassProgram *> &records, u32 word);
    void dealloc(const RenderResource &description);
    // Executes one resource context's stream; at most one submission at its end (and one per full
    // upload ring).
    void update_resources(RenderResourceContext &context);
    // A streamed texture's new storage under its handle (record kind 14).
    void realloc(const u8 *payload, D3D12UploadBatch &batch);
    // Writes initial data; false when the upload ring had no room.
    bool write_initial_data(const RenderResource &description, const void *data, D3D12UploadBatch &batch);
    // write_initial_data, flushing a full ring once; false (logged) when the data still does not fit.
    bool upload(const RenderResource &description, const void *data, D3D12UploadBatch &batch);
    void set_debug_name(const RenderResource &description);
    // A range's new per-frame data of a dynamic vertex, index or raw buffer: its table entry takes
    // the data and its sizes and is marked dirty. A texture or any other type ends the process; a
    // handle without a virtual slot inside the table is skipped with an error.
    void update_dynamic(DynamicResourceTable &table, const RenderResource &description, const void *data);
    // Copies constant data into this thread's constant ring (or the spill ring), 256-aligned.
    u64 upload_constant_data(d3d12_constant_buffer &record, const void *data);

    const void *intern_bytecode(const void *bytes, u64 size);
    void release_bytecode(const void *bytes, u64 size);

    // The record of a handle that has one, else null.
    d3d12_gpu_record *gpu_record(u32 handle);
    u32 entry(u32 handle) const;
    // Submits the batch's copies on the direct queue and signals the ring and intermediates.
    void submit(D3D12UploadBatch &batch, const char *marker);

    Allocator *allocator;
    D3D12RenderDevice *device;
    Array<u32> handles;
    Pool<d3d12_shader_object *> shaders;
    Pool<d3d12_gpu_record> vertex_buffers, index_buffers;
    Pool<d3d12_vertex_declaration *> declarations;
    Pool<d3d12_gpu_record> render_targets, textures;
    Pool<d3d12_constant_buffer> constant_buffers;
    Pool<d3d12_gpu_record> raw_buffers;
    Pool<d3d12_render_fence> fences;
    Array<u32> free_virtual_slots;
    u32 virtual_slots = 0;
    Range null_range;
    D3D12_CPU_DESCRIPTOR_HANDLE null_views[6];
    ID3D12Resource *null_volume = nullptr, *null_cube = nullptr;
    D3D12HeapPool *heap_pool;
    HashMap<BytecodeKey, u32, BytecodeHash> bytecode;
    d3d12_resource_creator creators[TYPES] = {};
    // Root signatures by layout; a released one leaves a null entry (passes keep their indexes).
    Array<d3d12_root_signature *> root_signatures;
    d3d12_pipeline_cache *pipelines;
    u64 last_intermediate_signal = 0;
    ThreadCacheLists *thread_caches;
    // Sampler sets of every shader pass, by the hash of their descriptions.
    SamplerSetMap sampler_sets;
    // Render targets a recording copies a bound target into to read it (d3d12_intermediate_target.h).
    Array<IntermediateTarget *> intermediate_targets;
    Mutex intermediate_lock;

private:
    Pool<d3d12_gpu_record> *gpu_pool(u32 type);
    void reserve_handle(u32 index);
    void create_null_views();
};

} // namespace tarrowen
