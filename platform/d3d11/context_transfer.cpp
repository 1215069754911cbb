/*
 * Turns the context's clears, maps, updates, copies and resolves into Direct3D 12 commands. A
 * public entry point counts the call, checks its arguments and gives a deferred helper the chance
 * to take it over; otherwise it takes the lock, records state transitions and then the command
 * itself, and unlocks. CPU data reaches the GPU through memory from allocate_upload, which the
 * recorded copy then reads. Staging textures are buffers described by footprints, so copies
 * address them differently from other textures. Map and Unmap are tied together by the mapped
 * state and the upload allocation kept in ResourceData.
 */
#include "d3d11/context.h"

#include "d3d11/device.h"
#include "d3d11/driver_call.h"
#include "d3d11/format_info.h"
#include "d3d11/view.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace tarrowen::d3d11 {

namespace {

// The values are powers of two, which the rounding masks below rely on. The 64-bit type makes a
// mask such as ~(PITCH - 1) cover the upper half of a 64-bit size as well.
enum : u64 {
    PLACEMENT = D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT,
    PITCH = D3D12_TEXTURE_DATA_PITCH_ALIGNMENT,
    CBV_ALIGNMENT = D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT,
};

inline u64 key_of(const void *object) {
    return reinterpret_cast<uintptr_t>(object);
}

u32 float_bits(FLOAT f) {
    u32 bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Copies go through here because the two storage kinds cannot share an address form: a staging
// texture is a buffer and needs the footprint of the subresource, while others take a plain index.
// The caller must have checked subresource, as it indexes footprints directly.
D3D12_TEXTURE_COPY_LOCATION subresource_location(ResourceData &r, u32 subresource) {
    D3D12_TEXTURE_COPY_LOCATION location = {};
    location.pResource = r.resource;
    if (r.usage == D3D11_USAGE_STAGING) {
        location.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        location.PlacedFootprint = r.footprints[subresource];
    } else {
        location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        location.SubresourceIndex = subresource;
    }
    return location;
}

// The byte region a box covers in rows of blocks.
struct BlockRegion {
    u32 row_bytes;
    u32 rows;
    u32 depth;
};

// Partial blocks count as whole ones. With a block of 4 and 8 bytes per block, 10 by 6 texels give
// (10 + 3) / 4 = 3 blocks, so 24 bytes a row, and (6 + 3) / 4 = 2 rows. Depth is not divided,
// since blocks are flat.
BlockRegion block_region(DXGI_FORMAT format, u32 width, u32 height, u32 depth) {
    const FormatSize size = format_size(format);
    return {(width + size.block - 1) / size.block * size.bytes, (height + size.block - 1) / size.block,
            depth};
}

} // namespace

void Context::ClearRenderTargetView(ID3D11RenderTargetView *view, const FLOAT colour[4]) {
    // Counted before the null checks, so ignored calls are counted too; that is why the colour is
    // tested here before it is read.
    count(ContextCall::ClearRenderTargetView, key_of(view), colour ? float_bits(colour[0]) : 0, 0, 0, 2);
    if (!view || !colour) return;
    RenderTargetView *v = view_of(view);
    // A true result from the deferred helper means the clear has been dealt with, so nothing may
    // be recorded here as well.
    if (!v->has_descriptor() || deferred_clear_target(view, colour)) return;
    lock();
    RecordCall call;
    transition(*v->data, D3D12_RESOURCE_STATE_RENDER_TARGET);
    list()->ClearRenderTargetView(v->handle, colour, 0, nullptr);
    unlock();
}

void Context::ClearDepthStencilView(ID3D11DepthStencilView *view, UINT flags, FLOAT depth, UINT8 stencil) {
    count(ContextCall::ClearDepthStencilView, key_of(view), flags, float_bits(depth), stencil, 4);
    const UINT known = D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL;
    if (!view || !(flags & known)) return;
    DepthStencilView *v = view_of(view);
    if (!v->has_descriptor() || deferred_clear_depth(view, flags, depth, stencil)) return;
    lock();
    RecordCall call;
    transition(*v->data, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    // The depth and stencil bits have the same values in both APIs, so the masked flags can be
    // cast directly. The mask drops unknown bits, which the check above lets through when they
    // come with a known one.
    list()->ClearDepthStencilView(v->handle, D3D12_CLEAR_FLAGS(flags & known), depth, stencil, 0, nullptr);
    unlock();
}

// Copies a descriptor into the shader-visible heap and returns its GPU handle, because an
// unordered access clear needs one beside the CPU handle. On success the visible heap is left
// bound on the list, so the handle can be used at once. On false, out is unset and the caller must
// record nothing that uses it.
bool Context::visible_descriptor(D3D12_CPU_DESCRIPTOR_HANDLE source, D3D12_GPU_DESCRIPTOR_HANDLE &out) {
    ID3D12Device *d3d12 = _device.d3d12();
    if (!_visible_heap) {
        DriverCall call;
        const D3D12_DESCRIPTOR_HEAP_DESC desc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, VISIBLE_DESCRIPTORS,
                                                 D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        if (FAILED(d3d12->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap,
                                               reinterpret_cast<void **>(&_visible_heap)))) {
            // Left null so that the next call tries to create the heap again.
            _visible_heap = nullptr;
            return false;
        }
    }
    // Slots are used in turn; one still read by an unfinished submission is waited for.
    const u32 slot = _visible_next++ % VISIBLE_DESCRIPTORS;
    if (_visible_serials[slot] > completed() && FAILED(wait_for(_visible_serials[slot], true))) return false;
    // Marks the slot as used by the submission now being recorded. When the ring comes round to it
    // again, the check above compares this serial with completed() before overwriting the
    // descriptor.
    _visible_serials[slot] = _serial;
    const UINT increment = d3d12->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_CPU_DESCRIPTOR_HANDLE cpu = _visible_heap->GetCPUDescriptorHandleForHeapStart();
    // CPU and GPU handles step by the same increment, so both name one slot: slot 3 with an
    // increment of 32 lies 96 past either start.
    cpu.ptr += SIZE_T(slot) * increment;
    d3d12->CopyDescriptorsSimple(1, cpu, source, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    out = _visible_heap->GetGPUDescriptorHandleForHeapStart();
    out.ptr += u64(slot) * increment;
    list()->SetDescriptorHeaps(1, &_visible_heap);
    _heaps_bound = false; // the draws' heaps go back on at the next draw
    return true;
}

// Shared body of the integer and float clears; Value picks the list call at compile time. The API
// wants the same view twice, as the GPU handle from visible_descriptor and as the CPU handle
// v->handle, together with the resource. If no visible slot can be had, the clear is dropped but
// the lock is still released.
template <typename Value>
void Context::clear_unordered_access(ID3D11UnorderedAccessView *view, const Value values[4]) {
    if (!view || !values) return;
    UnorderedAccessView *v = view_of(view);
    if (!v->has_descriptor()) return;
    lock();
    RecordCall call;
    D3D12_GPU_DESCRIPTOR_HANDLE gpu;
    if (visible_descriptor(v->handle, gpu)) {
        transition(*v->data, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        if constexpr (std::is_same_v<Value, UINT>)
            list()->ClearUnorderedAccessViewUint(gpu, v->handle, v->data->resource, values, 0, nullptr);
        else
            list()->ClearUnorderedAccessViewFloat(gpu, v->handle, v->data->resource, values, 0, nullptr);
    }
    unlock();
}

void Context::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView *view, const UINT values[4]) {
    count(ContextCall::ClearUnorderedAccessViewUint, key_of(view), values ? values[0] : 0, 0, 0, 2);
    // The last argument tells the helper which element type values points to: false for integers,
    // true for floats.
    if (!deferred_clear_uav(view, values, false)) clear_unordered_access(view, values);
}

void Context::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView *view, const FLOAT values[4]) {
    count(ContextCall::ClearUnorderedAccessViewFloat, key_of(view), values ? float_bits(values[0]) : 0, 0, 0,
          2);
    if (!deferred_clear_uav(view, values, true)) clear_unordered_access(view, values);
}

HRESULT Context::Map(ID3D11Resource *resource, UINT subresource, D3D11_MAP type, UINT flags,
                     D3D11_MAPPED_SUBRESOURCE *mapped) {
    count(ContextCall::Map, key_of(resource), subresource, u64(type), flags, 4);
    // Cleared before anything can fail, so a failed Map leaves a null pData and zero pitches.
    if (mapped) *mapped = {};
    HRESULT hr = _device.check_call("Map");
    if (FAILED(hr)) return hr;
    ResourceData *r = resource_data(resource);
    // The range check also protects map_locked, which indexes footprints and row_counts without
    // testing. DO_NOT_WAIT is the one flag accepted.
    if (!r || !mapped || subresource >= r->subresource_count || (flags & ~UINT(D3D11_MAP_FLAG_DO_NOT_WAIT)))
        return E_INVALIDARG;
    if (!_immediate) return map_deferred(resource, subresource, type, mapped);
    lock();
    hr = map_locked(*r, subresource, type, flags, mapped);
    unlock();
    return hr;
}

// Expects the lock to be held and the arguments checked by Map. A resource has one mapping at a
// time, whichever subresource it is for. The mapped fields are set only at the end, so a failed
// call leaves nothing to unmap.
HRESULT Context::map_locked(ResourceData &r, UINT subresource, D3D11_MAP type, UINT flags,
                            D3D11_MAPPED_SUBRESOURCE *mapped) {
    const bool buffer = r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
    if (r.mapped) return E_INVALIDARG;
    switch (r.usage) {
    case D3D11_USAGE_DYNAMIC: {
        if (buffer) {
            if (type != D3D11_MAP_WRITE_DISCARD && type != D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
            // A no-overwrite map also allocates when the buffer has no memory yet; otherwise it
            // returns the same address as the last map, with the earlier contents still there.
            if (type == D3D11_MAP_WRITE_DISCARD || !r.dynamic.chunk) {
                // Fresh memory; submissions recorded so far keep reading the old.
                UploadAllocation fresh;
                // Constant buffer views are sized in multiples of 256 bytes, so the allocation is
                // rounded up to back a whole view: a width of 100 takes 256 bytes and 300 takes
                // 512. Allocating into fresh keeps r.dynamic intact if this fails.
                if (!allocate_upload((r.bind_flags & D3D11_BIND_CONSTANT_BUFFER)
                                         ? (u64(r.width) + CBV_ALIGNMENT - 1) & ~u64(CBV_ALIGNMENT - 1)
                                         : r.width,
                                     dynamic_buffer_alignment(r), fresh))
                    return E_OUTOFMEMORY;
                // The old allocation is unpinned with the current serial, as commands already
                // recorded under it may read that memory. This has to come before the assignment,
                // which overwrites the only record of it kept in r. The new memory is pinned
                // because the buffer goes on using it after Unmap.
                UploadRing::unpin(r.dynamic, _serial);
                UploadRing::pin(fresh);
                r.dynamic = fresh;
            }
            mapped->pData = r.dynamic.cpu;
            mapped->RowPitch = mapped->DepthPitch = r.width;
        } else {
            if (type != D3D11_MAP_WRITE_DISCARD) return E_INVALIDARG;
            const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &fp = r.footprints[subresource];
            // Holds one subresource only, not the whole texture. A row pitch of 512 with 16 rows
            // gives a slice of 8192 bytes, which is also the DepthPitch returned. The memory is
            // not pinned, because unmap_locked records the copy out of it and then drops it.
            const u64 slice = u64(fp.Footprint.RowPitch) * r.row_counts[subresource];
            if (!allocate_upload(slice * fp.Footprint.Depth, PLACEMENT, r.dynamic)) return E_OUTOFMEMORY;
            mapped->pData = r.dynamic.cpu;
            mapped->RowPitch = fp.Footprint.RowPitch;
            mapped->DepthPitch = UINT(slice);
        }
        break;
    }
    case D3D11_USAGE_STAGING: {
        const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool writes = type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE;
        // Discard and no-overwrite maps set neither reads nor writes and so fail here. Read-write
        // needs both access flags.
        if ((!reads && !writes) || (reads && !(r.cpu_access & D3D11_CPU_ACCESS_READ)) ||
            (writes && !(r.cpu_access & D3D11_CPU_ACCESS_WRITE)))
            return E_INVALIDARG;
        // The GPU must be done with the resource before the CPU reads or overwrites it.
        const HRESULT hr = wait_for(r.last_use, !(flags & D3D11_MAP_FLAG_DO_NOT_WAIT));
        // With DO_NOT_WAIT the wait does not block, and its failure goes back to the caller with
        // the resource still unmapped. A removed device takes precedence over whatever code the
        // wait gave.
        if (FAILED(hr)) return _device.removed() ? DXGI_ERROR_DEVICE_REMOVED : hr;
        if (buffer) {
            mapped->pData = r.cpu;
            mapped->RowPitch = mapped->DepthPitch = r.width;
        } else {
            const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &fp = r.footprints[subresource];
            // All subresources share one buffer, so each starts at its footprint offset from
            // r.cpu.
            mapped->pData = r.cpu + fp.Offset;
            mapped->RowPitch = fp.Footprint.RowPitch;
            mapped->DepthPitch = fp.Footprint.RowPitch * r.row_counts[subresource];
        }
        break;
    }
    default:
        return E_INVALIDARG;
    }
    r.mapped = true;
    r.mapped_subresource = subresource;
    return S_OK;
}

void Context::Unmap(ID3D11Resource *resource, UINT subresource) {
    count(ContextCall::Unmap, key_of(resource), subresource, 0, 0, 2);
    if (!_immediate) {
        unmap_deferred(resource);
        return;
    }
    ResourceData *r = resource_data(resource);
    // Naming a subresource other than the mapped one does nothing and leaves the mapping in place.
    if (!r || !r->mapped || r->mapped_subresource != subresource) return;
    lock();
    unmap_locked(*r, subresource);
    unlock();
}

void Context::unmap_locked(ResourceData &r, UINT subresource) {
    r.mapped = false;
    // Staging memory was written in place, and a dynamic buffer is used straight from its upload
    // memory, so neither needs a copy.
    if (r.usage != D3D11_USAGE_DYNAMIC || r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) return;
    // A dynamic texture's new contents go in now, ahead of everything recorded later.
    RecordCall call;
    D3D12_TEXTURE_COPY_LOCATION src = {};
    src.pResource = r.dynamic.buffer;
    src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    src.PlacedFootprint = r.footprints[subresource];
    // The stored footprint's offset is its place in a layout of the whole texture, but the
    // allocation from Map holds this subresource alone. The offset is therefore replaced, not
    // added to.
    src.PlacedFootprint.Offset = r.dynamic.offset;
    D3D12_TEXTURE_COPY_LOCATION dst = subresource_location(r, subresource);
    transition(r, D3D12_RESOURCE_STATE_COPY_DEST);
    list()->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    // Forgets the memory, so the next Map has to allocate anew.
    r.dynamic = {};
}

void Context::UpdateSubresource(ID3D11Resource *resource, UINT subresource, const D3D11_BOX *box,
                                const void *data, UINT row_pitch, UINT depth_pitch) {
    count(ContextCall::UpdateSubresource, key_of(resource), subresource, box ? box->left : 0,
          box ? box->top : 0, 4);
    ResourceData *r = resource_data(resource);
    if (!r || !data || r->usage != D3D11_USAGE_DEFAULT || subresource >= r->subresource_count ||
        r->sample.Count > 1 || (r->bind_flags & D3D11_BIND_DEPTH_STENCIL))
        return;
    if (!_immediate) {
        update_deferred(resource, subresource, box, data, row_pitch, depth_pitch);
        return;
    }
    lock();
    RecordCall call;
    UploadAllocation upload;
    if (r->dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
        const u32 left = box ? box->left : 0;
        // The right edge is cut to the buffer's width, and data starts at the box's left edge, not
        // at byte 0 of the buffer. With a width of 256 and a box from 64 to 400, the first 192
        // bytes of data go to offset 64.
        const u32 right = box ? (box->right < r->width ? box->right : r->width) : r->width;
        if (left < right && allocate_upload(right - left, 16, upload)) {
            memcpy(upload.cpu, data, right - left);
            transition(*r, D3D12_RESOURCE_STATE_COPY_DEST);
            list()->CopyBufferRegion(r->resource, left, upload.buffer, upload.offset, right - left);
        }
        // The lock is released by hand, so every return after lock() needs its own unlock.
        unlock();
        return;
    }
    u32 width, height, depth;
    subresource_size(*r, subresource, width, height, depth);
    D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, width, height, depth};
    // Only the far edges are cut. The near corner stays where it was, so the first byte of data
    // still belongs to it and the source offsets below need no correction.
    if (b.right > width) b.right = width;
    if (b.bottom > height) b.bottom = height;
    if (b.back > depth) b.back = depth;
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) {
        unlock();
        return;
    }
    const BlockRegion region = block_region(r->format, b.right - b.left, b.bottom - b.top, b.back - b.front);
    // Texture rows in a buffer must start at multiples of 256 bytes, so 260 bytes of blocks take a
    // pitch of 512.
    const u64 pitch = (region.row_bytes + PITCH - 1) & ~(PITCH - 1);
    if (allocate_upload(pitch * region.rows * region.depth, PLACEMENT, upload)) {
        const u8 *src = static_cast<const u8 *>(data);
        // Rows are copied one at a time because the caller's pitches and the upload pitch are
        // independent. Slices are packed with no gap: with 2 rows, slice 1 starts at row 2 of the
        // upload. Only row_bytes are read from a source row, never its padding.
        for (u32 z = 0; z < region.depth; ++z)
            for (u32 y = 0; y < region.rows; ++y)
                memcpy(upload.cpu + (z * region.rows + y) * pitch,
                       src + u64(z) * depth_pitch + u64(y) * row_pitch, region.row_bytes);
        D3D12_TEXTURE_COPY_LOCATION from = {};
        from.pResource = upload.buffer;
        from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        const u32 block = format_size(r->format).block;
        // Footprint sizes must be whole blocks, so a region 2 texels wide in a format with a block
        // of 4 is declared as 4 wide.
        from.PlacedFootprint = {upload.offset,
                                {r->format, (b.right - b.left + block - 1) / block * block,
                                 (b.bottom - b.top + block - 1) / block * block, region.depth, UINT(pitch)}};
        D3D12_TEXTURE_COPY_LOCATION to = subresource_location(*r, subresource);
        transition(*r, D3D12_RESOURCE_STATE_COPY_DEST);
        list()->CopyTextureRegion(&to, b.left, b.top, b.front, &from, nullptr);
    }
    unlock();
}

