#include "d3d11_render_device/d3d_resource_manager.h"

#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"

namespace tarrowen {

D3DResourceManager::D3DResourceManager(D3DRenderDevice &d, Allocator &backing)
    : ChildAllocator("D3DResourceManager", backing), device(d), slots(*this), constant_buffers(*this) {
    constant_buffer_manager = make_new<D3DConstantBufferManager>(*this, d, *this);
}

D3DResourceManager::~D3DResourceManager() {
    for (D3DConstantBuffer &record : constant_buffers.records)
        constant_buffer_manager->destroy_cbuffer(record);
    make_delete(*this, constant_buffer_manager);
    constant_buffers.records.set_capacity(0);
    constant_buffers.free.set_capacity(0);
    slots.set_capacity(0);
}

void D3DResourceManager::grow_slots(u32 handle) {
    const u32 index = render_resource_handle::index(handle);
    const u32 old = slots.size();
    if (index < old) return;
    slots.resize(index + 1);
    for (u32 i = old; i <= index; ++i)
        slots[i] = NO_RECORD;
}

u32 D3DResourceManager::slot(u32 handle) const {
    const u32 index = render_resource_handle::index(handle);
    return index < slots.size() ? slots[index] : u32(NO_RECORD);
}

D3DConstantBuffer *D3DResourceManager::constant_buffer(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : &constant_buffers.records[s];
}

void D3DResourceManager::alloc(const RenderResource &d, const void *data) {
    (void)data;
    grow_slots(d.handle);
    switch (d.type) {
    case RenderResource::CONSTANT_BUFFER: {
        const u32 position = take_position(constant_buffers, d.handle);
        const auto &cb = reinterpret_cast<const ConstantBufferDescription &>(d);
        constant_buffer_manager->create_cbuffer(constant_buffers.records[position], cb.size);
        break;
    }
    default:
        // Textures, targets, buffers, declarations and shaders get their records with their
        // creators; types 8 and 11 never have one.
        break;
    }
}

void D3DResourceManager::dealloc(const RenderResource &d) {
    const u32 s = slot(d.handle);
    if (s == NO_RECORD) return;
    switch (d.type) {
    case RenderResource::CONSTANT_BUFFER:
        constant_buffer_manager->destroy_cbuffer(constant_buffers.records[s]);
        give_back(constant_buffers, d.handle);
        break;
    default:
        slots[render_resource_handle::index(d.handle)] = NO_RECORD;
        break;
    }
}

void D3DResourceManager::update(D3DRenderContext &context, const RenderResource &d, const void *data) {
    if (d.type != RenderResource::CONSTANT_BUFFER) return;
    if (D3DConstantBuffer *record = constant_buffer(d.handle))
        constant_buffer_manager->update_cbuffer(context, *record, data);
}

} // namespace tarrowen
