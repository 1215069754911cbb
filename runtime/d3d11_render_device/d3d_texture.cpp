/*
 * Creates, refills, copies and releases Direct3D 11 textures, render targets, back-buffer wrappers
 * and structured buffers, and fills the records that hold them. A creation call turns a
 * description into a D3D11 resource, stores it in the record's D3DResource, then cuts the shader,
 * target, depth or unordered-access views from it, so the resource has to exist before its views.
 * The helpers in the two unnamed namespaces do the view work from a format entry and a small shape
 * summary, and the public methods choose the flags and set the record's fields. The destroy
 * methods release the resource and the views together and leave the record ready for another
 * creation call.
 */
#include "d3d11_render_device/d3d_texture.h"

#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/d3d11_render_device/d3d_texture";

// Serves two cases: a description's count of 0 is read as 1, and a mip dimension shifted down to 0
// stays at one pixel. A 256 x 4 texture at mip 3 gives 32 x 1, because 4 >> 3 is 0.
u32 at_least_one(u32 v) {
    return v ? v : 1;
}

// Descriptors come from game data: a format or image type outside the tables ends the process
// naming the resource, never indexes past a table.
const D3DPixelFormat &checked_format(u32 format, u64 name, const char *function) {
    const D3DPixelFormat *f = d3d_pixel_format(format);
    if (!f)
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "Resource %s has pixel format %u, which is not one of 0 to 28",
                             IdString64(name).to_string(), format);
    return *f;
}

ID3D11ShaderResourceView *make_srv(ID3D11Device *device, ID3D11Resource *r,
                                   const D3D11_SHADER_RESOURCE_VIEW_DESC &d) {
    ID3D11ShaderResourceView *v = nullptr;
    device->CreateShaderResourceView(r, &d, &v);
    return v;
}

// The linear view, then the sRGB one: shared (the sRGB holder owning it) when the formats match.
void make_view_pair(ID3D11Device *device, ID3D11Resource *r, D3D11_SHADER_RESOURCE_VIEW_DESC d,
                    const D3DPixelFormat &f, SrvHolder &linear, SrvHolder &srgb) {
    // The description is taken by value, so writing the format here leaves the caller's copy
    // alone. The caller supplies the dimension and the mip and slice range; both views differ in
    // format only.
    d.Format = f.linear;
    ID3D11ShaderResourceView *view = make_srv(device, r, d);
    if (f.srgb == f.linear) {
        // The create call returned one COM reference, so just one of the two holders may own the
        // view. Two owners would release it twice.
        srgb.set(view, true);
        linear.set(view, false);
        return;
    }
    linear.set(view, true);
    d.Format = f.srgb;
    srgb.set(make_srv(device, r, d), true);
}

template <typename T> void reset_all(Array<ComHolder<T>> &holders) {
    for (ComHolder<T> &h : holders)
        h.reset();
}

// References are dropped before the array changes length, and afterwards every element is
// overwritten with a fresh holder, so no old view carries over. A count of 0 simply empties the
// array.
template <typename T> void resize_holders(Array<ComHolder<T>> &holders, u32 n) {
    reset_all(holders);
    holders.resize(n);
    for (ComHolder<T> &h : holders)
        h = ComHolder<T>();
}

} // namespace

D3DTextureCreator::D3DTextureCreator(D3DRenderDevice &d, Allocator &backing)
    : ChildAllocator("D3DTextureCreator", backing), device(d) {}

// The resource must come from new_resource, which allocates from this same allocator. The pointer
// is taken by reference and nulled, so a second call on it does nothing and the create methods see
// that they need a new one.
void D3DTextureCreator::free_resource(D3DResource *&r) {
    if (r) make_delete(*this, r);
    r = nullptr;
}

