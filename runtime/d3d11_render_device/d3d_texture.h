#pragma once

#include "d3d11_render_device/d3d_resource.h"
#include "engine/renderer/resources/pixel_format.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class D3DRenderContext;
class D3DRenderDevice;

// An engine pixel format in Direct3D 11 terms: the resource's format, its views' linear and sRGB
// formats, and the engine's sizes of it.
struct D3DPixelFormat {
    DXGI_FORMAT resource, linear, srgb;
    PixelFormatInfo info;
};
enum ImageType : u32 { IMAGE_2D = 0, IMAGE_3D = 1, IMAGE_CUBE = 2, IMAGE_2D_ARRAY = 4, IMAGE_CUBE_ARRAY = 5 };

// Null for a value outside the table.
const D3DPixelFormat *d3d_pixel_format(u32 format);
// The depth-stencil view format of a resource format.
DXGI_FORMAT depth_stencil_view_format(DXGI_FORMAT resource);
// Row pitch and row count of a level `width` x `height` pixels wide.
u32 level_row_pitch(const PixelFormatInfo &f, u32 width);
u32 level_rows(const PixelFormatInfo &f, u32 height);

using SrvHolder = ComHolder<ID3D11ShaderResourceView>;

// The record of a texture (render resource type 0).
struct D3DTexture {
    D3DResource *resource = nullptr;
    SrvHolder view, srgb_view;
    u8 valid = 0;
    u32 size = 0; // bytes of the initial data
};

// The record of a render target, a per-swap-chain target or a back buffer (types 1 to 3).
struct D3DRenderTarget {
    explicit D3DRenderTarget(Allocator &a)
        : target_views(a), srgb_target_views(a), depth_views(a), mip_views(a), srgb_mip_views(a) {}

    const RenderTargetDescription *description = nullptr;
    D3DResource *resource = nullptr;
    Array<ComHolder<ID3D11RenderTargetView>> target_views, srgb_target_views;
    Array<ComHolder<ID3D11DepthStencilView>> depth_views;
    Array<SrvHolder> mip_views, srgb_mip_views; // one per slice and mip
    SrvHolder view, srgb_view;
    ComHolder<ID3D11UnorderedAccessView> unordered_view;
    u8 valid = 0;
    u8 depth = 0;
    u32 mips = 1;
    u32 size = 0; // buffers only
};

// The data list of a texture's subresources; the total of their bytes.
struct SubresourceList {
    bool block;
    u64 total;
};

// Makes textures and render targets with their views. Render thread.
class D3DTextureCreator : public ChildAllocator {
public:
    D3DTextureCreator(D3DRenderDevice &device, Allocator &backing);

    D3DResource *new_resource() { return make_new<D3DResource>(*this); }
    void free_resource(D3DResource *&r);

    // One entry per subresource (slices, then mips; 3D: mips, then depth slices) from `data`,
    // one pointer per subresource; `out` may be null to count only.
    static SubresourceList build_subresource_data(const TextureDescription &d, D3D11_SUBRESOURCE_DATA *out,
                                                  const void *const *data);
    void create_texture(D3DTexture &record, const TextureDescription &d, const void *const *data);
    void update_texture(D3DRenderContext &context, D3DTexture &record, const TextureDescription &d,
                        const void *const *data);
    void destroy_texture(D3DTexture &record);
    void copy_region(D3DRenderContext &context, D3DResource &destination, D3DResource &source,
                     const u32 *box);

    D3DResource *create_render_target(D3DRenderTarget &record, const RenderTargetDescription &d);
    void create_back_buffer_wrapper(D3DRenderTarget &record, RenderTargetDescription &d);
    u32 create_render_target_buffer(D3DRenderTarget &record, const RenderTargetDescription &d);
    void destroy_render_target(D3DRenderTarget &record);

    D3DRenderDevice &device;
};

// This frame's copies of render targets that a draw reads while they are bound. A copy is keyed
// by its source's handle within the copy scope (per-swap-chain targets share names), and knows
// the device context that made it.
class D3DRenderTargetCopyCache : public ChildAllocator {
public:
    struct Entry {
        explicit Entry(Allocator &a) : target(a) {}
        RenderTargetDescription description;
        D3DRenderTarget target;
        ID3D11DeviceContext *copied_on = nullptr;
        // The earliest deferred job whose list copies it (0: the serial context's copy).
        u32 copied_order = 0;
    };
    struct Used {
        u64 key;
        u32 layer;
        u32 entry;
    };

    D3DRenderTargetCopyCache(D3DRenderDevice &device, D3DTextureCreator &creator, Allocator &backing);
    ~D3DRenderTargetCopyCache() override;

    static u64 key(u32 scope, u32 source_handle) { return u64(scope) << 32 | source_handle; }
    // This layer's copy of the source in the scope, copied on the context's device context the
    // first time. A deferred job's list runs after the earlier jobs' only: a copy that only a
    // later job made is copied again on the job's own context, so each job reads what the serial
    // frame reads.
    D3DRenderTarget *copy(D3DRenderContext &context, u32 scope,
                          const RenderTargetDescription &source_description, D3DRenderTarget &source);
    // The current layer's entry of the key, or null.
    Entry *find(u64 key);
    // Every copy becomes reusable; the next layer (or frame) starts.
    void end_frame();
    // After deferred jobs, whose copies were kept apart by the layer they were made in: the copies
    // of the layers before `layer` become reusable, and it is the current one.
    void reach_layer(u32 layer);

    D3DRenderDevice &device;
    D3DTextureCreator &creator;
    Array<Entry *> entries;
    Array<u32> free;
    Array<Used> used;
    // The layer whose copies the serial context reads; a deferred job reads its context's.
    u32 layer = 0;
    Mutex lock;

private:
    // Under the lock.
    Entry *acquire(u64 key, u32 layer, const RenderTargetDescription &source);
};

} // namespace tarrowen
