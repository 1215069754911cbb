#include "d3d12/fence_null_event.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace tarrowen::d3d12 {

namespace {

using SetEventOnCompletionFunction = HRESULT(STDMETHODCALLTYPE *)(ID3D12Fence *, UINT64, HANDLE);

SetEventOnCompletionFunction g_vkd3d_set_event_on_completion = nullptr;

// Direct3D blocks on a null event until the fence reaches the value; vkd3d returns at once and
// later hands the null event to its signal callback. With a null event this waits on an event
// of its own, which vkd3d forgets once it has signalled it.
HRESULT STDMETHODCALLTYPE set_event_on_completion(ID3D12Fence *fence, UINT64 value, HANDLE event) {
    if (event) return g_vkd3d_set_event_on_completion(fence, value, event);
    os::EventObject reached;
    os::create_event(reached, false, false);
    HRESULT hr = g_vkd3d_set_event_on_completion(fence, value, &reached);
    if (SUCCEEDED(hr) && os::wait_for_event(reached, os::WAIT_INFINITE) != os::WAIT_SIGNALED) hr = E_FAIL;
    os::close_event(reached);
    return hr;
}

// The index of SetEventOnCompletion in the fence's table of virtual functions, from the
// Itanium C++ ABI's pointer to a virtual member: 1 + the slot's byte offset.
size_t set_event_on_completion_slot() {
    HRESULT (STDMETHODCALLTYPE ID3D12Fence::*method)(UINT64, HANDLE) = &ID3D12Fence::SetEventOnCompletion;
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(raw) == sizeof(method));
    memcpy(&raw, &method, sizeof(raw));
    return (raw.pointer - 1) / sizeof(void *);
}

} // namespace

bool mend_null_event_waits(ID3D12Device *device) {
    if (g_vkd3d_set_event_on_completion) return true;
    ID3D12Fence *fence = nullptr;
    if (FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&fence))) return false;
    // Every vkd3d fence shares one read-only table: its slot is replaced once for the process.
    void **table = *reinterpret_cast<void ***>(fence);
    void **slot = table + set_event_on_completion_slot();
    fence->Release();
    const uintptr_t page_size = uintptr_t(sysconf(_SC_PAGESIZE));
    void *page = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(slot) & ~(page_size - 1));
    if (mprotect(page, page_size, PROT_READ | PROT_WRITE) != 0) return false;
    g_vkd3d_set_event_on_completion = reinterpret_cast<SetEventOnCompletionFunction>(*slot);
    *slot = reinterpret_cast<void *>(&set_event_on_completion);
    mprotect(page, page_size, PROT_READ);
    return true;
}

} // namespace tarrowen::d3d12