// Walks the subresources once, filling `out` when it is given and adding up the byte total either
// way. With a null `out`, `data` is not read, so it may be null as well.
SubresourceList D3DTextureCreator::build_subresource_data(const TextureDescription &d,
                                                          D3D11_SUBRESOURCE_DATA *out,
                                                          const void *const *data) {
    const PixelFormatInfo &f = pixel_format_info(d.format);
    SubresourceList list = {f.block, 0};
    const u32 mips = at_least_one(d.mip_levels);
    u32 n = 0;
    if (d.image_kind == IMAGE_3D) {
        // Depth halves with each mip and stops at 1, as width and height do. A volume of depth 4
        // with 3 mips walks 4 + 2 + 1 = 7 entries, and create_texture sizes its list with the same
        // halving.
        u32 depth = at_least_one(d.layers);
        for (u32 mip = 0; mip < mips; ++mip) {
            const u32 w = at_least_one(d.width >> mip), h = at_least_one(d.height >> mip);
            // The byte size of one depth slice doubles as the slice pitch of its entry.
            const u32 pitch = level_row_pitch(f, w), size = level_rows(f, h) * pitch;
            for (u32 z = 0; z < depth; ++z, ++n)
                if (out) out[n] = {data[n], pitch, size};
            // The product is widened to 64 bits before multiplying, so a large level does not wrap
            // before it reaches the total.
            list.total += u64(depth) * size;
            depth = at_least_one(depth / 2);
        }
        return list;
    }
    // A cube array counts whole cubes in `layers`, so 2 layers become 12 slices. A plain cube is
    // not multiplied: its `layers` already counts faces.
    const u32 slices = at_least_one(d.layers) * (d.image_kind == IMAGE_CUBE_ARRAY ? 6 : 1);
    // Slices on the outside and mips inside match Direct3D 11's subresource numbering, mip + slice
    // * mips. With 3 mips, entry 4 is mip 1 of slice 1.
    for (u32 slice = 0; slice < slices; ++slice) {
        for (u32 mip = 0; mip < mips; ++mip, ++n) {
            const u32 w = at_least_one(d.width >> mip), h = at_least_one(d.height >> mip);
            const u32 pitch = level_row_pitch(f, w);
            // The slice pitch stays 0 because Direct3D reads it for 3D textures only.
            if (out) out[n] = {data[n], pitch, 0};
            list.total += u64(level_rows(f, h)) * pitch;
        }
    }
    return list;
}

// Builds the initial data list, creates the texture and then its two shader views. `data` may be
// null, which creates the texture without initial contents; otherwise it needs one pointer per
// entry that build_subresource_data walks.
void D3DTextureCreator::create_texture(D3DTexture &record, const TextureDescription &d,
                                       const void *const *data) {
    const char *function = "tarrowen::D3DTextureCreator::create_texture";
    ErrorContextScope scope("texture", IdString64(d.name));
    const D3DPixelFormat &f = checked_format(d.format, d.name, function);
    const u32 type = d.image_kind;
    if (type != IMAGE_2D && type != IMAGE_3D && type != IMAGE_CUBE && type != IMAGE_2D_ARRAY &&
        type != IMAGE_CUBE_ARRAY)
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "Texture %s has image type %u, which is not one of 0, 1, 2, 4 and 5",
                             IdString64(d.name).to_string(), type);
    const u32 mips = at_least_one(d.mip_levels);
    // Must agree with the slice count in build_subresource_data, since `count` sizes the list
    // which that function fills. A volume has one slice here and its layers become its depth.
    const u32 slices = type == IMAGE_3D ? 1 : at_least_one(d.layers) * (type == IMAGE_CUBE_ARRAY ? 6 : 1);
    // Zero for a volume, because the loop below adds up its entries from the shrinking depth of
    // each mip.
    const u32 count = type == IMAGE_3D ? 0 : slices * mips;
    TempAllocator2048 temp;
    D3D11_SUBRESOURCE_DATA *list = nullptr;
    // Counting happens without data too, so record.size is the byte size that the description
    // implies even for a texture created empty.
    SubresourceList sizes = build_subresource_data(d, nullptr, nullptr);
    if (data) {
        u32 entries = count;
        if (type == IMAGE_3D)
            for (u32 mip = 0, depth = at_least_one(d.layers); mip < mips;
                 ++mip, depth = at_least_one(depth / 2))
                entries += depth;
        // The list lives in the temporary allocator until the function returns, which covers the
        // create call that reads it. Direct3D copies the initial data during that call and keeps
        // no pointer to it.
        list = static_cast<D3D11_SUBRESOURCE_DATA *>(
            temp.allocate(sizeof(D3D11_SUBRESOURCE_DATA) * at_least_one(entries), 8).pointer);
        sizes = build_subresource_data(d, list, data);
    }

    d3d11::DriverCall driver_call;
    ID3D11Device *dev = device.device;
    // A record that already has a D3DResource keeps it and only the D3D object inside is replaced,
    // so the record's pointer stays the same when it is created again.
    if (!record.resource) record.resource = new_resource();
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    // A volume needs its own descriptor and create call. Its `layers` goes into the depth field,
    // where the 2D branch passes an array size.
    if (type == IMAGE_3D) {
        D3D11_TEXTURE3D_DESC desc = {d.width,
                                     d.height,
                                     at_least_one(d.layers),
                                     mips,
                                     f.resource,
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_SHADER_RESOURCE,
                                     0,
                                     0};
        ID3D11Texture3D *t = nullptr;
        dev->CreateTexture3D(&desc, list, &t);
        record.resource->set(t);
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        view.Texture3D = {0, mips};
        record.resource->view_dimension = D3D11_SRV_DIMENSION_TEXTURE3D;
    } else {
        const bool cube = type == IMAGE_CUBE || type == IMAGE_CUBE_ARRAY;
        // Arrays and cubes are 2D textures with several slices to Direct3D. The TEXTURECUBE flag
        // is what permits cube views of them, for single cubes and cube arrays alike.
        D3D11_TEXTURE2D_DESC desc = {d.width,
                                     d.height,
                                     mips,
                                     slices,
                                     f.resource,
                                     {1, 0},
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_SHADER_RESOURCE,
                                     0,
                                     cube ? u32(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0};
        ID3D11Texture2D *t = nullptr;
        const HRESULT hr = dev->CreateTexture2D(&desc, list, &t);
        if (FAILED(hr)) {
            // The dimensions passed to the driver are pushed before the error is raised. They are
            // the adjusted values, so a description with 0 mips shows 1 here.
            error_context::push("Width:", d.width);
            error_context::push("Height:", d.height);
            error_context::push("MipLevels:", mips);
            error_context::push("ArraySize:", slices);
            error_context::push("Format:", u32(f.resource));
            error_context::push("Type:", type == IMAGE_2D     ? "IMAGE2D"
                                         : type == IMAGE_CUBE ? "IMAGECUBE"
                                                              : "Unknown");
            error_context::push("MipData:", static_cast<const void *>(list));
            aftermath::ensure(u32(hr));
            error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                                 "[D3DTextureCreator] CreateTexture2D() failed. HRESULT: %u=%s", u32(hr),
                                 D3DRenderDevice::hresult_name(u32(hr), dev));
        }
        record.resource->set(t);
        if (type == IMAGE_2D) {
            view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            view.Texture2D = {0, mips};
        } else if (type == IMAGE_2D_ARRAY) {
            view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
            view.Texture2DArray = {0, mips, 0, slices};
        } else if (type == IMAGE_CUBE) {
            view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
            view.TextureCube = {0, mips};
        } else {
            view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
            // The last field of a cube-array view counts cubes, not faces, so the earlier
            // multiplication is undone: 12 slices give 2 cubes.
            view.TextureCubeArray = {0, mips, 0, slices / 6};
        }
        record.resource->view_dimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    }
    // The views come last because they are cut from the resource stored just above. `view` carries
    // no format yet; make_view_pair fills it in for each of the two.
    make_view_pair(dev, record.resource->resource, view, f, record.view, record.srgb_view);
    record.size = u32(sizes.total);
    record.valid = 1;
}