// Runs under the caller's lock and picks one of three routes: a byte copy for buffers, row copies
// between two staging textures, and CopyTextureRegion for the rest. Callers have already matched
// the dimensions and format families and checked both subresource indices.
void Context::copy_subresource(ResourceData &dst, u32 dst_sub, u32 x, u32 y, u32 z, ResourceData &src,
                               u32 src_sub, const D3D11_BOX *box) {
    RecordCall call;
    if (dst.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
        const u32 left = box ? box->left : 0;
        u32 right = box ? (box->right < src.width ? box->right : src.width) : src.width;
        if (right > left + (dst.width - x)) right = left + (dst.width - x);
        if (left >= right || !dst.resource) return;
        // A source with no resource of its own is read from its current upload allocation, so that
        // allocation's offset is added to the box's. With neither, there is nothing to read and
        // the copy is dropped.
        ID3D12Resource *from = src.resource ? src.resource : src.dynamic.buffer;
        const u64 base = src.resource ? 0 : src.dynamic.offset;
        if (!from) return;
        transition(src, D3D12_RESOURCE_STATE_COPY_SOURCE);
        transition(dst, D3D12_RESOURCE_STATE_COPY_DEST);
        list()->CopyBufferRegion(dst.resource, x, from, base + left, right - left);
        return;
    }
    transition(src, D3D12_RESOURCE_STATE_COPY_SOURCE);
    transition(dst, D3D12_RESOURCE_STATE_COPY_DEST);
    if (dst.usage == D3D11_USAGE_STAGING && src.usage == D3D11_USAGE_STAGING) {
        // Two buffers: row by row.
        u32 width, height, depth;
        subresource_size(src, src_sub, width, height, depth);
        const D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, width, height, depth};
        if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) return;
        const FormatSize size = format_size(src.format);
        const BlockRegion region =
            block_region(src.format, b.right - b.left, b.bottom - b.top, b.back - b.front);
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &s = src.footprints[src_sub];
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &d = dst.footprints[dst_sub];
        const u64 s_slice = u64(s.Footprint.RowPitch) * src.row_counts[src_sub];
        const u64 d_slice = u64(d.Footprint.RowPitch) * dst.row_counts[dst_sub];
        // Texel positions become block positions before they are scaled. With a block of 4, 8
        // bytes per block and a row pitch of 256, y = 8 and row = 1 give (8 / 4 + 1) * 256 = 768,
        // and x = 16 adds 16 / 4 * 8 = 32, so 800 bytes past the slice start. Each side uses its
        // own pitch and slice size, since the two textures may differ in size.
        for (u32 k = 0; k < region.depth; ++k)
            for (u32 row = 0; row < region.rows; ++row)
                list()->CopyBufferRegion(dst.resource,
                                         d.Offset + (z + k) * d_slice +
                                             (y / size.block + row) * u64(d.Footprint.RowPitch) +
                                             x / size.block * size.bytes,
                                         src.resource,
                                         s.Offset + (b.front + k) * s_slice +
                                             (b.top / size.block + row) * u64(s.Footprint.RowPitch) +
                                             b.left / size.block * size.bytes,
                                         region.row_bytes);
        return;
    }
    D3D12_TEXTURE_COPY_LOCATION to = subresource_location(dst, dst_sub);
    D3D12_TEXTURE_COPY_LOCATION from = subresource_location(src, src_sub);
    D3D12_BOX region;
    // Filled only when there is a box; without one a null pointer is passed below, which copies
    // the whole subresource.
    if (box) region = {box->left, box->top, box->front, box->right, box->bottom, box->back};
    list()->CopyTextureRegion(&to, x, y, z, &from, box ? &region : nullptr);
}

