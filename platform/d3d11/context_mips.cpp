/*
 * Fills the lower mip levels of a 2D texture by drawing a quad into each, through the context's
 * own binding methods and Draw. generate_mips gets its shaders, layout, quad and sampler from
 * make_mip_objects, which builds them on first need and keeps them in the context until
 * release_mip_objects. Levels go from large to small, because each is read from the one before it.
 * The bindings in place are saved before the first draw and put back after the last.
 */
#include "d3d11/context.h"

#include "d3d11/device.h"
#include "d3d11/view.h"
#include "dxbc/tpf_assembler.h"
#include "foundation/memory/system_allocator.h"

#include <cstring>

namespace tarrowen::d3d11 {
namespace {

// A full-target quad sampling mip level N (the only one its view shows) into level N + 1: the
// linear filter at each target texel's centre averages the 2x2 texels below it.
const char *const MIP_VS = R"(vs_5_0
dcl_input v0.xy : POSITION0
dcl_input v1.xy : TEXCOORD0
dcl_output_siv o0.xyzw, position
dcl_output o1.xy : TEXCOORD0
mov o0.xy, v0.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
mov o1.xy, v1.xyxx
ret
)";

const char *const MIP_PS = R"(ps_5_0
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xy : TEXCOORD0
dcl_output o0.xyzw
sample o0.xyzw, v1.xyxx, t0.xyzw, s0
ret
)";

// The layer's own objects hold a binding, not a reference: they keep no reference on the device.
template <typename I> I *keep_bound(I *object) {
    // The binding must be taken before Release drops the creation reference, or the object would
    // have nothing holding it in between.
    bind_object(object);
    object->Release();
    return object;
}

} // namespace

// The five objects are stored together or not at all, so testing _mip_ps alone tells whether the
// set exists. After a failure the fields stay null and the next call tries again.
bool Context::make_mip_objects() {
    if (_mip_ps) return true;
    SystemAllocator allocator("d3d11 mip shaders");
    bool made = false;
    {
        Array<u8> vs(allocator), ps(allocator);
        char error[160];
        if (!dxbc::assemble(MIP_VS, vs, error, sizeof(error)) ||
            !dxbc::assemble(MIP_PS, ps, error, sizeof(error)))
            return false;
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        // Each row is x, y, u, v: 16 bytes, with the texture coordinate at byte 8 as the layout
        // says. Clip space y points up and v points down, so the corner (-1, -1) takes (0, 1). The
        // strip's first triangle goes bottom left, top left, bottom right, which is clockwise and
        // so front-facing under the default rasterizer state.
        const float quad[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}};
        const D3D11_BUFFER_DESC desc = {
            sizeof(quad), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA data = {quad, 0, 0};
        D3D11_SAMPLER_DESC sampler = {};
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sampler.MaxAnisotropy = 1;
        sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sampler.MaxLOD = 3.402823466e+38f;
        ID3D11VertexShader *v = nullptr;
        ID3D11PixelShader *p = nullptr;
        ID3D11InputLayout *l = nullptr;
        ID3D11Buffer *b = nullptr;
        ID3D11SamplerState *s = nullptr;
        if (SUCCEEDED(_device.CreateVertexShader(vs.data(), vs.size(), nullptr, &v)) &&
            SUCCEEDED(_device.CreatePixelShader(ps.data(), ps.size(), nullptr, &p)) &&
            SUCCEEDED(_device.CreateInputLayout(elements, 2, vs.data(), vs.size(), &l)) &&
            SUCCEEDED(_device.CreateBuffer(&desc, &data, &b)) &&
            SUCCEEDED(_device.CreateSamplerState(&sampler, &s))) {
            _mip_vs = keep_bound(v);
            _mip_ps = keep_bound(p);
            _mip_layout = keep_bound(l);
            _mip_quad = keep_bound(b);
            _mip_sampler = keep_bound(s);
            made = true;
        } else {
            // The && chain stops at the first failure, so later pointers are still null. If the
            // input layout fails, v and p are released and l, b and s are skipped.
            for (IUnknown *o :
                 {static_cast<IUnknown *>(v), static_cast<IUnknown *>(p), static_cast<IUnknown *>(l),
                  static_cast<IUnknown *>(b), static_cast<IUnknown *>(s)})
                if (o) o->Release();
        }
    }
    return made;
}