// Refills the existing texture when its actual descriptor still fits the description, which keeps
// its views valid, and otherwise destroys and recreates it. Cubes and arrays return at once,
// unchanged.
void D3DTextureCreator::update_texture(D3DRenderContext &context, D3DTexture &record,
                                       const TextureDescription &d, const void *const *data) {
    if (d.image_kind != IMAGE_2D && d.image_kind != IMAGE_3D) return;
    const D3DPixelFormat &f = checked_format(d.format, d.name, "tarrowen::D3DTextureCreator::update_texture");
    const u32 mips = at_least_one(d.mip_levels);
    bool same = false;
    // The comparison asks the D3D object itself for its descriptor, since the record keeps no copy
    // of the description. A record without a resource counts as different and takes the creation
    // path.
    if (record.resource && record.resource->resource) {
        if (d.image_kind == IMAGE_3D) {
            D3D11_TEXTURE3D_DESC desc;
            static_cast<ID3D11Texture3D *>(record.resource->resource)->GetDesc(&desc);
            same = desc.Format == f.resource && desc.Width == d.width && desc.Height == d.height &&
                   desc.Depth == at_least_one(d.layers) && desc.MipLevels == mips;
        } else {
            D3D11_TEXTURE2D_DESC desc;
            static_cast<ID3D11Texture2D *>(record.resource->resource)->GetDesc(&desc);
            // The mip count compares equal for a description with 0 mips, because creation passed
            // the driver the same at_least_one value.
            same = desc.Format == f.resource && desc.Width == d.width && desc.Height == d.height &&
                   desc.MipLevels == mips;
        }
    }
    if (!same) {
        // The old resource and views go first, so the record is empty when create_texture fills it
        // and old and new are not held by it at the same time.
        destroy_texture(record);
        create_texture(record, d, data);
        return;
    }
    d3d11::RecordCall record_call;
    // This path reads data[mip] for each level without a null check, so here `data` must be given;
    // only the recreation path accepts null. The mip index serves directly as the subresource
    // index because these kinds are updated as a single slice.
    for (u32 mip = 0; mip < mips; ++mip) {
        // The pitch comes from the format's own row size at this level's width, not from width
        // times pixel size, so block-compressed formats are covered.
        const u32 pitch = level_row_pitch(f.info, at_least_one(d.width >> mip));
        const u32 depth_pitch =
            d.image_kind == IMAGE_3D ? level_rows(f.info, at_least_one(d.height >> mip)) * pitch : 0;
        context.context->UpdateSubresource(record.resource->resource, mip, nullptr, data[mip], pitch,
                                           depth_pitch);
    }
}

