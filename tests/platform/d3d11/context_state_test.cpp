/*
 * Checks that a Direct3D 11 context hands back through its Get calls what its Set calls were
 * given, drops it on ClearState, and counts and logs the calls made on it. The tests share the
 * fixture's immediate context, whose SetUp clears whatever the test before left bound. A Get that
 * returns an interface adds a reference, so each test compares the returned pointer and then
 * releases it. Objects come from the fixture's helpers or straight from the device, and the test
 * that made them releases them after the context has let go.
 */
#include "platform/d3d11/d3d11_test_device.h"

#include <cstring>

namespace tarrowen::test {
namespace {

using D3D11ContextState = D3D11Test;

// References a caller holds, read through an AddRef/Release pair.
ULONG references(IUnknown *object) {
    // The count is taken from Release and not from AddRef, because by then the probe's own
    // reference is gone: an object held once goes 1, 2, 1 and gives 1. Bindings are not expected
    // to show in the number, as the test below wants 1 while the object is still bound at six
    // stages.
    object->AddRef();
    return object->Release();
}

// One buffer, one view and one sampler are bound at all six shader stages and read back. The test
// then gives up its own reference to the view to see that the bindings alone keep it alive.
TEST_F(D3D11ContextState, every_stage_keeps_what_is_set_and_get_adds_a_reference) {
    ID3D11Buffer *cb = buffer(256, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
    ID3D11Texture2D *t = texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ID3D11ShaderResourceView *srv = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(t, nullptr, &srv), S_OK);
    D3D11_SAMPLER_DESC sd = {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             0,
                             1,
                             D3D11_COMPARISON_NEVER,
                             {},
                             0,
                             1000};
    ID3D11SamplerState *sampler = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&sd, &sampler), S_OK);

    // The methods are of the COM calling convention: their types are taken from the vertex stage's.
    using SetBuffers = decltype(&ID3D11DeviceContext::VSSetConstantBuffers);
    using GetBuffers = decltype(&ID3D11DeviceContext::VSGetConstantBuffers);
    using SetViews = decltype(&ID3D11DeviceContext::VSSetShaderResources);
    using GetViews = decltype(&ID3D11DeviceContext::VSGetShaderResources);
    using SetSamplers = decltype(&ID3D11DeviceContext::VSSetSamplers);
    using GetSamplers = decltype(&ID3D11DeviceContext::VSGetSamplers);
    // Member pointers let one loop body serve every stage. A call needs the brackets in
    // (context->*s.set_cb)(...), since a plain call binds tighter than ->*.
    struct Stage {
        const char *name;
        SetBuffers set_cb;
        GetBuffers get_cb;
        SetViews set_srv;
        GetViews get_srv;
        SetSamplers set_s;
        GetSamplers get_s;
    } stages[] = {
        {"VS", &ID3D11DeviceContext::VSSetConstantBuffers, &ID3D11DeviceContext::VSGetConstantBuffers,
         &ID3D11DeviceContext::VSSetShaderResources, &ID3D11DeviceContext::VSGetShaderResources,
         &ID3D11DeviceContext::VSSetSamplers, &ID3D11DeviceContext::VSGetSamplers},
        {"HS", &ID3D11DeviceContext::HSSetConstantBuffers, &ID3D11DeviceContext::HSGetConstantBuffers,
         &ID3D11DeviceContext::HSSetShaderResources, &ID3D11DeviceContext::HSGetShaderResources,
         &ID3D11DeviceContext::HSSetSamplers, &ID3D11DeviceContext::HSGetSamplers},
        {"DS", &ID3D11DeviceContext::DSSetConstantBuffers, &ID3D11DeviceContext::DSGetConstantBuffers,
         &ID3D11DeviceContext::DSSetShaderResources, &ID3D11DeviceContext::DSGetShaderResources,
         &ID3D11DeviceContext::DSSetSamplers, &ID3D11DeviceContext::DSGetSamplers},
        {"GS", &ID3D11DeviceContext::GSSetConstantBuffers, &ID3D11DeviceContext::GSGetConstantBuffers,
         &ID3D11DeviceContext::GSSetShaderResources, &ID3D11DeviceContext::GSGetShaderResources,
         &ID3D11DeviceContext::GSSetSamplers, &ID3D11DeviceContext::GSGetSamplers},
        {"PS", &ID3D11DeviceContext::PSSetConstantBuffers, &ID3D11DeviceContext::PSGetConstantBuffers,
         &ID3D11DeviceContext::PSSetShaderResources, &ID3D11DeviceContext::PSGetShaderResources,
         &ID3D11DeviceContext::PSSetSamplers, &ID3D11DeviceContext::PSGetSamplers},
        {"CS", &ID3D11DeviceContext::CSSetConstantBuffers, &ID3D11DeviceContext::CSGetConstantBuffers,
         &ID3D11DeviceContext::CSSetShaderResources, &ID3D11DeviceContext::CSGetShaderResources,
         &ID3D11DeviceContext::CSSetSamplers, &ID3D11DeviceContext::CSGetSamplers},
    };
    // Slots 127 and 15 are the last ones Direct3D 11 has for views (128) and samplers (16), so an
    // array one entry short would show here.
    for (const Stage &s : stages) {
        (context->*s.set_cb)(3, 1, &cb);
        (context->*s.set_srv)(127, 1, &srv);
        (context->*s.set_s)(15, 1, &sampler);
    }
    for (const Stage &s : stages) {
        // Slots 2 and 3 are asked for while only 3 was set. The empty slot must come back as null
        // in entry 0 and the buffer in entry 1, which shows that entries are counted from the
        // start slot.
        ID3D11Buffer *buffers[2] = {};
        (context->*s.get_cb)(2, 2, buffers);
        EXPECT_EQ(buffers[0], nullptr) << s.name;
        EXPECT_EQ(buffers[1], cb) << s.name;
        // The null check lets the loop go on to the other stages after a failed EXPECT, which does
        // not stop the test.
        if (buffers[1]) buffers[1]->Release();
        ID3D11ShaderResourceView *views[1] = {};
        (context->*s.get_srv)(127, 1, views);
        EXPECT_EQ(views[0], srv) << s.name;
        if (views[0]) views[0]->Release();
        ID3D11SamplerState *samplers[1] = {};
        (context->*s.get_s)(15, 1, samplers);
        EXPECT_EQ(samplers[0], sampler) << s.name;
        if (samplers[0]) samplers[0]->Release();
    }
    // The Gets added references and gave them back: the caller's counts are unchanged.
    EXPECT_EQ(references(cb), 1u);
    EXPECT_EQ(references(srv), 1u);

