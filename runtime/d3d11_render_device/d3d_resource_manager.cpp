/*
 * Creates, updates and releases D3D11 resources, and finds them again by handle. A handle's index
 * selects an entry in `slots`, which gives the position of a record in the table for that resource
 * type. alloc grows `slots`, takes a position and lets a creator object fill the record; dealloc
 * destroys the contents and then gives the position back. update, realloc and copy look the record
 * up first and skip their work when there is none. Some tables hold records by value and others
 * hold pointers to separately allocated ones, which decides what is reused after a release and
 * what the destructor must delete.
 */
#include "d3d11_render_device/d3d_resource_manager.h"

#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "engine/renderer/resources/shader_object.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

// The base class is constructed before the members, which is why the tables and caches can already
// take `*this` as their allocator.
D3DResourceManager::D3DResourceManager(D3DRenderDevice &d, Allocator &backing)
    : ChildAllocator("D3DResourceManager", backing), device(d), slots(*this), render_targets(*this),
      textures(*this), constant_buffers(*this), vertex_buffers(*this), index_buffers(*this),
      raw_buffers(*this), vertex_declarations(*this), shaders(*this), rasterizer_states(*this),
      depth_stencil_states(*this), blend_states(*this), sampler_states(*this), input_layouts(*this) {
    for (ShaderCache *&c : shader_caches)
        c = make_new<ShaderCache>(*this, *this);
    constant_buffer_manager = make_new<D3DConstantBufferManager>(*this, d, *this);
    geometry_creator = make_new<D3DGeometryCreator>(*this, d, *this);
    texture_creator = make_new<D3DTextureCreator>(*this, d, *this);
    // Must come after texture_creator, which it receives by reference; the destructor deletes it
    // before that creator for the same reason.
    copy_cache = make_new<D3DRenderTargetCopyCache>(*this, d, *texture_creator, *this);
}

namespace {

// Frees the array storage only. For tables of pointers, the objects behind them must have been
// deleted before this call.
template <typename T> void free_table(RecordTable<T> &t) {
    t.records.set_capacity(0);
    t.free.set_capacity(0);
}

// For the state caches, whose values are plain holders without a reference count: each holder is
// reset before the entries are dropped.
template <typename Cache> void release_states(Cache &cache) {
    for (auto it = cache.begin(); it != cache.end(); ++it)
        it->value.reset();
    cache.clear();
}

// Teardown frees the counted caches' storage; entries still referenced are not released.
template <typename Cache> void free_counted(Cache &cache, Allocator &a) {
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->value.holder) make_delete(a, it->value.holder);
    cache.clear();
}

} // namespace

// The order matters throughout: shaders and declarations are released while the caches of this
// manager still exist, each creator is deleted only after the last record it has to destroy, and
// the tables are freed after the last loop over them.
D3DResourceManager::~D3DResourceManager() {
    // Live targets go through the normal release, so that the main render context forgets them.
    for (D3DRenderTarget *t : render_targets.records) {
        if (t && t->valid && t->description) {
            // A copy, because dealloc still reads the handle after the target has been destroyed
            // and should not depend on the target's description by then.
            RenderResource r = t->description->resource;
            dealloc(r);
        }
    }
    for (D3DShader *&shader : shaders.records) {
        // dealloc deletes a shader and leaves null at its position, so gaps are normal here.
        if (!shader) continue;
        shader->destroy(*this);
        make_delete(*this, shader);
    }
    // dealloc releases a declaration but keeps its object for reuse, so this loop also meets
    // declarations that are no longer in use and deletes them too.
    for (D3DVertexDeclaration *&declaration : vertex_declarations.records) {
        if (!declaration) continue;
        declaration->release(*this);
        make_delete(*this, declaration);
    }
    // A record marked cpu_side skips the creator's destroy, here as in dealloc.
    for (D3DVertexBuffer &record : vertex_buffers.records)
        if (!record.cpu_side) geometry_creator->destroy(record.resource);
    for (D3DIndexBuffer &record : index_buffers.records)
        if (!record.cpu_side) geometry_creator->destroy(record.resource);
    for (D3DRawBuffer &record : raw_buffers.records) {
        geometry_creator->destroy(record.resource);
        // dealloc leaves the view in place, so views of raw buffers released earlier are dropped
        // here as well.
        record.view.reset();
    }
    make_delete(*this, geometry_creator);
    for (D3DConstantBuffer &record : constant_buffers.records)
        constant_buffer_manager->destroy_cbuffer(record);
    make_delete(*this, constant_buffer_manager);
    release_states(rasterizer_states);
    release_states(depth_stencil_states);
    release_states(blend_states);
    release_states(sampler_states);
    for (ShaderCache *c : shader_caches) {
        free_counted(*c, *this);
        make_delete(*this, c);
    }
    free_counted(input_layouts, *this);
    make_delete(*this, copy_cache);
    for (D3DTexture &record : textures.records)
        texture_creator->destroy_texture(record);
    // The loop at the top released the live targets but kept their record objects in the table;
    // this one deletes them.
    for (D3DRenderTarget *t : render_targets.records) {
        if (!t) continue;
        texture_creator->destroy_render_target(*t);
        make_delete(*this, t);
    }
    make_delete(*this, texture_creator);
    free_table(constant_buffers);
    free_table(vertex_buffers);
    free_table(index_buffers);
    free_table(raw_buffers);
    free_table(vertex_declarations);
    free_table(shaders);
    free_table(textures);
    free_table(render_targets);
    // Goes last, since dealloc needs `slots` to find records.
    slots.set_capacity(0);
}

