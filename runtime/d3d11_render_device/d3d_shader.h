#pragma once

#include "d3d11_render_device/d3d_resource.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class D3DRenderContext;
class D3DRenderDevice;

// The record of a constant buffer (render resource type 4).
struct D3DConstantBuffer {
    D3DResource *resource = nullptr;
    u8 valid = 0;
    u32 size = 0;
};

// Makes, refills and releases constant buffers: dynamic, CPU-written, refilled whole through a
// discard map. Holders come from this allocator.
class D3DConstantBufferManager : public ChildAllocator {
public:
    D3DConstantBufferManager(D3DRenderDevice &device, Allocator &backing);

    // A buffer of exactly `size` bytes (no rounding to 16: the layer rounds behind). A failed
    // creation leaves the holder empty; callers do not check the result.
    HRESULT create_cbuffer(D3DConstantBuffer &record, u32 size);
    void destroy_cbuffer(D3DConstantBuffer &record);
    // Copies the record's size in bytes from `source`; a failed map is fatal.
    void update_cbuffer(D3DRenderContext &context, D3DConstantBuffer &record, const void *source);

    D3DRenderDevice &device;
};

} // namespace tarrowen
