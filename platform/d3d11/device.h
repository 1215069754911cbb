/*
 * Declares the device object that holds the state shared by everything made from it: the Direct3D
 * 12 device and queue, the descriptor allocators, the pipeline cache, the record lock and the
 * immediate context. The accessors lend these out without adding a reference, so what they return
 * must not be used after the device is gone. The member interfaces forward their reference
 * counting to the device, and a reference to any of them keeps the whole object alive. Once remove
 * has recorded a reason, check_call turns creation calls away.
 */
#pragma once

#include "d3d11/context.h"
#include "d3d11/descriptor_allocator.h"
#include "d3d11/pipeline_cache.h"

#include <pthread.h>

namespace tarrowen::d3d11 {

// Counts distinct IDs, since repeated ones are not stored again.
enum : u32 { MAX_DENIED_MESSAGES = 64 };

// The Direct3D 11 device over a Direct3D 12 device and its direct queue. It answers IDXGIDevice
// (its adapter), IDXGISwapChainSource (swap chains for IDXGIFactory::CreateSwapChain) and, when
// made with D3D11_CREATE_DEVICE_DEBUG, ID3D11Debug and ID3D11InfoQueue stand-ins.
class Device final : public ID3D11Device {
public:
    // On success the caller owns one reference; on failure *out is null and nothing is left to
    // release.
    static HRESULT create(IDXGIAdapter *adapter, D3D_FEATURE_LEVEL level, UINT flags, Device **out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC *desc, const D3D11_SUBRESOURCE_DATA *data,
                                           ID3D11Buffer **buffer) override;
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC *desc,
                                              const D3D11_SUBRESOURCE_DATA *data,
                                              ID3D11Texture2D **texture) override;
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC *desc,
                                              const D3D11_SUBRESOURCE_DATA *data,
                                              ID3D11Texture3D **texture) override;
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource *resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                                       ID3D11ShaderResourceView **view) override;
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource *resource,
                                                        const D3D11_UNORDERED_ACCESS_VIEW_DESC *desc,
                                                        ID3D11UnorderedAccessView **view) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource *resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                                     ID3D11RenderTargetView **view) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource *resource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
                                                     ID3D11DepthStencilView **view) override;
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
                                                const void *bytecode, SIZE_T size,
                                                ID3D11InputLayout **layout) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void *bytecode, SIZE_T size,
                                                 ID3D11ClassLinkage *linkage,
                                                 ID3D11VertexShader **shader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void *bytecode, SIZE_T size,
                                                   ID3D11ClassLinkage *linkage,
                                                   ID3D11GeometryShader **shader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(const void *bytecode, SIZE_T size,
                                                                   const D3D11_SO_DECLARATION_ENTRY *entries,
                                                                   UINT entry_count, const UINT *strides,
                                                                   UINT stride_count, UINT rasterized_stream,
                                                                   ID3D11ClassLinkage *linkage,
                                                                   ID3D11GeometryShader **shader) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void *bytecode, SIZE_T size,
                                                ID3D11ClassLinkage *linkage,
                                                ID3D11PixelShader **shader) override;
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void *bytecode, SIZE_T size, ID3D11ClassLinkage *linkage,
                                               ID3D11HullShader **shader) override;
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void *bytecode, SIZE_T size,
                                                 ID3D11ClassLinkage *linkage,
                                                 ID3D11DomainShader **shader) override;
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void *bytecode, SIZE_T size,
                                                  ID3D11ClassLinkage *linkage,
                                                  ID3D11ComputeShader **shader) override;
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC *desc,
                                               ID3D11BlendState **state) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc,
                                                      ID3D11DepthStencilState **state) override;
    HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc,
                                                    ID3D11RasterizerState **state) override;
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC *desc,
                                                 ID3D11SamplerState **state) override;
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC *desc, ID3D11Query **query) override;
    HRESULT STDMETHODCALLTYPE CreateDeferredContext(UINT flags, ID3D11DeviceContext **context) override;
    // The level given to create, which may be lower than the 11_0 that init asks of Direct3D 12.
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override { return _level; }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return _flags; }
    // S_OK for as long as the device has not been removed.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return _removed; }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext **context) override;

    ID3D12Device *d3d12() const { return _d3d12; }
    ID3D12CommandQueue *queue() const { return _queue; }
    Context &immediate() { return _immediate; }
    DescriptorAllocator &rtv_descriptors() { return _rtv; }
    DescriptorAllocator &dsv_descriptors() { return _dsv; }
    DescriptorAllocator &view_descriptors() { return _views; }
    PipelineCache &pipelines() { return _pipelines; }
    // Recursive. The destructor's body destroys it before the members are destroyed, so no
    // member's destructor may take it.
    pthread_mutex_t *record_lock() { return &_record_lock; }
    bool removed() const { return _removed != S_OK; }
    // The first reason wins, so GetDeviceRemovedReason keeps reporting the original cause. Passing
    // S_OK changes nothing.
    void remove(HRESULT reason) {
        if (_removed == S_OK) _removed = reason;
    }
    // S_OK, an armed test failure of `name`, or DXGI_ERROR_DEVICE_REMOVED.
    HRESULT check_call(const char *name) const;
    // True if a storage filter lists this ID; the search is linear over at most 64 entries.
    bool denies(D3D11_MESSAGE_ID id) const;

