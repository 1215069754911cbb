#pragma once

#include "d3d11/d3d11.h"

#include <pthread.h>

namespace tarrowen::d3d11 {

// The registers each stage declares: what a root signature is made from. Graphics signatures
// use stages VS..PS (UAVs: the pixel shader's); compute ones the CS stage only.
struct RootKey {
    u32 compute;
    u16 constant_buffers[6];
    u16 samplers[6];
    u64 resources[6][2];
    u32 uavs;
    u32 stream_output;
};

// Everything a graphics pipeline is made from. Built in zeroed memory, compared bytewise.
struct GraphicsKey {
    u64 shaders[5]; // ids of VS, HS, DS, GS, PS (0: none)
    u64 layout;
    D3D11_RASTERIZER_DESC rasterizer;
    D3D11_BLEND_DESC blend;
    D3D11_DEPTH_STENCIL_DESC depth_stencil;
    u32 sample_mask;
    u32 topology_type;
    u32 strip_cut;
    u32 target_count;
    DXGI_FORMAT targets[8];
    DXGI_FORMAT depth_format;
    u32 samples;
    u32 quality;
};

// The root signatures and pipelines of one device, shared by its contexts, kept until the
// device goes. Lookups take the cache's lock.
class PipelineCache {
public:
    void release();
    // The id of shaders and input layouts made from these bytes: the one the first equal content
    // got, kept until the device goes. A game that destroys an object and makes its like again
    // (an effect's vertex layout, made and released with the effect) finds the pipelines made for
    // the first, where a fresh id made the driver compile and keep another pipeline each time.
    u64 content_id(const void *bytes, size_t size);
    // Found or made; null when Direct3D 12 refuses it.
    ID3D12RootSignature *root_signature(ID3D12Device *device, const RootKey &key);
    ID3D12PipelineState *find(const GraphicsKey &key);
    ID3D12PipelineState *find(u64 compute_shader);
    // Stores a pipeline made for `key` (the cache takes the reference); answers the one kept.
    ID3D12PipelineState *add(const GraphicsKey &key, ID3D12PipelineState *pipeline);
    ID3D12PipelineState *add(u64 compute_shader, ID3D12PipelineState *pipeline);

private:
    struct Root {
        RootKey key;
        ID3D12RootSignature *signature;
    };
    struct Graphics {
        GraphicsKey key;
        ID3D12PipelineState *pipeline;
    };
    struct Compute {
        u64 shader;
        ID3D12PipelineState *pipeline;
    };
    struct Content {
        u64 hash;
        size_t size;
        u8 *bytes;
        u64 id;
    };
    pthread_mutex_t _lock = PTHREAD_MUTEX_INITIALIZER;
    Root *_roots = nullptr;
    u32 _root_count = 0;
    Graphics *_graphics = nullptr;
    u32 _graphics_count = 0;
    Compute *_compute = nullptr;
    u32 _compute_count = 0;
    Content *_contents = nullptr;
    u32 _content_count = 0;
};

// The order of a root signature's parameters: per stage its constant-buffer, resource and
// sampler tables (those it declares), then the unordered-access table.
u32 root_parameter_count(const RootKey &key);

} // namespace tarrowen::d3d11
