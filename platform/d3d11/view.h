/*
 * Holds a Direct3D 11 view as a counted COM object that keeps its resource alive and carries the
 * Direct3D 12 descriptor made for it. One template does the shared work, and a macro stamps out
 * the four concrete view classes. The constructor takes the resource reference and leaves the
 * descriptor unset; the destructor hands the descriptor back, then drops the reference. The
 * view_of overloads lead from the API interfaces back to these classes.
 */
#pragma once

#include "d3d11/child.h"
#include "d3d11/descriptor_allocator.h"
#include "d3d11/resource.h"

namespace tarrowen::d3d11 {

// A view: its resource (one reference), its full description (defaults filled in) and a CPU
// descriptor made from it. Views of dynamic buffers have no descriptor: their data moves with each
// discard, so the pipeline side describes them when it binds them.
template <typename I, typename Desc> class ViewObject : public Child<I> {
public:
    // The description is stored as given and GetDesc returns it unchanged, so defaults must be
    // filled in before this call. The resource must not be null.
    ViewObject(ID3D11Device *device, ID3D11Resource *resource, const Desc &desc)
        : Child<I>(device), resource(resource), data(resource_data(resource)), desc(desc) {
        resource->AddRef();
    }
    ~ViewObject() override;

    void STDMETHODCALLTYPE GetResource(ID3D11Resource **out) override {
        if (!out) return;
        // The caller gets a reference of its own and must release it; the one held by the view
        // stays.
        resource->AddRef();
        *out = resource;
    }
    void STDMETHODCALLTYPE GetDesc(Desc *out) override {
        if (out) *out = desc;
    }
    bool has_descriptor() const { return allocator != nullptr; }

    ID3D11Resource *resource;
    ResourceData *data;
    Desc desc;
    // Null means no descriptor, and handle then holds nothing usable. Set both together, since the
    // destructor passes them on as a pair.
    DescriptorAllocator *allocator = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
};

void retire_view_descriptor(ResourceData &data, DescriptorAllocator *allocator,
                            D3D12_CPU_DESCRIPTOR_HANDLE handle);

template <typename I, typename Desc> ViewObject<I, Desc>::~ViewObject() {
    // This must come before the Release below: data was obtained from the resource, and that
    // Release may drop the last reference to it.
    retire_view_descriptor(*data, allocator, handle);
    resource->Release();
}

// Name is pasted into both the interface and its IID, so ShaderResourceView derives from
// ID3D11ShaderResourceView and answers to IID_ID3D11ShaderResourceView.
#define ULM_D3D11_VIEW_CLASS(Name, Desc)                                                                     \
    class Name final : public ViewObject<ID3D11##Name, Desc> {                                               \
    public:                                                                                                  \
        using ViewObject::ViewObject;                                                                        \
                                                                                                             \
    private:                                                                                                 \
        bool answers(REFIID iid) const override {                                                            \
            return is(iid, IID_ID3D11View) || is(iid, IID_ID3D11##Name);                                     \
        }                                                                                                    \
    };
ULM_D3D11_VIEW_CLASS(ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC)
ULM_D3D11_VIEW_CLASS(RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC)
ULM_D3D11_VIEW_CLASS(DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC)
ULM_D3D11_VIEW_CLASS(UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC)
#undef ULM_D3D11_VIEW_CLASS

inline ShaderResourceView *view_of(ID3D11ShaderResourceView *v) {
    // An unchecked downcast: the pointer must be null, which stays null, or an object of this
    // class.
    return static_cast<ShaderResourceView *>(v);
}
inline RenderTargetView *view_of(ID3D11RenderTargetView *v) {
    return static_cast<RenderTargetView *>(v);
}
inline DepthStencilView *view_of(ID3D11DepthStencilView *v) {
    return static_cast<DepthStencilView *>(v);
}
inline UnorderedAccessView *view_of(ID3D11UnorderedAccessView *v) {
    return static_cast<UnorderedAccessView *>(v);
}

// The Direct3D 12 description of a view (for the pipeline side's shader-visible copies).
D3D12_SHADER_RESOURCE_VIEW_DESC d3d12_view_desc(const ShaderResourceView &view);
D3D12_UNORDERED_ACCESS_VIEW_DESC d3d12_view_desc(const UnorderedAccessView &view);

} // namespace tarrowen::d3d11
