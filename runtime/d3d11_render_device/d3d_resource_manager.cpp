#include "d3d11_render_device/d3d_resource_manager.h"

#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

D3DResourceManager::D3DResourceManager(D3DRenderDevice &d, Allocator &backing)
    : ChildAllocator("D3DResourceManager", backing), device(d), slots(*this), render_targets(*this),
      textures(*this), constant_buffers(*this) {
    constant_buffer_manager = make_new<D3DConstantBufferManager>(*this, d, *this);
    texture_creator = make_new<D3DTextureCreator>(*this, d, *this);
    copy_cache = make_new<D3DRenderTargetCopyCache>(*this, d, *texture_creator, *this);
}

namespace {

template <typename T> void free_table(RecordTable<T> &t) {
    t.records.set_capacity(0);
    t.free.set_capacity(0);
}

void reset_mip_views(D3DRenderTarget &t) {
    for (SrvHolder &h : t.mip_views)
        h.reset();
    for (SrvHolder &h : t.srgb_mip_views)
        h.reset();
}

} // namespace

D3DResourceManager::~D3DResourceManager() {
    // Live targets go through the normal release, so that the main render context forgets them.
    for (D3DRenderTarget *t : render_targets.records) {
        if (t && t->valid && t->description) {
            RenderResource r = t->description->resource;
            dealloc(r);
        }
    }
    for (D3DConstantBuffer &record : constant_buffers.records)
        constant_buffer_manager->destroy_cbuffer(record);
    make_delete(*this, constant_buffer_manager);
    make_delete(*this, copy_cache);
    for (D3DTexture &record : textures.records)
        texture_creator->destroy_texture(record);
    for (D3DRenderTarget *t : render_targets.records) {
        if (!t) continue;
        texture_creator->destroy_render_target(*t);
        reset_mip_views(*t);
        make_delete(*this, t);
    }
    make_delete(*this, texture_creator);
    free_table(constant_buffers);
    free_table(textures);
    free_table(render_targets);
    slots.set_capacity(0);
}

void clear_new_render_target(ID3D11DeviceContext *context, D3DRenderTarget &record) {
    d3d11::RecordCall record_call;
    if (record.depth && !record.depth_views.empty()) {
        context->ClearDepthStencilView(record.depth_views[0].object, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL,
                                       1.0f, 0);
        return;
    }
    const FLOAT zero[4] = {0, 0, 0, 0};
    for (ComHolder<ID3D11RenderTargetView> &v : record.target_views)
        if (v.object) context->ClearRenderTargetView(v.object, zero);
}

D3DTexture *D3DResourceManager::texture(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : &textures.records[s];
}

D3DRenderTarget *D3DResourceManager::render_target(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : render_targets.records[s];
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
    case RenderResource::TEXTURE: {
        const auto &t = reinterpret_cast<const TextureDescription &>(d);
        ErrorContextScope scope("Texture", IdString64(t.name));
        const u32 position = take_position(textures, d.handle);
        texture_creator->create_texture(textures.records[position], t,
                                        static_cast<const void *const *>(data));
        break;
    }
    case RenderResource::RENDER_TARGET:
    case RenderResource::DEPENDENT_RENDER_TARGET:
    case RenderResource::BACK_BUFFER: {
        auto &t = const_cast<RenderTargetDescription &>(reinterpret_cast<const RenderTargetDescription &>(d));
        ErrorContextScope scope("RenderTarget", IdString64(t.name));
        const u32 position = take_position(render_targets, d.handle);
        D3DRenderTarget *&record = render_targets.records[position];
        if (!record) record = make_new<D3DRenderTarget>(*this, *this);
        if (d.type == RenderResource::BACK_BUFFER)
            texture_creator->create_back_buffer_wrapper(*record, t);
        else
            texture_creator->create_render_target(*record, t);
        if (device.immediate) clear_new_render_target(device.immediate, *record);
        break;
    }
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
    case RenderResource::TEXTURE:
        texture_creator->destroy_texture(textures.records[s]);
        give_back(textures, d.handle);
        break;
    case RenderResource::RENDER_TARGET:
    case RenderResource::DEPENDENT_RENDER_TARGET:
    case RenderResource::BACK_BUFFER:
        texture_creator->destroy_render_target(*render_targets.records[s]);
        give_back(render_targets, d.handle);
        break;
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
    if (d.type == RenderResource::TEXTURE) {
        if (D3DTexture *record = texture(d.handle))
            texture_creator->update_texture(context, *record, reinterpret_cast<const TextureDescription &>(d),
                                            static_cast<const void *const *>(data));
    } else if (d.type == RenderResource::CONSTANT_BUFFER) {
        if (D3DConstantBuffer *record = constant_buffer(d.handle))
            constant_buffer_manager->update_cbuffer(context, *record, data);
    }
}

void D3DResourceManager::copy(D3DRenderContext &context, u32 destination, u32 source, const u32 *box) {
    const u32 type = (destination >> 26) & 15;
    D3DResource *to = nullptr, *from = nullptr;
    if (type == RenderResource::TEXTURE) {
        D3DTexture *a = texture(destination), *b = texture(source);
        to = a ? a->resource : nullptr;
        from = b ? b->resource : nullptr;
    } else if (type == RenderResource::RENDER_TARGET || type == RenderResource::DEPENDENT_RENDER_TARGET) {
        D3DRenderTarget *a = render_target(destination), *b = render_target(source);
        to = a ? a->resource : nullptr;
        from = b ? b->resource : nullptr;
    } else {
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_resource_manager", 330,
                             "tarrowen::D3DResourceManager::copy", "not implemented");
    }
    if (to && from) texture_creator->copy_region(context, *to, *from, box);
}

} // namespace tarrowen
