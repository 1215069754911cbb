/*
 * Stages buffer and texture uploads and later records them on a command list. Staging writes the
 * bytes into CPU-visible memory at once, from the ring or else an intermediate buffer, and leaves
 * behind a note of the GPU copy still to be made. The flush turns these notes into commands in a
 * fixed order: barriers into the copy states, buffer copies, texture copies, then the barriers
 * back. Buffer transitions are taken as each copy is added, while texture transitions are taken at
 * the flush from states saved in the groups. The mark, renewed after each flush, keeps a resource
 * from being transitioned twice in one period.
 */
#include "d3d12_render_device/device/d3d12_upload_batch.h"

#include "foundation/collection/hash_set.h"
#include "foundation/memory/temp_allocator.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace tarrowen {

namespace {

// A copy from a placed footprint of a buffer into a texture's subresource.
D3D12UploadBatch::CopyPair footprint_to_subresource(ID3D12Resource *source,
                                                    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &footprint,
                                                    ID3D12Resource *texture, u32 subresource) {
    D3D12UploadBatch::CopyPair pair = {};
    pair.source.pResource = source;
    pair.source.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    pair.source.PlacedFootprint = footprint;
    pair.destination.pResource = texture;
    pair.destination.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    pair.destination.SubresourceIndex = subresource;
    return pair;
}

// Marks of the batches' flush periods, each newer than every mark handed out before it.
std::atomic<u32> upload_marks{0};

// A new batch's empty array takes the block its ring kept; a finished batch's array, emptied,
// becomes the kept block when the ring holds none.
template <typename T> void take_kept(Array<T> &array, MemoryBlock &kept) {
    // With no block kept, the array stays empty and grows in the usual way. Otherwise the capacity
    // is the block's size in whole elements, so a kept block of 320 bytes gives a 32-byte type
    // room for 10.
    if (!kept.pointer) return;
    array._data = static_cast<T *>(kept.pointer);
    array._capacity = u32(kept.size / sizeof(T));
    kept = {};
}
template <typename T> void keep(Array<T> &array, MemoryBlock &kept) {
    if (kept.pointer || !array.capacity()) return;
    kept = {array.data(), u64(array.capacity()) * sizeof(T)};
    // The array gives up the block it handed over; otherwise both it and the ring would own the
    // same memory.
    array._data = nullptr;
    array._size = array._capacity = 0;
}

} // namespace

// Both intermediate values start at the fence counter's current value, so they differ only once an
// intermediate buffer has been stamped. The initializer of the last value reads the first, which
// works because the first is declared before it.
D3D12UploadBatch::D3D12UploadBatch(Allocator &a, D3D12UploadRingBuffer *r, D3D12IntermediateAllocator *i,
                                   bool allow)
    : allocator(&a), ring(r), intermediates(i), first_intermediate_value(i ? i->fence_counter.load() : 0),
      last_intermediate_value(first_intermediate_value), buffer_copies(a), intermediate_sources(a),
      held_records(a), texture_copies(a), transitions(a), allow_intermediates(allow), mark(++upload_marks),
      contended_transitions(a) {
    // A kept block is exchanged only when the batch uses the allocator the ring names, since the
    // arrays go on to treat the block as memory of their own allocator.
    if (ring && ring->batch_allocator == &a) {
        take_kept(buffer_copies, ring->kept_copies);
        take_kept(transitions, ring->kept_transitions);
    }
}

D3D12UploadBatch::~D3D12UploadBatch() {
    // A batch that ends without a flush still counts its held copies out here; otherwise their
    // staged counts would never come back down. The copies themselves are dropped.
    release_held();
    for (TextureGroup *g : texture_copies)
        make_delete(*allocator, g);
    if (ring && ring->batch_allocator == allocator) {
        keep(buffer_copies, ring->kept_copies);
        keep(transitions, ring->kept_transitions);
    }
}

// Tries the ring first and falls back to an intermediate buffer. On false, nothing has been
// written and `out` is not set.
bool D3D12UploadBatch::staging(u64 size, u32 alignment, Staging &out) {
    const u32 offset = ring_offset(size, alignment);
    if (offset != D3D12RingBuffer::FAILED) [[likely]] {
        out = {ring->buffer, offset, ring->cpu_address(offset)};
        return true;
    }
    return intermediate_staging(size, out);
}

