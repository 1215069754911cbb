#include "d3d12/d3d12.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tarrowen::d3d12 {

HRESULT create_descriptor_heap(ID3D12Device *device, const D3D12_DESCRIPTOR_HEAP_DESC &desc,
                               ID3D12DescriptorHeap **heap) {
    const HRESULT hr = device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, (void **)heap);
    if (FAILED(hr)) return hr;
    // vkd3d has just zero-filled the descriptors, which lie in host memory from the CPU handle
    // on. Whole pages given back read as zeros again, so only pages written later stay resident.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (*heap)->GetCPUDescriptorHandleForHeapStart().ptr;
    const uintptr_t end =
        start + size_t(desc.NumDescriptors) * device->GetDescriptorHandleIncrementSize(desc.Type);
    const uintptr_t first = (start + page - 1) & ~uintptr_t(page - 1), last = end & ~uintptr_t(page - 1);
    if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
    return hr;
}

} // namespace tarrowen::d3d12
