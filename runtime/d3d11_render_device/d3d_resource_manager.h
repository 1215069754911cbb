#pragma once

#include "d3d11_render_device/d3d_geometry.h"
#include "d3d11_render_device/d3d_resource_caches.h"
#include "d3d11_render_device/d3d_shader.h"
#include "d3d11_render_device/d3d_shader_pass.h"
#include "d3d11_render_device/d3d_texture.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class D3DRenderContext;
class D3DRenderDevice;
class RenderResourceContext;

// Records of one kind by position, and the positions given back (reused last freed first).
// Records are never removed: a freed position keeps its cleared record.
template <typename T> struct RecordTable {
    explicit RecordTable(Allocator &a) : records(a), free(a) {}
    Array<T> records;
    Array<u32> free;
};

// Maps every render resource handle through one slot table to the record behind it, and owns the
// records and the creators that fill them. Render thread, but for updates of live records.
// Clears a render target just made: depth to 1 and stencil to 0, or every target view to zero.
void clear_new_render_target(ID3D11DeviceContext *context, D3DRenderTarget &record);

class D3DResourceManager : public ChildAllocator {
public:
    enum : u32 { NO_RECORD = 0xFFFFFFFF };

    D3DResourceManager(D3DRenderDevice &device, Allocator &backing);
    ~D3DResourceManager() override;
    D3DResourceManager(const D3DResourceManager &) = delete;
    D3DResourceManager &operator=(const D3DResourceManager &) = delete;

    // Creates the record of a new handle (types without a table get none).
    void alloc(const RenderResource &description, const void *data);
    // Releases it; a handle without a record changes nothing.
    void dealloc(const RenderResource &description);
    // Refills a live resource's data on the context's device context.
    void update(D3DRenderContext &context, const RenderResource &description, const void *data);
    // Replaces a live texture by the new description's, uploading the given leading levels and
    // copying the others from the old texture on the GPU. Only textures.
    void realloc(ID3D11DeviceContext *context, const TextureDescription &old_description,
                 const TextureDescription &new_description, const Array<const void *> *levels);
    // Replays a resource context's records in order; without a device context replacements are
    // dropped.
    void process_resource_context(RenderResourceContext &resource_context, ID3D11DeviceContext *context);

    // State objects by whole description; the cache keeps the reference (null when creation fails,
    // which is logged and tried again at the next request).
    ID3D11RasterizerState *get_rasterizer_state(const D3D11_RASTERIZER_DESC &d);
    ID3D11DepthStencilState *get_depth_stencil_state(const D3D11_DEPTH_STENCIL_DESC &d);
    ID3D11BlendState *get_blend_state(const D3D11_BLEND_DESC &d);
    ID3D11SamplerState *get_sampler_state(const D3D11_SAMPLER_DESC &d);

    // Shaders by bytecode, counted: every get that returns one is matched by a release. Null below
    // the stage's feature level (no log) or when creation fails (logged).
    ID3D11VertexShader *get_vertex_shader(u32 size, const void *bytes);
    ID3D11HullShader *get_hull_shader(u32 size, const void *bytes);
    ID3D11DomainShader *get_domain_shader(u32 size, const void *bytes);
    ID3D11GeometryShader *get_geometry_shader(u32 size, const void *bytes);
    ID3D11GeometryShader *get_geometry_shader_with_stream_output(u32 size, const void *bytes,
                                                                 const D3D11_SO_DECLARATION_ENTRY *entries,
                                                                 u32 count);
    ID3D11PixelShader *get_pixel_shader(u32 size, const void *bytes);
    ID3D11ComputeShader *get_compute_shader(u32 size, const void *bytes);
    void release_vertex_shader(ID3D11DeviceChild *shader) { release_shader(D3DShaderPass::VERTEX, shader); }
    void release_hull_shader(ID3D11DeviceChild *shader) { release_shader(D3DShaderPass::HULL, shader); }
    void release_domain_shader(ID3D11DeviceChild *shader) { release_shader(D3DShaderPass::DOMAIN, shader); }
    void release_geometry_shader(ID3D11DeviceChild *shader) {
        release_shader(D3DShaderPass::GEOMETRY, shader);
    }
    void release_pixel_shader(ID3D11DeviceChild *shader) { release_shader(D3DShaderPass::PIXEL, shader); }
    void release_compute_shader(ID3D11DeviceChild *shader) { release_shader(D3DShaderPass::COMPUTE, shader); }
    void release_shader(u32 stage, ID3D11DeviceChild *shader);

