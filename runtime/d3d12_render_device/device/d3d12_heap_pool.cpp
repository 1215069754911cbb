/*
 * Suballocates memory for placed textures from large default-heap pages, counted in 64 KiB units.
 * The RangeAllocator decides where a range goes and asks this pool to add or release whole
 * ID3D12Heap pages. Page numbers stay fixed for as long as ranges refer to them, so a released
 * page leaves an empty slot that a later page fills.
 */
#include "d3d12_render_device/device/d3d12_heap_pool.h"

#include "d3d12_render_device/d3d12_debug.h"

namespace tarrowen {

// The shifted size is held in 32 bits, so page_mib must be below 4096.
D3D12HeapPool::D3D12HeapPool(Allocator &a, ID3D12Device *d, u32 page_mib)
    : allocator(&a), device(d),
      page_size(page_mib << 20), properties{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                            D3D12_MEMORY_POOL_UNKNOWN, 1, 1},
      ranges(make_new<RangeAllocator>(a, *this, a)), pages(a), spare_pages(a) {}

D3D12HeapPool::~D3D12HeapPool() {
    make_delete(*allocator, ranges);
    for (ID3D12Heap *h : pages)
        if (h) h->Release();
}

void D3D12HeapPool::allocate(Range &out, u32 size) {
    // 196608 bytes become 3 units, and a size below one unit still takes a whole one.
    const u32 units = size / UNIT ? size / UNIT : 1;
    ScopedLock l(lock);
    ranges->allocate(out, units);
}

void D3D12HeapPool::free(const Range &r) {
    ScopedLock l(lock);
    ranges->free(r);
}

u32 D3D12HeapPool::add_page(u32) {
    D3D12_HEAP_DESC desc = {page_size, properties, UNIT, D3D12_HEAP_FLAGS(HEAP_FLAGS)};
    ID3D12Heap *heap = nullptr;
    aftermath::ensure(u32(device->CreateHeap(&desc, IID_ID3D12Heap, (void **)&heap)));
    // With three pages and page 1 released, the next heap goes into slot 1 and not into a new slot
    // 3.
    if (spare_pages.size()) {
        const u32 slot = spare_pages.back();
        spare_pages.pop_back();
        pages[slot] = heap;
        return slot;
    }
    pages.push_back(heap);
    return pages.size() - 1;
}

bool D3D12HeapPool::release_page(u32 page) {
    if (pages[page]) pages[page]->Release();
    // The null stops the destructor from releasing the heap again; erasing the element instead
    // would renumber the later pages.
    pages[page] = nullptr;
    spare_pages.push_back(page);
    return true;
}

} // namespace tarrowen
