/*
 * Implements the DXGI entry points on top of an adapter list gathered once per factory. The three
 * exported functions all lead to create_factory, which builds a Factory and hands out the
 * interface asked for. From there EnumAdapters wraps one list entry in an Adapter, and EnumOutputs
 * wraps one of that adapter's outputs. Swap chains start here too: the older call is forwarded to
 * the object passed as device, while the HWND call needs a command queue and picks a window or a
 * texture chain. Out pointers are cleared before work begins, so a failed call does not leave an
 * old pointer behind.
 */
#include "dxgi/adapter_list.h"
#include "dxgi/com_object.h"
#include "dxgi/output.h"
#include "dxgi/swap_chain.h"

#include <cstring>

namespace tarrowen::dxgi {

namespace {

// Holds its own copy of the adapter data plus a counted reference on the factory, so the factory
// outlives its adapters and GetParent can still reach it.
class Adapter final : public ComObject<IDXGIAdapter> {
public:
    Adapter(const AdapterData &data, IUnknown *factory) : _data(data), _factory(factory), _vulkan(*this) {
        _factory->AddRef();
    }
    ~Adapter() override { _factory->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // The Vulkan interface is a member object with its own address, so it is handed out here
        // and not through answers. The reference is taken on the adapter, which is what the
        // member's Release gives back.
        if (out && is(iid, IID_IVulkanAdapter)) {
            AddRef();
            *out = static_cast<IVulkanAdapter *>(&_vulkan);
            return S_OK;
        }
        return ComObject::QueryInterface(iid, out);
    }

    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void **parent) override {
        return parent_of(_factory, iid, parent);
    }

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput **output) override {
        if (!output) return E_INVALIDARG;
        *output = nullptr;
        // Callers enumerate until this error: with two outputs, indices 0 and 1 succeed and 2 ends
        // the loop.
        if (index >= _data.output_count) return DXGI_ERROR_NOT_FOUND;
        *output = make_output(_data.outputs[index]);
        return *output ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC *desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = _data.desc;
        return S_OK;
    }

private:
    // What D3D12CreateDevice asks of the adapter (platform/d3d12): an interface of the adapter's,
    // counted with it.
    struct VulkanId final : IVulkanAdapter {
        explicit VulkanId(Adapter &adapter) : adapter(adapter) {}
        // Forwarding to the adapter keeps COM identity: asking either interface for IUnknown
        // reaches the same object.
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
            return adapter.QueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return adapter.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return adapter.Release(); }
        bool STDMETHODCALLTYPE GetVulkanAdapterId(d3d12::VulkanAdapterId *id) override {
            const AdapterData &data = adapter._data;
            // A negative index means there is no Vulkan index to report. It must be caught before
            // the cast below, where -1 would turn into 4294967295. On false, id is left untouched.
            if (!id || data.vulkan_index < 0) return false;
            *id = {u32(data.vulkan_index), data.desc.VendorId, data.desc.DeviceId, data.desc.AdapterLuid};
            return true;
        }
        Adapter &adapter;
    };

    bool answers(REFIID iid) const override {
        return is(iid, IID_IUnknown) || is(iid, IID_IDXGIObject) || is(iid, IID_IDXGIAdapter);
    }

    AdapterData _data;
    IUnknown *_factory;
    VulkanId _vulkan;
};

