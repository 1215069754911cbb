/*
 * Owns the device's shared memory objects (CPU descriptor heaps, buffer pools, the DMA and spill
 * rings, the intermediate upload buffers) and the rings that each thread creates on first use. A
 * thread finds its own rings through thread-local pointers without locking, while registries list
 * them by kind so that they can be signalled and destroyed centrally. Everything hangs on one
 * global set by open_memory_services, and the thread accessors and signal_rings are valid only
 * between that call and close_memory_services.
 */
#include "d3d12_render_device/device/d3d12_memory_services.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/thread/thread_manager.h"

namespace tarrowen {

namespace {

D3D12MemoryServices *services = nullptr;
// Incremented before use, so the first opening has serial 1 and never matches the 0 of a fresh
// ThreadObjects.
u64 next_serial = 0;

// These pointers do not own anything: the rings belong to the registries and are deleted with the
// services.
struct ThreadObjects {
    u64 serial = 0;
    D3D12UploadRingBuffer *upload = nullptr, *constant = nullptr;
    D3D12DescriptorRing *ring_a = nullptr, *ring_b = nullptr, *sampler = nullptr;
};
thread_local ThreadObjects thread_objects;

// This thread's objects of the current opening.
ThreadObjects &objects() {
    ThreadObjects &t = thread_objects;
    // After a close and reopen the thread's pointers refer to deleted rings. The serial mismatch
    // drops them all at once, and each ring is made anew when next asked for.
    if (t.serial != services->serial) t = {services->serial};
    return t;
}

void add(D3D12MemoryServices::Registry kind, D3D12RingBuffer *ring) {
    // Any thread may be creating its first ring at this moment, so the shared registry needs the
    // lock although the thread's own objects do not.
    ScopedLock l(services->registry_lock);
    services->registries[kind]->push_back(ring);
}

D3D12DescriptorHeap *cpu_heap(Allocator &a, ID3D12Device *d, u32 per_page, D3D12_DESCRIPTOR_HEAP_TYPE type) {
    // These heaps are shared by all threads, hence thread_safe is true. They are not
    // shader-visible, so their gpu_starts hold 0.
    return make_new<D3D12DescriptorHeap>(
        a, a, d, D3D12DescriptorHeap::Config{per_page, type, D3D12_DESCRIPTOR_HEAP_FLAG_NONE}, true);
}

void make_view_rings(ThreadObjects &t) {
    // A command list can have only one CBV/SRV/UAV heap set at a time, so both rings are carved
    // from a single heap and can be used together without switching.
    ID3D12DescriptorHeap *heap =
        create_shader_visible_heap(services->d3d, D3D12MemoryServices::VISIBLE_COUNT,
                                   D3D12MemoryServices::NULL_VIEWS, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    Allocator &a = *services->allocator;
    // Ring A owns the heap both rings live in; it is destroyed before ring B.
    t.ring_a = make_new<D3D12DescriptorRing>(a, a, services->d3d, heap, 0, D3D12MemoryServices::RING_A_SIZE,
                                             nullptr, true);
    t.ring_b = make_new<D3D12DescriptorRing>(a, a, services->d3d, heap, D3D12MemoryServices::RING_B_BASE,
                                             D3D12MemoryServices::RING_B_SIZE, nullptr, false);
    add(D3D12MemoryServices::RING_A, t.ring_a);
    add(D3D12MemoryServices::RING_B, t.ring_b);
}

} // namespace

u32 thread_constant_ring_size(u32 processors) {
    // Splits 32 MiB among the processors and rounds up to a power of two. Twelve processors give
    // 2796202 bytes each, which becomes 4194304; a count of 0 is treated as one processor and
    // gives the full 32 MiB.
    const u32 wanted = 0x2000000 / (processors ? processors : 1);
    u32 size = 1;
    while (size < wanted)
        size <<= 1;
    return size;
}

D3D12MemoryServices::D3D12MemoryServices(D3D12RenderDevice &d, Allocator &a)
    : device(&d), d3d(d.device), allocator(&a), serial(++next_serial) {
    // The loop variable is a reference to the pointer, so the new arrays are stored in the member
    // itself.
    for (Array<D3D12RingBuffer *> *&r : registries)
        r = make_new<Array<D3D12RingBuffer *>>(a, a);
    cpu_view_heap = cpu_heap(a, d3d, 1024, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    cpu_rtv_heap = cpu_heap(a, d3d, 512, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    cpu_dsv_heap = cpu_heap(a, d3d, 512, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    cpu_sampler_heap = cpu_heap(a, d3d, 128, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    vertex_pool = make_new<D3D12BufferPool>(
        a, "vertex_buffer", a, d,
        D3D12BufferPool::Config{0x1000000, 256, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                                D3D12_HEAP_TYPE_DEFAULT});
    index_pool = make_new<D3D12BufferPool>(
        a, "index_buffer", a, d,
        D3D12BufferPool::Config{0x400000, 16, D3D12_RESOURCE_STATE_INDEX_BUFFER, D3D12_HEAP_TYPE_DEFAULT});
    // Raw buffers can be read from any shader stage, so their resting state combines the pixel and
    // non-pixel read states.
    raw_pool =
        make_new<D3D12BufferPool>(a, "raw_buffer", a, d,
                                  D3D12BufferPool::Config{0x400000, 16,
                                                          D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                                              D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                                                          D3D12_HEAP_TYPE_DEFAULT});
    dma_ring = make_new<D3D12UploadRingBuffer>(a, d3d, D3D12_RESOURCE_STATE_GENERIC_READ, DMA_RING_SIZE,
                                               "dma_ring_buffer");
    spill_ring = make_new<D3D12UploadRingBuffer>(a, d3d, D3D12_RESOURCE_STATE_GENERIC_READ, SPILL_RING_SIZE,
                                                 "constant_data_spill_buffer");
    intermediates = make_new<D3D12IntermediateAllocator>(a, d3d, a);
    // The qualifier is needed because the member of the same name hides the free function inside
    // the class.
    thread_constant_ring_size = tarrowen::thread_constant_ring_size(processor_count());
}

// Deletes the rings of every thread, not just the calling one, so no thread may still be using its
// rings and the GPU must be done with them.
D3D12MemoryServices::~D3D12MemoryServices() {
    Allocator &a = *allocator;
    // Ring A releases the shader-visible heap it shares with ring B; sampler rings own theirs.
    for (Array<D3D12RingBuffer *> *r : registries) {
        for (D3D12RingBuffer *ring : *r)
            make_delete(a, ring);
        make_delete(a, r);
    }
    make_delete(a, cpu_view_heap);
    make_delete(a, cpu_rtv_heap);
    make_delete(a, cpu_dsv_heap);
    make_delete(a, cpu_sampler_heap);
    make_delete(a, vertex_pool);
    make_delete(a, index_pool);
    make_delete(a, raw_pool);
    make_delete(a, dma_ring);
    make_delete(a, spill_ring);
    make_delete(a, intermediates);
}

D3D12MemoryServices *memory_services() {
    return services;
}

void open_memory_services(D3D12RenderDevice &device, Allocator &allocator) {
    // The global is set only after the constructor returns, so the constructor must work from its
    // arguments and cannot use the thread accessors.
    services = make_new<D3D12MemoryServices>(allocator, device, allocator);
}

void close_memory_services() {
    if (!services) return;
    // Fetched first because the allocator pointer lives in the object about to be deleted. The
    // allocator itself must outlive the services.
    Allocator &a = *services->allocator;
    make_delete(a, services);
    services = nullptr;
}

// Lays out a view heap as half of count, then reserve null SRVs, then reserve null CBVs, then the
// other half. With count 1000 and reserve 10 the heap has 1020 descriptors: SRVs at 500 to 509,
// CBVs at 510 to 519, and free space again from 520. Ring offsets into the heap must agree with
// this layout.
ID3D12DescriptorHeap *create_shader_visible_heap(ID3D12Device *device, u32 count, u32 reserve,
                                                 D3D12_DESCRIPTOR_HEAP_TYPE type) {
    D3D12_DESCRIPTOR_HEAP_DESC desc = {type, count + 2 * reserve, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE,
                                       0};
    ID3D12DescriptorHeap *heap = nullptr;
    aftermath::ensure(u32(d3d12::create_descriptor_heap(device, desc, &heap)));
    // The null views below are valid only in a CBV/SRV/UAV heap; other types get no filled
    // descriptors, and the sampler ring passes a reserve of 0.
    if (type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV) return heap;
    const u32 increment = device->GetDescriptorHandleIncrementSize(type);
    D3D12_CPU_DESCRIPTOR_HANDLE at = heap->GetCPUDescriptorHandleForHeapStart();
    at.ptr += SIZE_T(count / 2) * increment;
    // With a null resource D3D12 has nothing to infer the view from, so format and dimension must
    // be given explicitly.
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D = {0, 1, 0, 0.0f};
    for (u32 i = 0; i < reserve; ++i, at.ptr += increment)
        device->CreateShaderResourceView(nullptr, &srv, at);
    // A zero address makes it a null view; the size still has to be a multiple of 256.
    D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {0, 256};
    for (u32 i = 0; i < reserve; ++i, at.ptr += increment)
        device->CreateConstantBufferView(&cbv, at);
    return heap;
}

D3D12UploadRingBuffer *thread_upload_ring() {
    ThreadObjects &t = objects();
    if (!t.upload) {
        // The size is settled on the thread's first call and stays until the services are
        // reopened, so the thread must already be known as the render thread by then.
        const u32 size = is_render_thread() ? D3D12MemoryServices::RENDER_THREAD_UPLOAD_SIZE
                                            : D3D12MemoryServices::WORKER_UPLOAD_SIZE;
        t.upload =
            make_new<D3D12UploadRingBuffer>(*services->allocator, services->d3d,
                                            D3D12_RESOURCE_STATE_GENERIC_READ, size, "thread_upload_buffer");
        // The device's allocator, which the resource updates' batches use, lives past the ring.
        t.upload->batch_allocator = services->allocator;
        add(D3D12MemoryServices::UPLOAD, t.upload);
    }
    return t.upload;
}

D3D12UploadRingBuffer *thread_constant_ring() {
    ThreadObjects &t = objects();
    if (!t.constant) {
        t.constant = make_new<D3D12UploadRingBuffer>(
            *services->allocator, services->d3d, D3D12_RESOURCE_STATE_GENERIC_READ,
            services->thread_constant_ring_size, "thread_constant_buffer");
        add(D3D12MemoryServices::CONSTANT, t.constant);
    }
    return t.constant;
}

D3D12DescriptorRing *thread_descriptor_ring() {
    ThreadObjects &t = objects();
    // Whichever of the two view rings is asked for first creates both, so ring_a and ring_b are
    // either both null or both set.
    if (!t.ring_a) make_view_rings(t);
    return t.ring_a;
}

D3D12DescriptorRing *thread_table_ring() {
    ThreadObjects &t = objects();
    if (!t.ring_b) make_view_rings(t);
    return t.ring_b;
}

D3D12DescriptorRing *thread_sampler_ring() {
    ThreadObjects &t = objects();
    if (!t.sampler) {
        // Samplers cannot share a heap with views, so this ring gets its own heap, and the final
        // true below makes it the owner.
        ID3D12DescriptorHeap *heap = create_shader_visible_heap(
            services->d3d, D3D12MemoryServices::SAMPLER_RING_SIZE, 0, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        t.sampler = make_new<D3D12DescriptorRing>(*services->allocator, *services->allocator, services->d3d,
                                                  heap, 0, D3D12MemoryServices::SAMPLER_RING_SIZE,
                                                  "thread_sampler_allocator", true);
        add(D3D12MemoryServices::SAMPLER, t.sampler);
    }
    return t.sampler;
}

// Signals the constant, upload and A rings of all threads, then the shared spill ring. A new kind
// of ring that needs its progress tracked here must be added to kinds.
void signal_rings(ID3D12CommandQueue *queue) {
    D3D12MemoryServices &s = *services;
    const D3D12MemoryServices::Registry kinds[] = {D3D12MemoryServices::CONSTANT, D3D12MemoryServices::UPLOAD,
                                                   D3D12MemoryServices::RING_A};
    for (D3D12MemoryServices::Registry k : kinds)
        for (D3D12RingBuffer *ring : *s.registries[k])
            ring->signal_next(queue);
    s.spill_ring->signal_next(queue);
}

} // namespace tarrowen