// Gives a newly created target defined contents. A depth target has just its first depth view
// cleared, to depth 1 and stencil 0; otherwise each colour view that exists is cleared to zero.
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

// The slot is checked against the type's own table: a stale handle's slot may be another type's.
D3DTexture *D3DResourceManager::texture(u32 handle) {
    // The result points into the table's own array, so don't keep it across an alloc that may grow
    // the table.
    const u32 s = slot(handle);
    return s < textures.records.size() ? &textures.records[s] : nullptr;
}

// The table holds pointers, so a returned target stays at its address when the table grows. Null
// also covers a position that has no target object.
D3DRenderTarget *D3DResourceManager::render_target(u32 handle) {
    const u32 s = slot(handle);
    return s < render_targets.records.size() ? render_targets.records[s] : nullptr;
}

// The type is read from the handle itself, and the three kinds of render target share one table. A
// handle of a type without views, such as a vertex buffer, ends in the same error as a released
// resource.
ID3D11ShaderResourceView *D3DResourceManager::resource_view(u32 handle) {
    const u32 s = slot(handle);
    ID3D11ShaderResourceView *view = nullptr;
    switch (render_resource_handle::type(handle)) {
    case RenderResource::TEXTURE:
        if (s < textures.records.size()) view = textures.records[s].view.object;
        break;
    case RenderResource::RENDER_TARGET:
    case RenderResource::DEPENDENT_RENDER_TARGET:
    case RenderResource::BACK_BUFFER:
        if (s < render_targets.records.size() && render_targets.records[s])
            view = render_targets.records[s]->view.object;
        break;
    case RenderResource::RAW_BUFFER:
        if (s < raw_buffers.records.size()) view = raw_buffers.records[s].view.object;
        break;
    default:
        break;
    }
    // A released resource leaves a cleared record (or none) behind.
    if (!view)
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_resource_manager", 0,
                             "tarrowen::D3DResourceManager::resource_view",
                             "Failed looking up resource view");
    return view;
}

// Makes sure the handle's index has an entry, marking each new one as empty. With 4 entries and
// index 6 the array grows to 7, and entries 4 to 6 become NO_RECORD. It never shrinks, and
// existing entries keep their positions.
void D3DResourceManager::grow_slots(u32 handle) {
    const u32 index = render_resource_handle::index(handle);
    const u32 old = slots.size();
    if (index < old) return;
    slots.resize(index + 1);
    for (u32 i = old; i <= index; ++i)
        slots[i] = NO_RECORD;
}

// An index past the end means that no resource was ever allocated there, and it reads as NO_RECORD
// instead of going out of bounds.
u32 D3DResourceManager::slot(u32 handle) const {
    const u32 index = render_resource_handle::index(handle);
    return index < slots.size() ? slots[index] : u32(NO_RECORD);
}