    // A bound object outlives its last outside reference until it is unbound.
    srv->Release();
    // From here srv is no longer the test's to use, so the view is fetched anew from the pixel
    // stage. GetDesc then works on the object itself, which a comparison of addresses would not
    // do.
    ID3D11ShaderResourceView *kept = nullptr;
    context->PSGetShaderResources(127, 1, &kept);
    ASSERT_NE(kept, nullptr);
    D3D11_SHADER_RESOURCE_VIEW_DESC desc;
    kept->GetDesc(&desc);
    EXPECT_EQ(desc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
    kept->Release();

    // The stage bindings were the last holders of the view, so it can be destroyed by this call.
    // The texture stays, as the test still holds it.
    context->ClearState();
    for (const Stage &s : stages) {
        // Starting from a non-null pointer tells a Get that writes null from one that leaves the
        // output alone. It is a plain copy of cb, so overwriting it loses no reference.
        ID3D11Buffer *b = cb;
        (context->*s.get_cb)(3, 1, &b);
        EXPECT_EQ(b, nullptr) << s.name;
    }
    cb->Release();
    sampler->Release();
    t->Release();
}

// Each group of fixed-function state is set, read back and compared, and a ClearState at the end
// is checked against the defaults. The closing checks reuse count, mask, topology and blend_back,
// which still hold older values by then, so a Get that wrote nothing would fail them.
TEST_F(D3D11ContextState, input_assembler_rasterizer_output_merger_and_stream_output_state_round_trip) {
    ID3D11Buffer *vb[2] = {buffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0),
                           buffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0)};
    ID3D11Buffer *ib = buffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0);
    const UINT strides[2] = {12, 20};
    const UINT offsets[2] = {0, 40};
    // This fills slots 5 and 6, while the read below takes three slots from 4. Entry 0 is
    // therefore the untouched slot 4, and entry 2 is vb[1] with its stride of 20 and offset of 40.
    context->IASetVertexBuffers(5, 2, vb, strides, offsets);
    context->IASetIndexBuffer(ib, DXGI_FORMAT_R16_UINT, 8);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ID3D11Buffer *got[3] = {};
    UINT got_strides[3] = {}, got_offsets[3] = {};
    context->IAGetVertexBuffers(4, 3, got, got_strides, got_offsets);
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(got[1], vb[0]);
    EXPECT_EQ(got[2], vb[1]);
    EXPECT_EQ(got_strides[2], 20u);
    EXPECT_EQ(got_offsets[2], 40u);
    for (ID3D11Buffer *b : got)
        if (b) b->Release();
    ID3D11Buffer *index = nullptr;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT offset = 0;
    context->IAGetIndexBuffer(&index, &format, &offset);
    EXPECT_EQ(index, ib);
    EXPECT_EQ(format, DXGI_FORMAT_R16_UINT);
    EXPECT_EQ(offset, 8u);
    index->Release();
    D3D11_PRIMITIVE_TOPOLOGY topology;
    context->IAGetPrimitiveTopology(&topology);
    EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);

    // The second viewport has a different value in each field, so a swapped or dropped field
    // cannot go unnoticed.
    const D3D11_VIEWPORT viewports[2] = {{0, 0, 64, 32, 0, 1}, {10, 20, 5, 6, 0.5f, 0.75f}};
    context->RSSetViewports(2, viewports);
    UINT count = 0;
    // With a null array the call only reports how many viewports are bound. The count then goes
    // back in as the capacity of the array, so it must not exceed the two entries of back.
    context->RSGetViewports(&count, nullptr);
    EXPECT_EQ(count, 2u);
    D3D11_VIEWPORT back[2];
    context->RSGetViewports(&count, back);
    // A byte comparison works because D3D11_VIEWPORT is six floats with no padding, and the values
    // are stored, not computed.
    EXPECT_EQ(memcmp(back, viewports, sizeof back), 0);
    const D3D11_RECT rect = {1, 2, 3, 4};
    context->RSSetScissorRects(1, &rect);
    D3D11_RECT rect_back = {};
    // On input count is the room in rect_back. It still holds 2 from the viewports, which would
    // claim space for a second rectangle.
    count = 1;
    context->RSGetScissorRects(&count, &rect_back);
    EXPECT_EQ(rect_back.bottom, 4);

    ID3D11Texture2D *target = texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D *depth_texture = texture(8, 8, DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11RenderTargetView *rtv = target_view(target);
    ID3D11DepthStencilView *dsv = nullptr;
    // The null description takes the format and dimension from the texture itself.
    ASSERT_EQ(device->CreateDepthStencilView(depth_texture, nullptr, &dsv), S_OK);
    context->OMSetRenderTargets(1, &rtv, dsv);
    // Two targets are asked for with one bound. The second entry must be null and carries no
    // reference, so only the first is released.
    ID3D11RenderTargetView *rtvs[2] = {};
    ID3D11DepthStencilView *depth = nullptr;
    context->OMGetRenderTargets(2, rtvs, &depth);
    EXPECT_EQ(rtvs[0], rtv);
    EXPECT_EQ(rtvs[1], nullptr);
    EXPECT_EQ(depth, dsv);
    rtvs[0]->Release();
    depth->Release();
    // Keeping the targets while changing the unordered-access views.
    context->OMSetRenderTargetsAndUnorderedAccessViews(D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr,
                                                       nullptr, 1, 0, nullptr, nullptr);
    // The count passed above is a special value that leaves targets and depth as they are, so the
    // nulls beside it unbind nothing. The range of unordered-access views is empty as well (start
    // 1, count 0). Passing null for the depth view here asks for no reference to it.
    context->OMGetRenderTargets(1, rtvs, nullptr);
    EXPECT_EQ(rtvs[0], rtv);
    rtvs[0]->Release();

    D3D11_BLEND_DESC bd = {};
    bd.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    ID3D11BlendState *blend = nullptr;
    ASSERT_EQ(device->CreateBlendState(&bd, &blend), S_OK);
    const FLOAT factor[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The blend factor and sample mask belong to the context, not to the blend object, so all
    // three are read back. Both differ from the defaults of 1 and all ones, which the check after
    // ClearState depends on.
    context->OMSetBlendState(blend, factor, 0xff);
    ID3D11BlendState *blend_back = nullptr;
    FLOAT factor_back[4];
    UINT mask = 0;
    context->OMGetBlendState(&blend_back, factor_back, &mask);
    EXPECT_EQ(blend_back, blend);
    EXPECT_EQ(factor_back[3], 0.4f);
    EXPECT_EQ(mask, 0xffu);
    blend_back->Release();
    const D3D11_DEPTH_STENCIL_DESC dd = {
        TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0, 0, {}, {}};
    ID3D11DepthStencilState *ds = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&dd, &ds), S_OK);
    // The stencil reference 7 is likewise context state beside the object, and it must survive
    // even though dd has stencil testing off.
    context->OMSetDepthStencilState(ds, 7);
    ID3D11DepthStencilState *ds_back = nullptr;
    UINT reference = 0;
    context->OMGetDepthStencilState(&ds_back, &reference);
    EXPECT_EQ(ds_back, ds);
    EXPECT_EQ(reference, 7u);
    ds_back->Release();

    const UINT so_offsets[1] = {16};
    context->SOSetTargets(1, &vb[0], so_offsets);
    ID3D11Buffer *so[2] = {};
    // SOGetTargets returns buffers and has no output for offsets, so the 16 given above is not
    // compared.
    context->SOGetTargets(2, so);
    EXPECT_EQ(so[0], vb[0]);
    EXPECT_EQ(so[1], nullptr);
    so[0]->Release();

    // ClearState brings back Direct3D 11's defaults.
    context->ClearState();
    // The pointer left in blend_back is from the earlier read and its reference was given back. It
    // must be overwritten with null here, never released again.
    context->OMGetBlendState(&blend_back, factor_back, &mask);
    EXPECT_EQ(blend_back, nullptr);
    EXPECT_EQ(factor_back[0], 1.0f);
    EXPECT_EQ(mask, 0xffffffffu);
    // The scissor read left count at 1, so a 0 can only come from this call.
    context->RSGetViewports(&count, nullptr);
    EXPECT_EQ(count, 0u);
    context->IAGetPrimitiveTopology(&topology);
    EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);

    for (ID3D11Buffer *b : vb)
        b->Release();
    ib->Release();
    rtv->Release();
    dsv->Release();
    target->Release();
    depth_texture->Release();
    blend->Release();
    ds->Release();
}

