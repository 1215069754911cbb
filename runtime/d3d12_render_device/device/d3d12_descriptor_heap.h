#pragma once

#include "d3d12/d3d12.h"
#include "d3d12_render_device/range_allocator.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

// Descriptors that shaders do not see directly (views and samplers of long-lived resources), in
// pages of a fixed size. Pages live until the heap goes; each holds one descriptor more than it
// hands out.
class D3D12DescriptorHeap final : public RangePageProvider {
public:
    struct Config {
        u32 descriptors_per_page;
        D3D12_DESCRIPTOR_HEAP_TYPE type;
        D3D12_DESCRIPTOR_HEAP_FLAGS flags;
    };

    D3D12DescriptorHeap(Allocator &allocator, ID3D12Device *device, const Config &config, bool thread_safe);
    ~D3D12DescriptorHeap() override;

    // Count must not exceed the descriptors per page.
    void allocate(Range &out, u32 count) override;
    void free(const Range &range) override;
    u32 add_page(u32 count) override;
    // Descriptor pages live as long as the heap.
    bool release_page(u32) override { return false; }
    u32 page_units(u32) override { return descriptors_per_page; }

    D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle(const Range &r, u32 i = 0) const {
        return {SIZE_T(cpu_starts[r.page] + u64(r.offset + i) * increment)};
    }

    Allocator *allocator;
    ID3D12Device *device;
    u32 descriptors_per_page;
    D3D12_DESCRIPTOR_HEAP_TYPE type;
    D3D12_DESCRIPTOR_HEAP_FLAGS flags;
    u32 in_use = 0;
    u32 increment;
    RangeAllocator *ranges;
    Array<ID3D12DescriptorHeap *> pages;
    Array<u64> cpu_starts;
    Array<u64> gpu_starts;
    bool thread_safe;
    Mutex lock;
};

} // namespace tarrowen
