#pragma once

#include "d3d12/d3d12.h"
#include "d3d12_render_device/range_allocator.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

// Heaps for placed textures (neither buffers nor render or depth targets), carved in 64 KiB units.
class D3D12HeapPool final : public RangePageProvider {
public:
    enum : u32 { UNIT = 65536, HEAP_FLAGS = 0x44 };

    // Pages of `page_mib` MiB.
    D3D12HeapPool(Allocator &allocator, ID3D12Device *device, u32 page_mib);
    ~D3D12HeapPool() override;

    // `size` in bytes; placed-resource sizes are multiples of the unit.
    void allocate(Range &out, u32 size) override;
    void free(const Range &range) override;
    u32 add_page(u32 count) override;
    bool release_page(u32 page) override;
    u32 page_units(u32) override { return page_size / UNIT; }

    // The heap and byte offset a range is placed at.
    ID3D12Heap *heap(const Range &r) const { return pages[r.page]; }
    u64 byte_offset(const Range &r) const { return u64(r.offset) * UNIT; }

    Allocator *allocator;
    ID3D12Device *device;
    u32 page_size;
    D3D12_HEAP_PROPERTIES properties;
    RangeAllocator *ranges;
    Array<ID3D12Heap *> pages;
    Array<u32> spare_pages;
    Mutex lock;
};

} // namespace tarrowen
