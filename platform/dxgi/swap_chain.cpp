/*
 * Implements what window and texture swap chains have in common: buffer access, descriptions,
 * fullscreen state and resizing. Derived classes supply create_buffers and destroy_buffers, and
 * ResizeBuffers calls them around a wait for the queue. The wait relies on the fence made in the
 * constructor, so valid() has to be checked before a chain is used. _buffer_count tells how many
 * entries of _buffers are live, and the other methods trust it.
 */
#include "dxgi/swap_chain.h"

#include "dxgi/output.h"

#include <SDL.h>
#include <cstdlib>

namespace tarrowen::dxgi {

bool is_swap_chain_format(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM;
}

SwapChain::SwapChain(ID3D12CommandQueue *queue, HWND window, const DXGI_SWAP_CHAIN_DESC1 &desc)
    : _queue(queue), _window(window), _desc(desc) {
    _queue->AddRef();
    // A constructor cannot return an error, so failures leave null pointers for valid() to report.
    if (FAILED(_queue->GetDevice(IID_ID3D12Device, reinterpret_cast<void **>(&_device)))) _device = nullptr;
    if (_device && FAILED(_device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence,
                                               reinterpret_cast<void **>(&_fence))))
        _fence = nullptr;
}

SwapChain::~SwapChain() {
    // The derived destructor has already run, so waiting for the queue is its job. This call frees
    // what it left, and does nothing if the count is already zero.
    release_buffers();
    if (_target) _target->Release();
    if (_fence) _fence->Release();
    if (_device) _device->Release();
    _queue->Release();
}

bool SwapChain::answers(REFIID iid) const {
    return is(iid, IID_IUnknown) || is(iid, IID_IDXGIObject) || is(iid, IID_IDXGISwapChain) ||
           is(iid, IID_IDXGISwapChain1) || is(iid, IID_IDXGISwapChain3);
}

HRESULT SwapChain::GetBuffer(UINT index, REFIID iid, void **surface) {
    if (!surface) return DXGI_ERROR_INVALID_CALL;
    *surface = nullptr;
    if (index >= _buffer_count) return DXGI_ERROR_INVALID_CALL;
    // The caller gets its own reference, which it must release before ResizeBuffers will succeed.
    return _buffers[index]->QueryInterface(iid, surface);
}

HRESULT SwapChain::SetFullscreenState(BOOL fullscreen, IDXGIOutput *target) {
    // On an SDL failure the method returns before any state changes, so _fullscreen keeps matching
    // the window. Without a window only the state is recorded.
    if (_window && SDL_SetWindowFullscreen(static_cast<SDL_Window *>(_window),
                                           fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    _fullscreen = fullscreen ? TRUE : FALSE;
    if (_target) _target->Release();
    // The target is not passed to SDL; it is held, with a reference, for GetFullscreenState to
    // return.
    _target = fullscreen ? target : nullptr;
    if (_target) _target->AddRef();
    return S_OK;
}

HRESULT SwapChain::ResizeTarget(const DXGI_MODE_DESC *mode) {
    if (!mode) return DXGI_ERROR_INVALID_CALL;
    if (_window && mode->Width && mode->Height)
        SDL_SetWindowSize(static_cast<SDL_Window *>(_window), int(mode->Width), int(mode->Height));
    return S_OK;
}

HRESULT SwapChain::GetContainingOutput(IDXGIOutput **output) {
    if (!output) return E_INVALIDARG;
    *output = nullptr;
    if (!_window) return DXGI_ERROR_UNSUPPORTED;
    // Outputs of SDL displays carry the display index + 1 as their monitor handle.
    const int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window *>(_window));
    AdapterList *list = static_cast<AdapterList *>(calloc(1, sizeof(AdapterList)));
    if (!list) return E_OUTOFMEMORY;
    // Collects afresh, since the chain keeps no link to a factory or its list.
    collect_adapters(*list);
    const OutputData *found = nullptr;
    for (u32 a = 0; a < list->count && !found; ++a)
        for (u32 o = 0; o < list->adapters[a].output_count && !found; ++o)
            if (display >= 0 &&
                list->adapters[a].outputs[o].monitor == reinterpret_cast<HMONITOR>(uintptr_t(display + 1)))
                found = &list->adapters[a].outputs[o];
    // Falls back to the first adapter's first output when no handle matches, which includes SDL
    // failing with a negative index.
    if (!found && list->count && list->adapters[0].output_count) found = &list->adapters[0].outputs[0];
    if (found) *output = make_output(*found);
    // The output made above has copied its record, so the list can go.
    free(list);
    return *output ? S_OK : DXGI_ERROR_NOT_FOUND;
}

HRESULT SwapChain::CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE space, UINT *support) {
    if (!support) return E_INVALIDARG;
    *support = space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709
                   ? DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT
                   : 0;
    return S_OK;
}

