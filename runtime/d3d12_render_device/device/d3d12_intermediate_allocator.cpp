/*
 * Creates one mapped upload buffer per request and recycles the slot numbers, not the buffers. A
 * user acquires a slot, writes through its address, stamps it with a value from next_fence_value
 * and has the queue signal that value on the fence. release_completed then frees the buffers the
 * GPU has finished with. The mutex guards the slot arrays, while the fence counter is atomic and
 * needs no lock.
 */
#include "d3d12_render_device/device/d3d12_intermediate_allocator.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/d3d12_names.h"

namespace tarrowen {

D3D12IntermediateAllocator::D3D12IntermediateAllocator(ID3D12Device *d, Allocator &a)
    : Allocator("d3d12_intermediate_resource_allocator", 1), backing(&a), device(d), slots(a),
      fence_values(a), free_slots(a) {
    aftermath::ensure(u32(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&fence)));
}

// Buffers are released whatever their stamps say, so the GPU must have finished with them before
// this runs.
D3D12IntermediateAllocator::~D3D12IntermediateAllocator() {
    if (fence) fence->Release();
    for (Slot &s : slots)
        if (s.buffer) {
            s.buffer->Unmap(0, nullptr);
            s.buffer->Release();
        }
}

u32 D3D12IntermediateAllocator::acquire_slot(u64 size) {
    ScopedLock l(mutex);
    u32 index;
    if (free_slots.size()) {
        index = free_slots.back();
        free_slots.pop_back();
    } else {
        index = slots.size();
        slots.push_back({nullptr, nullptr});
        // slots and fence_values share one index and must grow together.
        fence_values.push_back(UNSTAMPED);
    }
    Slot &s = slots[index];
    if (s.buffer) {
        s.buffer->Unmap(0, nullptr);
        s.buffer->Release();
        s.buffer = nullptr;
    }
    D3D12_HEAP_PROPERTIES heap = {D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                  D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // D3D12 requires buffers on an upload heap to be created in GENERIC_READ, and they stay in
    // that state.
    aftermath::ensure(u32(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                          D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                          IID_ID3D12Resource, (void **)&s.buffer)));
    void *p = nullptr;
    aftermath::ensure(u32(s.buffer->Map(0, nullptr, &p)));
    s.address = static_cast<u8 *>(p);
    // Residency priorities need the newer device interface, which this driver does not offer.
    ID3D12Device1 *device1 = nullptr;
    if (SUCCEEDED(device->QueryInterface(IID_ID3D12Device1, (void **)&device1))) {
        ID3D12Pageable *pageable = s.buffer;
        D3D12_RESIDENCY_PRIORITY priority = D3D12_RESIDENCY_PRIORITY_NORMAL;
        device1->SetResidencyPriority(1, &pageable, &priority);
        device1->Release();
    }
    return index;
}

void D3D12IntermediateAllocator::stamp(u32 slot, u64 value) {
    ScopedLock l(mutex);
    fence_values[slot] = value;
}

// Returns a copy, because a reference into slots could dangle once another thread's acquire_slot
// grows the array.
D3D12IntermediateAllocator::Slot D3D12IntermediateAllocator::slot(u32 index) {
    ScopedLock l(mutex);
    return slots[index];
}

MemoryBlock D3D12IntermediateAllocator::allocate(u64 size, u32) {
    const u32 slot = acquire_slot(size);
    // acquire_slot has already dropped the mutex, so it is taken again for the read: slots may be
    // moving on another thread.
    ScopedLock l(mutex);
    return {slots[slot].address, size};
}

u64 D3D12IntermediateAllocator::total_size() {
    ScopedLock l(mutex);
    u64 total = 0;
    for (Slot &s : slots)
        if (s.buffer) total += s.buffer->GetDesc().Width;
    return total;
}

void D3D12IntermediateAllocator::release_completed() {
    ScopedLock l(mutex);
    const u64 completed = fence->GetCompletedValue();
    // A removed device reports all ones, which equals UNSTAMPED; going on would free every slot,
    // even those not yet submitted.
    if (completed == ~u64(0)) aftermath::ensure(HRESULT_DXGI_ERROR_DEVICE_REMOVED);
    for (u32 i = 0; i < slots.size(); ++i) {
        // With 5 completed, a stamp of 5 is freed and one of 6 is kept. UNSTAMPED exceeds any
        // normal fence value, so a slot still being filled is kept too.
        if (fence_values[i] > completed) continue;
        Slot &s = slots[i];
        if (s.buffer) {
            s.buffer->Unmap(0, nullptr);
            s.buffer->Release();
        }
        s = {nullptr, nullptr};
        // Without this reset the old stamp would pass the test again next time and put the slot on
        // the free list twice.
        fence_values[i] = UNSTAMPED;
        free_slots.push_back(i);
    }
}

} // namespace tarrowen
