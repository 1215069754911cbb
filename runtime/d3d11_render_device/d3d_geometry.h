#pragma once

#include "d3d11_render_device/d3d_resource.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class D3DRenderContext;
class D3DRenderDevice;

// The record of a vertex buffer (type 5). CPU-side buffers have no GPU buffer: the record points
// at the caller's memory.
struct D3DVertexBuffer {
    D3DResource *resource = nullptr;
    const void *cpu_data = nullptr;
    u32 stride = 0;
    u32 count = 0;
    u8 cpu_side = 0;
    u8 valid = 0;
};

// The record of an index buffer (type 6); format 42 (R32_UINT) or 57 (R16_UINT).
struct D3DIndexBuffer {
    D3DResource *resource = nullptr;
    const void *cpu_data = nullptr;
    u32 format = 0;
    u32 count = 0;
    u8 cpu_side = 0;
    u8 valid = 0;
};

// The record of a raw buffer (type 7) and its typed view.
struct D3DRawBuffer {
    D3DResource *resource = nullptr;
    ComHolder<ID3D11ShaderResourceView> view;
    u32 capacity = 0;
    u8 valid = 0;
};

// Turns vertex, index and raw buffer descriptions into buffers and rewrites them. Render thread;
// holders come from this allocator.
class D3DGeometryCreator : public ChildAllocator {
public:
    D3DGeometryCreator(D3DRenderDevice &device, Allocator &backing);

    void create_vertex_buffer(D3DVertexBuffer &record, const VertexBufferDescription &d, const void *data);
    void update_vertex_buffer(D3DVertexBuffer &record, const VertexBufferDescription &d, const void *data);
    void create_index_buffer(D3DIndexBuffer &record, const IndexBufferDescription &d, const void *data);
    void update_index_buffer(D3DIndexBuffer &record, const IndexBufferDescription &d, const void *data);
    void create_raw_buffer(D3DRawBuffer &record, const RawBufferDescription &d, const void *data);
    void update_raw_buffer(D3DRawBuffer &record, const RawBufferDescription &d, const void *data);
    // Rewrites the first `size` bytes of a buffer in place, or makes it again (DEFAULT, `bind`)
    // when it holds fewer than that.
    void refill(D3DResource *&resource, u32 current, u32 size, u32 bind, const void *data,
                const char *current_label, const char *size_label);
    // Destroys the record's holder (not for CPU-side records) and clears its valid flag.
    void destroy(D3DResource *&resource);

    D3DRenderDevice &device;
};

// Per-frame geometry a render context appends to: writes go at the end with NO_OVERWRITE maps,
// the first of a frame (position 0) and the first after growing discard.
struct D3DDynamicBuffer {
    D3DDynamicBuffer(D3DRenderContext &owner, u32 bind) : owner(owner), bind_flags(bind) {}
    ~D3DDynamicBuffer() { buffer.reset(); }
    D3DDynamicBuffer(const D3DDynamicBuffer &) = delete;
    D3DDynamicBuffer &operator=(const D3DDynamicBuffer &) = delete;

    // Appends `count` elements of `stride` bytes; the index of the first one.
    u32 write(const void *data, u32 stride, u32 count, bool report_failure);

    D3DRenderContext &owner;
    u32 bind_flags;
    ComHolder<ID3D11Buffer> buffer;
    u32 capacity = 0;
    u32 position = 0; // bytes
};

struct D3DVertexBlock {
    const void *data;
    u32 stride;
    u32 count;
};
struct D3DIndexBlock {
    const void *data;
    u32 format; // 57: 16-bit, else 32-bit
    u32 count;
};

struct D3DDynamicVertexBuffer : D3DDynamicBuffer {
    explicit D3DDynamicVertexBuffer(D3DRenderContext &owner)
        : D3DDynamicBuffer(owner, D3D11_BIND_VERTEX_BUFFER) {}
    u32 write_vertices(const D3DVertexBlock &block) {
        return write(block.data, block.stride, block.count, true);
    }
};

struct D3DDynamicIndexBuffer : D3DDynamicBuffer {
    explicit D3DDynamicIndexBuffer(D3DRenderContext &owner)
        : D3DDynamicBuffer(owner, D3D11_BIND_INDEX_BUFFER) {}
    // A failed growth is ignored: nothing is written then.
    u32 write_indices(const D3DIndexBlock &block) {
        return write(block.data, block.format == DXGI_FORMAT_R16_UINT ? 2 : 4, block.count, false);
    }
};

} // namespace tarrowen
