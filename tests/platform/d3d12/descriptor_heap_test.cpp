#include "d3d12_test_device.h"

#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {
namespace {

using DescriptorHeapTest = D3D12Test;

// How many pages of [start, start + bytes) are resident.
size_t resident_pages(uintptr_t start, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = start & ~uintptr_t(page - 1);
    std::vector<unsigned char> in((start + bytes - first + page - 1) / page);
    if (mincore(reinterpret_cast<void *>(first), start + bytes - first, in.data()) != 0) return ~size_t(0);
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

// A shader-visible heap the size of a recording thread's takes memory only where descriptors are
// written, and reads as null descriptors elsewhere.
TEST_F(DescriptorHeapTest, a_heap_takes_memory_only_for_the_descriptors_written) {
    const D3D12_DESCRIPTOR_HEAP_DESC desc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 0x80030,
                                             D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ID3D12DescriptorHeap *heap = nullptr;
    ASSERT_EQ(d3d12::create_descriptor_heap(device, desc, &heap), S_OK);
    const uintptr_t start = heap->GetCPUDescriptorHandleForHeapStart().ptr;
    const u32 increment = device->GetDescriptorHandleIncrementSize(desc.Type);
    const size_t bytes = size_t(desc.NumDescriptors) * increment;
    EXPECT_LE(resident_pages(start, bytes), 2u); // the partial pages at either end

    D3D12_CONSTANT_BUFFER_VIEW_DESC view = {0, 256};
    device->CreateConstantBufferView(&view, {start + 0x40018 * increment});
    EXPECT_LE(resident_pages(start, bytes), 4u);
    // An untouched descriptor copies as a null one, as it did before the pages were given back.
    const std::vector<unsigned char> zero(increment);
    EXPECT_EQ(memcmp(reinterpret_cast<const void *>(start + 0x100 * increment), zero.data(), increment), 0);
    device->CopyDescriptorsSimple(1, {start + 0x101 * increment}, {start + 0x100 * increment}, desc.Type);
    heap->Release();
}

} // namespace
} // namespace tarrowen::test
