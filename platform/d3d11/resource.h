#pragma once

#include "d3d11/child.h"
#include "d3d11/upload_ring.h"

namespace tarrowen::d3d11 {

class Device;

// What every buffer and texture keeps: its Direct3D 11 description and the Direct3D 12 objects
// behind it.
// - DEFAULT and IMMUTABLE: a default-heap resource, transitioned as the context uses it.
// - DYNAMIC buffers: no resource of their own; their data is the current upload allocation, made
//   fresh by each WRITE_DISCARD map (earlier submissions keep reading the old one).
// - DYNAMIC textures: a default-heap texture; a map hands out upload memory laid out as
//   `footprints`, copied into the texture at Unmap.
// - STAGING: a buffer in the readback heap (CPU read access) or the upload heap, persistently
//   mapped at `cpu`; a texture's subresources lie in it as `footprints` describe.
struct ResourceData {
    Device *device;
    D3D11_RESOURCE_DIMENSION dimension;
    D3D11_USAGE usage;
    UINT bind_flags;
    UINT cpu_access;
    UINT misc_flags;
    DXGI_FORMAT format;
    u32 width; // buffers: the byte width
    u32 height;
    u32 depth;
    u32 array_size;
    u32 mip_levels;
    DXGI_SAMPLE_DESC sample;
    u32 structure_stride;

    ID3D12Resource *resource;
    D3D12_RESOURCE_STATES state;
    // The last submission of the immediate context that used the resource (its serial).
    u64 last_use;

    u32 subresource_count;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT *footprints;
    u32 *row_counts;
    u64 *row_bytes;
    u64 total_bytes;
    u8 *cpu;

    UploadAllocation dynamic;
    bool mapped;
    u32 mapped_subresource;
};

// The data of one of the layer's resources.
ResourceData *resource_data(ID3D11Resource *resource);

// Where a dynamic buffer's data may start in upload memory: a constant-buffer view needs a
// multiple of 256 bytes, and a shader-resource view starts a whole number of elements into the
// upload buffer, so the place is a multiple of the structure stride too (of 768 for typed views,
// which every format's element size divides).
u64 dynamic_buffer_alignment(const ResourceData &data);

template <typename I> class ResourceObject : public Child<I> {
public:
    explicit ResourceObject(ID3D11Device *device) : Child<I>(device) {}
    ~ResourceObject() override;

    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION *dimension) override {
        if (dimension) *dimension = data.dimension;
    }

    ResourceData data = {};
};

void release_resource_data(ResourceData &data);

template <typename I> ResourceObject<I>::~ResourceObject() {
    release_resource_data(data);
}

class Buffer final : public ResourceObject<ID3D11Buffer> {
public:
    using ResourceObject::ResourceObject;
    void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC *desc) override;

private:
    bool answers(REFIID iid) const override {
        return is(iid, IID_ID3D11Resource) || is(iid, IID_ID3D11Buffer);
    }
};

class Texture2D final : public ResourceObject<ID3D11Texture2D> {
public:
    using ResourceObject::ResourceObject;
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC *desc) override;

private:
    bool answers(REFIID iid) const override {
        return is(iid, IID_ID3D11Resource) || is(iid, IID_ID3D11Texture2D);
    }
};

class Texture3D final : public ResourceObject<ID3D11Texture3D> {
public:
    using ResourceObject::ResourceObject;
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE3D_DESC *desc) override;

private:
    bool answers(REFIID iid) const override {
        return is(iid, IID_ID3D11Resource) || is(iid, IID_ID3D11Texture3D);
    }
};

HRESULT create_buffer(Device &device, const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                      ID3D11Buffer **out);
HRESULT create_texture_2d(Device &device, const D3D11_TEXTURE2D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *data, ID3D11Texture2D **out);
HRESULT create_texture_3d(Device &device, const D3D11_TEXTURE3D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *data, ID3D11Texture3D **out);

// The width, height and depth of a texture's subresource.
void subresource_size(const ResourceData &data, u32 subresource, u32 &width, u32 &height, u32 &depth);

} // namespace tarrowen::d3d11