// The views hold COM references of their own, so the texture's memory can go only once they are
// reset as well. An empty record passes through unharmed, since free_resource skips null.
void D3DTextureCreator::destroy_texture(D3DTexture &record) {
    free_resource(record.resource);
    record.size = 0;
    record.view.reset();
    record.srgb_view.reset();
    record.valid = 0;
}

// Copies from subresource 0 to subresource 0, with the destination at the origin. `box` holds six
// values in the order left, top, front, right, bottom, back, with the last three exclusive: {0, 0,
// 0, 64, 32, 1} copies 64 x 32 pixels. A null box copies the whole subresource.
void D3DTextureCreator::copy_region(D3DRenderContext &context, D3DResource &destination, D3DResource &source,
                                    const u32 *box) {
    d3d11::RecordCall record_call;
    D3D11_BOX b;
    if (box) b = {box[0], box[1], box[2], box[3], box[4], box[5]};
    context.context->CopySubresourceRegion(destination.resource, 0, 0, 0, 0, source.resource, 0,
                                           box ? &b : nullptr);
}

namespace {

// What every view of a render target is cut from.
struct TargetShape {
    // `slices` stays 1 for a volume and `depth` stays 0 for everything else, so the helpers can
    // test `slices == 1` without confusing layers with depth.
    bool volume = false, cube = false, multisampled = false;
    u32 slices = 1, depth = 0, mips = 1;
};

// The resource flags after the description's defaults have been resolved, passed unchanged into
// the texture descriptor.
struct TargetUse {
    D3D11_USAGE usage;
    u32 bind, cpu, misc;
};

// The view dimensions of one view kind (depth-stencil or render-target views), by subresource shape.
struct ViewDimensions {
    // Kept as plain integers because the depth-stencil and render-target enums are different types
    // that number the same shapes differently. view_subresource casts the chosen value back to the
    // enum of its descriptor.
    u32 texture_2d, texture_2d_ms, texture_2d_array, texture_2d_ms_array;
};
const ViewDimensions DEPTH_VIEW_DIMENSIONS = {D3D11_DSV_DIMENSION_TEXTURE2D, D3D11_DSV_DIMENSION_TEXTURE2DMS,
                                              D3D11_DSV_DIMENSION_TEXTURE2DARRAY,
                                              D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY};
const ViewDimensions TARGET_VIEW_DIMENSIONS = {D3D11_RTV_DIMENSION_TEXTURE2D, D3D11_RTV_DIMENSION_TEXTURE2DMS,
                                               D3D11_RTV_DIMENSION_TEXTURE2DARRAY,
                                               D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY};

// A depth-stencil or render-target view of subresource i (mip i % mips of slice i / mips) of a 2D
// target or array.
template <class Desc> void view_subresource(Desc &v, const TargetShape &s, u32 i, const ViewDimensions &d) {
    // With one slice the subresource index is the mip itself. The multisampled 2D view has no mip
    // field and ignores the value written here.
    if (s.slices == 1) {
        v.ViewDimension = decltype(v.ViewDimension)(s.multisampled ? d.texture_2d_ms : d.texture_2d);
        v.Texture2D.MipSlice = i;
    } else if (s.multisampled) {
        v.ViewDimension = decltype(v.ViewDimension)(d.texture_2d_ms_array);
        v.Texture2DMSArray = {i / s.mips, 1};
    } else {
        v.ViewDimension = decltype(v.ViewDimension)(d.texture_2d_array);
        // For 3 mips, index 4 gives mip 4 % 3 = 1 of slice 4 / 3 = 1. The closing 1 limits the
        // view to that one slice.
        v.Texture2DArray = {i % s.mips, i / s.mips, 1};
    }
}

// The shader's view of every level.
D3D11_SHADER_RESOURCE_VIEW_DESC whole_shader_view(const TargetShape &s) {
    D3D11_SHADER_RESOURCE_VIEW_DESC v = {};
    // The cube test comes before any look at the slices, because a cube has several and would
    // otherwise be treated as a plain 2D texture.
    if (s.cube) {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        v.TextureCube = {0, s.mips};
    } else if (s.volume) {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        v.Texture3D = {0, s.mips};
    } else if (s.multisampled) {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    } else {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        v.Texture2D = {0, s.mips};
    }
    return v;
}

// The shader's view of level `mip` of one slice (of the whole cube or volume).
D3D11_SHADER_RESOURCE_VIEW_DESC level_shader_view(const TargetShape &s, u32 mip, u32 slice) {
    D3D11_SHADER_RESOURCE_VIEW_DESC v = {};
    // A cube or volume view takes in all faces or all depth at that mip, so `slice` is ignored in
    // these two branches. make_shader_views accordingly asks for one view per mip there.
    if (s.cube) {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        v.TextureCube = {mip, 1};
    } else if (s.volume) {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        v.Texture3D = {mip, 1};
    } else if (s.slices == 1) {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        v.Texture2D = {mip, 1};
    } else {
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        v.Texture2DArray = {mip, 1, slice, 1};
    }
    return v;
}

// The resource, its levels zeroed unless multisampled.
ID3D11Resource *make_target_resource(ID3D11Device *dev, const RenderTargetDescription &d,
                                     const TargetShape &s, const D3DPixelFormat &f, const TargetUse &use) {
    if (s.volume) {
        D3D11_TEXTURE3D_DESC desc = {d.width,   d.height, s.depth, s.mips,  f.resource,
                                     use.usage, use.bind, use.cpu, use.misc};
        ID3D11Texture3D *t = nullptr;
        dev->CreateTexture3D(&desc, nullptr, &t);
        return t;
    }
    // A sample count of 0 or 1 means no multisampling and becomes count 1 with quality 0, whatever
    // quality the description names.
    const DXGI_SAMPLE_DESC samples = {s.multisampled ? d.sample_count : 1,
                                      s.multisampled ? d.sample_quality : 0};
    D3D11_TEXTURE2D_DESC desc = {d.width, d.height,  s.mips,   s.slices, f.resource,
                                 samples, use.usage, use.bind, use.cpu,  use.misc};
    HRESULT hr;
    ID3D11Texture2D *t = nullptr;
    // Direct3D 11 accepts no initial data for a multisampled texture, so this one is created
    // without it.
    if (s.multisampled) {
        hr = dev->CreateTexture2D(&desc, nullptr, &t);
    } else {
        // One zero block of the largest level serves every subresource.
        const u32 subresources = s.slices * s.mips;
        TempAllocator2048 temp;
        // The size is that of mip 0, the largest level, and smaller levels read just the start of
        // the block. At 1024 x 512 and 32 bits per pixel it is 2,097,152 bytes, allocated once
        // however many slices and mips there are.
        const u64 bytes = u64(at_least_one(d.width)) * at_least_one(d.height) * f.info.bits / 8;
        void *zeros = temp.allocate(bytes ? bytes : 1, 16).pointer;
        memset(zeros, 0, bytes);
        D3D11_SUBRESOURCE_DATA *initial = static_cast<D3D11_SUBRESOURCE_DATA *>(
            temp.allocate(sizeof(D3D11_SUBRESOURCE_DATA) * subresources, 8).pointer);
        // Every entry points at the same zeros and only the row pitch changes. i % mips recovers
        // the level, since subresources run through all mips of a slice first: 1024 pixels wide at
        // 32 bits, mip 1 has a pitch of 512 * 32 / 8 = 2048.
        for (u32 i = 0; i < subresources; ++i)
            initial[i] = {zeros, at_least_one(d.width >> (i % s.mips)) * f.info.bits / 8, 0};
        hr = dev->CreateTexture2D(&desc, initial, &t);
    }
    aftermath::ensure(u32(hr));
    return t;
}

// The whole view and, for a mipped target, one view of each level (of each slice of an array).
void make_shader_views(ID3D11Device *dev, ID3D11Resource *r, const TargetShape &s, const D3DPixelFormat &f,
                       bool bound, D3DRenderTarget &record) {
    // The per-level arrays are emptied before the early returns, so a record created again without
    // shader access or mips does not keep views of its former texture.
    resize_holders(record.mip_views, 0);
    resize_holders(record.srgb_mip_views, 0);
    if (!bound) return;
    make_view_pair(dev, r, whole_shader_view(s), f, record.view, record.srgb_view);
    // With a single level the whole view already shows everything, and a multisampled texture has
    // no mip chain. Both leave the per-level arrays empty, so code that indexes them has to check
    // the length.
    if (s.mips <= 1 || s.multisampled) return;
    // A cube with 6 faces and 5 mips gets 5 views, not 30, while an array of 2 slices and 3 mips
    // gets 6, stored as slice * mips + mip.
    const u32 per_mip = s.cube || s.volume ? s.mips : s.slices * s.mips;
    resize_holders(record.mip_views, per_mip);
    resize_holders(record.srgb_mip_views, per_mip);
    for (u32 i = 0; i < per_mip; ++i)
        make_view_pair(dev, r, level_shader_view(s, i % s.mips, i / s.mips), f, record.mip_views[i],
                       record.srgb_mip_views[i]);
}

// Makes one depth-stencil view per mip of each slice, in subresource order, or leaves the array
// empty when the target is not bound for depth.
void make_depth_views(ID3D11Device *dev, ID3D11Resource *r, const TargetShape &s, const D3DPixelFormat &f,
                      bool bound, D3DRenderTarget &record) {
    resize_holders(record.depth_views, 0);
    if (!bound) return;
    resize_holders(record.depth_views, s.mips * s.slices);
    for (u32 i = 0; i < s.mips * s.slices; ++i) {
        D3D11_DEPTH_STENCIL_VIEW_DESC v = {};
        // The view format is derived from the resource's format, because the table's linear and
        // sRGB formats serve the shader and colour views and a depth-stencil view takes depth
        // formats only.
        v.Format = depth_stencil_view_format(f.resource);
        view_subresource(v, s, i, DEPTH_VIEW_DIMENSIONS);
        ID3D11DepthStencilView *view = nullptr;
        dev->CreateDepthStencilView(r, &v, &view);
        record.depth_views[i].set(view);
    }
}

// One linear and one sRGB view of each subresource (the same view where the format has no sRGB form).
void make_target_views(ID3D11Device *dev, ID3D11Resource *r, const TargetShape &s, const D3DPixelFormat &f,
                       bool bound, D3DRenderTarget &record) {
    resize_holders(record.target_views, 0);
    resize_holders(record.srgb_target_views, 0);
    if (!bound) return;
    // A volume gets a single view that spans all depth slices of mip 0. Other shapes get one per
    // subresource, at the index slice * mips + mip.
    const u32 n = s.volume ? 1 : s.mips * s.slices;
    resize_holders(record.target_views, n);
    resize_holders(record.srgb_target_views, n);
    for (u32 i = 0; i < n; ++i) {
        D3D11_RENDER_TARGET_VIEW_DESC v = {};
        if (s.volume) {
            v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
            v.Texture3D = {0, 0, s.depth};
        } else {
            view_subresource(v, s, i, TARGET_VIEW_DIMENSIONS);
        }
        // The format is set after the shape because view_subresource leaves it alone. The same
        // descriptor is then used again for the sRGB view with just this field changed.
        v.Format = f.linear;
        ID3D11RenderTargetView *view = nullptr;
        dev->CreateRenderTargetView(r, &v, &view);
        if (f.srgb == f.linear) {
            // The ownership follows make_view_pair: when one view serves both arrays, the sRGB
            // holder owns the reference and the linear one only points at it.
            record.srgb_target_views[i].set(view, true);
            record.target_views[i].set(view, false);
            continue;
        }
        record.target_views[i].set(view, true);
        v.Format = f.srgb;
        ID3D11RenderTargetView *srgb = nullptr;
        dev->CreateRenderTargetView(r, &v, &srgb);
        record.srgb_target_views[i].set(srgb, true);
    }
}

void make_unordered_view(ID3D11Device *dev, ID3D11Resource *r, const TargetShape &s, const D3DPixelFormat &f,
                         bool bound, D3DRenderTarget &record) {
    record.unordered_view.reset();
    if (!bound) return;
    D3D11_UNORDERED_ACCESS_VIEW_DESC v = {};
    // Direct3D 11 allows no sRGB format on an unordered-access view, so the linear one is used and
    // there is no sRGB counterpart. The view covers mip 0 alone, with every slice or the full
    // depth.
    v.Format = f.linear;
    if (s.volume) {
        v.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
        v.Texture3D = {0, 0, s.depth};
    } else if (s.slices == 1) {
        v.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
        v.Texture2D.MipSlice = 0;
    } else {
        v.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
        v.Texture2DArray = {0, 0, s.slices};
    }
    ID3D11UnorderedAccessView *view = nullptr;
    dev->CreateUnorderedAccessView(r, &v, &view);
    record.unordered_view.set(view);
}

} // namespace

