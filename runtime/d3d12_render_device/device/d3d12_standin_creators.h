#pragma once

#include "d3d12_render_device/device/d3d12_resource_context.h"

namespace tarrowen {

// Creators for the types whose full creators are not built yet: committed buffers per vertex,
// index and raw buffer; committed 2D textures of the RGBA8 and BC1 formats; render targets, back
// buffers, vertex declarations and shaders with empty records.
void install_standin_creators(d3d12_resource_creator *creators);

// A 1 x 1 texture (a volume of depth 1, or a cube of six 2D slices) filled with zeros and left
// readable by shaders; the fill is submitted at once.
ID3D12Resource *create_zero_texture(d3d12_resource_context &context, D3D12_RESOURCE_DIMENSION dimension,
                                    u32 slices);

// The committed buffer helper the buffer creators share.
ID3D12Resource *create_default_buffer(ID3D12Device *device, u64 size, u32 state);

} // namespace tarrowen
