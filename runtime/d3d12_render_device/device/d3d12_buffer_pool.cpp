/*
 * Hands out ranges of Direct3D 12 buffers, where each buffer is a page measured in units of
 * config.alignment bytes. allocate and free hold the pool's lock around the range allocator, while
 * add_page and release_page create and destroy the buffers and take no lock themselves. Slots of
 * released pages are remembered in spare_pages, so the indices of the other pages do not shift.
 */
#include "d3d12_render_device/device/d3d12_buffer_pool.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>

namespace tarrowen {

D3D12BufferPool::D3D12BufferPool(const char *n, Allocator &a, D3D12RenderDevice &d, const Config &c)
    : allocator(&a), device(&d), config(c), ranges(make_new<RangeAllocator>(a, *this, a)), pages(a),
      spare_pages(a), name(a) {
    name = n;
}

D3D12BufferPool::~D3D12BufferPool() {
    make_delete(*allocator, ranges);
    for (Page &p : pages) {
        // A slot emptied by release_page has no resource left to release.
        if (!p.resource) continue;
        if (p.mapped) p.resource->resource->Unmap(0, nullptr);
        p.resource->resource->Release();
        make_delete(*allocator, p.resource);
    }
}

const char *D3D12BufferPool::page_name(u32 page) const {
    return temp_printf("%s_%d", name.c_str(), int(page));
}

void D3D12BufferPool::allocate(Range &out, u32 size) {
    ScopedLock l(lock);
    // Rounds up to whole units: at an alignment of 256, 100 bytes take 1 unit and 257 take 2.
    ranges->allocate(out, (size + config.alignment - 1) / config.alignment);
}

void D3D12BufferPool::free(const Range &r) {
    if (r.empty()) return;
    ScopedLock l(lock);
    ranges->free(r);
}

u32 D3D12BufferPool::add_page(u32 units) {
    const u64 wanted = u64(config.alignment) * units;
    // A request larger than the usual page gets a page of its own size. With alignment 256 and a
    // page size of 1 MiB, 10 units give a page of 4096 units, and 5000 units give one of exactly
    // 5000.
    const u64 bytes = wanted > config.page_size ? wanted : config.page_size;
    D3D12_HEAP_PROPERTIES heap = heap_properties(config.heap_type);
    D3D12_RESOURCE_DESC desc = buffer_description(bytes);
    desc.Alignment = 65536;
    ID3D12Resource *buffer = nullptr;
    ID3D12Device *d3d = device->device;
    aftermath::ensure(u32(d3d->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                       D3D12_RESOURCE_STATES(config.initial_state), nullptr,
                                                       IID_ID3D12Resource, (void **)&buffer)));
    Page page = {make_new<d3d12_resource>(*allocator), u32((bytes + config.alignment - 1) / config.alignment),
                 nullptr};
    page.resource->init(buffer, config.initial_state, 1);
    // Upload pages stay mapped for as long as they live, so writers can use the pointer without
    // mapping again.
    if (config.heap_type == D3D12_HEAP_TYPE_UPLOAD) {
        void *p = nullptr;
        aftermath::ensure(u32(buffer->Map(0, nullptr, &p)));
        page.mapped = static_cast<u8 *>(p);
    } else {
        ID3D12Device1 *device1 = nullptr;
        // Residency priorities need ID3D12Device1; where it is not available the page keeps the
        // default priority.
        if (SUCCEEDED(d3d->QueryInterface(IID_ID3D12Device1, (void **)&device1))) {
            ID3D12Pageable *pageable = buffer;
            D3D12_RESIDENCY_PRIORITY priority = D3D12_RESIDENCY_PRIORITY(0xA0010000);
            device1->SetResidencyPriority(1, &pageable, &priority);
            device1->Release();
        }
    }
    u32 index;
    if (spare_pages.size()) {
        index = spare_pages.back();
        spare_pages.pop_back();
        pages[index] = page;
    } else {
        index = pages.size();
        pages.push_back(page);
    }
    if (aftermath::markers_on())
        aftermath::register_debug_name(buffer->GetGPUVirtualAddress(), page_name(index));
    return index;
}

bool D3D12BufferPool::release_page(u32 index) {
    Page &p = pages[index];
    // A batch still holds a copy into it: the page stays, free, until it is used again.
    if (std::atomic_ref<u32>(p.resource->staged_copies).load()) return false;
    // Direct3D 12 does not keep a buffer alive for commands in flight, so the GPU must be done
    // before the release.
    device->wait_for_gpu_idle();
    if (p.mapped) p.resource->resource->Unmap(0, nullptr);
    p.resource->resource->Release();
    make_delete(*allocator, p.resource);
    // The null resource marks the slot as empty for the destructor until add_page fills it again.
    p = {nullptr, 0, nullptr};
    spare_pages.push_back(index);
    return true;
}

} // namespace tarrowen
