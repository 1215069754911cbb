/*
 * Presents Direct3D 11 rendering through a flip-model DXGI chain made on the device's queue.
 * create_swap_chain checks the caller's description, makes the inner chain and wraps it;
 * make_buffer then creates the texture the application draws into, sized after the inner chain.
 * Present copies that texture to the inner back buffer, flushes the immediate context and
 * presents. ResizeBuffers drops and remakes the texture around the inner resize, so _buffer is
 * null in between and after a failed resize.
 */
#include "d3d11/device.h"
#include "d3d11/driver_call.h"
#include "dxgi/com_object.h"

namespace tarrowen::d3d11 {

namespace {

// A DXGI_SWAP_EFFECT_DISCARD chain of a Direct3D 11 device over one of platform/dxgi's chains.
// Buffer 0 is the one texture drawn into, always; Present copies it into the platform chain's
// current buffer (resolving it when multisampled) and presents that.
class SwapChain11 final : public dxgi::ComObject<IDXGISwapChain> {
public:
    // Takes over the caller's reference to inner without adding one, but adds its own to the
    // device, so the device outlives the chain.
    SwapChain11(Device &device, IDXGISwapChain3 *inner, const DXGI_SWAP_CHAIN_DESC &desc)
        : _device(device), _inner(inner), _desc(desc) {
        _device.AddRef();
    }
    ~SwapChain11() override {
        // The order matters: the GPU must be idle before the inner chain and its back buffers go,
        // and the device is released last because its immediate context does the waiting.
        release_buffer();
        {
            DriverCall call;
            _device.immediate().lock();
            _device.immediate().wait_idle();
            _device.immediate().unlock();
            _inner->Release();
        }
        _device.Release();
    }

    // Creates buffer 0 from the size and format the inner chain really has: a 0 by 0 request on a
    // 1280 by 720 client area yields a 1280 by 720 texture. The same values go into _desc for
    // GetDesc. _buffer must be null on entry, as its old value would be overwritten without a
    // release.
    HRESULT make_buffer() {
        DXGI_SWAP_CHAIN_DESC1 inner;
        _inner->GetDesc1(&inner);
        _desc.BufferDesc.Width = inner.Width;
        _desc.BufferDesc.Height = inner.Height;
        _desc.BufferDesc.Format = inner.Format;
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = inner.Width;
        desc.Height = inner.Height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = inner.Format;
        desc.SampleDesc = _desc.SampleDesc;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        if (_desc.BufferUsage & DXGI_USAGE_SHADER_INPUT) desc.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
        return create_texture_2d(_device, &desc, nullptr, &_buffer);
    }

    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void **parent) override {
        return _inner->GetParent(iid, parent);
    }

    HRESULT STDMETHODCALLTYPE Present(UINT sync_interval, UINT flags) override {
        // Scripted results come first and bypass everything below, the device check included.
        HRESULT scripted;
        if (next_scripted_present(scripted)) return scripted;
        HRESULT hr = _device.check_call("Present");
        if (FAILED(hr)) return hr;
        if (sync_interval > 4 || !_buffer) return DXGI_ERROR_INVALID_CALL;
        // A test present only asks whether the window would show: it always would.
        if (flags & DXGI_PRESENT_TEST) return S_OK;
        ID3D12Resource *target = nullptr;
        hr = _inner->GetBuffer(_inner->GetCurrentBackBufferIndex(), IID_ID3D12Resource,
                               reinterpret_cast<void **>(&target));
        if (FAILED(hr)) return hr;
        Context &context = _device.immediate();
        // The copy has to be flushed before the inner Present, or the back buffer would be shown
        // without it. A failed flush or pacing skips the inner Present, but the reference from
        // GetBuffer is released either way.
        context.copy_to_presented(*resource_data(_buffer), target);
        DriverCall call;
        context.lock();
        hr = context.flush();
        if (SUCCEEDED(hr)) hr = context.pace_present();
        context.unlock();
        target->Release();
        if (SUCCEEDED(hr)) hr = _inner->Present(sync_interval, flags & ~UINT(DXGI_PRESENT_TEST));
        // The device is marked removed with the precise reason, while the caller gets
        // DXGI_ERROR_DEVICE_REMOVED for a hang as well.
        if (hr == DXGI_ERROR_DEVICE_HUNG || hr == DXGI_ERROR_DEVICE_REMOVED) {
            _device.remove(hr);
            return DXGI_ERROR_DEVICE_REMOVED;
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void **surface) override {
        if (!surface) return DXGI_ERROR_INVALID_CALL;
        *surface = nullptr;
        const HRESULT hr = armed_failure("GetBuffer");
        if (FAILED(hr)) return hr;
        // Only buffer 0 can be reached in the discard model.
        if (index != 0 || !_buffer) return DXGI_ERROR_INVALID_CALL;
        // QueryInterface gives the caller its own reference, which ResizeBuffers later counts.
        return _buffer->QueryInterface(iid, surface);
    }

    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput *target) override {
        const HRESULT hr = armed_failure("SetFullscreenState");
        return FAILED(hr) ? hr : _inner->SetFullscreenState(fullscreen, target);
    }

    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL *fullscreen, IDXGIOutput **target) override {
        const HRESULT hr = armed_failure("GetFullscreenState");
        return FAILED(hr) ? hr : _inner->GetFullscreenState(fullscreen, target);
    }

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC *desc) override {
        if (!desc) return E_INVALIDARG;
        const HRESULT hr = armed_failure("GetDesc");
        if (FAILED(hr)) return hr;
        *desc = _desc;
        // Windowed is read live from the inner chain, because _desc still holds the value given at
        // creation.
        BOOL fullscreen = FALSE;
        _inner->GetFullscreenState(&fullscreen, nullptr);
        desc->Windowed = !fullscreen;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                            UINT flags) override {
        HRESULT hr = _device.check_call("ResizeBuffers");
        if (FAILED(hr)) return hr;
        // Every reference to buffer 0 (views included) must be gone, as Direct3D 11 asks.
        if (_buffer && static_cast<Texture2D *>(_buffer)->references() > 1) return DXGI_ERROR_INVALID_CALL;
        DriverCall call;
        release_buffer();
        // A count of 0 keeps the inner chain at its two buffers; the caller's count is merely
        // remembered for GetDesc.
        hr = _inner->ResizeBuffers(0, width, height, format, flags);
        if (count) _desc.BufferCount = count;
        _desc.Flags = flags;
        if (FAILED(hr)) return hr;
        return make_buffer();
    }

    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC *mode) override {
        const HRESULT hr = armed_failure("ResizeTarget");
        return FAILED(hr) ? hr : _inner->ResizeTarget(mode);
    }

    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput **output) override {
        const HRESULT hr = armed_failure("GetContainingOutput");
        return FAILED(hr) ? hr : _inner->GetContainingOutput(output);
    }