// Resolves the description's defaults into flags, creates the resource and then has each helper
// cut the views that those flags allow. Returns the record's own D3DResource, which the record
// continues to hold.
D3DResource *D3DTextureCreator::create_render_target(D3DRenderTarget &record,
                                                     const RenderTargetDescription &d) {
    const char *function = "tarrowen::D3DTextureCreator::create_render_target";
    const D3DPixelFormat &f = checked_format(d.format, d.name, function);
    // This format becomes a structured buffer, not a texture, so it leaves before the image kind
    // is looked at.
    if (d.format == PIXEL_FORMAT_BUFFER_32F) {
        create_render_target_buffer(record, d);
        return record.resource;
    }
    const u32 type = d.image_kind;
    if (type != IMAGE_2D && type != IMAGE_CUBE && type != IMAGE_3D) {
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function, "Should never happen.");
        return nullptr;
    }
    TargetShape shape;
    shape.volume = type == IMAGE_3D, shape.cube = type == IMAGE_CUBE;
    shape.multisampled = d.sample_count >= 2;
    shape.slices = shape.volume ? 1 : at_least_one(d.layers);
    shape.depth = shape.volume ? at_least_one(d.layers) : 0;
    shape.mips = at_least_one(d.mip_levels);
    u32 bind = d.bind_flags;
    // All bits set means the description leaves the choice to this function, which decides by
    // whether the format is a depth format. Any other value is used as given. Usage and CPU access
    // below follow the same convention.
    if (bind == 0xFFFFFFFF) {
        if (is_depth_format(d.format)) {
            bind = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
            record.depth = 1;
        } else {
            bind = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
            // Unordered access is added only when the description asks for it and the device's
            // feature level equals 11_0.
            if (device.feature_level == D3D_FEATURE_LEVEL_11_0 && d.uav) bind |= D3D11_BIND_UNORDERED_ACCESS;
            record.depth = 0;
        }
    }
    const D3D11_USAGE usage = d.usage == 0xFFFFFFFF ? D3D11_USAGE_DEFAULT : D3D11_USAGE(d.usage);
    const u32 cpu = d.cpu_access == 0xFFFFFFFF ? 0 : d.cpu_access;
    const u32 misc = (shape.cube ? u32(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0) |
                     (shape.mips > 1 ? u32(D3D11_RESOURCE_MISC_GENERATE_MIPS) : 0);

    d3d11::DriverCall driver_call;
    ID3D11Device *dev = device.device;
    if (!record.resource) record.resource = new_resource();
    // The resource goes into the record before any view is made, and the views below are cut from
    // that stored object.
    record.resource->set(make_target_resource(dev, d, shape, f, {usage, bind, cpu, misc}));
    ID3D11Resource *r = record.resource->resource;
    // All four helpers run whatever the flags say, because each first drops views left from an
    // earlier creation and only then checks whether its kind is bound.
    make_shader_views(dev, r, shape, f, bind & D3D11_BIND_SHADER_RESOURCE, record);
    // Direct3D 11 has no depth-stencil view of a 3D texture, so a volume is treated as not bound
    // for depth.
    make_depth_views(dev, r, shape, f, (bind & D3D11_BIND_DEPTH_STENCIL) && !shape.volume, record);
    make_target_views(dev, r, shape, f, bind & D3D11_BIND_RENDER_TARGET, record);
    make_unordered_view(dev, r, shape, f, bind & D3D11_BIND_UNORDERED_ACCESS, record);
    // Six slices make one cube and more make a cube array, so 12 slices are recorded as
    // TEXTURECUBEARRAY.
    record.resource->view_dimension = shape.cube     ? (shape.slices <= 6 ? D3D11_SRV_DIMENSION_TEXTURECUBE
                                                                          : D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
                                      : shape.volume ? D3D11_SRV_DIMENSION_TEXTURE3D
                                      : shape.slices == 1 ? D3D11_SRV_DIMENSION_TEXTURE2D
                                                          : D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    // Only the address is kept, so the description must stay alive and in place for as long as the
    // record uses it. The back-buffer and buffer paths store it in the same way.
    record.description = &d;
    record.mips = shape.mips;
    record.valid = 1;
    return record.resource;
}

// Wraps the swap chain's buffer 0 as a render target and writes the chain's real width and height
// back into the description, which is why that parameter is not const. Without a swap chain, both
// the record and the description are left as they were.
void D3DTextureCreator::create_back_buffer_wrapper(D3DRenderTarget &record, RenderTargetDescription &d) {
    const char *function = "tarrowen::D3DTextureCreator::create_back_buffer_wrapper";
    IDXGISwapChain *chain = device.swap_chain(d.swap_chain);
    if (!chain) return;
    d3d11::DriverCall driver_call;
    DXGI_SWAP_CHAIN_DESC desc = {};
    chain->GetDesc(&desc);
    d.width = desc.BufferDesc.Width;
    d.height = desc.BufferDesc.Height;
    if (!record.resource) record.resource = new_resource();
    ID3D11Texture2D *buffer = nullptr;
    HRESULT hr = chain->GetBuffer(0, IID_ID3D11Texture2D, (void **)&buffer);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "Failed retrieving back buffer from swap chain. HRESULT: %u=%s", u32(hr),
                             D3DRenderDevice::hresult_name(u32(hr), device.device));
    // GetBuffer adds a reference, and it is passed to the resource without a release here. DXGI
    // refuses to resize a swap chain while references to its buffers remain, views included, so
    // the record has to be destroyed before a resize.
    record.resource->set(buffer);
    record.resource->view_dimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    resize_holders(record.target_views, 1);
    d.format = 0;
    const bool multisampled = desc.SampleDesc.Count > 1;
    D3D11_RENDER_TARGET_VIEW_DESC v = {};
    // Both views name this format directly instead of going through the format table as other
    // targets do.
    v.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    v.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    ID3D11RenderTargetView *view = nullptr;
    hr = device.device->CreateRenderTargetView(buffer, &v, &view);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "Failed creating render target view for back buffer. HRESULT: %u=%s", u32(hr),
                             D3DRenderDevice::hresult_name(u32(hr), device.device));
    record.target_views[0].set(view);
    record.valid = 1;
    record.depth = 0;
    record.mips = 1;
    record.description = &d;
    D3D11_SHADER_RESOURCE_VIEW_DESC s = {};
    s.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    s.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
    // A multisampled view has no mip range and ignores this field, so one assignment serves both
    // dimensions.
    s.Texture2D = {0, 1};
    record.view.set(make_srv(device.device, buffer, s));
}

