/*
 * Creates the sampler, rasterizer, blend and depth-stencil state objects from their descriptions.
 * Each Device method judges the enum values of its description and hands the verdict to
 * make_state, which holds the shared order of checks, creation and results. The ranges are written
 * with Direct3D 12 constants because the corresponding Direct3D 11 enums use the same numbers.
 */
#include "d3d11/state_objects.h"

#include "d3d11/device.h"

namespace tarrowen::d3d11 {

namespace {

// Clears *out first, so every failure leaves it null. A failure from check_call is returned before
// the description's verdict is considered.
template <typename Object, typename Interface, typename Desc>
HRESULT make_state(Device &device, const char *name, const Desc *desc, bool valid, Interface **out) {
    if (out) *out = nullptr;
    const HRESULT hr = device.check_call(name);
    if (FAILED(hr)) return hr;
    if (!desc || !valid) return E_INVALIDARG;
    Object *object = Object::template create<Object>(static_cast<ID3D11Device *>(&device), *desc);
    if (!object) return E_OUTOFMEMORY;
    // With no out the object is still built, so running out of memory is reported even then; it is
    // released at once.
    if (!out) {
        object->Release();
        return S_FALSE;
    }
    *out = object;
    return S_OK;
}

// Factors and operations are checked only where blending is on, so a zeroed target passes with
// BlendEnable off but fails with it on, as the ranges start at 1.
bool blend_valid(const D3D11_BLEND_DESC &d) {
    for (const D3D11_RENDER_TARGET_BLEND_DESC &t : d.RenderTarget)
        if (t.BlendEnable && (t.SrcBlend < D3D12_BLEND_ZERO || t.SrcBlend > D3D12_BLEND_INV_SRC1_ALPHA ||
                              t.DestBlend < D3D12_BLEND_ZERO || t.DestBlend > D3D12_BLEND_INV_SRC1_ALPHA ||
                              t.BlendOp < D3D12_BLEND_OP_ADD || t.BlendOp > D3D12_BLEND_OP_MAX ||
                              t.BlendOpAlpha < D3D12_BLEND_OP_ADD || t.BlendOpAlpha > D3D12_BLEND_OP_MAX))
            return false;
    return true;
}

bool comparison_valid(D3D11_COMPARISON_FUNC f) {
    return f >= D3D12_COMPARISON_FUNC_NEVER && f <= D3D12_COMPARISON_FUNC_ALWAYS;
}

} // namespace

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC *desc, ID3D11SamplerState **state) {
    // Testing desc first keeps a null pointer from being read; make_state then turns it into
    // E_INVALIDARG. The other methods do the same.
    const bool valid = desc && desc->MaxAnisotropy <= 16 &&
                       desc->AddressU >= D3D12_TEXTURE_ADDRESS_MODE_WRAP &&
                       desc->AddressU <= D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE &&
                       desc->AddressV >= D3D12_TEXTURE_ADDRESS_MODE_WRAP &&
                       desc->AddressV <= D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE &&
                       desc->AddressW >= D3D12_TEXTURE_ADDRESS_MODE_WRAP &&
                       desc->AddressW <= D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE;
    return make_state<SamplerState>(*this, "CreateSamplerState", desc, valid, state);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC *desc, ID3D11RasterizerState **state) {
    const bool valid = desc && desc->FillMode >= D3D12_FILL_MODE_WIREFRAME &&
                       desc->FillMode <= D3D12_FILL_MODE_SOLID && desc->CullMode >= D3D12_CULL_MODE_NONE &&
                       desc->CullMode <= D3D12_CULL_MODE_BACK;
    return make_state<RasterizerState>(*this, "CreateRasterizerState", desc, valid, state);
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC *desc, ID3D11BlendState **state) {
    return make_state<BlendState>(*this, "CreateBlendState", desc, desc && blend_valid(*desc), state);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *desc,
                                        ID3D11DepthStencilState **state) {
    // DepthFunc counts only while DepthEnable is set: a value of 0 passes with depth off and is
    // refused with it on. The write mask is checked in both cases.
    const bool valid = desc &&
                       (desc->DepthWriteMask == D3D12_DEPTH_WRITE_MASK_ZERO ||
                        desc->DepthWriteMask == D3D12_DEPTH_WRITE_MASK_ALL) &&
                       (!desc->DepthEnable || comparison_valid(desc->DepthFunc));
    return make_state<DepthStencilState>(*this, "CreateDepthStencilState", desc, valid, state);
}

} // namespace tarrowen::d3d11