private:
    bool answers(REFIID iid) const override {
        return is(iid, IID_IUnknown) || is(iid, IID_IDXGIObject) || is(iid, IID_IDXGISwapChain);
    }

    // Waits for the GPU before giving up the chain's reference, then clears the pointer so that
    // make_buffer can fill it again.
    void release_buffer() {
        if (!_buffer) return;
        // Buffer 0 may be bound: the context keeps it until it is unbound, but it must not be
        // presented from again.
        Context &context = _device.immediate();
        context.lock();
        context.wait_idle();
        context.unlock();
        _buffer->Release();
        _buffer = nullptr;
    }

    Device &_device;
    IDXGISwapChain3 *_inner;
    DXGI_SWAP_CHAIN_DESC _desc;
    ID3D11Texture2D *_buffer = nullptr;
};

} // namespace

HRESULT create_swap_chain(Device &device, IDXGIFactory2 *factory, const DXGI_SWAP_CHAIN_DESC *desc,
                          IDXGISwapChain **out) {
    if (!out || !desc || !factory) return DXGI_ERROR_INVALID_CALL;
    *out = nullptr;
    if (desc->BufferCount < 1 || desc->BufferCount > 8 || desc->SampleDesc.Count == 0)
        return DXGI_ERROR_INVALID_CALL;
    if (desc->SwapEffect != DXGI_SWAP_EFFECT_DISCARD && desc->SwapEffect != DXGI_SWAP_EFFECT_SEQUENTIAL)
        return DXGI_ERROR_INVALID_CALL;
    DXGI_SWAP_CHAIN_DESC1 inner_desc = {};
    inner_desc.Width = desc->BufferDesc.Width;
    inner_desc.Height = desc->BufferDesc.Height;
    inner_desc.Format = desc->BufferDesc.Format;
    // Flip-model chains cannot be multisampled and need at least two buffers, so both values are
    // fixed whatever the caller asked for; a request for 4 samples applies to buffer 0 alone.
    inner_desc.SampleDesc = {1, 0};
    inner_desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    inner_desc.BufferCount = 2;
    inner_desc.Scaling = DXGI_SCALING_STRETCH;
    inner_desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    inner_desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    inner_desc.Flags = desc->Flags;
    // Windowed is TRUE here in any case; a full-screen request is carried out at the end, once the
    // chain is complete.
    const DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen = {
        desc->BufferDesc.RefreshRate, desc->BufferDesc.ScanlineOrdering, desc->BufferDesc.Scaling, TRUE};
    IDXGISwapChain1 *made = nullptr;
    HRESULT hr;
    {
        DriverCall call;
        hr = factory->CreateSwapChainForHwnd(device.queue(), desc->OutputWindow, &inner_desc, &fullscreen,
                                             nullptr, &made);
    }
    if (FAILED(hr)) return hr;
    IDXGISwapChain3 *inner = nullptr;
    hr = made->QueryInterface(IID_IDXGISwapChain3, reinterpret_cast<void **>(&inner));
    made->Release();
    if (FAILED(hr)) return hr;
    SwapChain11 *chain = dxgi::ComObject<IDXGISwapChain>::create<SwapChain11>(device, inner, *desc);
    if (!chain) {
        // No chain took over inner, so it is released here.
        inner->Release();
        return E_OUTOFMEMORY;
    }
    hr = chain->make_buffer();
    if (FAILED(hr)) {
        // Releasing the chain also releases inner and the device reference through its destructor.
        chain->Release();
        return hr;
    }
    if (!desc->Windowed) chain->SetFullscreenState(TRUE, nullptr);
    *out = chain;
    return S_OK;
}

} // namespace tarrowen::d3d11