void Context::CopyResource(ID3D11Resource *destination, ID3D11Resource *source) {
    count(ContextCall::CopyResource, key_of(destination), key_of(source), 0, 0, 2);
    ResourceData *dst = resource_data(destination);
    ResourceData *src = resource_data(source);
    // Both sides must agree in shape, but formats need only share a family. Copying a resource
    // onto itself is ignored.
    if (!dst || !src || dst == src || dst->usage == D3D11_USAGE_IMMUTABLE ||
        dst->dimension != src->dimension || dst->width != src->width || dst->height != src->height ||
        dst->depth != src->depth || dst->subresource_count != src->subresource_count ||
        format_family(dst->format) != format_family(src->format))
        return;
    if (deferred_copy(destination, source)) return;
    lock();
    // Goes one subresource at a time because either side may be a staging buffer, which a
    // whole-resource copy could not pair with a texture.
    for (u32 s = 0; s < dst->subresource_count; ++s)
        copy_subresource(*dst, s, 0, 0, 0, *src, s, nullptr);
    unlock();
}

void Context::CopySubresourceRegion(ID3D11Resource *destination, UINT destination_subresource, UINT x, UINT y,
                                    UINT z, ID3D11Resource *source, UINT source_subresource,
                                    const D3D11_BOX *box) {
    count(ContextCall::CopySubresourceRegion, key_of(destination), destination_subresource, key_of(source),
          source_subresource, 4);
    ResourceData *dst = resource_data(destination);
    ResourceData *src = resource_data(source);
    if (!dst || !src || dst->usage == D3D11_USAGE_IMMUTABLE || dst->dimension != src->dimension ||
        destination_subresource >= dst->subresource_count || source_subresource >= src->subresource_count ||
        format_family(dst->format) != format_family(src->format))
        return;
    // Tested before the deferred helper, so an empty or inverted box is ignored on both routes.
    if (box && (box->left >= box->right || box->top >= box->bottom || box->front >= box->back)) return;
    if (deferred_copy_region(destination, destination_subresource, x, y, z, source, source_subresource, box))
        return;
    lock();
    copy_subresource(*dst, destination_subresource, x, y, z, *src, source_subresource, box);
    unlock();
}

