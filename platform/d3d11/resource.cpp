/*
 * Creates buffers and textures on Direct3D 12 and releases the memory behind them. A request is
 * validated first, then copied into the object's ResourceData, given backing by usage, and filled
 * with initial data. Staging resources become one permanently mapped buffer, dynamic buffers live
 * in upload memory, and the rest get a default-heap resource that starts in the COMMON state. From
 * the moment an object exists, a failing step releases it and returns the error.
 */
#include "d3d11/resource.h"

#include "d3d11/device.h"
#include "d3d11/driver_call.h"
#include "d3d11/format_info.h"

#include <cstdlib>
#include <cstring>

namespace tarrowen::d3d11 {

// Asks the resource for its dimension and casts down in two steps, first to the matching interface
// and then to the layer's class. Null input and dimensions without a class here, such as 1D
// textures, give null.
ResourceData *resource_data(ID3D11Resource *resource) {
    if (!resource) return nullptr;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&dimension);
    switch (dimension) {
    case D3D11_RESOURCE_DIMENSION_BUFFER:
        return &static_cast<Buffer *>(static_cast<ID3D11Buffer *>(resource))->data;
    case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
        return &static_cast<Texture2D *>(static_cast<ID3D11Texture2D *>(resource))->data;
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
        return &static_cast<Texture3D *>(static_cast<ID3D11Texture3D *>(resource))->data;
    default:
        return nullptr;
    }
}

// Returns the least common multiple of the constant-buffer alignment, 256, and the element size,
// so that an allocation starts on a whole element and a view can address it by element index. A
// stride of 48 has the common divisor 16 with 256, giving 256 / 16 * 48 = 768. Without a stride,
// 12 stands for three-component 32-bit texels; the result, also 768, suits power-of-two texels up
// to 256 bytes as well.
u64 dynamic_buffer_alignment(const ResourceData &data) {
    const u64 cbv = D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT;
    if (!(data.bind_flags & D3D11_BIND_SHADER_RESOURCE)) return cbv;
    const u64 element = data.structure_stride ? data.structure_stride : 12;
    u64 a = cbv, b = element;
    while (b) {
        const u64 r = a % b;
        a = b;
        b = r;
    }
    return cbv / a * element;
}

// Does nothing while no device is set, which also makes a second call harmless because the data is
// reset at the end. Upload memory is unpinned with the context's current serial, the resource
// retired with that of its last use. The CPU-side arrays are not touched by the GPU and are freed
// at once.
void release_resource_data(ResourceData &data) {
    if (!data.device) return;
    Context &context = data.device->immediate();
    context.lock();
    if (data.dynamic.chunk) UploadRing::unpin(data.dynamic, context.serial());
    if (data.resource) context.retire(data.resource, data.last_use);
    context.unlock();
    free(data.footprints);
    free(data.row_counts);
    free(data.row_bytes);
    data = {};
}

// Subresources count mips first, then array slices: with 10 mip levels, subresource 23 is mip 3 of
// slice 2. A 256x4 texture is 32x1 there, since 4 >> 3 is 0 and each side is held to at least 1.
// The zero test on mip_levels avoids a division by zero.
void subresource_size(const ResourceData &data, u32 subresource, u32 &width, u32 &height, u32 &depth) {
    const u32 mip = data.mip_levels ? subresource % data.mip_levels : 0;
    width = data.width >> mip;
    height = data.height >> mip;
    depth = data.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? data.depth >> mip : 1;
    if (!width) width = 1;
    if (!height) height = 1;
    if (!depth) depth = 1;
}

// Reports the size that was asked for, not the rounded size of the Direct3D 12 buffer. The stride
// is 0 unless the buffer was created as structured.
void Buffer::GetDesc(D3D11_BUFFER_DESC *desc) {
    if (!desc) return;
    *desc = {data.width,      data.usage,      data.bind_flags,
             data.cpu_access, data.misc_flags, data.structure_stride};
}

