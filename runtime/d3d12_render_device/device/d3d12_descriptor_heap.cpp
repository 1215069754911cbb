/*
 * Hands out ranges of descriptors from pages of equal size, each page one ID3D12DescriptorHeap.
 * The RangeAllocator does the bookkeeping and calls back into add_page when it needs another page.
 * A range's page number then indexes pages, cpu_starts and gpu_starts, which must grow together.
 * The lock is used only when thread_safe is set; otherwise the caller must serialise allocate and
 * free.
 */
#include "d3d12_render_device/device/d3d12_descriptor_heap.h"

#include "d3d12_render_device/d3d12_debug.h"

namespace tarrowen {

// Members are built in declaration order, so ranges receives *this before pages and the start
// arrays exist; nothing may ask for a page until construction is done.
D3D12DescriptorHeap::D3D12DescriptorHeap(Allocator &a, ID3D12Device *d, const Config &c, bool safe)
    : allocator(&a), device(d), descriptors_per_page(c.descriptors_per_page), type(c.type), flags(c.flags),
      increment(d->GetDescriptorHandleIncrementSize(c.type)), ranges(make_new<RangeAllocator>(a, *this, a)),
      pages(a), cpu_starts(a), gpu_starts(a), thread_safe(safe) {}

D3D12DescriptorHeap::~D3D12DescriptorHeap() {
    make_delete(*allocator, ranges);
    for (ID3D12DescriptorHeap *h : pages)
        if (h) h->Release();
}

void D3D12DescriptorHeap::allocate(Range &out, u32 count) {
    if (thread_safe) lock.lock();
    in_use += count;
    ranges->allocate(out, count);
    if (thread_safe) lock.unlock();
}

void D3D12DescriptorHeap::free(const Range &r) {
    if (r.empty()) return;
    if (thread_safe) lock.lock();
    in_use -= r.size;
    ranges->free(r);
    if (thread_safe) lock.unlock();
}

u32 D3D12DescriptorHeap::add_page(u32) {
    // page_units reports descriptors_per_page, so the extra descriptor at the end never falls
    // inside a range.
    D3D12_DESCRIPTOR_HEAP_DESC desc = {type, descriptors_per_page + 1, flags, 0};
    ID3D12DescriptorHeap *heap = nullptr;
    aftermath::ensure(u32(device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, (void **)&heap)));
    pages.push_back(heap);
    cpu_starts.push_back(heap->GetCPUDescriptorHandleForHeapStart().ptr);
    // Only shader-visible heaps have GPU handles; the 0 stored for others keeps the three arrays
    // aligned by page index.
    gpu_starts.push_back(flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE
                             ? heap->GetGPUDescriptorHandleForHeapStart().ptr
                             : 0);
    return pages.size() - 1;
}

} // namespace tarrowen
