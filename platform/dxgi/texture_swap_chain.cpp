/*
 * Provides the swap chain used when there is no window: committed render-target textures that are
 * handed out in turn. create_texture_swap_chain checks the description, constructs the chain and
 * then creates its buffers, returning it only if all of that worked. Present just advances the
 * index, with no wait and no copy.
 */
#include "dxgi/swap_chain.h"

namespace tarrowen::dxgi {

namespace {

// A swap chain without a window: plain render-target textures, and a present that only moves on
// to the next one. Used when the engine renders with no window to show it in.
class TextureSwapChain final : public SwapChain {
public:
    using SwapChain::SwapChain;
    ~TextureSwapChain() override {
        // The base destructor releases the textures next, so the queue must be done with them. The
        // wait needs the fence, hence the check.
        if (valid()) wait_for_queue();
    }

    HRESULT create_buffers() override {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = _desc.Width;
        desc.Height = _desc.Height;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = _desc.Format;
        desc.SampleDesc = {1, 0};
        desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        for (u32 i = 0; i < _desc.BufferCount; ++i) {
            HRESULT hr = _device->CreateCommittedResource(
                &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_PRESENT, nullptr, IID_ID3D12Resource,
                reinterpret_cast<void **>(&_buffers[i]));
            if (FAILED(hr)) return hr;
            // Counts only textures that exist, so after a failure partway the cleanup releases
            // just those.
            _buffer_count = i + 1;
        }
        _current = 0;
        return S_OK;
    }

    void destroy_buffers() override { release_buffers(); }

    HRESULT STDMETHODCALLTYPE Present(UINT, UINT) override {
        if (_buffer_count == 0) return DXGI_ERROR_INVALID_CALL; // the last resize failed
        // With three buffers the index runs 0, 1, 2, 0.
        _current = (_current + 1) % _buffer_count;
        return S_OK;
    }
};

} // namespace

HRESULT create_texture_swap_chain(ID3D12CommandQueue *queue, const DXGI_SWAP_CHAIN_DESC1 &desc,
                                  IDXGISwapChain1 **out) {
    // Zero sizes are refused because there is no window to take them from.
    if (desc.BufferCount < 1 || desc.BufferCount > MAX_BUFFERS || desc.Width == 0 || desc.Height == 0 ||
        !is_swap_chain_format(desc.Format))
        return DXGI_ERROR_INVALID_CALL;
    TextureSwapChain *chain = SwapChain::create<TextureSwapChain>(queue, nullptr, desc);
    if (!chain) return E_OUTOFMEMORY;
    HRESULT hr = chain->valid() ? chain->create_buffers() : E_FAIL;
    if (FAILED(hr)) {
        // Drops the last reference, and the destructor frees whatever was created.
        chain->Release();
        return hr;
    }
    *out = chain;
    return S_OK;
}

} // namespace tarrowen::dxgi