bool D3D12UploadBatch::intermediate_staging(u64 size, Staging &out) {
    // Data the ring could never hold always goes to an intermediate buffer.
    if ((size < ring->size && !allow_intermediates) || !intermediates) return false;
    const u32 slot = intermediates->acquire_slot(size);
    const u64 value = intermediates->next_fence_value();
    // The slot is stamped with a newly drawn fence value, which also becomes the batch's last one,
    // so the values a batch used end at last_intermediate_value.
    intermediates->stamp(slot, value);
    last_intermediate_value = value;
    const D3D12IntermediateAllocator::Slot s = intermediates->slot(slot);
    out = {s.buffer, 0, s.address};
    return true;
}

bool D3D12UploadBatch::stage_buffer_in_intermediate(d3d12_resource *destination, u64 destination_offset,
                                                    const void *data, u64 size, u32 alignment, bool held) {
    Staging s;
    if (!intermediate_staging(size, s)) return false;
    memcpy(s.cpu, data, size);
    // The length is rounded up to the alignment, a power of two: 100 bytes at 16 give (100 + 15) &
    // ~15 = 112. It is kept here as a u64 because the copy record's size has only 32 bits, and
    // add_copy is therefore given 0.
    intermediate_sources.push_back({s.buffer, (size + alignment - 1) & ~u64(alignment - 1)});
    add_copy(destination, destination_offset, 0, FROM_INTERMEDIATE, held);
    return true;
}

void D3D12UploadBatch::release_held() {
    // A destination staged twice as held is in the list twice and is counted down twice. Clearing
    // the list afterwards keeps the destructor from counting the same copies out again after a
    // flush.
    for (d3d12_resource *r : held_records)
        std::atomic_ref<u32>(r->staged_copies).fetch_sub(1);
    held_records.clear();
}

bool D3D12UploadBatch::stage_texture(d3d12_resource *texture, const PixelFormatInfo &format, u32 count,
                                     const SubresourceData *data) {
    const D3D12_RESOURCE_DESC desc = texture->resource->GetDesc();
    // The subresources of a volume are its mips alone, as its depth slices belong to each mip, so
    // the caller's count is not used for one.
    const u32 n = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? desc.MipLevels : count;
    TextureGroup *group = stage_subresources(texture, format, n, data);
    if (!group) return false;
    texture_copies.push_back(group);
    return true;
}

bool D3D12UploadBatch::restage_texture(d3d12_resource *texture, u32 count, d3d12_resource *old, u32 old_count,
                                       const PixelFormatInfo &format, u32 staged,
                                       const SubresourceData *data) {
    // With nothing staged, the group starts empty and neither the ring nor the data is touched.
    // The destination fields are set below for both cases, since a bare group has none.
    TextureGroup *group = staged ? stage_subresources(texture, format, staged, data)
                                 : make_new<TextureGroup>(*allocator, *allocator);
    if (!group) return false;
    group->destination_record = texture;
    group->destination = texture->resource;
    group->destination_state = texture->state;
    // The rest come from the old texture: its subresource i + d becomes the new one's i.
    const i32 d = old_count < count ? -i32(staged) : i32(old_count) - i32(count);
    for (u32 i = staged; i < count; ++i) {
        CopyPair pair = {};
        pair.source.pResource = old->resource;
        pair.source.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        pair.source.SubresourceIndex = u32(i32(i) + d);
        pair.destination.pResource = texture->resource;
        pair.destination.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        pair.destination.SubresourceIndex = i;
        group->pairs.push_back(pair);
    }
    // When all subresources were staged, the source stays null and the flush takes no transition
    // for the old texture.
    if (staged < count) {
        group->source_record = old;
        group->source = old->resource;
        group->source_state = old->state;
    }
    texture_copies.push_back(group);
    return true;
}

