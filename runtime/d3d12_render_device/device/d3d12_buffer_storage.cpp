/*
 * Places vertex, index and raw buffers in large shared page buffers and fills them through an
 * upload batch. A create call gives the record a resource wrapper and, for a size above zero, a
 * range. An update first places a new range if the data has outgrown the old one, then stages the
 * copy. The pools' page lists are shared between threads and read under each pool's lock.
 * install_creators puts these steps behind the creator table, while constant data bypasses the
 * pools and goes to upload rings.
 */
#include "d3d12_render_device/device/d3d12_buffer_storage.h"

#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "engine/renderer/resources/render_resource.h"

#include <atomic>
#include <cstring>

namespace tarrowen::buffer_storage {

namespace {

D3D12BufferPool &pool_of(u32 type) {
    D3D12MemoryServices &s = *memory_services();
    return type == RenderResource::VERTEX_BUFFER
               ? *s.vertex_pool
               : (type == RenderResource::INDEX_BUFFER ? *s.index_pool : *s.raw_pool);
}

// The wrapper holds no buffer until place gives it one, and the empty range marks a record without
// storage. A buffer created with zero elements stays like this until its first non-empty update.
void start(d3d12_resource_context &context, d3d12_gpu_record &record) {
    record.resource = make_new<d3d12_resource>(*context.allocator);
    record.range = {};
}

// New storage of `size` bytes in the kind's pool; the record shares the page's resource.
void place(d3d12_gpu_record &record, u32 type, u32 size) {
    D3D12BufferPool &pool = pool_of(type);
    // The old range goes back before the new one is taken, and its contents are not carried over,
    // so the caller has to write the buffer again.
    pool.free(record.range);
    pool.allocate(record.range, size);
    // Other threads add pages meanwhile: the page list is read under the pool's lock.
    ID3D12Resource *buffer;
    u32 state;
    u64 location;
    {
        ScopedLock l(pool.lock);
        const d3d12_resource &page = *pool.pages[record.range.page].resource;
        buffer = page.resource;
        state = page.state;
        location = pool.gpu_address(record.range);
    }
    // The record takes its own reference on the page's buffer, which release drops again. The
    // previous buffer, perhaps that of the same page, loses the reference this record held.
    buffer->AddRef();
    if (record.resource->resource) record.resource->resource->Release();
    record.resource->init(buffer, state, 1);
    if (type == RenderResource::VERTEX_BUFFER) {
        // The view is built from the record's count and stride, so both must be set before place
        // is called: 100 vertices of 32 bytes give a view of 3200 bytes.
        record.vertex_view = {location, record.count * record.stride, record.stride};
    } else if (type == RenderResource::INDEX_BUFFER) {
        record.index_view = {location, size,
                             record.stride == 4 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT};
    } else if (record.views[0].empty()) {
        D3D12DescriptorHeap &heap = *memory_services()->cpu_view_heap;
        heap.allocate(record.views[0], 1);
        record.view_handles[0] = heap.cpu_handle(record.views[0]);
    }
}

// The copy names the page's own record, not the buffer's: a flush then moves a page into the copy
// state once, however many of its buffers it fills.
// The page's record is read under the pool's lock and held by the batch until its flush, so that
// a page emptied meanwhile is not released under the staged copy.
bool stage(d3d12_gpu_record &record, u32 type, const void *data, u32 size, u32 alignment,
           D3D12UploadBatch &batch) {
    D3D12BufferPool &pool = pool_of(type);
    d3d12_resource *page;
    {
        ScopedLock l(pool.lock);
        page = pool.pages[record.range.page].resource;
        std::atomic_ref<u32>(page->staged_copies).fetch_add(1);
    }
    // The destination is the range's offset within the page: unit 3 of a pool with 256-byte units
    // is byte 768. On failure there is no copy to wait for, so the count taken above is given
    // back.
    if (batch.stage_buffer(page, pool.byte_offset(record.range), data, size, alignment, true)) return true;
    std::atomic_ref<u32>(page->staged_copies).fetch_sub(1);
    return false;
}

} // namespace

void create_vertex(d3d12_resource_context &context, d3d12_gpu_record &record, u32 count, u32 stride) {
    start(context, record);
    record.count = count;
    record.stride = stride;
    if (count) {
        place(record, RenderResource::VERTEX_BUFFER, count * stride);
        record.size = u64(count) * stride;
    }
}

bool update_vertex(d3d12_gpu_record &record, u32 count, u32 stride, const void *data,
                   D3D12UploadBatch &batch) {
    const u32 size = count * stride;
    if (!size) return true;
    // Capacity is the count and stride of the last placement. With room for 100 vertices of 32
    // bytes, 80 of them (2560 bytes) reuse the range, while 120 (3840 bytes) get a new one and
    // raise the count to 120.
    if (size > record.stride * record.count) {
        record.count = count;
        record.stride = stride;
        place(record, RenderResource::VERTEX_BUFFER, size);
        record.size = size;
    }
    return stage(record, RenderResource::VERTEX_BUFFER, data, size, 4, batch);
}

void create_index(d3d12_resource_context &context, d3d12_gpu_record &record, u32 count, bool wide) {
    start(context, record);
    record.count = count;
    record.stride = wide ? 4 : 2;
    if (count) {
        place(record, RenderResource::INDEX_BUFFER, count * record.stride);
        record.size = u64(count) * record.stride;
    }
}

bool update_index(d3d12_gpu_record &record, u32 count, bool wide, const void *data, D3D12UploadBatch &batch) {
    const u32 index_size = wide ? 4 : 2;
    const u32 size = count * index_size;
    if (!size) return true;
    // The count stays the one given at creation, so that later larger updates place again.
    if (size > record.stride * record.count) {
        // Set before the call because place derives the index format from the stride.
        record.stride = index_size;
        place(record, RenderResource::INDEX_BUFFER, size);
        record.size = size;
    }
    return stage(record, RenderResource::INDEX_BUFFER, data, size, index_size, batch);
}

void create_raw(d3d12_resource_context &context, d3d12_gpu_record &record, u32 size) {
    start(context, record);
    // place allocates a descriptor only if this range is empty, so a stale value in the record
    // would be taken for a slot it owns.
    record.views[0] = {};
    record.size = size;
    if (size) place(record, RenderResource::RAW_BUFFER, size);
}

bool update_raw(d3d12_gpu_record &record, u32 size, const void *data, D3D12UploadBatch &batch) {
    if (!size) return true;
    if (size > record.size || record.range.empty()) place(record, RenderResource::RAW_BUFFER, size);
    return stage(record, RenderResource::RAW_BUFFER, data, size, 4, batch);
}

// The type must be the one the record was created with, since it picks the pool. Clearing the
// fields at the end makes a second call skip the range and the resource.
void release(d3d12_resource_context &context, d3d12_gpu_record &record, u32 type) {
    if (!record.range.empty()) pool_of(type).free(record.range);
    if (type == RenderResource::RAW_BUFFER) memory_services()->cpu_view_heap->free(record.views[0]);
    if (record.resource) {
        if (record.resource->resource) record.resource->resource->Release();
        make_delete(*context.allocator, record.resource);
    }
    record.resource = nullptr;
    record.range = {};
    record.views[0] = {};
}

namespace {

// The cast relies on the creator table being indexed by resource type, so that this function
// receives vertex buffer descriptions.
bool create_vertex_creator(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    const auto &v = reinterpret_cast<const VertexBufferDescription &>(d);
    create_vertex(c, record, v.vertex_count, v.stride);
    return true;
}
bool write_vertex(d3d12_resource_context &, d3d12_gpu_record &record, const RenderResource &d,
                  const void *data, D3D12UploadBatch &batch) {
    const auto &v = reinterpret_cast<const VertexBufferDescription &>(d);
    return !data || update_vertex(record, v.vertex_count, v.stride, data, batch);
}
bool create_index_creator(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    const auto &v = reinterpret_cast<const IndexBufferDescription &>(d);
    create_index(c, record, v.index_count, v.index_width != 0);
    return true;
}
bool write_index(d3d12_resource_context &, d3d12_gpu_record &record, const RenderResource &d,
                 const void *data, D3D12UploadBatch &batch) {
    const auto &v = reinterpret_cast<const IndexBufferDescription &>(d);
    return !data || update_index(record, v.index_count, v.index_width != 0, data, batch);
}
bool create_raw_creator(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    create_raw(c, record, reinterpret_cast<const RawBufferDescription &>(d).size);
    return true;
}
bool write_raw(d3d12_resource_context &, d3d12_gpu_record &record, const RenderResource &d, const void *data,
               D3D12UploadBatch &batch) {
    return !data || update_raw(record, reinterpret_cast<const RawBufferDescription &>(d).size, data, batch);
}
// The table's release entry takes no type, so each instantiation fixes the one that release needs
// to find the pool.
template <u32 TYPE> void release_creator(d3d12_resource_context &c, d3d12_gpu_record &record) {
    release(c, record, TYPE);
}

} // namespace

void install_creators(d3d12_resource_creator *creators) {
    creators[RenderResource::VERTEX_BUFFER] = {create_vertex_creator,
                                               release_creator<RenderResource::VERTEX_BUFFER>, write_vertex};
    creators[RenderResource::INDEX_BUFFER] = {create_index_creator,
                                              release_creator<RenderResource::INDEX_BUFFER>, write_index};
    creators[RenderResource::RAW_BUFFER] = {create_raw_creator, release_creator<RenderResource::RAW_BUFFER>,
                                            write_raw};
}

ConstantSpace reserve_constant_bytes(u32 size, u32 alignment, D3D12UploadRingBuffer *ring) {
    u32 at = ring->allocate_aligned(size, alignment);
    if (at == D3D12RingBuffer::FAILED) {
        // The spill ring is one object shared by the threads, hence the locked allocation. The
        // returned ring tells the caller which of the two holds the bytes.
        ring = memory_services()->spill_ring;
        at = ring->allocate_aligned_locked(size, alignment);
        if (at == D3D12RingBuffer::FAILED) return {nullptr, 0, nullptr, 0};
    }
    return {ring->cpu_address(at), ring->gpu_address(at), ring, at};
}

u64 upload_constant_bytes(const void *data, u32 size, D3D12UploadRingBuffer *ring) {
    // Direct3D 12 requires constant buffer addresses to be multiples of 256. When neither ring has
    // room, the zero address skips the copy, as the cpu pointer is null too.
    const ConstantSpace space = reserve_constant_bytes(size, 256, ring);
    if (space.gpu) memcpy(space.cpu, data, size);
    return space.gpu;
}

D3D12_SHADER_RESOURCE_VIEW_DESC describe_dynamic_raw_buffer(u32 size, u32 element_format) {
    const u32 element = raw_buffer_element_bytes(element_format);
    D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_UNKNOWN;
    view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // Bytes beyond the last whole element are left out: 1000 bytes in elements of 16 give 62
    // elements and omit 8 bytes. An empty buffer still gets one element, so that the view's count
    // is not zero.
    view.Buffer = {0, size ? size / element : 1, element, D3D12_BUFFER_SRV_FLAG_NONE};
    return view;
}

} // namespace tarrowen::buffer_storage
