#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"
#include "foundation/collection/queue.h"
#include "foundation/thread/mutex.h"

#include <atomic>

namespace tarrowen {

class D3D12RenderDevice;
struct d3d12_thread_list_pool;

// A pooled command list. Whoever submits it sets `submitted`.
struct d3d12_command_list {
    enum Kind : u32 { DIRECT = 0, COPY = 1, COMPUTE = 2 };
    u32 kind;
    ID3D12GraphicsCommandList *list;
    bool owned;
    u64 aftermath_context; // direct lists only
    std::atomic<u32> submitted;
    d3d12_thread_list_pool *pool;
};

// One thread's lists and its allocators per frame in flight. Only its thread acquires from it.
struct d3d12_thread_list_pool {
    struct Kind {
        explicit Kind(Allocator &a) : allocators(a), free(a), pending(a) {}
        Array<ID3D12CommandAllocator *> allocators; // one per frame in flight
        Array<d3d12_command_list *> free;
        // Lists given back before their submission, in order.
        Queue<d3d12_command_list *> pending;
    };
    explicit d3d12_thread_list_pool(Allocator &a) : kinds{Kind(a), Kind(a), Kind(a)} {}
    Kind kinds[3]; // by d3d12_command_list::Kind
};

// Command lists of three kinds from per-thread pools, each recorded from an allocator of the
// calling thread and the current frame in flight.
class d3d12_command_list_factory {
public:
    d3d12_command_list_factory(Allocator &allocator, D3D12RenderDevice &device);
    ~d3d12_command_list_factory();

    d3d12_command_list *acquire_graphics() { return acquire(d3d12_command_list::DIRECT); }
    d3d12_command_list *acquire_compute() { return acquire(d3d12_command_list::COMPUTE); }
    d3d12_command_list *acquire_copy() { return acquire(d3d12_command_list::COPY); }
    // Back to the pool that owns the record, from any thread.
    static void release(d3d12_command_list *record);

    // Once the GPU has finished frame `frame`: resets that frame's allocators of every pool.
    void reset_allocators(u32 frame);
    void destroy_pools();

    // The calling thread's pool, made on first use.
    d3d12_thread_list_pool *thread_pool();

    Allocator *allocator;
    D3D12RenderDevice *device;
    // Distinguishes this factory's thread pools from those of an earlier one.
    u64 serial;
    Array<d3d12_thread_list_pool *> pools;
    Mutex lock;

private:
    d3d12_command_list *acquire(d3d12_command_list::Kind kind);
};

} // namespace tarrowen