// Creates a structured buffer of width * height elements that shaders can read and write, and
// returns its size in bytes. At 64 x 32 that is 2048 elements, or 8192 bytes if the element size
// is 4.
u32 D3DTextureCreator::create_render_target_buffer(D3DRenderTarget &record,
                                                   const RenderTargetDescription &d) {
    const char *function = "tarrowen::D3DTextureCreator::create_render_target_buffer";
    const PixelFormatInfo &f = pixel_format_info(d.format);
    const u32 elements = d.width * d.height;
    const u32 size = elements * f.bytes;
    d3d11::DriverCall driver_call;
    ID3D11Device *dev = device.device;
    if (!record.resource) record.resource = new_resource();
    const D3D11_BUFFER_DESC desc = {size,
                                    D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE,
                                    0,
                                    D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                                    f.bytes};
    ID3D11Buffer *buffer = nullptr;
    HRESULT hr = dev->CreateBuffer(&desc, nullptr, &buffer);
    if (FAILED(hr)) {
        aftermath::ensure(u32(hr));
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "CreateBuffer() Failed. HRESULT: %u=%s", u32(hr),
                             D3DRenderDevice::hresult_name(u32(hr), dev));
    }
    record.resource->set(buffer);
    // UNKNOWN marks the resource as something other than a texture, while the record's view below
    // has the real BUFFER dimension.
    record.resource->view_dimension = D3D11_SRV_DIMENSION_UNKNOWN;
    D3D11_SHADER_RESOURCE_VIEW_DESC s = {};
    // A structured buffer's views must have an unknown format, because the element layout comes
    // from the stride given at creation. The unordered-access view below follows the same rule.
    s.Format = DXGI_FORMAT_UNKNOWN;
    s.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    // The range is counted in elements, not bytes, and starts at 0, so the view covers the whole
    // buffer.
    s.Buffer = {0, elements};
    ID3D11ShaderResourceView *srv = nullptr;
    hr = dev->CreateShaderResourceView(buffer, &s, &srv);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "CreateShaderResourceView() Failed. HRESULT: %u=%s", u32(hr),
                             D3DRenderDevice::hresult_name(u32(hr), dev));
    record.view.set(srv);
    D3D11_UNORDERED_ACCESS_VIEW_DESC u = {};
    u.Format = DXGI_FORMAT_UNKNOWN;
    u.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    u.Buffer = {0, elements, 0};
    ID3D11UnorderedAccessView *uav = nullptr;
    hr = dev->CreateUnorderedAccessView(buffer, &u, &uav);
    if (FAILED(hr))
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, function,
                             "CreateUnorderedAccessView() Failed. HRESULT: %u=%s", u32(hr),
                             D3DRenderDevice::hresult_name(u32(hr), dev));
    record.unordered_view.set(uav);
    record.valid = 1;
    record.depth = 0;
    // The buffer is bound for shader and unordered access only, so render-target views from an
    // earlier use of the record are dropped.
    resize_holders(record.target_views, 0);
    record.description = &d;
    record.size = size;
    return size;
}

// Releases the resource and every kind of view, then marks the record invalid. The target and
// depth arrays keep their length with reset holders, while the per-level arrays are emptied, so
// `valid` tells whether the record is usable and the array lengths do not.
void D3DTextureCreator::destroy_render_target(D3DRenderTarget &record) {
    free_resource(record.resource);
    reset_all(record.target_views);
    reset_all(record.srgb_target_views);
    reset_all(record.depth_views);
    // A view of one level holds the texture as much as the whole view does.
    resize_holders(record.mip_views, 0);
    resize_holders(record.srgb_mip_views, 0);
    record.view.reset();
    record.srgb_view.reset();
    record.unordered_view.reset();
    record.size = 0;
    record.valid = 0;
}

} // namespace tarrowen
