/*
 * Makes, refills and frees the buffers that shader constants are read from. A record points to a
 * holder allocated from the manager, and the holder carries the device buffer. Creation fills
 * both, an update writes through a map of the buffer, and destruction has to go through the
 * manager that allocated the holder.
 */
#include "d3d11_render_device/d3d_shader.h"

#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

D3DConstantBufferManager::D3DConstantBufferManager(D3DRenderDevice &d, Allocator &backing)
    : ChildAllocator("D3DConstantBufferManager", backing), device(d) {}

HRESULT D3DConstantBufferManager::create_cbuffer(D3DConstantBuffer &record, u32 size) {
    // A record that already has a holder keeps it, so creating again puts the new buffer into the
    // same holder.
    if (!record.resource) record.resource = make_new<D3DResource>(*this);
    record.resource->view_dimension = D3D11_SRV_DIMENSION_UNKNOWN;
    record.valid = 1;
    record.size = size;
    const D3D11_BUFFER_DESC desc = {
        size, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer *buffer = nullptr;
    d3d11::DriverCall driver_call;
    const HRESULT hr = device.device->CreateBuffer(&desc, nullptr, &buffer);
    record.resource->set(buffer);
    return hr;
}

void D3DConstantBufferManager::destroy_cbuffer(D3DConstantBuffer &record) {
    if (record.resource) make_delete(*this, record.resource);
    record.resource = nullptr;
    record.valid = 0;
}

void D3DConstantBufferManager::update_cbuffer(D3DRenderContext &context, D3DConstantBuffer &record,
                                              const void *source) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    d3d11::RecordCall record_call;
    ID3D11DeviceContext *dc = context.context;
    // Discard returns memory with undefined contents, so the copy below has to fill the whole
    // record: with a size of 64, `source` must hold at least 64 readable bytes.
    const HRESULT hr = dc->Map(record.resource->resource, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr)) {
        error_context::push("size:", record.size);
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_shader", 119,
                             "tarrowen::D3DConstantBufferManager::update_cbuffer",
                             "Update CBuffer failed. HRESULT: %u=%s", u32(hr),
                             D3DRenderDevice::hresult_name(u32(hr), device.device));
    }
    memcpy(mapped.pData, source, record.size);
    dc->Unmap(record.resource->resource, 0);
}

} // namespace tarrowen
