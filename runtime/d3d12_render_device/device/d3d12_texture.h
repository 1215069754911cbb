#pragma once

#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device/d3d12_texture_formats.h"

namespace tarrowen::texture {

// A data block that starts with this word names an intermediate buffer already holding the
// texture: {u32 marker, u32 intermediate index, footprints pointer}.
enum : u32 { INTERMEDIATE_MARKER = 0x1337B00B };
struct IntermediateData {
    u32 marker;
    u32 intermediate;
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT *footprints;
};

// The committed resource's description; its alignment follows the small-resource rule.
D3D12_RESOURCE_DESC resource_description(const TextureDescription &t, DXGI_FORMAT primary);
// One entry per slice and mip (a volume's mip takes one surface per depth slice, read as one
// entry with its slice pitch); false when the description needs more surfaces than `count`.
bool initial_data_layout(const TextureDescription &t, const PixelFormatInfo &format, u32 count,
                         const void *const *pointers, SubresourceData *out, u32 capacity, u32 &entries,
                         u64 &total);

// A streamed texture's new storage: the same texture placed in the context's heap pool. False
// (logged) when it cannot be made.
bool recreate_placed(d3d12_resource_context &context, d3d12_gpu_record &record, const TextureDescription &t);
// Stages the new storage: the mips it has beyond the old texture's from the data, the rest copied
// from the old texture. False when the upload ring had no room.
bool upload_reallocated(d3d12_gpu_record &record, const TextureDescription &t, d3d12_gpu_record &old,
                        const TextureInitialData &data, D3D12UploadBatch &batch);

// The creator, releaser and uploader of textures (type 0).
void install_creators(d3d12_resource_creator *creators);

} // namespace tarrowen::texture
