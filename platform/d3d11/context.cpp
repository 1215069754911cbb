/*
 * Runs a Direct3D 11 device context on one Direct3D 12 command list, covering its lifetime,
 * submission and call counts. Commands go through list(), which opens the list on first use; flush
 * closes and submits it, signals the fence with the open serial and moves to the next. Resources
 * and command allocators remember the serial that last used them, and retired objects wait until
 * the fence has passed theirs. init must succeed before anything is recorded, and shut_down must
 * run while the device's queue still exists.
 */
#include "d3d11/context.h"

#include "d3d11/device.h"
#include "d3d11/driver_call.h"

#include <cstdlib>
#include <cstring>

namespace tarrowen::d3d11 {

// Makes no Direct3D 12 objects, as a constructor can't report failure; init does that.
Context::Context(Device &device, bool immediate)
    : _device(device), _immediate(immediate), _record_lock(device.record_lock()) {}

Context::~Context() {
    free(_log);
}

HRESULT Context::init() {
    DriverCall call;
    ID3D12Device *d3d12 = _device.d3d12();
    HRESULT hr =
        d3d12->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void **>(&_fence));
    if (FAILED(hr)) {
        // Cleared so that shut_down, which tests the pointer, skips what was never made.
        _fence = nullptr;
        return hr;
    }
    _allocators = static_cast<Allocator *>(calloc(1, sizeof(Allocator)));
    if (!_allocators) return E_OUTOFMEMORY;
    hr = d3d12->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                       reinterpret_cast<void **>(&_allocators[0].allocator));
    if (FAILED(hr)) return hr;
    // Raised only once the allocator exists, since shut_down releases exactly this many.
    _allocator_count = 1;
    hr = d3d12->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, _allocators[0].allocator, nullptr,
                                  IID_ID3D12GraphicsCommandList, reinterpret_cast<void **>(&_list));
    if (FAILED(hr)) {
        _list = nullptr;
        return hr;
    }
    // Lists are made open; this one opens again with its first command.
    _list->Close();
    _ring.init(d3d12);
    unbind_all(); // Direct3D 11's default state
    return S_OK;
}

void Context::shut_down() {
    release_mip_objects();
    lock();
    unbind_all();
    // Everything below releases objects the GPU may still be using, so the wait has to come first.
    // Without a fence init failed early and nothing was submitted.
    if (_fence) wait_idle();
    // Releases all that is left without looking at the fence, which is right only after the wait
    // above.
    collect_retired(true);
    release_heaps();
    release_draw_objects();
    _ring.release();
    free(_retired);
    _retired = nullptr;
    _retired_count = _retired_capacity = 0;
    if (_list) _list->Release();
    if (_visible_heap) _visible_heap->Release();
    _visible_heap = nullptr;
    for (u32 i = 0; i < _allocator_count; ++i)
        _allocators[i].allocator->Release();
    free(_allocators);
    _allocators = nullptr;
    _allocator_count = 0;
    if (_fence) _fence->Release();
    _list = nullptr;
    _fence = nullptr;
    unlock();
}

HRESULT Context::QueryInterface(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (memcmp(&iid, &IID_IUnknown, sizeof(IID)) != 0 &&
        memcmp(&iid, &IID_ID3D11DeviceChild, sizeof(IID)) != 0 &&
        memcmp(&iid, &IID_ID3D11DeviceContext, sizeof(IID)) != 0)
        return E_NOINTERFACE;
    AddRef();
    *out = static_cast<ID3D11DeviceContext *>(this);
    return S_OK;
}

// The immediate context lives as long as its device: its references are the device's. A
// deferred context counts its own and holds one on the device.
ULONG Context::AddRef() {
    if (_immediate) return _device.AddRef();
    return __atomic_add_fetch(&_references, 1, __ATOMIC_ACQ_REL);
}

ULONG Context::Release() {
    if (_immediate) return _device.Release();
    const ULONG n = __atomic_sub_fetch(&_references, 1, __ATOMIC_ACQ_REL);
    if (n == 0) {
        // Kept in a local because the member is gone once the context is destroyed. The device's
        // reference is dropped last, as that may destroy the device itself.
        Device &device = _device;
        shut_down_deferred();
        this->~Context();
        free(this);
        device.Release();
    }
    return n;
}

void Context::GetDevice(ID3D11Device **device) {
    if (!device) return;
    _device.AddRef();
    *device = &_device;
}

D3D11_DEVICE_CONTEXT_TYPE Context::GetType() {
    return _immediate ? D3D11_DEVICE_CONTEXT_IMMEDIATE : D3D11_DEVICE_CONTEXT_DEFERRED;
}

Context *context_of(ID3D11DeviceContext *context) {
    return static_cast<Context *>(context);
}

// Recording and submission.

u64 Context::completed() const {
    // Without a fence nothing counts as finished beyond serial 0.
    return _fence ? _fence->GetCompletedValue() : 0;
}

