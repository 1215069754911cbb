#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class d3d12_resource_context;
class D3D12ShaderPass;
struct ShaderPassProgram;

// One root parameter: the stage it serves (pass order), what it binds, and its index.
struct d3d12_binding_slot {
    enum Kind : u32 { ROOT_CBV, CBV_TABLE, SRV_TABLE, UAV_TABLE, SAMPLER_TABLE };
    u32 stage, kind, parameter;
};

// The root signature of one binding layout, shared by every pass with the same binding counts.
struct d3d12_root_signature {
    explicit d3d12_root_signature(Allocator &a) : slots(a) {}
    ID3D12RootSignature *root_signature = nullptr; // null when the layout failed to serialize
    u32 key = 0;
    u32 references = 0;
    Array<d3d12_binding_slot> slots;
};

// The layout key of a pass record: murmur32 of its 24 binding counts (constant buffers, shader
// resources, samplers, unordered accesses; six stages each).
u32 root_signature_key(const ShaderPassProgram &record);

// For each pass record i: finds (by key) or builds the root signature of its layout and stores its
// index and key into passes[i]. A layout that fails to serialize is logged with `shader` and its
// passes are marked unusable.
void build_root_signatures(d3d12_resource_context &context, D3D12ShaderPass *const *passes,
                           const ShaderPassProgram *const *records, u32 count, u32 shader);
// Drops the pass's reference; the last one releases the record and leaves its entry null.
void release_root_signature(d3d12_resource_context &context, const D3D12ShaderPass &pass);
// The root signature object of a pass, or null.
ID3D12RootSignature *root_signature_of(const d3d12_resource_context &context, const D3D12ShaderPass &pass);

} // namespace tarrowen