D3D12UploadBatch::TextureGroup *D3D12UploadBatch::stage_subresources(d3d12_resource *texture,
                                                                     const PixelFormatInfo &format, u32 n,
                                                                     const SubresourceData *data) {
    ID3D12Device *device = ring->device;
    const D3D12_RESOURCE_DESC desc = texture->resource->GetDesc();
    UINT64 total = 0;
    // The first call asks only for the total size, which is needed before space can be reserved.
    // The second, once the staging offset is known, fills in the layouts.
    device->GetCopyableFootprints(&desc, 0, n, 0, nullptr, nullptr, nullptr, &total);
    Staging s;
    // Direct3D wants placed footprints at offsets that are multiples of 512.
    if (!staging(total, 512, s)) return nullptr;
    TempAllocator temp;
    auto *layouts = static_cast<D3D12_PLACED_SUBRESOURCE_FOOTPRINT *>(
        temp.allocate(sizeof(D3D12_PLACED_SUBRESOURCE_FOOTPRINT) * n, 8).pointer);
    auto *rows = static_cast<UINT *>(temp.allocate(sizeof(UINT) * n, 4).pointer);
    auto *row_sizes = static_cast<UINT64 *>(temp.allocate(sizeof(UINT64) * n, 8).pointer);
    device->GetCopyableFootprints(&desc, 0, n, s.offset, layouts, rows, row_sizes, nullptr);

    TextureGroup *group = make_new<TextureGroup>(*allocator, *allocator);
    group->destination_record = texture;
    group->destination = texture->resource;
    group->destination_state = texture->state;
    last_memory_copies = 0;
    for (u32 i = 0; i < n; ++i) {
        // Subresources run through all mips of one array slice before the next: with 3 mips,
        // subresource 4 is mip 1 of slice 1.
        const u32 mip = i % desc.MipLevels;
        const u64 w = desc.Width >> mip;
        const u32 h = desc.Height >> mip;
        u32 data_rows;
        u64 row_bytes;
        if (format.block) {
            // Block formats are counted in 4x4 blocks, rounded up: 10 texels take (10 + 3) >> 2 =
            // 3 blocks. A side shifted down to 0 in the small mips of a long texture still counts
            // as one block, or as one texel below.
            data_rows = h > 0 ? (h + 3) >> 2 : 1;
            row_bytes = ((w + 3) >> 2 ? (w + 3) >> 2 : 1) * format.bytes;
        } else {
            data_rows = h ? h : 1;
            row_bytes = (w ? w : 1) * (format.bits >> 3);
        }
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &f = layouts[i];
        const u32 pitch = f.Footprint.RowPitch, footprint_rows = rows[i], depth = f.Footprint.Depth;
        // The layouts were computed from the staging offset, so it is subtracted again: the CPU
        // pointer already stands at that offset.
        u8 *to = s.cpu + (f.Offset - s.offset);
        const u8 *from = static_cast<const u8 *>(data[i].data);
        for (u32 z = 0; z < depth; ++z) {
            if (data_rows == footprint_rows && row_bytes == pitch) {
                memcpy(to + u64(z) * pitch * footprint_rows, from + u64(z) * data[i].slice_pitch,
                       data_rows * row_bytes);
                ++last_memory_copies;
                continue;
            }
            // Rows are placed a pitch apart, which Direct3D makes a multiple of 256. A row of 100
            // four-byte texels copies 400 bytes and starts the next one 512 further on, while the
            // source advances by its own pitch.
            for (u32 r = 0; r < data_rows; ++r) {
                memcpy(to + u64(z) * pitch * footprint_rows + u64(r) * pitch,
                       from + u64(z) * data[i].slice_pitch + u64(r) * data[i].row_pitch, row_bytes);
                ++last_memory_copies;
            }
        }
        group->pairs.push_back(footprint_to_subresource(s.buffer, f, texture->resource, i));
    }
    return group;
}

