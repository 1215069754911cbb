#pragma once

#include "d3d12/d3d12.h"
#include "d3d12_render_device/device/d3d12_descriptor_caches.h"
#include "d3d12_render_device/shader/d3d12_render_states.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class d3d12_resource_context;
struct ShaderPassProgram;
struct ShaderStageProgram;

struct D3D12ConstantBufferBinding {
    u32 name, stage_mask, reg, size, variable;
};
struct D3D12ResourceBinding {
    u32 name;
    const D3D12SamplerRecord *options; // the sampler state of the same name, or null
    u32 stage_mask, variable, reg, last;
};
struct D3D12UnorderedBinding {
    u32 name, stage_mask, variable, reg, last;
};

// One compiled pass as the device draws it: bytecode per stage, the merged binding tables, its
// samplers and the fixed-function descriptions a pipeline is made of.
class D3D12ShaderPass {
public:
    // Stages in the order of a pass (not of the compiled record).
    enum Stage : u32 { VERTEX, PIXEL, HULL, DOMAIN, GEOMETRY, COMPUTE, STAGES };
    struct Bytecode {
        const void *data;
        u64 size;
    };

    D3D12ShaderPass(d3d12_resource_context &context, Allocator &allocator);
    ~D3D12ShaderPass();
    D3D12ShaderPass(const D3D12ShaderPass &) = delete;
    D3D12ShaderPass &operator=(const D3D12ShaderPass &) = delete;

    // `shader` names the shader in fatal errors (a record's registers, counts or state ids outside
    // their tables end the process).
    void init(const ShaderPassProgram &record, u32 shader);
    void compute_hashes();

    Allocator *allocator;
    d3d12_resource_context *context;
    Array<D3D12ConstantBufferBinding> constant_buffers;
    Array<D3D12ResourceBinding> resources;
    Array<D3D12UnorderedBinding> unordered_accesses;
    const ShaderStageProgram *stages[STAGES];
    // Per stage its samplers' set in the CPU sampler heap ({0, 0, 0}: none).
    SamplerSetLocation sampler_sets[STAGES];
    u32 resource_hash;
    Bytecode bytecode[STAGES];
    D3D12RasterizerState rasterizer;
    D3D12DepthStencilState depth_stencil;
    D3D12BlendState blend;
    Array<D3D12SamplerRecord> sampler_states;
    u32 bytecode_hash;
    u32 state_hash;
    // Set by the root-signature builder.
    u32 root_signature;
    u32 root_signature_key;
    // 0 when the pass has no root signature (its layout failed to serialize) or no vertex program:
    // its draws are skipped.
    u8 usable;
    // 1 for a graphics pass without a vertex program: reported once when the shader is made, so its
    // skipped draws say nothing more.
    u8 no_vertex_program;
};

} // namespace tarrowen
