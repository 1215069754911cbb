#include "d3d12_render_device/device/d3d12_upload_batch.h"

#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>

namespace tarrowen {

D3D12UploadBatch::D3D12UploadBatch(Allocator &a, D3D12UploadRingBuffer *r, D3D12IntermediateAllocator *i,
                                   bool allow)
    : allocator(&a), ring(r), intermediates(i), first_intermediate_value(i ? i->fence_counter.load() : 0),
      last_intermediate_value(first_intermediate_value), buffer_copies(a), texture_copies(a),
      allow_intermediates(allow) {}

D3D12UploadBatch::~D3D12UploadBatch() {
    for (TextureGroup *g : texture_copies)
        make_delete(*allocator, g);
}

bool D3D12UploadBatch::staging(u64 size, u32 alignment, Staging &out) {
    const u32 offset =
        size < ring->size ? ring->allocate_aligned(u32(size), alignment) : D3D12RingBuffer::FAILED;
    if (offset != D3D12RingBuffer::FAILED) {
        out = {ring->buffer, offset, ring->cpu_address(offset)};
        return true;
    }
    // Data the ring could never hold always goes to an intermediate buffer.
    if ((size < ring->size && !allow_intermediates) || !intermediates) return false;
    const u32 slot = intermediates->acquire_slot(size);
    const u64 value = intermediates->next_fence_value();
    intermediates->stamp(slot, value);
    last_intermediate_value = value;
    const D3D12IntermediateAllocator::Slot s = intermediates->slot(slot);
    out = {s.buffer, 0, s.address};
    return true;
}

bool D3D12UploadBatch::stage_buffer(d3d12_resource *destination, u64 destination_offset, const void *data,
                                    u64 size, u32 alignment) {
    Staging s;
    if (!staging(size, alignment, s)) return false;
    memcpy(s.cpu, data, size);
    const u64 rounded = (size + alignment - 1) / alignment * alignment;
    buffer_copies.push_back(
        {destination->resource, s.buffer, destination->state, destination_offset, s.offset, rounded});
    return true;
}

bool D3D12UploadBatch::stage_texture(d3d12_resource *texture, const TextureFormatInfo &format, u32 count,
                                     const SubresourceData *data) {
    ID3D12Device *device = ring->device;
    const D3D12_RESOURCE_DESC desc = texture->resource->GetDesc();
    const u32 n = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? desc.MipLevels : count;
    UINT64 total = 0;
    device->GetCopyableFootprints(&desc, 0, n, 0, nullptr, nullptr, nullptr, &total);
    Staging s;
    if (!staging(total, 512, s)) return false;
    TempAllocator temp;
    auto *layouts = static_cast<D3D12_PLACED_SUBRESOURCE_FOOTPRINT *>(
        temp.allocate(sizeof(D3D12_PLACED_SUBRESOURCE_FOOTPRINT) * n, 8).pointer);
    auto *rows = static_cast<UINT *>(temp.allocate(sizeof(UINT) * n, 4).pointer);
    auto *row_sizes = static_cast<UINT64 *>(temp.allocate(sizeof(UINT64) * n, 8).pointer);
    device->GetCopyableFootprints(&desc, 0, n, s.offset, layouts, rows, row_sizes, nullptr);

    TextureGroup *group = make_new<TextureGroup>(*allocator, *allocator);
    group->destination = texture->resource;
    group->destination_state = texture->state;
    last_memory_copies = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 mip = i % desc.MipLevels;
        const u64 w = desc.Width >> mip;
        const u32 h = desc.Height >> mip;
        u32 data_rows;
        u64 row_bytes;
        if (format.block_compressed) {
            data_rows = h > 0 ? (h + 3) >> 2 : 1;
            row_bytes = ((w + 3) >> 2 ? (w + 3) >> 2 : 1) * format.block_bytes;
        } else {
            data_rows = h ? h : 1;
            row_bytes = (w ? w : 1) * (format.bits_per_pixel >> 3);
        }
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &f = layouts[i];
        const u32 pitch = f.Footprint.RowPitch, footprint_rows = rows[i], depth = f.Footprint.Depth;
        u8 *to = s.cpu + (f.Offset - s.offset);
        const u8 *from = static_cast<const u8 *>(data[i].data);
        for (u32 z = 0; z < depth; ++z) {
            if (data_rows == footprint_rows && row_bytes == pitch) {
                memcpy(to + u64(z) * pitch * footprint_rows, from + u64(z) * data[i].slice_pitch,
                       data_rows * row_bytes);
                ++last_memory_copies;
                continue;
            }
            for (u32 r = 0; r < data_rows; ++r) {
                memcpy(to + u64(z) * pitch * footprint_rows + u64(r) * pitch,
                       from + u64(z) * data[i].slice_pitch + u64(r) * data[i].row_pitch, row_bytes);
                ++last_memory_copies;
            }
        }
        CopyPair pair = {};
        pair.source.pResource = s.buffer;
        pair.source.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        pair.source.PlacedFootprint = f;
        pair.destination.pResource = texture->resource;
        pair.destination.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        pair.destination.SubresourceIndex = i;
        group->pairs.push_back(pair);
    }
    texture_copies.push_back(group);
    return true;
}

