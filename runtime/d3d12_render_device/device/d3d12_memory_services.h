#pragma once

#include "d3d12_render_device/device/d3d12_descriptor_heap.h"
#include "d3d12_render_device/device/d3d12_intermediate_allocator.h"
#include "d3d12_render_device/device/d3d12_ring_buffer.h"

namespace tarrowen {

class D3D12RenderDevice;

// The device's memory while it is open: CPU descriptor heaps, the shared upload rings, the
// intermediate buffers, and per thread an upload ring, a constant ring, a shader-visible heap with
// two descriptor rings, and a sampler ring. Per-thread objects are made on a thread's first use,
// registered, and destroyed only when the services close.
struct D3D12MemoryServices {
    enum : u32 {
        DMA_RING_SIZE = 0x100000,
        SPILL_RING_SIZE = 0x4000000,
        RENDER_THREAD_UPLOAD_SIZE = 0x2000000,
        WORKER_UPLOAD_SIZE = 0x200000,
        // A thread's shader-visible heap: ring A, null views, ring B.
        VISIBLE_COUNT = 0x80000,
        NULL_VIEWS = 24,
        RING_A_SIZE = 0x40000,
        RING_B_BASE = VISIBLE_COUNT / 2 + 2 * NULL_VIEWS,
        RING_B_SIZE = 0x10000,
        SAMPLER_RING_SIZE = 2048,
    };
    enum Registry : u32 { UPLOAD, CONSTANT, RING_A, SAMPLER, RING_B, REGISTRIES };

    D3D12MemoryServices(D3D12RenderDevice &device, Allocator &allocator);
    ~D3D12MemoryServices();

    D3D12RenderDevice *device;
    ID3D12Device *d3d;
    Allocator *allocator;
    // Bumped per opening, so that a thread's cached objects of an earlier opening are not used.
    u64 serial;
    Array<D3D12RingBuffer *> *registries[REGISTRIES];
    Mutex registry_lock;
    D3D12DescriptorHeap *cpu_view_heap, *cpu_rtv_heap, *cpu_dsv_heap, *cpu_sampler_heap;
    D3D12UploadRingBuffer *dma_ring, *spill_ring;
    D3D12IntermediateAllocator *intermediates;
    u32 thread_constant_ring_size;
};

// Opened by the device's open and closed by its destruction; null while closed.
D3D12MemoryServices *memory_services();
void open_memory_services(D3D12RenderDevice &device, Allocator &allocator);
void close_memory_services();

// The smallest power of two of at least 32 MiB / processors.
u32 thread_constant_ring_size(u32 processors);

// This thread's objects, made on first use.
D3D12UploadRingBuffer *thread_upload_ring();
D3D12UploadRingBuffer *thread_constant_ring();
D3D12DescriptorRing *thread_descriptor_ring();
D3D12DescriptorRing *thread_table_ring();
D3D12DescriptorRing *thread_sampler_ring();

// A shader-visible heap of count + 2 x reserve descriptors; a view heap gets `reserve` null
// shader-resource views from count / 2 on and as many null constant-buffer views after them.
ID3D12DescriptorHeap *create_shader_visible_heap(ID3D12Device *device, u32 count, u32 reserve,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE type);

// The end of a frame: every constant ring, upload ring and descriptor ring A, and the spill ring,
// signal their next generation on the queue.
void signal_rings(ID3D12CommandQueue *queue);

} // namespace tarrowen