// A position has meaning only in the table of the resource's own type, so the caller settles the
// type first, as update does with d.type. The same goes for the accessors below.
D3DConstantBuffer *D3DResourceManager::constant_buffer(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : &constant_buffers.records[s];
}

D3DVertexBuffer *D3DResourceManager::vertex_buffer(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : &vertex_buffers.records[s];
}

D3DIndexBuffer *D3DResourceManager::index_buffer(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : &index_buffers.records[s];
}

D3DRawBuffer *D3DResourceManager::raw_buffer(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : &raw_buffers.records[s];
}

D3DVertexDeclaration *D3DResourceManager::vertex_declaration(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : vertex_declarations.records[s];
}

D3DShader *D3DResourceManager::shader(u32 handle) {
    const u32 s = slot(handle);
    return s == NO_RECORD ? nullptr : shaders.records[s];
}

// `d` must be the first part of the full description for its type, because it is cast to that
// description. `data` depends on the type too: an array of level pointers for textures, the
// contents for vertex, index and raw buffers, and unused for the rest.
void D3DResourceManager::alloc(const RenderResource &d, const void *data) {
    // Runs before the switch so that the handle has an entry in `slots` by the time a position is
    // taken for it.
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
        // The creators take a description they may change. Replayed records therefore pass the
        // registered description and not the bytes in the stream.
        auto &t = const_cast<RenderTargetDescription &>(reinterpret_cast<const RenderTargetDescription &>(d));
        ErrorContextScope scope("RenderTarget", IdString64(t.name));
        const u32 position = take_position(render_targets, d.handle);
        D3DRenderTarget *&record = render_targets.records[position];
        // A released target keeps its object in the table, so a reused position already has one to
        // fill again.
        if (!record) record = make_new<D3DRenderTarget>(*this, *this);
        if (d.type == RenderResource::BACK_BUFFER)
            texture_creator->create_back_buffer_wrapper(*record, t);
        else
            texture_creator->create_render_target(*record, t);
        // Without an immediate context the new target is left uncleared.
        if (device.immediate) clear_new_render_target(device.immediate, *record);
        break;
    }
    case RenderResource::CONSTANT_BUFFER: {
        const u32 position = take_position(constant_buffers, d.handle);
        const auto &cb = reinterpret_cast<const ConstantBufferDescription &>(d);
        constant_buffer_manager->create_cbuffer(constant_buffers.records[position], cb.size);
        break;
    }
    case RenderResource::VERTEX_BUFFER: {
        const u32 position = take_position(vertex_buffers, d.handle);
        geometry_creator->create_vertex_buffer(vertex_buffers.records[position],
                                               reinterpret_cast<const VertexBufferDescription &>(d), data);
        break;
    }
    case RenderResource::INDEX_BUFFER: {
        const u32 position = take_position(index_buffers, d.handle);
        geometry_creator->create_index_buffer(index_buffers.records[position],
                                              reinterpret_cast<const IndexBufferDescription &>(d), data);
        break;
    }
    case RenderResource::RAW_BUFFER: {
        const u32 position = take_position(raw_buffers, d.handle);
        geometry_creator->create_raw_buffer(raw_buffers.records[position],
                                            reinterpret_cast<const RawBufferDescription &>(d), data);
        break;
    }
    case RenderResource::VERTEX_DESCRIPTION: {
        const u32 position = take_position(vertex_declarations, d.handle);
        D3DVertexDeclaration *&record = vertex_declarations.records[position];
        // Reuses the object that an earlier release left at this position.
        if (!record) record = make_new<D3DVertexDeclaration>(*this, *this);
        record->build_input_elements(reinterpret_cast<const VertexDescription &>(d));
        record->built = 1;
        break;
    }
    case RenderResource::SHADER: {
        const u32 position = take_position(shaders, d.handle);
        // Unlike targets and declarations, a shader gets a new object each time, because dealloc
        // deletes the old one.
        D3DShader *record = make_new<D3DShader>(*this, *this);
        record->init(*this, reinterpret_cast<const ShaderObject &>(d));
        shaders.records[position] = record;
        break;
    }
    default:
        // Types 8 and 11 never have a record.
        break;
    }
}