// MipLevels is the resolved count: a texture requested with 0 reports the length of its full
// chain.
void Texture2D::GetDesc(D3D11_TEXTURE2D_DESC *desc) {
    if (!desc) return;
    *desc = {data.width,  data.height, data.mip_levels, data.array_size, data.format,
             data.sample, data.usage,  data.bind_flags, data.cpu_access, data.misc_flags};
}

void Texture3D::GetDesc(D3D11_TEXTURE3D_DESC *desc) {
    if (!desc) return;
    *desc = {data.width, data.height,     data.depth,      data.mip_levels, data.format,
             data.usage, data.bind_flags, data.cpu_access, data.misc_flags};
}

namespace {

// Usage, CPU access and bind flags that go together, as Direct3D 11 checks them.
bool usage_allowed(D3D11_USAGE usage, UINT cpu, UINT bind, bool has_data) {
    switch (usage) {
    case D3D11_USAGE_DEFAULT:
        return cpu == 0;
    case D3D11_USAGE_IMMUTABLE:
        // Immutable contents cannot be written later, so they have to come with the creation call.
        return cpu == 0 && has_data &&
               !(bind & (D3D11_BIND_STREAM_OUTPUT | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL |
                         D3D11_BIND_UNORDERED_ACCESS));
    case D3D11_USAGE_DYNAMIC:
        return cpu == D3D11_CPU_ACCESS_WRITE &&
               !(bind & (D3D11_BIND_STREAM_OUTPUT | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL |
                         D3D11_BIND_UNORDERED_ACCESS));
    case D3D11_USAGE_STAGING:
        // At least one CPU access flag is required, and no bits beyond read and write are
        // accepted.
        return bind == 0 && cpu != 0 && (cpu & ~(D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)) == 0;
    default:
        return false;
    }
}

ID3D12Resource *create_committed(ID3D12Device *device, D3D12_HEAP_TYPE heap_type,
                                 const D3D12_RESOURCE_DESC &desc, D3D12_RESOURCE_STATES state, HRESULT &hr) {
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = heap_type;
    ID3D12Resource *resource = nullptr;
    DriverCall call;
    hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                         IID_ID3D12Resource, reinterpret_cast<void **>(&resource));
    if (FAILED(hr)) return nullptr;
    return resource;
}

D3D12_RESOURCE_DESC buffer_desc(u64 width, D3D12_RESOURCE_FLAGS flags) {
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = flags;
    return desc;
}

// A staging resource's buffer: readback heap when the CPU reads it, else upload; mapped for good.
HRESULT create_staging_buffer(Device &device, ResourceData &data, u64 size) {
    // Read access decides alone, so a staging resource with both read and write uses the readback
    // heap. Direct3D 12 fixes the initial state by heap type: COPY_DEST for readback, GENERIC_READ
    // for upload. If mapping fails, the resource stays in `data` for the object's release to deal
    // with.
    const bool read = (data.cpu_access & D3D11_CPU_ACCESS_READ) != 0;
    HRESULT hr;
    data.resource =
        create_committed(device.d3d12(), read ? D3D12_HEAP_TYPE_READBACK : D3D12_HEAP_TYPE_UPLOAD,
                         buffer_desc(size, D3D12_RESOURCE_FLAG_NONE),
                         read ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_GENERIC_READ, hr);
    if (!data.resource) return hr;
    data.state = read ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_GENERIC_READ;
    void *cpu = nullptr;
    DriverCall call;
    hr = data.resource->Map(0, nullptr, &cpu);
    data.cpu = static_cast<u8 *>(cpu);
    return hr;
}

// Copies just the meaningful bytes of each row, so the source's last row need not be padded to its
// pitch. For 100 texels of 4 bytes, 400 bytes are copied per row even where the destination pitch
// is 512.
void copy_rows(u8 *dst, u64 dst_pitch, const u8 *src, u64 src_pitch, u64 row_bytes, u32 rows) {
    for (u32 r = 0; r < rows; ++r)
        memcpy(dst + r * dst_pitch, src + r * src_pitch, row_bytes);
}