void Context::ResolveSubresource(ID3D11Resource *destination, UINT destination_subresource,
                                 ID3D11Resource *source, UINT source_subresource, DXGI_FORMAT format) {
    count(ContextCall::ResolveSubresource, key_of(destination), destination_subresource, key_of(source),
          source_subresource, 4);
    ResourceData *dst = resource_data(destination);
    ResourceData *src = resource_data(source);
    // The source must be multisampled and the destination must not be. Both need a resource of
    // their own, as the pointers go straight to the list.
    if (!dst || !src || src->sample.Count < 2 || dst->sample.Count != 1 || !dst->resource || !src->resource ||
        destination_subresource >= dst->subresource_count || source_subresource >= src->subresource_count)
        return;
    if (deferred_resolve(destination, destination_subresource, source, source_subresource, format)) return;
    lock();
    RecordCall call;
    transition(*src, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
    transition(*dst, D3D12_RESOURCE_STATE_RESOLVE_DEST);
    list()->ResolveSubresource(dst->resource, destination_subresource, src->resource, source_subresource,
                               format);
    unlock();
}

// Fills a new resource with its first contents. A buffer may come without data and is then zeroed;
// a texture needs an entry in data for every subresource. The caller's memory is copied before
// returning and need not outlive the call.
HRESULT Context::upload_initial(ResourceData &r, const D3D11_SUBRESOURCE_DATA *data) {
    lock();
    RecordCall call;
    HRESULT hr = S_OK;
    UploadAllocation upload;
    if (r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
        if (allocate_upload(r.width, 16, upload)) {
            if (data)
                memcpy(upload.cpu, data->pSysMem, r.width);
            else
                memset(upload.cpu, 0, r.width);
            transition(r, D3D12_RESOURCE_STATE_COPY_DEST);
            list()->CopyBufferRegion(r.resource, 0, upload.buffer, upload.offset, r.width);
        } else {
            hr = E_OUTOFMEMORY;
        }
        unlock();
        return hr;
    }
    const u32 n = r.subresource_count;
    auto *footprints = static_cast<D3D12_PLACED_SUBRESOURCE_FOOTPRINT *>(
        calloc(n, sizeof(D3D12_PLACED_SUBRESOURCE_FOOTPRINT)));
    auto *rows = static_cast<UINT *>(calloc(n, sizeof(UINT)));
    auto *row_bytes = static_cast<UINT64 *>(calloc(n, sizeof(UINT64)));
    UINT64 total = 0;
    if (footprints && rows && row_bytes) {
        const D3D12_RESOURCE_DESC desc = r.resource->GetDesc();
        _device.d3d12()->GetCopyableFootprints(&desc, 0, n, 0, footprints, rows, row_bytes, &total);
    }
    // One test covers a failed array and a failed upload. total is still 0 if an array is missing,
    // but the earlier terms stop the allocation from being tried. The frees at the end run on
    // every path, as free accepts null.
    if (!footprints || !rows || !row_bytes || !allocate_upload(total, PLACEMENT, upload)) {
        hr = E_OUTOFMEMORY;
    } else {
        transition(r, D3D12_RESOURCE_STATE_COPY_DEST);
        for (u32 s = 0; s < n; ++s) {
            const D3D12_SUBRESOURCE_FOOTPRINT &f = footprints[s].Footprint;
            const u64 slice = u64(f.RowPitch) * rows[s];
            // rows counts rows of blocks, not texels. The slice pitch from the caller has no
            // effect on a subresource of depth 1, where k stays 0.
            for (u32 k = 0; k < f.Depth; ++k)
                for (u32 row = 0; row < rows[s]; ++row)
                    memcpy(upload.cpu + footprints[s].Offset + k * slice + row * u64(f.RowPitch),
                           static_cast<const u8 *>(data[s].pSysMem) + u64(k) * data[s].SysMemSlicePitch +
                               u64(row) * data[s].SysMemPitch,
                           row_bytes[s]);
            D3D12_TEXTURE_COPY_LOCATION from = {};
            from.pResource = upload.buffer;
            from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            from.PlacedFootprint = footprints[s];
            // The footprints were laid out from 0, while the GPU addresses the whole upload
            // buffer, so the allocation's offset is added: 512 in an allocation at 4096 becomes
            // 4608. The memcpy above leaves it out because upload.cpu already points at the
            // allocation.
            from.PlacedFootprint.Offset += upload.offset;
            D3D12_TEXTURE_COPY_LOCATION to = subresource_location(r, s);
            list()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        }
    }
    free(footprints);
    free(rows);
    free(row_bytes);
    unlock();
    return hr;
}

// The target must arrive in the present state and is returned to it. It is a bare resource without
// ResourceData, so its barriers are written out here, while the source goes through transition.
void Context::copy_to_presented(ResourceData &source, ID3D12Resource *target) {
    lock();
    RecordCall call;
    const bool resolve = source.sample.Count > 1;
    transition(source, resolve ? D3D12_RESOURCE_STATE_RESOLVE_SOURCE : D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = target;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
    barrier.Transition.StateAfter =
        resolve ? D3D12_RESOURCE_STATE_RESOLVE_DEST : D3D12_RESOURCE_STATE_COPY_DEST;
    list()->ResourceBarrier(1, &barrier);
    if (resolve)
        list()->ResolveSubresource(target, 0, source.resource, 0, source.format);
    else
        list()->CopyResource(target, source.resource);
    // Starting from the previous StateAfter keeps this barrier right for both the resolve and the
    // copy.
    barrier.Transition.StateBefore = barrier.Transition.StateAfter;
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_PRESENT;
    list()->ResourceBarrier(1, &barrier);
    unlock();
}

} // namespace tarrowen::d3d11
