#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class D3D12ShaderPass;
struct RecordingState;
struct ShaderResourceContext;
struct d3d12_root_signature;

// The root parameter of a stage's binding kind (d3d12_binding_slot::Kind): the first slot of the
// root signature that binds it, or without a root signature the default layout; 0xFFFFFFFF for
// none.
u32 root_parameter(const d3d12_root_signature *root_signature, u32 stage, u32 kind);

// A per-frame raw buffer's view in a shader-resource table: made from `view` over `buffer` (its
// latest upload), or, without a buffer, the view last made for the handle.
struct DynamicView {
    enum : u32 { NONE = 0xFFFFFFFFu };
    u32 handle; // NONE: the table's descriptor stays as gathered
    ID3D12Resource *buffer;
    D3D12_SHADER_RESOURCE_VIEW_DESC view;
};

// Makes the pass's constant buffers, shader resources and samplers visible to a draw: the handles
// in the variable block become descriptors in the thread's descriptor rings, registers 0 and 1
// root constant-buffer views. A non-zero `table_key` lets a pixel-only resource set reuse the
// table an earlier bind left in the thread's table ring. False (nothing more bound, the draw is to
// be skipped) for a variable of a type that is no shader resource, or a ring without room.
bool bind_graphics(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass, RecordingState &state,
                   const ShaderResourceContext *variables, const u8 *block, u32 table_key,
                   const d3d12_root_signature *root_signature);
// The same for a dispatch, with its unordered accesses. On the asynchronous compute list the
// transitions of render targets go to `barriers` instead of the state tracker.
bool bind_compute(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass, RecordingState &state,
                  const ShaderResourceContext *variables, const u8 *block, bool async,
                  Array<D3D12_RESOURCE_BARRIER> &barriers, const d3d12_root_signature *root_signature);

// Copies `count` descriptors into fresh slots of the thread's descriptor ring A, makes the dynamic
// views over them (null `dynamic`: none) and binds the table at `root_index`. False (logged, no
// descriptor written) when the ring has no room.
bool write_resource_table(ID3D12GraphicsCommandList *list, RecordingState &state, u32 count,
                          const D3D12_CPU_DESCRIPTOR_HANDLE *handles, const DynamicView *dynamic,
                          u32 root_index, bool compute);

} // namespace tarrowen
