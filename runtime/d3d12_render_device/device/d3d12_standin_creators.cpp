/*
 * Turns engine resource descriptions into committed D3D12 resources and fills a table with create,
 * release and write functions per resource type. A create function checks the description and
 * stores the new resource, with its size or count, in a d3d12_gpu_record. The matching write
 * function reads those fields back to stage initial data into an upload batch, so create has to
 * come first. Release hands the D3D12 object to the device for deferred release and clears the
 * record. Two further functions make a default-heap buffer and a zero-filled 1x1 texture.
 */
#include "d3d12_render_device/device/d3d12_standin_creators.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// Textures and raw buffers are created directly in this combined state, so pixel shaders and the
// other shader stages can both read them.
const u32 SHADER_READ =
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// The wrapper comes from the context's allocator, so it has to be deleted through the same
// allocator, as release_resource does.
d3d12_resource *new_resource(d3d12_resource_context &c, ID3D12Resource *r, u32 state, u32 subresources) {
    d3d12_resource *out = make_new<d3d12_resource>(*c.allocator);
    out->init(r, state, subresources);
    return out;
}

void release_resource(d3d12_resource_context &c, d3d12_gpu_record &record) {
    if (!record.resource) return;
    // The GPU may still read it: released after the next present has completed.
    if (record.resource->resource)
        c.device->defer_release(record.resource->resource, nullptr,
                                [](Allocator *, void *r) { static_cast<ID3D12Resource *>(r)->Release(); });
    // Only the CPU-side wrapper goes at once; the D3D12 object was queued above. Clearing the
    // pointer makes a second release of the same record return early.
    make_delete(*c.allocator, record.resource);
    record.resource = nullptr;
}

// An empty buffer counts as success and leaves record.resource as it was, since D3D12 refuses a
// buffer of width 0. Code using the record must therefore accept a size of 0 with no resource
// behind it.
bool create_buffer(d3d12_resource_context &c, d3d12_gpu_record &record, u64 size, u32 state) {
    record.size = size;
    if (!size) return true;
    record.resource = new_resource(c, create_default_buffer(c.device->device, size, state), state, 1);
    return true;
}

bool create_vertex_buffer(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    const auto &v = reinterpret_cast<const VertexBufferDescription &>(d);
    record.count = v.vertex_count;
    record.stride = v.stride;
    // The cast widens before multiplying: 100,000,000 vertices of 48 bytes make 4,800,000,000
    // bytes, which would wrap in 32 bits.
    return create_buffer(c, record, u64(v.vertex_count) * v.stride,
                         D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
}

bool create_index_buffer(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    const auto &v = reinterpret_cast<const IndexBufferDescription &>(d);
    record.count = v.index_count;
    // index_width acts as a flag, not a byte count: zero means 2-byte indices, so 36 of them take
    // 72 bytes, and nonzero means 4-byte ones, 144 bytes.
    record.stride = v.index_width ? 4 : 2;
    return create_buffer(c, record, u64(record.count) * record.stride, D3D12_RESOURCE_STATE_INDEX_BUFFER);
}

bool create_raw_buffer(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    return create_buffer(c, record, reinterpret_cast<const RawBufferDescription &>(d).size, SHADER_READ);
}

// Missing data or an empty buffer is not an error: there is nothing to stage, and the call
// succeeds. The byte count comes from the record, so data must hold at least record.size bytes.
bool write_buffer(d3d12_resource_context &, d3d12_gpu_record &record, const RenderResource &,
                  const void *data, D3D12UploadBatch &batch) {
    if (!data || !record.size || !record.resource) return true;
    return batch.stage_buffer(record.resource, 0, data, record.size, 4);
}

// Pairs the engine's format number with the DXGI format used for creation and the layout figures
// used for computing row pitches on upload. Supporting another format takes a row in the table
// below.
struct StandinFormat {
    u32 engine;
    DXGI_FORMAT format;
    TextureFormatInfo info;
};
const StandinFormat FORMATS[] = {
    {0, DXGI_FORMAT_R8G8B8A8_UNORM, {32, 4, false}},
    {4, DXGI_FORMAT_BC1_UNORM, {4, 8, true}},
};

// Null means the format has no row in the table; create_texture relies on this to reject it.
const StandinFormat *standin_format(u32 engine) {
    for (const StandinFormat &f : FORMATS)
        if (f.engine == engine) return &f;
    return nullptr;
}

bool create_texture(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    const auto &t = reinterpret_cast<const TextureDescription &>(d);
    // The check comes before anything is created, so a refused texture leaves the record
    // untouched.
    const StandinFormat *f = standin_format(t.format);
    if (!f || t.image_kind != 0) {
        logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                     temp_printf("texture %#llx: format %u of kind %u is not supported yet",
                                 (unsigned long long)t.name, t.format, t.image_kind));
        return false;
    }
    D3D12_HEAP_PROPERTIES heap = {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                  D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = t.width;
    desc.Height = t.height;
    desc.DepthOrArraySize = u16(t.layers ? t.layers : 1);
    // Zero layers or mips count as one. Passed on as 0, MipLevels would make D3D12 allocate a full
    // mip chain, and record.count below would become 0.
    desc.MipLevels = u16(t.mip_levels ? t.mip_levels : 1);
    desc.Format = f->format;
    desc.SampleDesc = {1, 0};
    ID3D12Resource *r = nullptr;
    aftermath::ensure(u32(c.device->device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(SHADER_READ), nullptr, IID_ID3D12Resource,
        (void **)&r)));
    record.resource = new_resource(c, r, SHADER_READ, 1);
    record.format = t.format;
    // For a texture, count is the number of subresources, not elements: 6 layers with 3 mips give
    // 18. write_texture sizes its array by it.
    record.count = u32(desc.DepthOrArraySize) * desc.MipLevels;
    return true;
}

