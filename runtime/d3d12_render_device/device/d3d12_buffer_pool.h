#pragma once

#include "d3d12_render_device/device/d3d12_resource.h"
#include "d3d12_render_device/range_allocator.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class D3D12RenderDevice;

// Vertex, index and raw buffers as ranges of large committed buffers (pages) of one kind.
class D3D12BufferPool final : public RangePageProvider {
public:
    struct Config {
        u32 page_size; // bytes; a larger request gets a page of its own size
        u32 alignment; // bytes per unit
        u32 initial_state;
        D3D12_HEAP_TYPE heap_type;
    };
    struct Page {
        d3d12_resource *resource;
        u32 units;
        u8 *mapped; // upload pools only
    };

    D3D12BufferPool(const char *name, Allocator &allocator, D3D12RenderDevice &device, const Config &config);
    ~D3D12BufferPool() override;

    // `size` in bytes.
    void allocate(Range &out, u32 size) override;
    void free(const Range &range) override;
    u32 add_page(u32 units) override;
    // Waits for the GPU first: the page may still be read.
    bool release_page(u32 page) override;
    u32 page_units(u32 page) override { return pages[page].units; }

    u64 byte_offset(const Range &r) const { return u64(r.offset) * config.alignment; }
    u64 gpu_address(const Range &r) const {
        return pages[r.page].resource->resource->GetGPUVirtualAddress() + byte_offset(r);
    }
    // "name_page", the name a page's buffer carries.
    const char *page_name(u32 page) const;

    Allocator *allocator;
    D3D12RenderDevice *device;
    Config config;
    RangeAllocator *ranges;
    Mutex lock;
    Array<Page> pages;
    Array<u32> spare_pages;
    DynamicString name;
};

} // namespace tarrowen