bool D3D12UploadBatch::stage_texture_from_intermediate(d3d12_resource *texture, u32 intermediate,
                                                       const D3D12_PLACED_SUBRESOURCE_FOOTPRINT *footprints) {
    const u64 value = intermediates->next_fence_value();
    intermediates->stamp(intermediate, value);
    last_intermediate_value = value;
    const D3D12_RESOURCE_DESC desc = texture->resource->GetDesc();
    const u32 n = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                      ? desc.MipLevels
                      : desc.DepthOrArraySize * desc.MipLevels;
    TextureGroup *group = make_new<TextureGroup>(*allocator, *allocator);
    group->destination = texture->resource;
    group->destination_state = texture->state;
    ID3D12Resource *source = intermediates->slot(intermediate).buffer;
    for (u32 i = 0; i < n; ++i) {
        CopyPair pair = {};
        pair.source.pResource = source;
        pair.source.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        pair.source.PlacedFootprint = footprints[i];
        pair.destination.pResource = texture->resource;
        pair.destination.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        pair.destination.SubresourceIndex = i;
        group->pairs.push_back(pair);
    }
    texture_copies.push_back(group);
    return true;
}

void D3D12UploadBatch::flush(ID3D12GraphicsCommandList *list) {
    TempAllocator temp;
    Array<D3D12_RESOURCE_BARRIER> forward(temp), reverse(temp);
    for (const BufferCopy &c : buffer_copies)
        if (c.destination_state != D3D12_RESOURCE_STATE_COPY_DEST)
            add_transition(forward, c.destination, c.destination_state, D3D12_RESOURCE_STATE_COPY_DEST,
                           &reverse);
    for (const TextureGroup *g : texture_copies) {
        if (g->destination_state != D3D12_RESOURCE_STATE_COPY_DEST)
            add_transition(forward, g->destination, g->destination_state, D3D12_RESOURCE_STATE_COPY_DEST,
                           &reverse);
        if (g->source && g->source_state != D3D12_RESOURCE_STATE_COPY_SOURCE)
            add_transition(forward, g->source, g->source_state, D3D12_RESOURCE_STATE_COPY_SOURCE, &reverse);
    }
    if (forward.size()) list->ResourceBarrier(forward.size(), forward.data());
    for (const BufferCopy &c : buffer_copies)
        list->CopyBufferRegion(c.destination, c.destination_offset, c.source, c.source_offset, c.size);
    for (const TextureGroup *g : texture_copies)
        for (const CopyPair &p : g->pairs)
            list->CopyTextureRegion(&p.destination, 0, 0, 0, &p.source, nullptr);
    if (reverse.size()) list->ResourceBarrier(reverse.size(), reverse.data());
    buffer_copies.clear();
    for (TextureGroup *g : texture_copies)
        make_delete(*allocator, g);
    texture_copies.clear();
}

} // namespace tarrowen
