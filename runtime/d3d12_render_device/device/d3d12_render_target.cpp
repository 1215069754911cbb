/*
 * Builds the GPU texture and descriptors behind a render target description, and gives them back
 * on release. The creator table set up at the end routes both kinds of render target through the
 * same three functions. Creation reduces the description and its format entry to one shape, from
 * which the resource, its clear value and all its views are made, so they agree on counts and
 * formats. What later calls need is left in the GPU record: the fill reads its resource, depth
 * flag, sample count and mips, and release reads the view layout to find the right descriptor
 * heap. The zero fill has to follow creation, which leaves the textures it handles in the
 * copy-destination state.
 */
#include "d3d12_render_device/device/d3d12_render_target.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_texture_formats.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen::render_target {

namespace {

// What a target's resource and views are made from.
struct TargetShape {
    DXGI_FORMAT primary, variant;
    u32 sets; // 2: a second set of views in the sRGB variant
    bool depth, uav, volume, cube;
    // Each is at least 1, so products of them are never zero. For a volume, slices is the depth of
    // the texture rather than an array size.
    u32 slices, mips, samples;
};

// Needs a format entry that exists: create returns before this call when the table has none.
TargetShape target_shape(const RenderTargetDescription &t, const D3D12TextureFormat &f) {
    TargetShape s;
    s.primary = t.srgb ? f.variant : f.primary;
    s.variant = f.variant;
    s.sets = s.primary == s.variant ? 2 : 1;
    s.depth = is_depth_format(t.format);
    // D3D12 does not let a resource allow both depth-stencil and unordered access, so a depth
    // target drops the request.
    s.uav = t.uav != 0 && !s.depth;
    s.volume = t.image_kind == 1;
    s.cube = t.image_kind == 2;
    // Nothing multiplies by six for a cube: its description must already count the faces as
    // layers.
    s.slices = t.layers ? t.layers : 1;
    s.mips = t.mip_levels ? t.mip_levels : 1;
    s.samples = t.sample_count > 1 ? t.sample_count : 1;
    return s;
}

D3D12_RESOURCE_DESC resource_desc(const RenderTargetDescription &t, const TargetShape &s) {
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = s.volume ? D3D12_RESOURCE_DIMENSION_TEXTURE3D : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = t.width;
    desc.Height = t.height;
    // D3D12 keeps volume depth and array size in the same 16-bit field, so slices serves both.
    desc.DepthOrArraySize = u16(s.slices);
    desc.MipLevels = u16(s.mips);
    // The quality level only has meaning with multisampling; a single-sampled target passes 0
    // whatever the description holds.
    desc.SampleDesc = {s.samples, s.samples > 1 ? t.sample_quality : 0};
    // A depth target is typeless because it is viewed in two ways, as depth for rendering and as
    // float for shaders. A fully typed depth resource would refuse the float view.
    desc.Format = s.sets == 2 || s.depth ? typeless_format(s.primary) : s.primary;
    desc.Flags =
        s.depth
            ? D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL
            : (s.uav ? D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                     : D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    return desc;
}

// The committed resource, in the state its first use expects (a colour target that starts as
// zeros waits for its copy), with the target's clear value.
ID3D12Resource *make_resource(ID3D12Device *device, const RenderTargetDescription &t, const TargetShape &s,
                              const D3D12_RESOURCE_DESC &desc, u32 &state) {
    // Must pick the same targets as the early return in clear_contents: those it skips would
    // otherwise stay in the copy-destination state. Multisampled textures cannot be filled by a
    // copy from a buffer, and depth targets are not filled, so both start ready for rendering.
    const bool zero_fill = !s.depth && s.samples < 2;
    state = zero_fill ? D3D12_RESOURCE_STATE_COPY_DEST
                      : (s.depth ? D3D12_RESOURCE_STATE_DEPTH_WRITE : D3D12_RESOURCE_STATE_RENDER_TARGET);
    D3D12_CLEAR_VALUE clear = {};
    if (s.depth) {
        // A clear value needs a typed format even when the resource is typeless, hence the view
        // format here. Clears run fastest with exactly these values, depth 1 and stencil 0.
        clear.Format = depth_view_format(s.primary);
        clear.DepthStencil = {1.0f, 0};
    } else {
        clear.Format = s.primary;
        memcpy(clear.Color, t.clear_color, sizeof clear.Color);
    }
    D3D12_HEAP_PROPERTIES heap = heap_properties(D3D12_HEAP_TYPE_DEFAULT);
    ID3D12Resource *r = nullptr;
    aftermath::ensure(
        u32(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATES(state),
                                            &clear, IID_ID3D12Resource, (void **)&r)));
    return r;
}

// Shader views: the whole resource per set, then per-mip views per set, then UAVs. Returns the
// per-mip views of a set.
u32 make_shader_views(ID3D12Device *device, ID3D12Resource *r, d3d12_gpu_record &record,
                      const RenderTargetDescription &t, const TargetShape &s) {
    const u32 mips = s.mips, sets = s.sets;
    // With one mip the whole-resource view already covers it, so no per-mip views are made and the
    // count is 0.
    const u32 mip_views = mips >= 2 && s.samples == 1 ? mips : 0;
    D3D12DescriptorHeap &views = *memory_services()->cpu_view_heap;
    // One contiguous range holds everything. With one set, 4 mips and unordered access it takes 1
    // + 4 + 4 = 9 descriptors: 0 is the whole resource, 1 to 4 the mips, 5 to 8 the unordered
    // access views.
    views.allocate(record.views[0], sets + mip_views * sets + (s.uav ? mips : 0));
    record.view_handles[0] = views.cpu_handle(record.views[0]);
    record.view_formats[0] = s.primary;
    record.view_formats[1] = s.variant;
    // The view runs from first_mip to the end of the chain, not over a single mip. With 4 mips and
    // first_mip 1 it covers mips 1 to 3, and a shader sees mip 1 as its level 0.
    auto srv = [&](DXGI_FORMAT format, u32 first_mip, u32 index) {
        D3D12_SHADER_RESOURCE_VIEW_DESC v = {};
        v.Format = s.depth ? DXGI_FORMAT_R32_FLOAT : format;
        v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        // Has to come after the plain depth choice above, which it overrides: with stencil in the
        // same texel, the depth part is read through this format.
        if (t.format == PIXEL_FORMAT_DEPTH_STENCIL) v.Format = DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
        if (s.volume) {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
            v.Texture3D = {first_mip, mips - first_mip, 0.0f};
        } else if (s.cube) {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
            v.TextureCube = {first_mip, mips - first_mip, 0.0f};
        } else if (s.samples > 1) {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        } else {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            v.Texture2D = {first_mip, mips - first_mip, 0, 0.0f};
        }
        device->CreateShaderResourceView(r, &v, views.cpu_handle(record.views[0], index));
    };
    srv(s.primary, 0, 0);
    if (sets == 2) srv(s.variant, 0, 1);
    for (u32 m = 0; m < mip_views; ++m) {
        srv(s.primary, m, sets + m);
        if (sets == 2) srv(s.variant, m, sets + mip_views + m);
    }
    if (s.uav)
        for (u32 m = 0; m < mips; ++m) {
            D3D12_UNORDERED_ACCESS_VIEW_DESC u = {};
            // An sRGB format cannot back an unordered access view, so the format is mapped first.
            u.Format = unordered_access_format(s.primary);
            if (s.volume) {
                u.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
                // A size of -1 takes all depth slices from the first on, which stays right as the
                // depth halves with each mip.
                u.Texture3D = {m, 0, UINT(-1)};
            } else {
                u.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
                u.Texture2D = {m, 0};
            }
            // The offset skips each set's whole-resource view and its mip views: one set with 4
            // mips gives 1 * (4 + 1) = 5 for mip 0.
            device->CreateUnorderedAccessView(r, nullptr, &u,
                                              views.cpu_handle(record.views[0], sets * (mip_views + 1) + m));
        }
    return mip_views;
}

// A depth view per slice and mip. Returns the views of a set.
u32 make_depth_views(ID3D12Device *device, ID3D12Resource *r, d3d12_gpu_record &record,
                     const TargetShape &s) {
    D3D12DescriptorHeap &dsv = *memory_services()->cpu_dsv_heap;
    const u32 slices = s.slices, mips = s.mips, per_set = slices * mips;
    dsv.allocate(record.target_views, per_set);
    for (u32 slice = 0; slice < slices; ++slice)
        for (u32 m = 0; m < mips; ++m) {
            D3D12_DEPTH_STENCIL_VIEW_DESC v = {};
            v.Format = depth_view_format(s.primary);
            if (slices < 2) {
                v.ViewDimension =
                    s.samples > 1 ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
                v.Texture2D.MipSlice = m;
            } else if (s.samples > 1) {
                v.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY;
                // Multisampled views have no mip field, since D3D12 gives such textures a single
                // mip.
                v.Texture2DMSArray = {slice, 1};
            } else {
                v.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
                v.Texture2DArray = {m, slice, 1};
            }
            // Mips of a slice lie next to each other: with 3 slices and 2 mips, slice 2 at mip 1
            // is view 2 * 2 + 1 = 5, the last of 6.
            device->CreateDepthStencilView(r, &v, dsv.cpu_handle(record.target_views, slice * mips + m));
        }
    // The handle kept for direct use is the first view, slice 0 at mip 0.
    record.target_handle = dsv.cpu_handle(record.target_views);
    return per_set;
}

// A colour view per set, slice and mip (one for a volume). Returns the views of a set.
u32 make_colour_views(ID3D12Device *device, ID3D12Resource *r, d3d12_gpu_record &record,
                      const TargetShape &s) {
    D3D12DescriptorHeap &rtv = *memory_services()->cpu_rtv_heap;
    const u32 slices = s.slices, mips = s.mips;
    // A volume gets one view of mip 0 spanning its full depth, so its smaller mips have no target
    // view.
    const u32 per_set = s.volume ? 1 : slices * mips;
    const u32 target_sets = s.volume ? 1 : s.sets;
    rtv.allocate(record.target_views, per_set * target_sets);
    for (u32 set = 0; set < target_sets; ++set) {
        const DXGI_FORMAT format = set ? s.variant : s.primary;
        for (u32 slice = 0; slice < (s.volume ? 1 : slices); ++slice)
            for (u32 m = 0; m < (s.volume ? 1 : mips); ++m) {
                D3D12_RENDER_TARGET_VIEW_DESC v = {};
                v.Format = format;
                if (s.volume) {
                    v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
                    v.Texture3D = {0, 0, slices};
                } else if (slices < 2) {
                    v.ViewDimension =
                        s.samples > 1 ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
                    v.Texture2D = {m, 0};
                } else if (s.samples > 1) {
                    v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY;
                    v.Texture2DMSArray = {slice, 1};
                } else {
                    v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
                    v.Texture2DArray = {m, slice, 1, 0};
                }
                // The order is set, then slice, then mip. With 6 slices and 2 mips a set has 12
                // views, and slice 3 at mip 1 of the first set is view 3 * 2 + 1 = 7. Cube faces
                // are addressed as slices in the same way.
                device->CreateRenderTargetView(
                    r, &v, rtv.cpu_handle(record.target_views, set * per_set + slice * mips + m));
            }
    }
    record.target_handle = rtv.cpu_handle(record.target_views);
    return per_set;
}

// Returns true even when no texture is made; the record then has no resource, and clear_contents
// and release both test for that.
bool create(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &d) {
    const auto &t = reinterpret_cast<const RenderTargetDescription &>(d);
    memcpy(record.clear_color, t.clear_color, sizeof record.clear_color);
    const D3D12TextureFormat *f = texture_format(t.format);
    // A 32-bit float buffer format makes no target; unknown formats cannot either. Such a target binds as
    // none.
    if (t.format == PIXEL_FORMAT_BUFFER_32F) return true;
    // This must stay ahead of target_shape, which dereferences the entry.
    if (!f) {
        logging::log(
            LOG_ERROR, "d3d12 render device",
            temp_printf("Render target %s has format %u, which the device cannot make: it is not created",
                        IdString64(t.name).to_string(), t.format));
        return true;
    }
    const TargetShape s = target_shape(t, *f);
    const D3D12_RESOURCE_DESC desc = resource_desc(t, s);
    ID3D12Device *device = c.device->device;
    u32 state = 0;
    ID3D12Resource *r = make_resource(device, t, s, desc, state);
    record.resource = make_new<d3d12_resource>(*c.allocator);
    // The state passed on is the one the resource was really created in, as the before-state of
    // its first barrier must match it. A target of 4 mips and 6 slices passes 24, a volume of 4
    // mips passes 4 because its depth slices share a subresource, and a single mip passes 1.
    record.resource->init(r, state, s.mips >= 2 ? s.mips * (s.volume ? 1 : s.slices) : 1);
    record.resource->srv_dimension =
        s.volume
            ? D3D12_SRV_DIMENSION_TEXTURE3D
            : (s.cube
                   ? (s.slices < 7 ? D3D12_SRV_DIMENSION_TEXTURECUBE : D3D12_SRV_DIMENSION_TEXTURECUBEARRAY)
                   : (s.slices < 2 ? D3D12_SRV_DIMENSION_TEXTURE2D : D3D12_SRV_DIMENSION_TEXTURE2DARRAY));
    record.resource->name_hash = t.name;
    record.format = t.format;
    record.mips = s.mips;
    record.samples = s.samples;
    record.depth = s.depth;
    record.width = t.width;
    record.height = t.height;

    const u32 mip_views = make_shader_views(device, r, record, t, s);
    const u32 per_set =
        s.depth ? make_depth_views(device, r, record, s) : make_colour_views(device, r, record, s);
    // The low byte holds the mip views of a set and the bits from 8 up the target views of a set:
    // 4 and 24 pack to 4 + 24 * 256 = 6148, before the flags. The mip count fits the byte, as
    // D3D12 textures have far fewer than 256 mips.
    record.view_layout = mip_views | (per_set << 8) | (s.sets == 2 ? u32(TWO_SETS) : 0u) |
                         (s.uav ? u32(UNORDERED_ACCESS) : 0u) | (s.depth ? u32(DEPTH_STENCIL) : 0u);
    UINT64 total = 0;
    // The total is the size of the texture laid out linearly in a buffer, with padded rows, not
    // the memory its heap takes.
    device->GetCopyableFootprints(&desc, 0, s.volume ? s.mips : s.mips * s.slices, 0, nullptr, nullptr,
                                  nullptr, &total);
    record.byte_size = total;
    return true;
}

// A new colour target starts as zeros: every subresource is copied from one zeroed region of an
// intermediate buffer.
bool clear_contents(d3d12_resource_context &c, d3d12_gpu_record &record, const RenderResource &, const void *,
                    D3D12UploadBatch &batch) {
    // Returning true without work also covers a target whose format made no resource.
    if (!record.resource || record.depth || record.samples >= 2 || record.mips < 1) return true;
    ID3D12Resource *r = record.resource->resource;
    const D3D12_RESOURCE_DESC desc = r->GetDesc();
    // All depth slices of a volume mip form one subresource, while each array slice has its own
    // set of mips.
    const u32 n = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                      ? desc.MipLevels
                      : desc.MipLevels * desc.DepthOrArraySize;
    TempAllocator temp;
    auto *footprints = static_cast<D3D12_PLACED_SUBRESOURCE_FOOTPRINT *>(
        temp.allocate(sizeof(D3D12_PLACED_SUBRESOURCE_FOOTPRINT) * n, 8).pointer);
    auto *rows = static_cast<UINT *>(temp.allocate(sizeof(UINT) * n, 4).pointer);
    c.device->device->GetCopyableFootprints(&desc, 0, n, 0, footprints, rows, nullptr, nullptr);
    // Mip 0 is the largest subresource, so its size is enough for any other. At 256 x 256 with 4
    // bytes a pixel that is 1024 * 1 * 256 = 262144 bytes, however many slices and mips there are.
    const u64 size = u64(footprints[0].Footprint.RowPitch) * footprints[0].Footprint.Depth * rows[0];
    D3D12IntermediateAllocator &in = *batch.intermediates;
    const u32 slot = in.acquire_slot(size);
    memset(in.slot(slot).address, 0, size);
    // The footprints came back laid out one after another; with the offsets at 0 they all read the
    // same zeros. Left as they were, they would point past the end of the slot.
    for (u32 i = 0; i < n; ++i)
        footprints[i].Offset = 0;
    return batch.stage_texture_from_intermediate(record.resource, slot, footprints);
}

// Descriptors are given back at once, but the texture waits for the GPU, since submitted frames
// may still use it.
void release(d3d12_resource_context &c, d3d12_gpu_record &record) {
    memory_services()->cpu_view_heap->free(record.views[0]);
    if (record.view_layout & DEPTH_STENCIL)
        memory_services()->cpu_dsv_heap->free(record.target_views);
    else
        memory_services()->cpu_rtv_heap->free(record.target_views);
    // The ranges may be handed out again, so the record must stop naming them.
    record.views[0] = record.target_views = {};
    if (!record.resource) return;
    // The function captures nothing because defer_release takes a plain function pointer; the
    // allocator travels beside the object and has to be the one create made the wrapper with.
    c.device->defer_release(record.resource, c.allocator, [](Allocator *a, void *object) {
        d3d12_resource *r = static_cast<d3d12_resource *>(object);
        if (r->resource) r->resource->Release();
        make_delete(*a, r);
    });
    // Ownership has passed to the deferred release, and a null here keeps a second call from
    // queueing the object again.
    record.resource = nullptr;
}

} // namespace

// The table must reach both indices used here.
void install_creators(d3d12_resource_creator *creators) {
    creators[RenderResource::RENDER_TARGET] = {create, release, clear_contents};
    // Copies the entry filled just above, so the order of the two lines matters.
    creators[RenderResource::DEPENDENT_RENDER_TARGET] = creators[RenderResource::RENDER_TARGET];
}

} // namespace tarrowen::render_target
