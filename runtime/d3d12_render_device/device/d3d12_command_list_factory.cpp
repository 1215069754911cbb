/*
 * Hands out command lists that are open for recording, from pools kept per thread. acquire finds
 * the calling thread's pool through a thread-local slot, reuses a submitted list or creates one,
 * and opens it on the allocator of the current frame in flight. release returns a list to the pool
 * it came from, where an unsubmitted one waits in a queue. A frame's allocators may be reset only
 * after the GPU is done with that frame.
 */
#include "d3d12_render_device/device/d3d12_command_list_factory.h"

#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/utility/log.h"

namespace tarrowen {

namespace {

std::atomic<u64> next_serial{0};

// A serial of 0 matches no factory, because the constructor increments before it takes a number
// and the first factory gets 1.
struct ThreadPool {
    u64 serial = 0;
    d3d12_thread_list_pool *pool = nullptr;
};
thread_local ThreadPool thread_pool_of;

// Indexed by Kind, so the order must follow that enum: direct, copy, compute.
const D3D12_COMMAND_LIST_TYPE LIST_TYPES[3] = {D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_LIST_TYPE_COPY,
                                               D3D12_COMMAND_LIST_TYPE_COMPUTE};

} // namespace

d3d12_command_list_factory::d3d12_command_list_factory(Allocator &a, D3D12RenderDevice &d)
    : allocator(&a), device(&d), serial(++next_serial), pools(a) {}

d3d12_command_list_factory::~d3d12_command_list_factory() {
    destroy_pools();
}

d3d12_thread_list_pool *d3d12_command_list_factory::thread_pool() {
    ThreadPool &t = thread_pool_of;
    // The serial check rejects a pool left by an earlier factory, whose memory is gone, even if
    // the new factory has the same address.
    if (t.serial == serial && t.pool) return t.pool;
    d3d12_thread_list_pool *pool = make_new<d3d12_thread_list_pool>(*allocator, *allocator);
    const u32 frames = device->frames_in_flight;
    for (auto &k : pool->kinds)
        k.allocators.resize(frames);
    // Direct, copy, compute for each frame, in that order.
    const d3d12_command_list::Kind order[3] = {d3d12_command_list::DIRECT, d3d12_command_list::COPY,
                                               d3d12_command_list::COMPUTE};
    for (u32 f = 0; f < frames; ++f)
        for (d3d12_command_list::Kind k : order)
            aftermath::ensure(u32(device->device->CreateCommandAllocator(
                LIST_TYPES[k], IID_ID3D12CommandAllocator, (void **)&pool->kinds[k].allocators[f])));
    {
        // The list of pools is shared by the threads, so the lock guards its growth.
        // reset_allocators and destroy_pools find the pool through this list.
        ScopedLock l(lock);
        pools.push_back(pool);
    }
    t = {serial, pool};
    return pool;
}

d3d12_command_list *d3d12_command_list_factory::acquire(d3d12_command_list::Kind kind) {
    d3d12_thread_list_pool *pool = thread_pool();
    d3d12_thread_list_pool::Kind &k = pool->kinds[kind];
    const u32 frame = device->frame_ring.frame_index;
    // Only the oldest list given back unsubmitted is looked at, one per acquisition.
    if (!k.pending.empty() && k.pending.front()->submitted.load(std::memory_order_acquire)) {
        // With A before B in the queue, B stays there until A is submitted, even if B already was.
        // Meanwhile a free list or a new one serves the request.
        k.free.push_back(k.pending.front());
        k.pending.pop_front();
    }
    if (k.free.size()) {
        d3d12_command_list *r = k.free.back();
        k.free.pop_back();
        r->submitted.store(0, std::memory_order_relaxed);
        // The list moves to the current frame's allocator, whichever it used before. Direct3D 12
        // lets an allocator serve one recording list at a time, so a thread must close its list
        // before it acquires another of the same kind.
        aftermath::ensure(u32(r->list->Reset(k.allocators[frame], nullptr)));
        if (kind == d3d12_command_list::DIRECT)
            r->aftermath_context = aftermath::create_context_handle(r->list);
        r->pool = pool;
        return r;
    }
    if (kind == d3d12_command_list::COMPUTE)
        logging::log(LOG_INFO, "Commandlist factory", "creating async compute command list");
    if (kind == d3d12_command_list::COPY)
        logging::log(LOG_INFO, "Commandlist factory", "creating copy command list");
    d3d12_command_list *r = make_new<d3d12_command_list>(*allocator);
    r->kind = kind;
    r->list = nullptr;
    r->owned = true;
    r->aftermath_context = 0;
    r->submitted.store(0, std::memory_order_relaxed);
    aftermath::ensure(
        u32(device->device->CreateCommandList(0, LIST_TYPES[kind], k.allocators[frame], nullptr,
                                              IID_ID3D12GraphicsCommandList, (void **)&r->list)));
    if (kind == d3d12_command_list::COPY)
        r->list->SetName(reinterpret_cast<const WCHAR *>(u"copy_command_list"));
    if (kind == d3d12_command_list::DIRECT) r->aftermath_context = aftermath::create_context_handle(r->list);
    r->pool = pool;
    return r;
}

void d3d12_command_list_factory::release(d3d12_command_list *r) {
    d3d12_thread_list_pool::Kind &k = r->pool->kinds[r->kind];
    // A list whose commands are not submitted yet must not be reused, since Reset would discard
    // the recording.
    if (r->submitted.load(std::memory_order_acquire))
        k.free.push_back(r);
    else
        k.pending.push_back(r);
}

void d3d12_command_list_factory::reset_allocators(u32 frame) {
    for (d3d12_thread_list_pool *pool : pools)
        for (auto &k : pool->kinds)
            if (frame < k.allocators.size()) aftermath::ensure(u32(k.allocators[frame]->Reset()));
}

// A list that is still acquired is in neither container and must be given back first. Lists go
// before the allocators that back their recording, and the cleared array leaves a second call,
// such as the destructor's, nothing to do.
void d3d12_command_list_factory::destroy_pools() {
    const d3d12_command_list::Kind order[3] = {d3d12_command_list::DIRECT, d3d12_command_list::COMPUTE,
                                               d3d12_command_list::COPY};
    for (d3d12_thread_list_pool *pool : pools) {
        for (d3d12_command_list::Kind kind : order) {
            d3d12_thread_list_pool::Kind &k = pool->kinds[kind];
            for (d3d12_command_list *r : k.free) {
                if (r->owned && r->list) r->list->Release();
                make_delete(*allocator, r);
            }
            while (!k.pending.empty()) {
                d3d12_command_list *r = k.pending.front();
                k.pending.pop_front();
                if (r->owned && r->list) r->list->Release();
                make_delete(*allocator, r);
            }
        }
        for (auto &k : pool->kinds)
            for (ID3D12CommandAllocator *a : k.allocators)
                if (a) a->Release();
        make_delete(*allocator, pool);
    }
    pools.clear();
}

} // namespace tarrowen
