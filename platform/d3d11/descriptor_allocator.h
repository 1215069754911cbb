#pragma once

#include "d3d12/d3d12.h"

#include <pthread.h>

namespace tarrowen::d3d11 {

// CPU-only descriptors of one type (views' RTV, DSV or SRV/UAV descriptors) in heaps of 256,
// handed out and given back one at a time from any thread.
class DescriptorAllocator {
public:
    void init(ID3D12Device *device, D3D12_DESCRIPTOR_HEAP_TYPE type);
    void release();
    // False when no heap could be made.
    bool allocate(D3D12_CPU_DESCRIPTOR_HANDLE &handle);
    void free(D3D12_CPU_DESCRIPTOR_HANDLE handle);

private:
    enum : u32 { PER_HEAP = 256 };
    struct Heap {
        ID3D12DescriptorHeap *heap;
        SIZE_T start;
        u16 free[PER_HEAP];
        u32 free_count;
    };

    pthread_mutex_t _lock = PTHREAD_MUTEX_INITIALIZER;
    ID3D12Device *_device = nullptr;
    D3D12_DESCRIPTOR_HEAP_TYPE _type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    u32 _increment = 0;
    Heap *_heaps = nullptr;
    u32 _heap_count = 0;
};

} // namespace tarrowen::d3d11
