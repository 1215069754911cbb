/*
 * Wraps a Direct3D 11 state description in a COM object that copies it at construction and hands
 * it back on request. One template holds the behaviour, and a macro stamps out the four concrete
 * classes, which differ in their interface, description type and the interface ID they answer to.
 */
#pragma once

#include "d3d11/child.h"

namespace tarrowen::d3d11 {

// Sampler, rasterizer, blend and depth-stencil objects keep their descriptions; the pipeline side
// turns them into Direct3D 12 state when it draws.
template <typename I, typename Desc> class StateObject : public Child<I> {
public:
    StateObject(ID3D11Device *device, const Desc &desc) : Child<I>(device), desc(desc) {}
    // A null pointer is ignored, since GetDesc has no way to report an error.
    void STDMETHODCALLTYPE GetDesc(Desc *out) override {
        if (out) *out = desc;
    }
    Desc desc;
};

// The inherited constructor serves the four classes; answers names the interface ID that sets each
// one apart.
#define ULM_D3D11_STATE_CLASS(Name, Desc)                                                                    \
    class Name final : public StateObject<ID3D11##Name, Desc> {                                              \
    public:                                                                                                  \
        using StateObject::StateObject;                                                                      \
                                                                                                             \
    private:                                                                                                 \
        bool answers(REFIID iid) const override { return is(iid, IID_ID3D11##Name); }                        \
    };
ULM_D3D11_STATE_CLASS(SamplerState, D3D11_SAMPLER_DESC)
ULM_D3D11_STATE_CLASS(RasterizerState, D3D11_RASTERIZER_DESC)
ULM_D3D11_STATE_CLASS(BlendState, D3D11_BLEND_DESC)
ULM_D3D11_STATE_CLASS(DepthStencilState, D3D11_DEPTH_STENCIL_DESC)
#undef ULM_D3D11_STATE_CLASS

} // namespace tarrowen::d3d11