HRESULT SwapChain::SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) {
    return space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? S_OK : E_INVALIDARG;
}

HRESULT SwapChain::GetFullscreenState(BOOL *fullscreen, IDXGIOutput **target) {
    if (fullscreen) *fullscreen = _fullscreen;
    if (target) {
        *target = _target;
        // The returned pointer carries a reference for the caller; it is null when no target was
        // set.
        if (_target) _target->AddRef();
    }
    return S_OK;
}

HRESULT SwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC *desc) {
    if (!desc) return E_INVALIDARG;
    desc->BufferDesc = {_desc.Width,
                        _desc.Height,
                        {0, 1},
                        _desc.Format,
                        DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                        DXGI_MODE_SCALING_UNSPECIFIED};
    desc->SampleDesc = _desc.SampleDesc;
    desc->BufferUsage = _desc.BufferUsage;
    desc->BufferCount = _desc.BufferCount;
    desc->OutputWindow = _window;
    desc->Windowed = !_fullscreen;
    desc->SwapEffect = _desc.SwapEffect;
    desc->Flags = _desc.Flags;
    return S_OK;
}

HRESULT SwapChain::GetDesc1(DXGI_SWAP_CHAIN_DESC1 *desc) {
    if (!desc) return E_INVALIDARG;
    *desc = _desc;
    return S_OK;
}

HRESULT SwapChain::ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) {
    // A count of 0 and DXGI_FORMAT_UNKNOWN both mean "keep the current value", so they pass.
    if (count > MAX_BUFFERS || (format != DXGI_FORMAT_UNKNOWN && !is_swap_chain_format(format)))
        return DXGI_ERROR_INVALID_CALL;
    // These checks come before anything is changed: a refused resize leaves the old buffers
    // usable.
    if (buffers_in_use()) return DXGI_ERROR_INVALID_CALL;
    HRESULT hr = wait_for_queue();
    if (FAILED(hr)) return hr;
    // From here the old buffers are gone, and a failure in create_buffers does not bring them
    // back.
    destroy_buffers();
    if (count) _desc.BufferCount = count;
    // Zero sizes take the window's; without a window they keep the current ones.
    if (width || _window) _desc.Width = width;
    if (height || _window) _desc.Height = height;
    if (format != DXGI_FORMAT_UNKNOWN) _desc.Format = format;
    _desc.Flags = flags;
    return create_buffers();
}

HRESULT SwapChain::wait_for_queue() {
    // The fence reaches this new, higher value only after the queue has finished its earlier work.
    // Any wait result other than signalled, such as a timeout, is reported as a hung device.
    const UINT64 value = ++_fence_value;
    HRESULT hr = _queue->Signal(_fence, value);
    if (FAILED(hr)) return hr;
    return d3d12::wait_for_fence(_fence, value, d3d12::gpu_stall_timeout_ms) == os::WAIT_SIGNALED
               ? S_OK
               : DXGI_ERROR_DEVICE_HUNG;
}

bool SwapChain::buffers_in_use() {
    for (u32 i = 0; i < _buffer_count; ++i) {
        // AddRef returns the new count: 1 for the chain plus 1 for this probe makes 2. If a caller
        // still holds the buffer it is 3 or more.
        const ULONG references = _buffers[i]->AddRef();
        _buffers[i]->Release();
        if (references > 2) return true;
    }
    return false;
}

void SwapChain::release_buffers() {
    for (u32 i = 0; i < _buffer_count; ++i)
        _buffers[i]->Release();
    // Zeroing the count makes GetBuffer refuse every index and turns a second release into a
    // no-op.
    _buffer_count = 0;
}

} // namespace tarrowen::dxgi
