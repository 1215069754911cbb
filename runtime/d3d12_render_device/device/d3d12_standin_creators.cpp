#include "d3d12_render_device/device/d3d12_standin_creators.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const u32 SHADER_READ =
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

void release_resource(d3d12_resource_context &c, d3d12_gpu_record &record) {
    if (!record.resource) return;
    // The GPU may still read it: released after the next present has completed.
    if (record.resource->resource)
        c.device->defer_release(record.resource->resource, nullptr,
                                [](Allocator *, void *r) { static_cast<ID3D12Resource *>(r)->Release(); });
    make_delete(*c.allocator, record.resource);
    record.resource = nullptr;
}

bool create_empty(d3d12_resource_context &, d3d12_gpu_record &, const RenderResource &) {
    return true;
}

void release_record(d3d12_resource_context &c, d3d12_gpu_record &record) {
    release_resource(c, record);
}

} // namespace

ID3D12Resource *create_default_buffer(ID3D12Device *device, u64 size, u32 state) {
    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_DEFAULT);
    D3D12_RESOURCE_DESC desc = buffer_description(size);
    ID3D12Resource *r = nullptr;
    aftermath::ensure(
        u32(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(state),
                                            nullptr, IID_ID3D12Resource, (void **)&r)));
    return r;
}

ID3D12Resource *create_zero_texture(d3d12_resource_context &c, D3D12_RESOURCE_DIMENSION dimension,
                                    u32 slices) {
    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_DEFAULT);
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
    d3d12_resource record;
    record.init(r, SHADER_READ, 1);
    const u32 zero[6] = {};
    SubresourceData data[6];
    for (SubresourceData &d : data)
        d = {zero, 4, 4};
    D3D12UploadBatch batch(*c.allocator, thread_upload_ring(), memory_services()->intermediates, true);
    batch.stage_texture(&record, {32, 4, false}, slices, data);
    c.submit(batch, "zero texture");
    return r;
}

void install_standin_creators(d3d12_resource_creator *creators) {
    for (u32 i = 0; i < d3d12_resource_context::TYPES; ++i)
        creators[i] = {};
    creators[RenderResource::RENDER_TARGET] = {create_empty, release_record, nullptr};
    creators[RenderResource::DEPENDENT_RENDER_TARGET] = creators[RenderResource::RENDER_TARGET];
}

} // namespace tarrowen