// Exact counts are possible because the fixture sets them to zero in SetUp, and the log is
// switched on only after the buffer has been made.
TEST_F(D3D11ContextState, calls_are_counted_by_method_and_logged_in_order_with_their_key_arguments) {
    ID3D11Buffer *cb = buffer(256, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
    d3d11::log_calls(context, true);
    context->VSSetConstantBuffers(2, 1, &cb);
    context->VSSetConstantBuffers(0, 1, &cb);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(context->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    context->Unmap(cb, 0);
    context->Draw(3, 0);
    EXPECT_EQ(d3d11::call_count(context, d3d11::ContextCall::VSSetConstantBuffers), 2u);
    EXPECT_EQ(d3d11::call_count(context, d3d11::ContextCall::PSSetConstantBuffers), 0u);
    EXPECT_EQ(d3d11::call_count(context, d3d11::ContextCall::Map), 1u);
    const d3d11::CallRecord *log = nullptr;
    // This has to be an ASSERT: the loop and the checks after it index five records.
    ASSERT_EQ(d3d11::call_log(context, &log), 5u);
    const d3d11::ContextCall order[] = {d3d11::ContextCall::VSSetConstantBuffers,
                                        d3d11::ContextCall::VSSetConstantBuffers, d3d11::ContextCall::Map,
                                        d3d11::ContextCall::Unmap, d3d11::ContextCall::Draw};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(log[i].call, order[i]) << d3d11::context_call_name(log[i].call);
    EXPECT_EQ(log[0].arguments[0], 2u); // start slot
    // Arguments are stored in the order of the method's parameters. For the buffer array the
    // record holds the buffer found in it, not the address &cb. In the same way entry 2 of Map is
    // the map type, and entry 0 of Draw is the vertex count.
    EXPECT_EQ(log[0].arguments[2], reinterpret_cast<uintptr_t>(cb));
    EXPECT_EQ(log[2].arguments[2], u64(D3D11_MAP_WRITE_DISCARD));
    EXPECT_EQ(log[4].arguments[0], 3u);
    EXPECT_STREQ(d3d11::context_call_name(d3d11::ContextCall::OMSetRenderTargetsAndUnorderedAccessViews),
                 "OMSetRenderTargetsAndUnorderedAccessViews");
    d3d11::log_calls(context, false);
    d3d11::reset_call_counts(context);
    EXPECT_EQ(d3d11::call_count(context, d3d11::ContextCall::Map), 0u);
    // Unbinds cb from vertex slots 0 and 2 before the test drops its own reference.
    context->ClearState();
    cb->Release();
}

} // namespace
} // namespace tarrowen::test