// Reads only the type and handle of `d`, so a short release record is enough. In each case the
// contents are destroyed before the position is given back, since after that it can be taken for
// another resource.
void D3DResourceManager::dealloc(const RenderResource &d) {
    const u32 s = slot(d.handle);
    if (s == NO_RECORD) return;
    switch (d.type) {
    case RenderResource::TEXTURE: {
        // A release record carries only the type and handle: the entry names the handle.
        ErrorContextScope scope("Texture", d.handle);
        texture_creator->destroy_texture(textures.records[s]);
        give_back(textures, d.handle);
        break;
    }
    case RenderResource::RENDER_TARGET:
    case RenderResource::DEPENDENT_RENDER_TARGET:
    case RenderResource::BACK_BUFFER: {
        ErrorContextScope scope("RenderTarget", d.handle);
        texture_creator->destroy_render_target(*render_targets.records[s]);
        give_back(render_targets, d.handle);
        // The main render context must not bind what is gone.
        if (device.render_context) device.render_context->render_targets.forget_target(d.handle);
        break;
    }
    case RenderResource::CONSTANT_BUFFER:
        constant_buffer_manager->destroy_cbuffer(constant_buffers.records[s]);
        give_back(constant_buffers, d.handle);
        break;
    case RenderResource::VERTEX_BUFFER: {
        D3DVertexBuffer &record = vertex_buffers.records[s];
        if (!record.cpu_side) geometry_creator->destroy(record.resource);
        record.valid = 0;
        give_back(vertex_buffers, d.handle);
        break;
    }
    case RenderResource::INDEX_BUFFER: {
        D3DIndexBuffer &record = index_buffers.records[s];
        if (!record.cpu_side) geometry_creator->destroy(record.resource);
        record.valid = 0;
        give_back(index_buffers, d.handle);
        break;
    }
    case RenderResource::RAW_BUFFER: {
        // The view stays until the position is reused and its creator replaces it.
        D3DRawBuffer &record = raw_buffers.records[s];
        geometry_creator->destroy(record.resource);
        record.valid = 0;
        give_back(raw_buffers, d.handle);
        break;
    }
    case RenderResource::VERTEX_DESCRIPTION:
        vertex_declarations.records[s]->release(*this);
        give_back(vertex_declarations, d.handle);
        break;
    case RenderResource::SHADER: {
        D3DShader *&record = shaders.records[s];
        // Input layouts are cached under the address of their vertex stage. They have to go while
        // the stages still exist; otherwise a later stage at the same address could match an old
        // layout.
        for (D3DShaderPass *pass : record->passes)
            if (pass->stages[D3DShaderPass::VERTEX])
                release_input_layouts_of(pass->stages[D3DShaderPass::VERTEX]);
        record->destroy(*this);
        make_delete(*this, record);
        // The destructor deletes each shader that is not null, so a pointer left here would be
        // deleted twice.
        record = nullptr;
        give_back(shaders, d.handle);
        break;
    }
    default:
        // These types have no table, so clearing the entry in `slots` is all there is to do.
        slots[render_resource_handle::index(d.handle)] = NO_RECORD;
        break;
    }
}

// Passes new contents to the creator for the type. A handle without a record is skipped, and so
// are types not listed here, such as shaders and render targets. For textures `data` is an array
// of level pointers, as in alloc.
void D3DResourceManager::update(D3DRenderContext &context, const RenderResource &d, const void *data) {
    if (d.type == RenderResource::TEXTURE) {
        if (D3DTexture *record = texture(d.handle))
            texture_creator->update_texture(context, *record, reinterpret_cast<const TextureDescription &>(d),
                                            static_cast<const void *const *>(data));
    } else if (d.type == RenderResource::CONSTANT_BUFFER) {
        if (D3DConstantBuffer *record = constant_buffer(d.handle))
            constant_buffer_manager->update_cbuffer(context, *record, data);
    } else if (d.type == RenderResource::VERTEX_BUFFER) {
        if (D3DVertexBuffer *record = vertex_buffer(d.handle))
            geometry_creator->update_vertex_buffer(
                *record, reinterpret_cast<const VertexBufferDescription &>(d), data);
    } else if (d.type == RenderResource::INDEX_BUFFER) {
        if (D3DIndexBuffer *record = index_buffer(d.handle))
            geometry_creator->update_index_buffer(*record,
                                                  reinterpret_cast<const IndexBufferDescription &>(d), data);
    } else if (d.type == RenderResource::RAW_BUFFER) {
        if (D3DRawBuffer *record = raw_buffer(d.handle))
            geometry_creator->update_raw_buffer(*record, reinterpret_cast<const RawBufferDescription &>(d),
                                                data);
    }
}