// Lays `data`'s subresources into CPU memory laid out as the resource's footprints.
void write_subresources(const ResourceData &resource, u8 *base, const D3D11_SUBRESOURCE_DATA *data) {
    // `data` needs one entry per subresource. Row counts come from the footprint query, so for
    // block-compressed formats they count rows of blocks: a 256-texel-high image has 64. Source
    // and destination slices advance by their own pitches, and the depth is that of the mip
    // itself.
    for (u32 s = 0; s < resource.subresource_count; ++s) {
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT &fp = resource.footprints[s];
        const u64 slice = u64(fp.Footprint.RowPitch) * resource.row_counts[s];
        for (u32 z = 0; z < fp.Footprint.Depth; ++z)
            copy_rows(base + fp.Offset + z * slice, fp.Footprint.RowPitch,
                      static_cast<const u8 *>(data[s].pSysMem) + u64(z) * data[s].SysMemSlicePitch,
                      data[s].SysMemPitch, resource.row_bytes[s], resource.row_counts[s]);
    }
}

// Halves the largest side until it reaches 1: 300 goes through 150, 75, 37, 18, 9, 4 and 2 to 1,
// which is 8 steps and so 9 levels. A zero size also gives 1.
u32 full_mip_chain(u32 width, u32 height, u32 depth) {
    u32 largest = width > height ? width : height;
    if (depth > largest) largest = depth;
    u32 levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Fills the per-subresource layout as if all subresources were packed into one buffer from offset
// 0. The arrays belong to `data` even when one allocation fails, and release_resource_data frees
// them.
HRESULT compute_footprints(Device &device, ResourceData &data, const D3D12_RESOURCE_DESC &desc) {
    const u32 n = data.subresource_count;
    data.footprints = static_cast<D3D12_PLACED_SUBRESOURCE_FOOTPRINT *>(
        calloc(n, sizeof(D3D12_PLACED_SUBRESOURCE_FOOTPRINT)));
    data.row_counts = static_cast<u32 *>(calloc(n, sizeof(u32)));
    data.row_bytes = static_cast<u64 *>(calloc(n, sizeof(u64)));
    if (!data.footprints || !data.row_counts || !data.row_bytes) return E_OUTOFMEMORY;
    UINT64 total = 0;
    UINT64 *row_bytes = reinterpret_cast<UINT64 *>(data.row_bytes);
    device.d3d12()->GetCopyableFootprints(&desc, 0, n, 0, data.footprints, data.row_counts, row_bytes,
                                          &total);
    data.total_bytes = total;
    // GetCopyableFootprints returns no error code; a total of all ones is how it reports a
    // description it rejects.
    return total == ~UINT64(0) ? E_INVALIDARG : S_OK;
}

// Last step of creation, reached with the backing resource in place. It takes over the object: the
// caller gets it through `out`, or it is released here. A null `out` drops it even after a
// successful upload and returns S_FALSE.
template <typename Object, typename Interface>
HRESULT finish_creation(Device &device, Object *object, const D3D11_SUBRESOURCE_DATA *data, Interface **out) {
    ResourceData &r = object->data;
    HRESULT hr = S_OK;
    // Default-usage buffers go through upload_initial even without data, passing null; textures
    // without data skip it.
    if (!data && r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER && r.usage == D3D11_USAGE_DEFAULT) {
        hr = device.immediate().upload_initial(r, nullptr);
    } else if (data) {
        // Staging memory is already mapped, so the data is written straight into it. For a buffer
        // that is the requested width, not the rounded allocation, so the caller's memory is not
        // read past its end.
        if (r.usage == D3D11_USAGE_STAGING) {
            if (r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
                memcpy(r.cpu, data->pSysMem, r.width);
            else
                write_subresources(r, r.cpu, data);
        } else {
            hr = device.immediate().upload_initial(r, data);
        }
    }
    if (FAILED(hr) || !out) {
        object->Release();
        return FAILED(hr) ? hr : S_FALSE;
    }
    *out = object;
    return S_OK;
}

// No data at all is valid; a given array must have a non-null pointer for each of its `count`
// entries.
bool initial_data_valid(const D3D11_SUBRESOURCE_DATA *data, u32 count) {
    if (!data) return true;
    for (u32 i = 0; i < count; ++i)
        if (!data[i].pSysMem) return false;
    return true;
}

} // namespace

// Dynamic buffers leave early with no Direct3D 12 resource of their own; the other usages get one
// and end in finish_creation.
HRESULT create_buffer(Device &device, const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                      ID3D11Buffer **out) {
    if (!desc || desc->ByteWidth == 0 || !initial_data_valid(data, 1)) return E_INVALIDARG;
    if (!usage_allowed(desc->Usage, desc->CPUAccessFlags, desc->BindFlags, data != nullptr))
        return E_INVALIDARG;
    // Direct3D 11 does not let a constant buffer carry a second bind flag.
    if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER)
        return E_INVALIDARG;
    const bool structured = (desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
    // A structured buffer must hold whole elements: 96 bytes with a stride of 32 pass, 100 bytes
    // do not. Raw views are excluded because the two kinds cannot be combined.
    if (structured && (desc->StructureByteStride == 0 || desc->ByteWidth % desc->StructureByteStride != 0 ||
                       (desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)))
        return E_INVALIDARG;

    Buffer *buffer = Buffer::create<Buffer>(static_cast<ID3D11Device *>(&device));
    if (!buffer) return E_OUTOFMEMORY;
    ResourceData &r = buffer->data;
    // Set before any step that can fail, since release_resource_data ignores data without a
    // device.
    r.device = &device;
    r.dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    r.usage = desc->Usage;
    r.bind_flags = desc->BindFlags;
    r.cpu_access = desc->CPUAccessFlags;
    r.misc_flags = desc->MiscFlags;
    r.format = DXGI_FORMAT_UNKNOWN;
    // Keeps the requested size. The allocation further down is rounded up, 100 bytes to 256 and
    // 257 to 512, in 64 bits so that a width near 4 GB does not wrap.
    r.width = desc->ByteWidth;
    r.height = r.depth = r.array_size = r.mip_levels = 1;
    r.sample = {1, 0};
    r.structure_stride = structured ? desc->StructureByteStride : 0;
    r.subresource_count = 1;

    HRESULT hr = S_OK;
    if (r.usage == D3D11_USAGE_DYNAMIC) {
        // The data lives in the immediate context's upload memory; a first discard map makes it.
        if (data) {
            Context &context = device.immediate();
            // Allocation, pin and copy happen under one lock, so the upload memory is pinned
            // before another user of the context can get at the ring.
            context.lock();
            if (context.allocate_upload(r.width, dynamic_buffer_alignment(r), r.dynamic)) {
                UploadRing::pin(r.dynamic);
                memcpy(r.dynamic.cpu, data->pSysMem, r.width);
            } else {
                hr = E_OUTOFMEMORY;
            }
            context.unlock();
        }
        if (FAILED(hr)) {
            buffer->Release();
            return hr;
        }
        if (!out) {
            buffer->Release();
            return S_FALSE;
        }
        *out = buffer;
        return S_OK;
    }
    // Constant-buffer views cover multiples of 256 bytes: the buffer is made that large.
    const u64 width = (u64(r.width) + 255) & ~u64(255);
    if (r.usage == D3D11_USAGE_STAGING) {
        hr = create_staging_buffer(device, r, width);
    } else {
        const D3D12_RESOURCE_FLAGS flags = (r.bind_flags & D3D11_BIND_UNORDERED_ACCESS)
                                               ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                               : D3D12_RESOURCE_FLAG_NONE;
        r.resource = create_committed(device.d3d12(), D3D12_HEAP_TYPE_DEFAULT, buffer_desc(width, flags),
                                      D3D12_RESOURCE_STATE_COMMON, hr);
        r.state = D3D12_RESOURCE_STATE_COMMON;
    }
    if (FAILED(hr)) {
        buffer->Release();
        return hr;
    }
    return finish_creation(device, buffer, data, out);
}

namespace {

// The common form of 2D and 3D descriptions, letting both share validation and creation. A 2D
// texture has depth 1, a 3D texture array size 1.
struct TextureRequest {
    D3D11_RESOURCE_DIMENSION dimension;
    u32 width, height, depth, array_size, mip_levels;
    DXGI_FORMAT format;
    DXGI_SAMPLE_DESC sample;
    D3D11_USAGE usage;
    UINT bind, cpu, misc;
};

// Takes the request by reference because it replaces a mip count of 0 with the full chain;
// creation afterwards relies on the resolved value.
HRESULT validate_texture(TextureRequest &t, const D3D11_SUBRESOURCE_DATA *data) {
    const bool is_3d = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    const u32 max_size = is_3d ? 2048 : 16384;
    if (t.width == 0 || t.height == 0 || t.depth == 0 || t.array_size == 0 || t.width > max_size ||
        t.height > max_size || t.depth > max_size || t.array_size > 2048)
        return E_INVALIDARG;
    if (t.format == DXGI_FORMAT_UNKNOWN || format_size(t.format).bytes == 0) return E_INVALIDARG;
    // Depth counts towards the chain for 3D textures only: 1024x512 in 2D gives 11 levels.
    const u32 chain = full_mip_chain(t.width, t.height, is_3d ? t.depth : 1);
    if (t.mip_levels == 0) t.mip_levels = chain;
    if (t.mip_levels > chain) return E_INVALIDARG;
    if (t.sample.Count == 0 || t.sample.Count > 32) return E_INVALIDARG;
    // Multisampled textures have a single mip level and live in default memory.
    if (t.sample.Count > 1 && (t.mip_levels != 1 || t.usage != D3D11_USAGE_DEFAULT)) return E_INVALIDARG;
    // Cube faces are square and come in sixes, so 6 or 12 slices pass and 8 do not.
    if ((t.misc & D3D11_RESOURCE_MISC_TEXTURECUBE) && (is_3d || t.array_size % 6 != 0 || t.width != t.height))
        return E_INVALIDARG;
    if ((t.bind & D3D11_BIND_DEPTH_STENCIL) && (t.bind & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
    if ((t.bind & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER |
                   D3D11_BIND_STREAM_OUTPUT)))
        return E_INVALIDARG;
    // Both flags must be present: mips are produced by sampling one level and rendering into the
    // next.
    if ((t.misc & D3D11_RESOURCE_MISC_GENERATE_MIPS) &&
        (t.bind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) !=
            (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE))
        return E_INVALIDARG;
    if (format_size(t.format).block > 1 &&
        (t.bind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS)))
        return E_INVALIDARG;
    if (!usage_allowed(t.usage, t.cpu, t.bind, data != nullptr)) return E_INVALIDARG;
    // Runs after the mip count is resolved, as it fixes how many data entries are read: 4 slices
    // of 256x256 with a full chain of 9 need 36. A 3D texture has one entry per mip, covering all
    // its depth slices.
    return initial_data_valid(data, t.mip_levels * t.array_size) ? S_OK : E_INVALIDARG;
}

// The request is passed by value, so the mip count resolved by validation stays local to this
// call.
template <typename Object, typename Interface>
HRESULT create_texture(Device &device, TextureRequest t, const D3D11_SUBRESOURCE_DATA *data,
                       Interface **out) {
    HRESULT hr = validate_texture(t, data);
    if (FAILED(hr)) return hr;
    Object *texture = Object::template create<Object>(static_cast<ID3D11Device *>(&device));
    if (!texture) return E_OUTOFMEMORY;
    ResourceData &r = texture->data;
    r.device = &device;
    r.dimension = t.dimension;
    r.usage = t.usage;
    r.bind_flags = t.bind;
    r.cpu_access = t.cpu;
    r.misc_flags = t.misc;
    r.format = t.format;
    r.width = t.width;
    r.height = t.height;
    r.depth = t.depth;
    r.array_size = t.array_size;
    r.mip_levels = t.mip_levels;
    r.sample = t.sample;
    r.subresource_count = t.mip_levels * t.array_size;

    const bool is_3d = t.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = is_3d ? D3D12_RESOURCE_DIMENSION_TEXTURE3D : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = t.width;
    desc.Height = t.height;
    // The narrowing loses nothing: validation holds both depth and array size to 2048.
    desc.DepthOrArraySize = UINT16(is_3d ? t.depth : t.array_size);
    desc.MipLevels = UINT16(t.mip_levels);
    desc.Format = t.format;
    desc.SampleDesc = t.sample;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    if (t.bind & D3D11_BIND_RENDER_TARGET) desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (t.bind & D3D11_BIND_DEPTH_STENCIL) {
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
        // A depth texture that is not bound as a shader resource says so; Direct3D 12 accepts this
        // flag only together with the depth-stencil one.
        if (!(t.bind & D3D11_BIND_SHADER_RESOURCE)) desc.Flags |= D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE;
    }
    if (t.bind & D3D11_BIND_UNORDERED_ACCESS) desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;

    // Staging textures need footprints to size and address their buffer. Dynamic ones record them
    // too, though their resource is a real texture in the default heap.
    if (t.usage == D3D11_USAGE_STAGING || t.usage == D3D11_USAGE_DYNAMIC) {
        D3D12_RESOURCE_DESC plain = desc;
        plain.Flags = D3D12_RESOURCE_FLAG_NONE;
        hr = compute_footprints(device, r, plain);
    }
    if (SUCCEEDED(hr)) {
        if (t.usage == D3D11_USAGE_STAGING) {
            // A staging texture has no Direct3D 12 texture behind it; its subresources lie in this
            // one buffer at their footprint offsets.
            hr = create_staging_buffer(device, r, r.total_bytes);
        } else {
            r.resource = create_committed(device.d3d12(), D3D12_HEAP_TYPE_DEFAULT, desc,
                                          D3D12_RESOURCE_STATE_COMMON, hr);
            r.state = D3D12_RESOURCE_STATE_COMMON;
        }
    }
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    return finish_creation(device, texture, data, out);
}

} // namespace

HRESULT create_texture_2d(Device &device, const D3D11_TEXTURE2D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *data, ID3D11Texture2D **out) {
    if (!desc) return E_INVALIDARG;
    const TextureRequest t = {D3D11_RESOURCE_DIMENSION_TEXTURE2D,
                              desc->Width,
                              desc->Height,
                              1,
                              desc->ArraySize,
                              desc->MipLevels,
                              desc->Format,
                              desc->SampleDesc,
                              desc->Usage,
                              desc->BindFlags,
                              desc->CPUAccessFlags,
                              desc->MiscFlags};
    return create_texture<Texture2D>(device, t, data, out);
}

// Direct3D 11 has no multisampled or arrayed 3D textures, so the sample count and array size are
// fixed at 1.
HRESULT create_texture_3d(Device &device, const D3D11_TEXTURE3D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *data, ID3D11Texture3D **out) {
    if (!desc) return E_INVALIDARG;
    const TextureRequest t = {D3D11_RESOURCE_DIMENSION_TEXTURE3D,
                              desc->Width,
                              desc->Height,
                              desc->Depth,
                              1,
                              desc->MipLevels,
                              desc->Format,
                              {1, 0},
                              desc->Usage,
                              desc->BindFlags,
                              desc->CPUAccessFlags,
                              desc->MiscFlags};
    if (desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) return E_INVALIDARG;
    return create_texture<Texture3D>(device, t, data, out);
}

} // namespace tarrowen::d3d11