private:
    // Private, like the destructor, so that a device comes from create and ends in Release. One
    // made on the stack or with new would reach free with memory that calloc did not supply.
    Device(IDXGIAdapter *adapter, D3D_FEATURE_LEVEL level, UINT flags);
    ~Device();
    // Called once, by create. It may stop at any step, and what it leaves behind must be fit for
    // the destructor.
    HRESULT init();

public:
    // Interfaces answered by the device whose references are the device's own.
    template <typename Interface> struct TearOff : public Interface {
        // Not a counted reference: the interface is a member of its owner and cannot outlive it,
        // and counting it would keep the device from ever reaching zero.
        Device *owner;
        // Going through the owner lets a caller move from any member interface to any other, or
        // back to ID3D11Device.
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
            return owner->QueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }
    };
    // Also returned for IDXGIObject, the base of IDXGIDevice.
    struct DxgiDevice final : TearOff<IDXGIDevice> {
        HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void **parent) override;
        HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter **adapter) override;
    };
    // Lets a factory that holds only a device pointer ask that device to build the swap chain.
    struct SwapChainSource final : TearOff<IDXGISwapChainSource> {
        HRESULT STDMETHODCALLTYPE CreateSwapChain(IDXGIFactory2 *factory, const DXGI_SWAP_CHAIN_DESC *desc,
                                                  IDXGISwapChain **swap_chain) override;
    };
    struct Debug final : TearOff<ID3D11Debug> {
        // Succeeds without reporting anything, whatever the flags.
        HRESULT STDMETHODCALLTYPE ReportLiveDeviceObjects(D3D11_RLDO_FLAGS) override { return S_OK; }
    };
    // Holds no state of its own: the break flags and denied IDs live in the device, so every
    // pointer to the queue sees the same settings.
    struct InfoQueue final : TearOff<ID3D11InfoQueue> {
        HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity, BOOL enable) override;
        BOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY severity) override;
        HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(const D3D11_INFO_QUEUE_FILTER *filter) override;
        void STDMETHODCALLTYPE ClearStorageFilter() override;
        // No messages are stored here, so the filter has no effect on this count.
        UINT64 STDMETHODCALLTYPE GetNumStoredMessages() override { return 0; }
    };

private:
    // Starts at one, the reference that create passes to its caller. AddRef and Release change it
    // atomically.
    ULONG _references = 1;
    // A counted reference, taken in the constructor and released near the end of the destructor.
    IDXGIAdapter *_adapter;
    D3D_FEATURE_LEVEL _level;
    UINT _flags;
    // Doubles as the removed flag: any value other than S_OK means the device is gone.
    HRESULT _removed = S_OK;
    ID3D12Device *_d3d12 = nullptr;
    ID3D12CommandQueue *_queue = nullptr;
    // Has no initialiser here because the constructor must set the recursive attribute.
    pthread_mutex_t _record_lock;
    // Embedded in the device, so its memory goes with the device's and must never be freed
    // separately.
    Context _immediate;
    // One allocator for each descriptor heap type, because a heap holds a single type and the
    // distance between slots depends on it. A descriptor must go back to the allocator it came
    // from: free ignores an address outside its own heaps.
    DescriptorAllocator _rtv;
    DescriptorAllocator _dsv;
    DescriptorAllocator _views;
    PipelineCache _pipelines;

    DxgiDevice _dxgi_device;
    SwapChainSource _swap_chain_source;
    Debug _debug;
    InfoQueue _info_queue;
    // Indexed by severity, from D3D11_MESSAGE_SEVERITY_CORRUPTION at 0 to
    // D3D11_MESSAGE_SEVERITY_MESSAGE at 4, hence five flags.
    bool _break_on[5] = {};
    // Only the first _denied_count entries count, and no ID appears twice among them.
    D3D11_MESSAGE_ID _denied[MAX_DENIED_MESSAGES] = {};
    u32 _denied_count = 0;
};

// An unchecked downcast: the pointer must come from this class's create. Null stays null.
inline Device *device_of(ID3D11Device *device) {
    return static_cast<Device *>(device);
}

// Swap chains of a Direct3D 11 device (swap_chain.cpp).
HRESULT create_swap_chain(Device &device, IDXGIFactory2 *factory, const DXGI_SWAP_CHAIN_DESC *desc,
                          IDXGISwapChain **out);

} // namespace tarrowen::d3d11