// Replaces a texture by one with another description, usually to add or drop mip levels, while the
// old handle stays valid. The first levels come from `levels`, and the rest are copied from the
// old texture on the GPU.
void D3DResourceManager::realloc(ID3D11DeviceContext *context, const TextureDescription &old_description,
                                 const TextureDescription &new_description,
                                 const Array<const void *> *levels) {
    if (old_description.resource.type != RenderResource::TEXTURE)
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_resource_manager", 300,
                             "tarrowen::D3DResourceManager::realloc", "Unimplemented!");
    D3DTexture *record = texture(old_description.resource.handle);
    if (!record) return;
    D3DTexture fresh;
    // Created without initial data, because `levels` may cover just the first few levels; they are
    // uploaded one by one below.
    texture_creator->create_texture(fresh, new_description, nullptr);
    const u32 n = levels ? levels->size() : 0, old_levels = old_description.mip_levels,
              new_levels = new_description.mip_levels;
    const D3DPixelFormat *format = d3d_pixel_format(new_description.format);
    d3d11::RecordCall record_call;
    if (n > 0 && format && fresh.resource) {
        u32 w = new_description.width;
        for (u32 i = 0; i < n; ++i) {
            // Halving ends at 0, but a mip level is at least 1 wide. A width of 4 gives 4, 2, 1, 1
            // for four levels.
            w = w ? w : 1;
            context->UpdateSubresource(fresh.resource->resource, i, nullptr, (*levels)[i],
                                       level_row_pitch(format->info, w), 0);
            w >>= 1;
        }
    }
    // New level i holds what old level i + old - new held; levels without an old source stay as
    // uploaded (or undefined).
    const i64 offset = i64(old_levels) - i64(new_levels);
    if (fresh.resource && record->resource) {
        for (u32 i = n; i < new_levels; ++i) {
            const i64 source = i64(i) + offset;
            // With the same 10 to 12 levels but only one uploaded, new level 1 would need old
            // level -1 and is skipped.
            if (source < 0 || source >= i64(old_levels)) continue;
            // A null box copies the whole level, so both levels must have the same size; matching
            // them from the smallest end up is what provides that.
            context->CopySubresourceRegion(fresh.resource->resource, i, 0, 0, 0, record->resource->resource,
                                           u32(source), nullptr);
        }
    }
    // Must follow the copies, which read from the old resource. The record then takes over the new
    // texture in place, so its position and handle do not change.
    texture_creator->destroy_texture(*record);
    *record = fresh;
}

void D3DResourceManager::copy(D3DRenderContext &context, u32 destination, u32 source, const u32 *box) {
    // The type sits in bits 26 to 29 of the handle: 0x08000005 >> 26 gives 2. Only the
    // destination's type is read, so the source must be of a kind held in the same table.
    const u32 type = (destination >> 26) & 15;
    D3DResource *to = nullptr, *from = nullptr;
    if (type == RenderResource::TEXTURE) {
        D3DTexture *a = texture(destination), *b = texture(source);
        to = a ? a->resource : nullptr;
        from = b ? b->resource : nullptr;
    } else if (type == RenderResource::RENDER_TARGET || type == RenderResource::DEPENDENT_RENDER_TARGET) {
        // Back buffers are not accepted as a destination and end in the error below.
        D3DRenderTarget *a = render_target(destination), *b = render_target(source);
        to = a ? a->resource : nullptr;
        from = b ? b->resource : nullptr;
    } else {
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/d3d11_render_device/d3d_resource_manager", 330,
                             "tarrowen::D3DResourceManager::copy", "not implemented");
    }
    // If either side has no resource, nothing is copied and no error is raised.
    if (to && from) texture_creator->copy_region(context, *to, *from, box);
}

} // namespace tarrowen