ID3D12GraphicsCommandList *Context::list() {
    if (!_open) {
        // The list can be reset as soon as it is submitted, but its allocator can't:
        // recycle_allocator has already chosen one the GPU no longer reads.
        _list->Reset(_allocators[_current_allocator].allocator, nullptr);
        _open = true;
        // A reset list binds nothing: whatever records first (a draw, a dispatch, the mips pass)
        // must find every binding to be set again.
        _list_fresh = true;
        _heaps_bound = false;
        _bound_pipeline = nullptr;
        _bound_root = _bound_compute_root = nullptr;
        _bound_target_count = _bound_vertex_count = 0;
        _bound_depth = {};
        _bound_index = {};
    }
    return _list;
}

void Context::transition(ResourceData &resource, D3D12_RESOURCE_STATES state) {
    // Marked before the early return, so a use that needs no barrier still keeps the resource
    // alive until the GPU is done with it.
    resource.last_use = _serial;
    // Upload and readback buffers keep the one state their heap allows.
    if (resource.usage == D3D11_USAGE_STAGING || !resource.resource || resource.state == state) return;
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource.resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = resource.state;
    barrier.Transition.StateAfter = state;
    list()->ResourceBarrier(1, &barrier);
    // Tracks the state as of the commands recorded so far, not what the GPU has reached. The next
    // call's StateBefore comes from here, so a barrier recorded elsewhere must update it too.
    resource.state = state;
}

// Picks the allocator for the next list. flush calls it before raising `_serial`, so the current
// one is stamped with the submission that used it. If that is 7, the others hold 5 and 6 and the
// fence has reached 5, the one with 5 is reset and taken.
void Context::recycle_allocator() {
    _allocators[_current_allocator].serial = _serial;
    const u64 done = completed();
    for (u32 i = 0; i < _allocator_count; ++i) {
        if (i != _current_allocator && _allocators[i].serial <= done) {
            _allocators[i].allocator->Reset();
            _current_allocator = i;
            return;
        }
    }
    Allocator *grown =
        static_cast<Allocator *>(realloc(_allocators, (_allocator_count + 1) * sizeof(Allocator)));
    ID3D12CommandAllocator *made = nullptr;
    if (grown) {
        // Stored even if making the allocator then fails, because realloc may have freed the old
        // array. The count stays as it was, so the spare entry is never read.
        _allocators = grown;
        if (SUCCEEDED(_device.d3d12()->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                              IID_ID3D12CommandAllocator,
                                                              reinterpret_cast<void **>(&made)))) {
            _allocators[_allocator_count] = {made, 0};
            _current_allocator = _allocator_count++;
            return;
        }
    }
    // No new allocator: wait for the one this submission used.
    d3d12::wait_for_fence(_fence, _serial, d3d12::gpu_stall_timeout_ms);
    _allocators[_current_allocator].allocator->Reset();
}

HRESULT Context::flush() {
    // An empty serial is submitted only if wait_for marked it; otherwise there is nothing to run
    // and no one to signal.
    if (!_open && !_serial_referenced) return S_OK;
    DriverCall call;
    HRESULT hr = S_OK;
    if (_open) {
        // Cleared before Close, so that after a failure too the next list() call resets the list
        // and starts over.
        _open = false;
        hr = _list->Close();
        if (SUCCEEDED(hr)) {
            ID3D12CommandList *lists[] = {_list};
            _device.queue()->ExecuteCommandLists(1, lists);
        }
    }
    // Signalled even if Close failed: otherwise waiters on this serial would never see it pass and
    // its allocator could not be reused.
    const HRESULT signalled = _device.queue()->Signal(_fence, _serial);
    if (SUCCEEDED(hr)) hr = signalled;
    recycle_allocator();
    ++_serial;
    _serial_referenced = false;
    // Comes after the serial is raised, since only objects with a serial below the open one may
    // go.
    collect_retired();
    return hr;
}