class Factory final : public ComObject<IDXGIFactory5> {
public:
    // The list is read once, here; later display or adapter changes show up only in a new factory.
    Factory() { collect_adapters(_adapters); }

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter **adapter) override {
        if (!adapter) return E_INVALIDARG;
        *adapter = nullptr;
        // Each successful call makes a new Adapter, so asking twice for index 0 gives two objects
        // with equal data.
        if (index >= _adapters.count) return DXGI_ERROR_NOT_FOUND;
        *adapter = create<Adapter>(_adapters.adapters[index], static_cast<IUnknown *>(this));
        return *adapter ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void **parent) override {
        return parent_of(nullptr, iid, parent);
    }

    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown *device, DXGI_SWAP_CHAIN_DESC *desc,
                                              IDXGISwapChain **swap_chain) override {
        if (!swap_chain) return DXGI_ERROR_INVALID_CALL;
        *swap_chain = nullptr;
        if (!device || !desc) return DXGI_ERROR_INVALID_CALL;
        IDXGISwapChainSource *source = nullptr;
        // The device has to offer IDXGISwapChainSource, which does the real creation. The query
        // adds a reference, dropped below whether or not creation worked.
        if (FAILED(device->QueryInterface(IID_IDXGISwapChainSource, reinterpret_cast<void **>(&source))))
            return DXGI_ERROR_INVALID_CALL;
        const HRESULT hr = source->CreateSwapChain(this, desc, swap_chain);
        source->Release();
        return hr;
    }

    // Alt+Enter and window messages are the window layer's business: nothing to associate.
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(IUnknown *device, HWND window,
                                                     const DXGI_SWAP_CHAIN_DESC1 *desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC *fullscreen_desc,
                                                     IDXGIOutput *, IDXGISwapChain1 **swap_chain) override {
        if (!swap_chain) return DXGI_ERROR_INVALID_CALL;
        *swap_chain = nullptr;
        if (!device || !desc) return DXGI_ERROR_INVALID_CALL;
        ID3D12CommandQueue *queue = nullptr;
        // Despite the parameter's name this must be a command queue, as Direct3D 12 callers pass;
        // anything without that interface is refused.
        if (FAILED(device->QueryInterface(IID_ID3D12CommandQueue, reinterpret_cast<void **>(&queue))))
            return DXGI_ERROR_INVALID_CALL;
        // A null window selects the texture chain, which has no use for the fullscreen
        // description.
        HRESULT hr = window ? create_window_swap_chain(queue, window, *desc, fullscreen_desc, swap_chain)
                            : create_texture_swap_chain(queue, *desc, swap_chain);
        // Gives back only the reference from the query; a chain that was created holds its own on
        // the queue.
        queue->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(DXGI_FEATURE feature, void *data, UINT size) override {
        // Tearing is the one feature that can be asked about, and the size must match BOOL
        // exactly. The answer is FALSE, in line with window chains presenting in FIFO mode.
        if (feature != DXGI_FEATURE_PRESENT_ALLOW_TEARING || !data || size != sizeof(BOOL))
            return E_INVALIDARG;
        *static_cast<BOOL *>(data) = FALSE;
        return S_OK;
    }

private:
    bool answers(REFIID iid) const override {
        return is(iid, IID_IUnknown) || is(iid, IID_IDXGIObject) || is(iid, IID_IDXGIFactory) ||
               is(iid, IID_IDXGIFactory1) || is(iid, IID_IDXGIFactory2) || is(iid, IID_IDXGIFactory4) ||
               is(iid, IID_IDXGIFactory5);
    }

    AdapterList _adapters;
};

HRESULT create_factory(REFIID iid, void **factory) {
    if (!factory) return E_INVALIDARG;
    *factory = nullptr;
    Factory *f = ComObject<IDXGIFactory5>::create<Factory>();
    if (!f) return E_OUTOFMEMORY;
    HRESULT hr = f->QueryInterface(iid, factory);
    // Drops the creation reference. After a successful query the caller's reference is the only
    // one left; after a failed one this frees the factory.
    f->Release();
    return hr;
}

} // namespace

} // namespace tarrowen::dxgi

HRESULT CreateDXGIFactory(REFIID iid, void **factory) {
    return tarrowen::dxgi::create_factory(iid, factory);
}
HRESULT CreateDXGIFactory1(REFIID iid, void **factory) {
    return tarrowen::dxgi::create_factory(iid, factory);
}
// The flags argument is ignored.
HRESULT CreateDXGIFactory2(UINT, REFIID iid, void **factory) {
    return tarrowen::dxgi::create_factory(iid, factory);
}
