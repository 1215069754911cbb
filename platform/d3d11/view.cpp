/*
 * Creates the four kinds of Direct3D 11 views and the Direct3D 12 descriptors behind them. Each
 * Device creation method runs the same path: a resolve function checks the request against the
 * resource and fills in defaults, make_view builds the object and takes a descriptor slot, and a
 * write function translates the resolved description into that slot. The translators do no
 * checking, so they rely on the resolve step having run first. retire_view_descriptor hands a slot
 * back through the immediate context.
 */
#include "d3d11/view.h"

#include "d3d11/device.h"
#include "d3d11/driver_call.h"
#include "d3d11/format_info.h"

namespace tarrowen::d3d11 {

// Gives the slot to the immediate context together with the resource's last use, rather than
// freeing it here, and holds the context lock while doing so. A null allocator means there is no
// descriptor to give back.
void retire_view_descriptor(ResourceData &data, DescriptorAllocator *allocator,
                            D3D12_CPU_DESCRIPTOR_HANDLE handle) {
    if (!allocator) return;
    Context &context = data.device->immediate();
    context.lock();
    context.retire(*allocator, handle, data.last_use);
    context.unlock();
}

namespace {

// The value Direct3D 11 descriptions use for "the rest", often written as -1, such as MipLevels =
// -1 for the remaining mips.
enum : UINT { ALL = ~0u };

// The resolved view format: the resource's when none is given (a typeless resource needs one).
bool resolve_format(const ResourceData &r, DXGI_FORMAT &format) {
    if (format == DXGI_FORMAT_UNKNOWN) {
        if (is_typeless(r.format)) return false;
        format = r.format;
        return true;
    }
    return view_format_allowed(r.format, format);
}

// A range [first, first + count) of `total`; ALL as count means the rest.
bool resolve_range(UINT first, UINT &count, u32 total) {
    // count is rewritten in place, so the description kept in the view holds a real number: first
    // = 2 with ALL out of 10 becomes 8. A start at or past the end fails even with ALL, and so
    // does a count of 0.
    if (first >= total) return false;
    if (count == ALL) count = total - first;
    return count > 0 && first + count <= total;
}

bool is_cube(const ResourceData &r) {
    return (r.misc_flags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
}

// Element size of a typed or raw buffer view; 0 for a format no buffer view can have.
u32 buffer_element_size(const ResourceData &r, DXGI_FORMAT format, bool raw) {
    // Raw views address 32-bit words, hence 4 bytes per element, and need both the buffer's
    // raw-view flag and the R32 typeless format. This comes first because typeless formats are
    // refused below.
    if (raw)
        return (r.misc_flags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) &&
                       format == DXGI_FORMAT_R32_TYPELESS
                   ? 4
                   : 0;
    // A structured buffer takes its element size from its stride, so a view that names a format is
    // refused.
    if (r.misc_flags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
        return format == DXGI_FORMAT_UNKNOWN ? r.structure_stride : 0;
    if (format == DXGI_FORMAT_UNKNOWN || is_typeless(format)) return 0;
    const FormatSize size = format_size(format);
    // Formats stored in blocks larger than one texel have no size per element, so they yield 0.
    return size.block == 1 ? size.bytes : 0;
}

// Builds the view object, then its descriptor. desc must already be resolved, since nothing here
// checks it. view->allocator is set once a slot has been obtained, and write runs after that
// because it needs view.handle. Running out of slots releases the half-built view and reports
// E_OUTOFMEMORY.
template <typename View, typename Interface, typename Desc>
HRESULT make_view(Device &device, ID3D11Resource *resource, const Desc &desc, DescriptorAllocator *allocator,
                  Interface **out, void (*write)(Device &, View &)) {
    View *view = View::template create<View>(static_cast<ID3D11Device *>(&device), resource, desc);
    if (!view) return E_OUTOFMEMORY;
    // A resource with nothing on the Direct3D 12 side gets a view without a descriptor, and write
    // is skipped because it would have no resource to pass on.
    if (allocator && view->data->resource) {
        if (!allocator->allocate(view->handle)) {
            view->Release();
            return E_OUTOFMEMORY;
        }
        view->allocator = allocator;
        RecordCall call;
        write(device, *view);
    }
    // A null out pointer asks for validation alone, which Direct3D 11 answers with S_FALSE. The
    // view has been built by then, so it is dropped again.
    if (!out) {
        view->Release();
        return S_FALSE;
    }
    *out = view;
    return S_OK;
}

// Turns the caller's optional description into a complete one in d, or refuses it with
// E_INVALIDARG. d may be partly filled after a failure, so the result must be looked at first.
// Buffers are settled in their own branch; textures get defaults, then a format, then a check per
// view dimension.
HRESULT resolve_srv(const ResourceData &r, const D3D11_SHADER_RESOURCE_VIEW_DESC *given,
                    D3D11_SHADER_RESOURCE_VIEW_DESC &d) {
    if (!(r.bind_flags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
    if (r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
        if (!given) {
            // Without a description a structured buffer is viewed whole, because its stride
            // supplies the element size: 256 bytes with a stride of 16 give 16 elements. Other
            // buffers have no element size to fall back on. The format stays DXGI_FORMAT_UNKNOWN
            // from the zeroed description.
            if (!(r.misc_flags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)) return E_INVALIDARG;
            d = {};
            d.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
            d.Buffer.NumElements = r.width / r.structure_stride;
            return S_OK;
        }
        d = *given;
        bool raw = false;
        UINT first = 0, count = 0;
        // Both buffer dimensions reduce to a start and a count; the raw flag exists in the
        // extended form alone.
        if (d.ViewDimension == D3D11_SRV_DIMENSION_BUFFER) {
            first = d.Buffer.FirstElement;
            count = d.Buffer.NumElements;
        } else if (d.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX) {
            raw = (d.BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW) != 0;
            first = d.BufferEx.FirstElement;
            count = d.BufferEx.NumElements;
        } else {
            return E_INVALIDARG;
        }
        const u32 element = buffer_element_size(r, d.Format, raw);
        // Widened to 64 bits so that a large start and count cannot wrap and slip under the width,
        // which is in bytes. With 16-byte elements in 256 bytes, first = 10 and count = 6 end
        // exactly at the limit, and count = 7 fails.
        if (element == 0 || count == 0 || u64(first + u64(count)) * element > r.width) return E_INVALIDARG;
        return S_OK;
    }
    const bool is_3d = r.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    if (given) {
        d = *given;
    } else {
        d = {};
        // The order of the tests decides the default. Cube comes before array because a cube map
        // has six slices and would otherwise be taken for a 2D array: 6 slices give a cube, 12 a
        // cube array, and 12 without the cube flag a 2D array.
        d.ViewDimension =
            is_3d ? D3D11_SRV_DIMENSION_TEXTURE3D
            : r.sample.Count > 1
                ? (r.array_size > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS)
            : is_cube(r)
                ? (r.array_size > 6 ? D3D11_SRV_DIMENSION_TEXTURECUBEARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE)
            : r.array_size > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY
                               : D3D11_SRV_DIMENSION_TEXTURE2D;
        // The view structures share a union, and the 2D, 3D and cube ones begin with the same two
        // mip fields, so this one assignment sets the full mip range for them as well as the
        // slices of an array.
        d.Texture2DArray = {0, ALL, 0, ALL};
        if (d.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
            d.TextureCubeArray = {0, ALL, 0, r.array_size / 6};
        if (d.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY) d.Texture2DMSArray = {0, ALL};
    }
    if (!resolve_format(r, d.Format)) return E_INVALIDARG;
    const bool multisampled = r.sample.Count > 1;
    // The dimension has to suit the resource, and resolve_range replaces ALL with real counts on
    // the way. Multisampled views carry no mip range, as such textures have a single level.
    switch (d.ViewDimension) {
    case D3D11_SRV_DIMENSION_TEXTURE2D:
        return !is_3d && !multisampled &&
                       resolve_range(d.Texture2D.MostDetailedMip, d.Texture2D.MipLevels, r.mip_levels)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        return !is_3d && !multisampled &&
                       resolve_range(d.Texture2DArray.MostDetailedMip, d.Texture2DArray.MipLevels,
                                     r.mip_levels) &&
                       resolve_range(d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize,
                                     r.array_size)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
        return !is_3d && multisampled ? S_OK : E_INVALIDARG;
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
        return !is_3d && multisampled &&
                       resolve_range(d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize,
                                     r.array_size)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
        return is_3d && resolve_range(d.Texture3D.MostDetailedMip, d.Texture3D.MipLevels, r.mip_levels)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
        return is_cube(r) &&
                       resolve_range(d.TextureCube.MostDetailedMip, d.TextureCube.MipLevels, r.mip_levels)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY: {
        if (!is_cube(r) ||
            !resolve_range(d.TextureCubeArray.MostDetailedMip, d.TextureCubeArray.MipLevels, r.mip_levels))
            return E_INVALIDARG;
        // Ranges are checked in faces, then stored in cubes. Starting at face 6 of 18, ALL
        // resolves to 12 faces and so 2 cubes; starting at face 2 of 12 it leaves 10, which is not
        // a whole number of cubes and is refused.
        UINT faces = d.TextureCubeArray.NumCubes == ALL ? ALL : d.TextureCubeArray.NumCubes * 6;
        if (!resolve_range(d.TextureCubeArray.First2DArrayFace, faces, r.array_size) || faces % 6)
            return E_INVALIDARG;
        d.TextureCubeArray.NumCubes = faces / 6;
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

void write_srv(Device &device, ShaderResourceView &view) {
    const D3D12_SHADER_RESOURCE_VIEW_DESC desc = d3d12_view_desc(view);
    device.d3d12()->CreateShaderResourceView(view.data->resource, &desc, view.handle);
}

} // namespace

// Expects a description that resolve_srv has completed, as counts are copied over unchecked. The
// output starts zeroed, and an unlisted dimension would leave it without a view dimension.
D3D12_SHADER_RESOURCE_VIEW_DESC d3d12_view_desc(const ShaderResourceView &view) {
    const D3D11_SHADER_RESOURCE_VIEW_DESC &d = view.desc;
    D3D12_SHADER_RESOURCE_VIEW_DESC out = {};
    out.Format = d.Format;
    out.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    switch (d.ViewDimension) {
    case D3D11_SRV_DIMENSION_BUFFER:
    case D3D11_SRV_DIMENSION_BUFFEREX: {
        // Direct3D 12 has a single buffer dimension, so the plain and extended forms merge here
        // and differ in where the range is read and whether the raw flag can be set.
        const bool ex = d.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX;
        out.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
        out.Buffer.FirstElement = ex ? d.BufferEx.FirstElement : d.Buffer.FirstElement;
        out.Buffer.NumElements = ex ? d.BufferEx.NumElements : d.Buffer.NumElements;
        // Direct3D 12 takes a stride for structured views, which have no format; typed and raw
        // ones must pass 0.
        out.Buffer.StructureByteStride = d.Format == DXGI_FORMAT_UNKNOWN ? view.data->structure_stride : 0;
        out.Buffer.Flags = ex && (d.BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW)
                               ? D3D12_BUFFER_SRV_FLAG_RAW
                               : D3D12_BUFFER_SRV_FLAG_NONE;
        break;
    }
    case D3D11_SRV_DIMENSION_TEXTURE2D:
        out.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        out.Texture2D.MostDetailedMip = d.Texture2D.MostDetailedMip;
        out.Texture2D.MipLevels = d.Texture2D.MipLevels;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        out.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        out.Texture2DArray.MostDetailedMip = d.Texture2DArray.MostDetailedMip;
        out.Texture2DArray.MipLevels = d.Texture2DArray.MipLevels;
        out.Texture2DArray.FirstArraySlice = d.Texture2DArray.FirstArraySlice;
        out.Texture2DArray.ArraySize = d.Texture2DArray.ArraySize;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
        out.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
        out.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
        out.Texture2DMSArray.FirstArraySlice = d.Texture2DMSArray.FirstArraySlice;
        out.Texture2DMSArray.ArraySize = d.Texture2DMSArray.ArraySize;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
        out.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
        out.Texture3D.MostDetailedMip = d.Texture3D.MostDetailedMip;
        out.Texture3D.MipLevels = d.Texture3D.MipLevels;
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
        out.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        out.TextureCube.MostDetailedMip = d.TextureCube.MostDetailedMip;
        out.TextureCube.MipLevels = d.TextureCube.MipLevels;
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
        out.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
        out.TextureCubeArray.MostDetailedMip = d.TextureCubeArray.MostDetailedMip;
        out.TextureCubeArray.MipLevels = d.TextureCubeArray.MipLevels;
        out.TextureCubeArray.First2DArrayFace = d.TextureCubeArray.First2DArrayFace;
        out.TextureCubeArray.NumCubes = d.TextureCubeArray.NumCubes;
        break;
    default:
        break;
    }
    return out;
}

// *view is cleared before the first check, so that a failure leaves the caller with null.
// check_call comes next, so its failures are reported ahead of bad arguments. Shader resource and
// unordered access views share the _views allocator, since Direct3D 12 keeps both kinds in one
// heap type.
HRESULT Device::CreateShaderResourceView(ID3D11Resource *resource,
                                         const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                         ID3D11ShaderResourceView **view) {
    if (view) *view = nullptr;
    HRESULT hr = check_call("CreateShaderResourceView");
    if (FAILED(hr)) return hr;
    ResourceData *r = resource_data(resource);
    if (!r) return E_INVALIDARG;
    D3D11_SHADER_RESOURCE_VIEW_DESC resolved;
    hr = resolve_srv(*r, desc, resolved);
    if (FAILED(hr)) return hr;
    return make_view<ShaderResourceView>(*this, resource, resolved, &_views, view, write_srv);
}

namespace {

// Buffers are refused as render targets. A texture without a description gets a view of mip 0 with
// its whole array, or the whole depth of a 3D texture.
HRESULT resolve_rtv(const ResourceData &r, const D3D11_RENDER_TARGET_VIEW_DESC *given,
                    D3D11_RENDER_TARGET_VIEW_DESC &d) {
    if (!(r.bind_flags & D3D11_BIND_RENDER_TARGET) || r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        return E_INVALIDARG;
    const bool is_3d = r.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    const bool multisampled = r.sample.Count > 1;
    if (given) {
        d = *given;
    } else {
        d = {};
        if (is_3d) {
            d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
            d.Texture3D = {0, 0, ALL};
        } else if (r.array_size > 1) {
            d.ViewDimension =
                multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            // The multisampled form has no mip slice, so its braces hold a first slice and a
            // count.
            if (multisampled)
                d.Texture2DMSArray = {0, ALL};
            else
                d.Texture2DArray = {0, 0, ALL};
        } else {
            d.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
        }
    }
    // A render target needs a fully typed format, so a typeless one is refused even if it would
    // fit the resource.
    if (!resolve_format(r, d.Format) || is_typeless(d.Format)) return E_INVALIDARG;
    switch (d.ViewDimension) {
    case D3D11_RTV_DIMENSION_TEXTURE2D:
        // A single mip is selected here, so its index is compared directly instead of going
        // through resolve_range.
        return !is_3d && !multisampled && d.Texture2D.MipSlice < r.mip_levels ? S_OK : E_INVALIDARG;
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
        return !is_3d && !multisampled && d.Texture2DArray.MipSlice < r.mip_levels &&
                       resolve_range(d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize,
                                     r.array_size)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_RTV_DIMENSION_TEXTURE2DMS:
        return !is_3d && multisampled ? S_OK : E_INVALIDARG;
    case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
        return !is_3d && multisampled &&
                       resolve_range(d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize,
                                     r.array_size)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_RTV_DIMENSION_TEXTURE3D: {
        if (!is_3d || d.Texture3D.MipSlice >= r.mip_levels) return E_INVALIDARG;
        // Depth halves per mip and stops at 1. With a depth of 16, mip 2 has 4 slices, so ALL from
        // slice 0 becomes 4; at mip 5 the shift gives 0, which counts as 1.
        const u32 depth = (r.depth >> d.Texture3D.MipSlice) ? (r.depth >> d.Texture3D.MipSlice) : 1;
        return resolve_range(d.Texture3D.FirstWSlice, d.Texture3D.WSize, depth) ? S_OK : E_INVALIDARG;
    }
    default:
        return E_INVALIDARG;
    }
}

void write_rtv(Device &device, RenderTargetView &view) {
    const D3D11_RENDER_TARGET_VIEW_DESC &d = view.desc;
    D3D12_RENDER_TARGET_VIEW_DESC out = {};
    out.Format = d.Format;
    switch (d.ViewDimension) {
    case D3D11_RTV_DIMENSION_TEXTURE2D:
        out.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        out.Texture2D.MipSlice = d.Texture2D.MipSlice;
        break;
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
        out.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        out.Texture2DArray.MipSlice = d.Texture2DArray.MipSlice;
        out.Texture2DArray.FirstArraySlice = d.Texture2DArray.FirstArraySlice;
        out.Texture2DArray.ArraySize = d.Texture2DArray.ArraySize;
        break;
    case D3D11_RTV_DIMENSION_TEXTURE2DMS:
        out.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
        break;
    case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
        out.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY;
        out.Texture2DMSArray.FirstArraySlice = d.Texture2DMSArray.FirstArraySlice;
        out.Texture2DMSArray.ArraySize = d.Texture2DMSArray.ArraySize;
        break;
    // resolve_rtv lets five dimensions through and four are handled above, so this is the 3D case.
    default:
        out.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
        out.Texture3D.MipSlice = d.Texture3D.MipSlice;
        out.Texture3D.FirstWSlice = d.Texture3D.FirstWSlice;
        out.Texture3D.WSize = d.Texture3D.WSize;
        break;
    }
    device.d3d12()->CreateRenderTargetView(view.data->resource, &out, view.handle);
}

// Depth views are limited to 2D textures, so no case below tests for 3D. A default view covers mip
// 0 and the whole array, with no read-only flags.
HRESULT resolve_dsv(const ResourceData &r, const D3D11_DEPTH_STENCIL_VIEW_DESC *given,
                    D3D11_DEPTH_STENCIL_VIEW_DESC &d) {
    if (!(r.bind_flags & D3D11_BIND_DEPTH_STENCIL) || r.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return E_INVALIDARG;
    const bool multisampled = r.sample.Count > 1;
    if (given) {
        d = *given;
    } else {
        d = {};
        if (r.array_size > 1) {
            d.ViewDimension =
                multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
            if (multisampled)
                d.Texture2DMSArray = {0, ALL};
            else
                d.Texture2DArray = {0, 0, ALL};
        } else {
            d.ViewDimension = multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
        }
    }
    // A depth format is required on top of the match with the resource. A typeless depth texture
    // therefore needs a description that names the format.
    if (!resolve_format(r, d.Format) || !is_depth_format(d.Format)) return E_INVALIDARG;
    // Bits beyond the two read-only ones are refused; write_dsv can then pass the flags on as they
    // stand.
    if (d.Flags & ~UINT(D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL)) return E_INVALIDARG;
    switch (d.ViewDimension) {
    case D3D11_DSV_DIMENSION_TEXTURE2D:
        return !multisampled && d.Texture2D.MipSlice < r.mip_levels ? S_OK : E_INVALIDARG;
    case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
        return !multisampled && d.Texture2DArray.MipSlice < r.mip_levels &&
                       resolve_range(d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize,
                                     r.array_size)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_DSV_DIMENSION_TEXTURE2DMS:
        return multisampled ? S_OK : E_INVALIDARG;
    case D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY:
        return multisampled && resolve_range(d.Texture2DMSArray.FirstArraySlice, d.Texture2DMSArray.ArraySize,
                                             r.array_size)
                   ? S_OK
                   : E_INVALIDARG;
    default:
        return E_INVALIDARG;
    }
}

void write_dsv(Device &device, DepthStencilView &view) {
    const D3D11_DEPTH_STENCIL_VIEW_DESC &d = view.desc;
    D3D12_DEPTH_STENCIL_VIEW_DESC out = {};
    out.Format = d.Format;
    // The read-only depth and stencil bits have the same values in both APIs, so a cast is enough.
    out.Flags = D3D12_DSV_FLAGS(d.Flags);
    switch (d.ViewDimension) {
    case D3D11_DSV_DIMENSION_TEXTURE2D:
        out.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
        out.Texture2D.MipSlice = d.Texture2D.MipSlice;
        break;
    case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
        out.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
        out.Texture2DArray.MipSlice = d.Texture2DArray.MipSlice;
        out.Texture2DArray.FirstArraySlice = d.Texture2DArray.FirstArraySlice;
        out.Texture2DArray.ArraySize = d.Texture2DArray.ArraySize;
        break;
    case D3D11_DSV_DIMENSION_TEXTURE2DMS:
        out.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMS;
        break;
    // What remains after resolve_dsv is the multisampled array.
    default:
        out.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY;
        out.Texture2DMSArray.FirstArraySlice = d.Texture2DMSArray.FirstArraySlice;
        out.Texture2DMSArray.ArraySize = d.Texture2DMSArray.ArraySize;
        break;
    }
    device.d3d12()->CreateDepthStencilView(view.data->resource, &out, view.handle);
}

// Follows resolve_srv for buffers and resolve_rtv for textures, but has no multisampled view
// forms: 2D, 2D array and 3D are the texture dimensions accepted.
HRESULT resolve_uav(const ResourceData &r, const D3D11_UNORDERED_ACCESS_VIEW_DESC *given,
                    D3D11_UNORDERED_ACCESS_VIEW_DESC &d) {
    if (!(r.bind_flags & D3D11_BIND_UNORDERED_ACCESS)) return E_INVALIDARG;
    if (r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
        if (!given) {
            if (!(r.misc_flags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)) return E_INVALIDARG;
            d = {};
            d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
            d.Buffer.NumElements = r.width / r.structure_stride;
            return S_OK;
        }
        d = *given;
        if (d.ViewDimension != D3D11_UAV_DIMENSION_BUFFER) return E_INVALIDARG;
        // Append and counter views need a counter the layer does not keep.
        if (d.Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER))
            return E_INVALIDARG;
        const u32 element =
            buffer_element_size(r, d.Format, (d.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW) != 0);
        // For a raw view of 64 bytes the element is 4, so a first element of 8 leaves room for 8
        // elements: (8 + 8) * 4 = 64. The sum is taken in 64 bits to keep it from wrapping.
        if (element == 0 || d.Buffer.NumElements == 0 ||
            (u64(d.Buffer.FirstElement) + d.Buffer.NumElements) * element > r.width)
            return E_INVALIDARG;
        return S_OK;
    }
    const bool is_3d = r.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    if (given) {
        d = *given;
    } else {
        d = {};
        if (is_3d) {
            d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
            d.Texture3D = {0, 0, ALL};
        } else if (r.array_size > 1) {
            d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
            d.Texture2DArray = {0, 0, ALL};
        } else {
            d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
        }
    }
    if (!resolve_format(r, d.Format) || is_typeless(d.Format)) return E_INVALIDARG;
    switch (d.ViewDimension) {
    case D3D11_UAV_DIMENSION_TEXTURE2D:
        return !is_3d && d.Texture2D.MipSlice < r.mip_levels ? S_OK : E_INVALIDARG;
    case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
        return !is_3d && d.Texture2DArray.MipSlice < r.mip_levels &&
                       resolve_range(d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize,
                                     r.array_size)
                   ? S_OK
                   : E_INVALIDARG;
    case D3D11_UAV_DIMENSION_TEXTURE3D: {
        if (!is_3d || d.Texture3D.MipSlice >= r.mip_levels) return E_INVALIDARG;
        // The depth range is measured at the chosen mip, as for render targets: depth 8 at mip 1
        // allows 4 slices.
        const u32 depth = (r.depth >> d.Texture3D.MipSlice) ? (r.depth >> d.Texture3D.MipSlice) : 1;
        return resolve_range(d.Texture3D.FirstWSlice, d.Texture3D.WSize, depth) ? S_OK : E_INVALIDARG;
    }
    default:
        return E_INVALIDARG;
    }
}

// No counter resource is passed, because resolve_uav refuses append and counter views.
void write_uav(Device &device, UnorderedAccessView &view) {
    const D3D12_UNORDERED_ACCESS_VIEW_DESC desc = d3d12_view_desc(view);
    device.d3d12()->CreateUnorderedAccessView(view.data->resource, nullptr, &desc, view.handle);
}

} // namespace

D3D12_UNORDERED_ACCESS_VIEW_DESC d3d12_view_desc(const UnorderedAccessView &view) {
    const D3D11_UNORDERED_ACCESS_VIEW_DESC &d = view.desc;
    D3D12_UNORDERED_ACCESS_VIEW_DESC out = {};
    out.Format = d.Format;
    switch (d.ViewDimension) {
    case D3D11_UAV_DIMENSION_BUFFER:
        out.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        out.Buffer.FirstElement = d.Buffer.FirstElement;
        out.Buffer.NumElements = d.Buffer.NumElements;
        // A buffer view without a format is a structured one, and it takes its stride from the
        // buffer.
        out.Buffer.StructureByteStride = d.Format == DXGI_FORMAT_UNKNOWN ? view.data->structure_stride : 0;
        out.Buffer.Flags = (d.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW) ? D3D12_BUFFER_UAV_FLAG_RAW
                                                                        : D3D12_BUFFER_UAV_FLAG_NONE;
        break;
    case D3D11_UAV_DIMENSION_TEXTURE2D:
        out.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        out.Texture2D.MipSlice = d.Texture2D.MipSlice;
        break;
    case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
        out.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
        out.Texture2DArray.MipSlice = d.Texture2DArray.MipSlice;
        out.Texture2DArray.FirstArraySlice = d.Texture2DArray.FirstArraySlice;
        out.Texture2DArray.ArraySize = d.Texture2DArray.ArraySize;
        break;
    // Buffers and both 2D forms are handled above, so a resolved description that arrives here is
    // 3D.
    default:
        out.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
        out.Texture3D.MipSlice = d.Texture3D.MipSlice;
        out.Texture3D.FirstWSlice = d.Texture3D.FirstWSlice;
        out.Texture3D.WSize = d.Texture3D.WSize;
        break;
    }
    return out;
}

// Keeps the order of CreateShaderResourceView. Slots come from _rtv, as Direct3D 12 wants render
// target descriptors in a heap type of their own.
HRESULT Device::CreateRenderTargetView(ID3D11Resource *resource, const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                       ID3D11RenderTargetView **view) {
    if (view) *view = nullptr;
    HRESULT hr = check_call("CreateRenderTargetView");
    if (FAILED(hr)) return hr;
    ResourceData *r = resource_data(resource);
    if (!r) return E_INVALIDARG;
    D3D11_RENDER_TARGET_VIEW_DESC resolved;
    hr = resolve_rtv(*r, desc, resolved);
    if (FAILED(hr)) return hr;
    return make_view<RenderTargetView>(*this, resource, resolved, &_rtv, view, write_rtv);
}

// Depth-stencil descriptors also need their own heap type, hence _dsv.
HRESULT Device::CreateDepthStencilView(ID3D11Resource *resource, const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
                                       ID3D11DepthStencilView **view) {
    if (view) *view = nullptr;
    HRESULT hr = check_call("CreateDepthStencilView");
    if (FAILED(hr)) return hr;
    ResourceData *r = resource_data(resource);
    if (!r) return E_INVALIDARG;
    D3D11_DEPTH_STENCIL_VIEW_DESC resolved;
    hr = resolve_dsv(*r, desc, resolved);
    if (FAILED(hr)) return hr;
    return make_view<DepthStencilView>(*this, resource, resolved, &_dsv, view, write_dsv);
}

HRESULT Device::CreateUnorderedAccessView(ID3D11Resource *resource,
                                          const D3D11_UNORDERED_ACCESS_VIEW_DESC *desc,
                                          ID3D11UnorderedAccessView **view) {
    if (view) *view = nullptr;
    HRESULT hr = check_call("CreateUnorderedAccessView");
    if (FAILED(hr)) return hr;
    ResourceData *r = resource_data(resource);
    if (!r) return E_INVALIDARG;
    D3D11_UNORDERED_ACCESS_VIEW_DESC resolved;
    hr = resolve_uav(*r, desc, resolved);
    if (FAILED(hr)) return hr;
    // Takes its slot from _views, the allocator that shader resource views use too.
    return make_view<UnorderedAccessView>(*this, resource, resolved, &_views, view, write_uav);
}

} // namespace tarrowen::d3d11