HRESULT Context::wait_for(u64 serial, bool wait) {
    // The serial is still open, so its work must be submitted before the fence can reach it. This
    // happens even when the caller won't wait; otherwise a caller that polls would be told "still
    // drawing" for ever.
    if (serial >= _serial) {
        // Nothing submitted in the open serial yet still has to be waited for: mark it.
        _serial_referenced = true;
        const HRESULT hr = flush();
        if (FAILED(hr)) return hr;
    }
    if (completed() >= serial) return S_OK;
    if (!wait) return DXGI_ERROR_WAS_STILL_DRAWING;
    DriverCall call;
    if (d3d12::wait_for_fence(_fence, serial, d3d12::gpu_stall_timeout_ms) != os::WAIT_SIGNALED) {
        // A wait that runs out of time is treated as a hung GPU, and the whole device is marked
        // removed, not just this call failed.
        _device.remove(DXGI_ERROR_DEVICE_HUNG);
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    collect_retired();
    return S_OK;
}

// Keeps the CPU at most FRAME_LATENCY presents ahead. The slots form a ring of the newest
// submitted serial at each present, and the one about to be overwritten is the oldest. With three
// slots, the fourth present waits for the first one's work. A slot still at 0 waits for nothing.
HRESULT Context::pace_present() {
    u64 &slot = _present_serials[_present_next];
    const u64 oldest = slot;
    slot = _serial - 1;
    _present_next = (_present_next + 1) % FRAME_LATENCY;
    return oldest ? wait_for(oldest, true) : S_OK;
}

HRESULT Context::wait_idle() {
    const HRESULT hr = flush();
    if (FAILED(hr)) return hr;
    // After the flush the newest submitted serial is one below the open one. At 1 that would be 0,
    // the fence's starting value, so there is nothing to wait for.
    return _serial > 1 ? wait_for(_serial - 1, true) : S_OK;
}

void Context::retire(IUnknown *object, u64 last_use) {
    retire({object, nullptr, {}, last_use});
}

void Context::retire(DescriptorAllocator &allocator, D3D12_CPU_DESCRIPTOR_HANDLE handle, u64 last_use) {
    retire({nullptr, &allocator, handle, last_use});
}

void Context::release(const Retired &r) {
    // An entry holds either an object or a descriptor handle with its allocator; a null object
    // marks the second kind.
    if (r.object)
        r.object->Release();
    else
        r.allocator->free(r.handle);
}

void Context::retire(const Retired &r) {
    // Both tests are needed: a removed device's fence reports the highest possible value, which
    // would make even the open serial look finished.
    if (r.serial < _serial && r.serial <= completed()) {
        release(r);
        return;
    }
    if (_retired_count == _retired_capacity) {
        const u32 capacity = _retired_capacity ? _retired_capacity * 2 : 64;
        Retired *grown = static_cast<Retired *>(realloc(_retired, capacity * sizeof(Retired)));
        if (!grown) {
            // Nowhere to keep it: wait until the GPU is done with it instead.
            wait_for(r.serial, true);
            release(r);
            return;
        }
        _retired = grown;
        _retired_capacity = capacity;
    }
    _retired[_retired_count++] = r;
}

void Context::collect_retired(bool all) {
    const u64 done = completed();
    for (u32 i = 0; i < _retired_count;) {
        Retired &r = _retired[i];
        if (all || (r.serial < _serial && r.serial <= done)) {
            release(r);
            // The last entry fills the gap and `i` stays, so the moved entry is checked next. With
            // A and C finished and B not, A goes, C takes its place and goes, then B moves to the
            // front and is kept. Order is not preserved.
            r = _retired[--_retired_count];
        } else {
            ++i;
        }
    }
}

void Context::Flush() {
    if (!_immediate) return; // a deferred context has nothing to submit
    lock();
    count(ContextCall::Flush);
    // flush takes no lock itself, so the public call holds it around both the count and the
    // submission.
    flush();
    unlock();
}

// Call counts and the call log.

void Context::count(ContextCall call, u64 a, u64 b, u64 c, u64 d, u32 n) {
    ++_counts[u32(call)];
    if (!_logging) return;
    if (_log_count == _log_capacity) {
        const u32 capacity = _log_capacity ? _log_capacity * 2 : 256;
        CallRecord *grown = static_cast<CallRecord *>(realloc(_log, capacity * sizeof(CallRecord)));
        // Out of memory drops the record but not the count, which was raised above, so the log can
        // be shorter than the counts suggest.
        if (!grown) return;
        _log = grown;
        _log_capacity = capacity;
    }
    _log[_log_count++] = {call, n, {a, b, c, d}};
}

void Context::reset_calls() {
    memset(_counts, 0, sizeof(_counts));
    // The array itself is kept for reuse, so later records overwrite the ones a caller may still
    // be reading.
    _log_count = 0;
    _pipeline_sets = 0;
}

void Context::set_logging(bool on) {
    _logging = on;
    // Turning logging off empties the log too, so read it first.
    _log_count = 0;
}

u32 Context::logged(const CallRecord **records) const {
    // Points into the context's own array: valid until a later logged call grows it, a reset
    // reuses it or the context is destroyed.
    if (records) *records = _log;
    return _log_count;
}

u32 call_count(ID3D11DeviceContext *context, ContextCall call) {
    // The range check keeps a bad value from indexing past the counts.
    return context && u32(call) < u32(ContextCall::COUNT) ? context_of(context)->calls(call) : 0;
}

void reset_call_counts(ID3D11DeviceContext *context) {
    if (context) context_of(context)->reset_calls();
}

void log_calls(ID3D11DeviceContext *context, bool on) {
    if (context) context_of(context)->set_logging(on);
}

u32 pipeline_set_count(ID3D11DeviceContext *context) {
    return context ? context_of(context)->pipeline_sets() : 0;
}

u32 call_log(ID3D11DeviceContext *context, const CallRecord **records) {
    // Set first, so that a null context leaves the caller a null pointer with the count of 0.
    if (records) *records = nullptr;
    return context ? context_of(context)->logged(records) : 0;
}

void Context::GenerateMips(ID3D11ShaderResourceView *view) {
    count(ContextCall::GenerateMips, reinterpret_cast<uintptr_t>(view), 0, 0, 0, 1);
    // The call is counted even for a null view. When deferred_generate_mips returns true, the mips
    // pass is not run here.
    if (!view || deferred_generate_mips(view)) return;
    generate_mips(view);
}

} // namespace tarrowen::d3d11
