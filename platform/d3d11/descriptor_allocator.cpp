/*
 * Each heap keeps a stack of its free slot numbers: allocate pops one and turns it into an
 * address, and free finds the heap by address range and pushes the number back. init must run
 * first, since it supplies the device and the distance between slots. Heaps stay until release,
 * which does not take the lock and so must not overlap other calls.
 */
#include "d3d11/descriptor_allocator.h"

#include "d3d11/driver_call.h"

#include <cstdlib>

namespace tarrowen::d3d11 {

void DescriptorAllocator::init(ID3D12Device *device, D3D12_DESCRIPTOR_HEAP_TYPE type) {
    _device = device;
    _type = type;
    _increment = device->GetDescriptorHandleIncrementSize(type);
}

void DescriptorAllocator::release() {
    for (u32 i = 0; i < _heap_count; ++i)
        _heaps[i].heap->Release();
    ::free(_heaps);
    _heaps = nullptr;
    _heap_count = 0;
}

bool DescriptorAllocator::allocate(D3D12_CPU_DESCRIPTOR_HANDLE &handle) {
    pthread_mutex_lock(&_lock);
    Heap *found = nullptr;
    for (u32 i = 0; i < _heap_count && !found; ++i)
        if (_heaps[i].free_count) found = &_heaps[i];
    if (!found) {
        // A failed realloc leaves the old array valid, so _heaps is replaced only on success.
        Heap *grown = static_cast<Heap *>(realloc(_heaps, (_heap_count + 1) * sizeof(Heap)));
        if (grown) _heaps = grown;
        D3D12_DESCRIPTOR_HEAP_DESC desc = {_type, PER_HEAP, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ID3D12DescriptorHeap *heap = nullptr;
        {
            DriverCall call;
            if (grown && FAILED(_device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap,
                                                              reinterpret_cast<void **>(&heap))))
                heap = nullptr;
        }
        if (heap) {
            found = &_heaps[_heap_count++];
            found->heap = heap;
            found->start = heap->GetCPUDescriptorHandleForHeapStart().ptr;
            found->free_count = PER_HEAP;
            // Filled backwards so that slot 0 is popped first: free[255] holds 0 and free[0] holds
            // 255.
            for (u32 i = 0; i < PER_HEAP; ++i)
                found->free[i] = u16(PER_HEAP - 1 - i);
        }
    }
    if (found) handle.ptr = found->start + SIZE_T(found->free[--found->free_count]) * _increment;
    pthread_mutex_unlock(&_lock);
    return found != nullptr;
}

void DescriptorAllocator::free(D3D12_CPU_DESCRIPTOR_HANDLE handle) {
    pthread_mutex_lock(&_lock);
    for (u32 i = 0; i < _heap_count; ++i) {
        Heap &h = _heaps[i];
        if (handle.ptr >= h.start && handle.ptr < h.start + SIZE_T(PER_HEAP) * _increment) {
            // With an increment of 32, an address 96 bytes past start goes back as slot 3.
            h.free[h.free_count++] = u16((handle.ptr - h.start) / _increment);
            break;
        }
    }
    pthread_mutex_unlock(&_lock);
}

} // namespace tarrowen::d3d11