    // Input layouts per {vertex stage, element list}, counted, under the input-layout lock. A
    // failed creation is logged and not kept; `failure` then receives the device's answer.
    ID3D11InputLayout *get_input_layout(const InputLayoutQuery &key, HRESULT *failure = nullptr);
    void release_input_layout(ID3D11InputLayout *layout);
    // Detaches the stage's layouts from every vertex declaration (a shader is going).
    void release_input_layouts_of(const D3DShaderStage *stage);

    // The record position of a handle, or NO_RECORD.
    u32 slot(u32 handle) const;
    D3DConstantBuffer *constant_buffer(u32 handle);
    D3DVertexBuffer *vertex_buffer(u32 handle);
    D3DIndexBuffer *index_buffer(u32 handle);
    D3DRawBuffer *raw_buffer(u32 handle);
    D3DVertexDeclaration *vertex_declaration(u32 handle);
    D3DShader *shader(u32 handle);
    D3DTexture *texture(u32 handle);
    // Types 1 to 3.
    D3DRenderTarget *render_target(u32 handle);
    // The linear view of a texture or render target, the view of a raw buffer; a handle of
    // another type, or one whose resource is gone, is fatal.
    ID3D11ShaderResourceView *resource_view(u32 handle);
    // Copies subresource 0 of a texture or render target into another of the same kind.
    void copy(D3DRenderContext &context, u32 destination, u32 source, const u32 *box);

    // Covers the handle's index; new entries are NO_RECORD.
    void grow_slots(u32 handle);
    // Takes a position in `table` for the handle (the last freed one first) and records it.
    template <typename T> u32 take_position(RecordTable<T> &table, u32 handle) {
        u32 position;
        if (!table.free.empty()) {
            position = table.free.back();
            table.free.pop_back();
        } else {
            position = table.records.size();
            table.records.resize(position + 1);
        }
        slots[render_resource_handle::index(handle)] = position;
        return position;
    }
    // Gives a position back once its record is cleared.
    template <typename T> void give_back(RecordTable<T> &table, u32 handle) {
        u32 &s = slots[render_resource_handle::index(handle)];
        table.free.push_back(s);
        s = NO_RECORD;
    }

    D3DRenderDevice &device;
    Array<u32> slots;
    // Render targets by pointer: render contexts and the copy cache keep them across growth.
    RecordTable<D3DRenderTarget *> render_targets;
    RecordTable<D3DTexture> textures;
    RecordTable<D3DConstantBuffer> constant_buffers;
    RecordTable<D3DVertexBuffer> vertex_buffers;
    RecordTable<D3DIndexBuffer> index_buffers;
    RecordTable<D3DRawBuffer> raw_buffers;
    RecordTable<D3DVertexDeclaration *> vertex_declarations;
    RecordTable<D3DShader *> shaders;
    D3DConstantBufferManager *constant_buffer_manager;
    D3DGeometryCreator *geometry_creator;
    D3DTextureCreator *texture_creator;
    D3DRenderTargetCopyCache *copy_cache;

    StateCache<D3D11_RASTERIZER_DESC, ID3D11RasterizerState> rasterizer_states;
    StateCache<D3D11_DEPTH_STENCIL_DESC, ID3D11DepthStencilState> depth_stencil_states;
    StateCache<D3D11_BLEND_DESC, ID3D11BlendState> blend_states;
    StateCache<D3D11_SAMPLER_DESC, ID3D11SamplerState> sampler_states;
    Mutex state_lock; // the four state caches
    ShaderCache *shader_caches[D3DShaderPass::STAGES];
    InputLayoutCache input_layouts;
    Mutex input_layout_lock;

private:
    ID3D11DeviceChild *get_shader(u32 stage, const ShaderBytes &bytes);
};

} // namespace tarrowen