bool D3D12UploadBatch::stage_texture_from_intermediate(d3d12_resource *texture, u32 intermediate,
                                                       const D3D12_PLACED_SUBRESOURCE_FOOTPRINT *footprints) {
    const u64 value = intermediates->next_fence_value();
    intermediates->stamp(intermediate, value);
    last_intermediate_value = value;
    const D3D12_RESOURCE_DESC desc = texture->resource->GetDesc();
    // An array texture has one footprint per mip of each slice, so 6 slices of 4 mips read 24
    // entries of `footprints`.
    const u32 n = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                      ? desc.MipLevels
                      : desc.DepthOrArraySize * desc.MipLevels;
    TextureGroup *group = make_new<TextureGroup>(*allocator, *allocator);
    group->destination_record = texture;
    group->destination = texture->resource;
    group->destination_state = texture->state;
    ID3D12Resource *source = intermediates->slot(intermediate).buffer;
    for (u32 i = 0; i < n; ++i) {
        group->pairs.push_back(footprint_to_subresource(source, footprints[i], texture->resource, i));
    }
    texture_copies.push_back(group);
    return true;
}

void D3D12UploadBatch::flush(ID3D12GraphicsCommandList *list) {
    // The staged lines streamed past the caches land before the copies can be submitted.
    _mm_sfence();
    // Texture transitions come before the contended ones because taking them can itself add to the
    // contended list.
    take_texture_transitions();
    if (contended_transitions.size()) add_contended_transitions();
    if (transitions.size()) list->ResourceBarrier(transitions.size(), transitions.data());
    if (buffer_copies.size()) {
        ID3D12Resource *const ring_buffer = ring->buffer;
        // This pointer moves on by one for each copy marked FROM_INTERMEDIATE, so both arrays must
        // keep the order in which staging filled them.
        const IntermediateSource *intermediate = intermediate_sources.data();
        for (const BufferCopy &c : buffer_copies) {
            if (c.source_offset == FROM_INTERMEDIATE) [[unlikely]] {
                list->CopyBufferRegion(c.destination, c.destination_offset, intermediate->buffer, 0,
                                       intermediate->size);
                ++intermediate;
            } else {
                list->CopyBufferRegion(c.destination, c.destination_offset, ring_buffer, c.source_offset,
                                       c.size);
            }
        }
    }
    for (const TextureGroup *g : texture_copies)
        for (const CopyPair &p : g->pairs)
            list->CopyTextureRegion(&p.destination, 0, 0, 0, &p.source, nullptr);
    // The same transitions back.
    for (D3D12_RESOURCE_BARRIER &b : transitions)
        std::swap(b.Transition.StateBefore, b.Transition.StateAfter);
    if (transitions.size()) list->ResourceBarrier(transitions.size(), transitions.data());
    // Only now may a pool release a page these copies held: its last barrier is recorded.
    release_held();
    buffer_copies.clear();
    intermediate_sources.clear();
    for (TextureGroup *g : texture_copies)
        make_delete(*allocator, g);
    texture_copies.clear();
    transitions.clear();
    // A fresh mark opens the next flush period; with the old one, resources already marked would
    // get no transition for their next copies.
    mark = ++upload_marks;
}

// Settles the transitions this batch could not judge from the mark alone. A resource already in
// the batch's list is skipped, and one contended several times is added once.
void D3D12UploadBatch::add_contended_transitions() {
    TempAllocator temp;
    HashSet<ID3D12Resource *> moved(temp);
    for (const D3D12_RESOURCE_BARRIER &b : transitions)
        moved[b.Transition.pResource];
    for (const D3D12_RESOURCE_BARRIER &b : contended_transitions) {
        // Indexing the set inserts the resource, so a grown count means it was not there before.
        const u32 count = moved.count;
        moved[b.Transition.pResource];
        if (moved.count != count) transitions.push_back(b);
    }
    contended_transitions.clear();
}

void D3D12UploadBatch::take_texture_transitions() {
    for (const TextureGroup *g : texture_copies) {
        // A resource already in the copy state needs no barrier. The states compared are those
        // saved when the group was staged, not the record's state at the flush.
        if (g->destination_state != D3D12_RESOURCE_STATE_COPY_DEST)
            take_transition(g->destination_record, g->destination_state, D3D12_RESOURCE_STATE_COPY_DEST);
        if (g->source && g->source_state != D3D12_RESOURCE_STATE_COPY_SOURCE)
            take_transition(g->source_record, g->source_state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    }
}

} // namespace tarrowen