// Drops the bindings taken by keep_bound. Nulling the fields lets make_mip_objects build a new set
// later.
void Context::release_mip_objects() {
    unbind_object(_mip_vs);
    unbind_object(_mip_ps);
    unbind_object(_mip_layout);
    unbind_object(_mip_quad);
    unbind_object(_mip_sampler);
    _mip_vs = nullptr;
    _mip_ps = nullptr;
    _mip_layout = nullptr;
    _mip_quad = nullptr;
    _mip_sampler = nullptr;
}

// Each level from the one above, drawn by the layer's own pass; the context's state is put back
// afterwards. 2D textures (one slice) made with GENERATE_MIPS and render-target binding only.
void Context::generate_mips(ID3D11ShaderResourceView *view) {
    ShaderResourceView *v = view_of(view);
    ResourceData &r = *v->data;
    // make_mip_objects comes last in the test, so nothing is built for a view that is turned away.
    if (r.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || r.array_size != 1 ||
        !(r.misc_flags & D3D11_RESOURCE_MISC_GENERATE_MIPS) || !(r.bind_flags & D3D11_BIND_RENDER_TARGET) ||
        v->desc.ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2D || !make_mip_objects())
        return;
    const u32 first = v->desc.Texture2D.MostDetailedMip;
    // A count of -1 means all levels from the first one on. With 10 levels and first = 2 this
    // gives 8, and the loop writes levels 3 to 9; level 2 is only read.
    const u32 levels =
        v->desc.Texture2D.MipLevels == UINT(-1) ? r.mip_levels - first : v->desc.Texture2D.MipLevels;
    ContextState saved;
    // The state has to be saved before unbind_all, which wipes _state. Starting from defaults
    // keeps leftover shaders, blending or depth targets out of the mip draws.
    keep_state(saved);
    unbind_all();
    IASetInputLayout(_mip_layout);
    const UINT stride = 16, offset = 0;
    IASetVertexBuffers(0, 1, &_mip_quad, &stride, &offset);
    IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    VSSetShader(_mip_vs, nullptr, 0);
    PSSetShader(_mip_ps, nullptr, 0);
    PSSetSamplers(0, 1, &_mip_sampler);
    ID3D11Resource *resource = v->resource;
    for (u32 level = first + 1; level < first + levels && level < r.mip_levels; ++level) {
        // States are kept per resource, so the level read is copied out of the texture first.
        const u32 sw = r.width >> (level - 1) ? r.width >> (level - 1) : 1;
        const u32 sh = r.height >> (level - 1) ? r.height >> (level - 1) : 1;
        D3D11_TEXTURE2D_DESC copy_desc = {};
        copy_desc.Width = sw;
        copy_desc.Height = sh;
        copy_desc.MipLevels = copy_desc.ArraySize = 1;
        copy_desc.Format = r.format;
        copy_desc.SampleDesc = {1, 0};
        copy_desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // The view's format is kept for reading and used for the target as well, so the filter
        // works on values as the view decodes them. Only the level range changes, since the copy
        // has a single level.
        D3D11_SHADER_RESOURCE_VIEW_DESC source = v->desc;
        source.Texture2D.MostDetailedMip = 0;
        source.Texture2D.MipLevels = 1;
        D3D11_RENDER_TARGET_VIEW_DESC target = {};
        target.Format = v->desc.Format;
        target.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        target.Texture2D.MipSlice = level;
        ID3D11Texture2D *copy = nullptr;
        ID3D11ShaderResourceView *srv = nullptr;
        ID3D11RenderTargetView *rtv = nullptr;
        if (SUCCEEDED(_device.CreateTexture2D(&copy_desc, nullptr, &copy)) &&
            SUCCEEDED(_device.CreateShaderResourceView(copy, &source, &srv)) &&
            SUCCEEDED(_device.CreateRenderTargetView(resource, &target, &rtv))) {
            // With one array slice the subresource index equals the mip level, so level - 1 names
            // the source directly.
            CopySubresourceRegion(copy, 0, 0, 0, 0, resource, level - 1, nullptr);
            OMSetRenderTargets(1, &rtv, nullptr);
            PSSetShaderResources(0, 1, &srv);
            const u32 w = r.width >> level ? r.width >> level : 1,
                      h = r.height >> level ? r.height >> level : 1;
            const D3D11_VIEWPORT viewport = {0, 0, float(w), float(h), 0, 1};
            RSSetViewports(1, &viewport);
            Draw(4, 0);
        }
        // Only the creation references go here; srv and rtv stay in the state's slots until the
        // next pass or unbind_all replaces them.
        if (srv) srv->Release();
        if (rtv) rtv->Release();
        if (copy) copy->Release();
    }
    unbind_all();
    put_back_state(saved);
}

} // namespace tarrowen::d3d11
