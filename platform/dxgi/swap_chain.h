#pragma once

#include "dxgi/com_object.h"

namespace tarrowen::dxgi {

enum : u32 { MAX_BUFFERS = 8 };

// What both kinds of swap chain share: the description, the buffers as Direct3D 12 resources,
// the queue and a fence on it, and the fullscreen state (emulated: the window covers its display).
class SwapChain : public ComObject<IDXGISwapChain3> {
public:
    SwapChain(ID3D12CommandQueue *queue, HWND window, const DXGI_SWAP_CHAIN_DESC1 &desc);
    ~SwapChain() override;

    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void **parent) override {
        return parent_of(nullptr, iid, parent);
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void **surface) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput *target) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL *fullscreen, IDXGIOutput **target) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC *desc) override;
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1 *desc) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                            UINT flags) override;
    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override { return _current; }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC *mode) override;
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput **output) override;
    HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE space, UINT *support) override;
    HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) override;

    // False when the device or the fence could not be made.
    bool valid() const { return _device && _fence; }

protected:
    bool answers(REFIID iid) const override;
    // The buffers of the current description: made after creation and after each resize. A zero
    // width or height in the description stands for the window's.
    virtual HRESULT create_buffers() = 0;
    // Frees the buffers once the queue is idle.
    virtual void destroy_buffers() = 0;
    // Waits until the queue has finished everything submitted so far.
    HRESULT wait_for_queue();
    // True while someone other than the chain holds one of the buffers.
    bool buffers_in_use();
    void release_buffers();

    ID3D12CommandQueue *_queue;
    ID3D12Device *_device = nullptr;
    ID3D12Fence *_fence = nullptr;
    UINT64 _fence_value = 0;
    HWND _window;
    DXGI_SWAP_CHAIN_DESC1 _desc;
    ID3D12Resource *_buffers[MAX_BUFFERS] = {};
    u32 _buffer_count = 0;
    u32 _current = 0;
    BOOL _fullscreen = FALSE;
    IDXGIOutput *_target = nullptr;
};

// Formats a chain's buffers may have: 8-bit RGBA or BGRA, unsigned normalised.
bool is_swap_chain_format(DXGI_FORMAT format);

HRESULT create_window_swap_chain(ID3D12CommandQueue *queue, HWND window, const DXGI_SWAP_CHAIN_DESC1 &desc,
                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC *fullscreen_desc,
                                 IDXGISwapChain1 **out);
HRESULT create_texture_swap_chain(ID3D12CommandQueue *queue, const DXGI_SWAP_CHAIN_DESC1 &desc,
                                  IDXGISwapChain1 **out);

} // namespace tarrowen::dxgi