bool write_texture(d3d12_resource_context &, d3d12_gpu_record &record, const RenderResource &d,
                   const void *data, D3D12UploadBatch &batch) {
    if (!data) return true;
    const auto &t = reinterpret_cast<const TextureDescription &>(d);
    const TextureInitialData &in = *static_cast<const TextureInitialData *>(data);
    // The lookup uses the format create_texture stored after its own lookup succeeded, so the
    // result is not tested again.
    const StandinFormat *f = standin_format(record.format);
    if (in.count < record.count) {
        // Fewer surfaces than the layout needs: nothing is read past what was given.
        logging::log(LOG_ERROR, "D3D12_RENDER_DEVICE",
                     temp_printf("texture %#llx: %u surfaces for %u subresources; not uploaded",
                                 (unsigned long long)t.name, in.count, record.count));
        return true;
    }
    TempAllocator temp;
    auto *sub =
        static_cast<SubresourceData *>(temp.allocate(sizeof(SubresourceData) * record.count, 8).pointer);
    const u32 mips = t.mip_levels ? t.mip_levels : 1;
    for (u32 i = 0; i < record.count; ++i) {
        // Surfaces follow D3D12 subresource order, all mips of one layer before the next layer.
        // With 3 mips, surface 4 is mip 1 of layer 1.
        const u32 m = i % mips;
        // Mip widths stop at 1: a width of 4 shifted by 3 gives 0, which becomes 1.
        const u32 w = t.width >> m ? t.width >> m : 1;
        // Block-compressed rows are counted in 4-texel blocks, rounded up. A width of 5 gives 2
        // blocks, 16 bytes at 8 bytes per block; at 32 bits per pixel it gives 20 bytes.
        const u32 pitch = f->info.block_compressed ? ((w + 3) / 4 ? (w + 3) / 4 : 1) * f->info.block_bytes
                                                   : w * f->info.bits_per_pixel / 8;
        sub[i] = {in.pointers[i], pitch, 0};
    }
    return batch.stage_texture(record.resource, f->info, record.count, sub);
}

// Succeeds without creating a resource, so release_record later finds a null pointer and does
// nothing.
bool create_empty(d3d12_resource_context &, d3d12_gpu_record &, const RenderResource &) {
    return true;
}

void release_record(d3d12_resource_context &c, d3d12_gpu_record &record) {
    release_resource(c, record);
}

} // namespace

// The caller owns the returned reference. D3D12 requires height, depth and mip count of 1, an
// unknown format and row-major layout for buffers; the zeroed description supplies the format.
ID3D12Resource *create_default_buffer(ID3D12Device *device, u64 size, u32 state) {
    D3D12_HEAP_PROPERTIES heap = {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                  D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource *r = nullptr;
    aftermath::ensure(
        u32(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(state),
                                            nullptr, IID_ID3D12Resource, (void **)&r)));
    return r;
}

// The caller owns the returned texture. slices may be at most 6, the number of entries in the
// array of source data.
ID3D12Resource *create_zero_texture(d3d12_resource_context &c, D3D12_RESOURCE_DIMENSION dimension,
                                    u32 slices) {
    D3D12_HEAP_PROPERTIES heap = {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                  D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = dimension;
    desc.Width = desc.Height = 1;
    desc.DepthOrArraySize = u16(slices);
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    ID3D12Resource *r = nullptr;
    aftermath::ensure(u32(c.device->device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(SHADER_READ), nullptr, IID_ID3D12Resource,
        (void **)&r)));
    // Staging takes a d3d12_resource, so a local one wraps the texture for this upload. Declared
    // before the batch, it is destroyed after it.
    d3d12_resource record;
    record.init(r, SHADER_READ, 1);
    const u32 zero[6] = {};
    SubresourceData data[6];
    // One RGBA8 texel is 4 bytes, so row and slice pitch are both 4 and the slices can share the
    // same zeros.
    for (SubresourceData &d : data)
        d = {zero, 4, 4};
    D3D12UploadBatch batch(*c.allocator, thread_upload_ring(), memory_services()->intermediates, true);
    batch.stage_texture(&record, {32, 4, false}, slices, data);
    c.submit(batch, "zero texture");
    return r;
}

void install_standin_creators(d3d12_resource_creator *creators) {
    // Clearing first leaves types not set below with empty entries. The array must hold TYPES
    // elements.
    for (u32 i = 0; i < d3d12_resource_context::TYPES; ++i)
        creators[i] = {};
    creators[RenderResource::TEXTURE] = {create_texture, release_record, write_texture};
    creators[RenderResource::RENDER_TARGET] = {create_empty, release_record, nullptr};
    // Copies the entry assigned just above, so the order of these two lines matters.
    creators[RenderResource::DEPENDENT_RENDER_TARGET] = creators[RenderResource::RENDER_TARGET];
    creators[RenderResource::VERTEX_BUFFER] = {create_vertex_buffer, release_record, write_buffer};
    creators[RenderResource::INDEX_BUFFER] = {create_index_buffer, release_record, write_buffer};
    creators[RenderResource::RAW_BUFFER] = {create_raw_buffer, release_record, write_buffer};
}

} // namespace tarrowen
