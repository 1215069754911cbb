/*
 * Checks command lists: draws, maps and updates are recorded on a deferred context, closed into a
 * list and run on the immediate context. The fixture builds one small target, a position-only
 * pipeline and a dynamic colour buffer. record() sets all the state its draw needs, finish()
 * closes the list, and at() reads a texel back. Nothing reaches the target before
 * ExecuteCommandList, so the order of execution, not of recording, decides the image. Tests
 * release their own lists, and TearDown releases what SetUp made.
 */
#include "d3d11_test_device.h"
#include "d3d11_test_shaders.h"
#include "platform/dxbc/assembled_shader.h"

#include <cstring>

namespace tarrowen::test {
namespace {

// Lists recorded on a deferred context, drawn into an 8x8 target by the immediate context.
class DeferredTest : public D3D11Test {
protected:
    void SetUp() override {
        D3D11Test::SetUp();
        // A skip or failed assertion in the base SetUp returns only from that function. Without
        // this check the code below would go on with a device that may be null.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(device->CreateDeferredContext(0, &deferred), S_OK);
        target = texture(SIZE, SIZE, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        ASSERT_NE(target, nullptr);
        rtv = target_view(target);
        clear(target, 0, 0, 0, 1);
        const std::vector<u8> vs_code = assembled(POSITION_VS), ps_code = assembled(CONSTANT_PS);
        ASSERT_EQ(device->CreateVertexShader(vs_code.data(), vs_code.size(), nullptr, &vs), S_OK);
        ASSERT_EQ(device->CreatePixelShader(ps_code.data(), ps_code.size(), nullptr, &ps), S_OK);
        const D3D11_INPUT_ELEMENT_DESC position = {
            "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        // The layout is validated against the input signature in the vertex shader's bytecode, so
        // vs_code must be the shader this layout is used with.
        ASSERT_EQ(device->CreateInputLayout(&position, 1, vs_code.data(), vs_code.size(), &layout), S_OK);
        // The whole target, then its left half.
        const float quads[12][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                    {-1, -1}, {-1, 1}, {0, -1}, {0, -1}, {-1, 1}, {0, 1}};
        // Vertices 0 to 5 cover the whole target; 6 to 11 run from x = -1 to 0, which is columns 0
        // to 3 of 8. The triangles are wound clockwise, as the default rasterizer state culls the
        // other side.
        vertices = buffer(sizeof(quads), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, quads);
        // 16 bytes are the one float4 the pixel shader reads as cb0[0].
        colour = buffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
        D3D11_BLEND_DESC add = {};
        // Colour is source plus destination. Alpha is source times one plus destination times
        // zero, so the last draw's alpha replaces the old one.
        add.RenderTarget[0] = {TRUE,
                               D3D11_BLEND_ONE,
                               D3D11_BLEND_ONE,
                               D3D11_BLEND_OP_ADD,
                               D3D11_BLEND_ONE,
                               D3D11_BLEND_ZERO,
                               D3D11_BLEND_OP_ADD,
                               D3D11_COLOR_WRITE_ENABLE_ALL};
        ASSERT_EQ(device->CreateBlendState(&add, &additive), S_OK);
    }
    void TearDown() override {
        context->ClearState();
        // A SetUp that stopped at an assertion leaves the later pointers null, hence the check on
        // each. The list type is spelled out because the elements have different interface types.
        for (IUnknown *o : std::initializer_list<IUnknown *>{deferred, additive, colour, vertices, layout, ps,
                                                             vs, rtv, target})
            if (o) o->Release();
        D3D11Test::TearDown();
    }

    // Records a draw of the whole target (or its left half) in one colour.
    void record(ID3D11DeviceContext *c, const float rgba_colour[4], bool left_half, bool add = false) {
        // A deferred context inherits nothing from the immediate one, and finish() empties it by
        // default, so each recording has to set the full state again.
        c->OMSetRenderTargets(1, &rtv, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, float(SIZE), float(SIZE), 0, 1};
        c->RSSetViewports(1, &viewport);
        c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        c->IASetInputLayout(layout);
        const UINT stride = 8, offset = 0;
        c->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        c->VSSetShader(vs, nullptr, 0);
        c->PSSetShader(ps, nullptr, 0);
        c->PSSetConstantBuffers(0, 1, &colour);
        if (add) c->OMSetBlendState(additive, nullptr, 0xFFFFFFFF);
        D3D11_MAPPED_SUBRESOURCE mapped;
        // The discard gives the buffer new contents for this recording. Lists recorded one after
        // the other thus keep their own colours, although they share one buffer.
        ASSERT_EQ(c->Map(colour, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        memcpy(mapped.pData, rgba_colour, 16);
        c->Unmap(colour, 0);
        c->Draw(6, left_half ? 6 : 0);
    }
    // The caller owns the returned list, which is null if finishing failed. With restore FALSE the
    // deferred context is back in its default state afterwards.
    ID3D11CommandList *finish(BOOL restore = FALSE) {
        ID3D11CommandList *list = nullptr;
        EXPECT_EQ(deferred->FinishCommandList(restore, &list), S_OK);
        return list;
    }
    // Copies the whole target on each call, then picks one texel: (1, 4) is index 4 * 8 + 1 = 33.
    // A failed read gives 0, which matches none of the colours the tests expect.
    u32 at(u32 x, u32 y) {
        const std::vector<u32> texels = read_texels(target);
        return texels.size() == SIZE * SIZE ? texels[y * SIZE + x] : 0;
    }

    static constexpr u32 SIZE = 8;
    ID3D11DeviceContext *deferred = nullptr;
    ID3D11Texture2D *target = nullptr;
    ID3D11RenderTargetView *rtv = nullptr;
    ID3D11VertexShader *vs = nullptr;
    ID3D11PixelShader *ps = nullptr;
    ID3D11InputLayout *layout = nullptr;
    ID3D11Buffer *vertices = nullptr;
    ID3D11Buffer *colour = nullptr;
    ID3D11BlendState *additive = nullptr;
};

const float RED[4] = {1, 0, 0, 1};
const float GREEN[4] = {0, 1, 0, 1};

TEST_F(DeferredTest, lists_run_in_the_order_they_are_executed) {
    EXPECT_EQ(deferred->GetType(), D3D11_DEVICE_CONTEXT_DEFERRED);
    record(deferred, RED, false);
    ID3D11CommandList *a = finish();
    record(deferred, GREEN, true);
    ID3D11CommandList *b = finish();
    ASSERT_TRUE(a && b);

    context->ExecuteCommandList(a, FALSE);
    context->ExecuteCommandList(b, FALSE);
    // Column 1 is inside the left half and column 6 outside it. Red over everything and then green
    // on the left leaves green at 1 and red at 6.
    EXPECT_EQ(at(1, 4), rgba(0, 255, 0, 255));
    EXPECT_EQ(at(6, 4), rgba(255, 0, 0, 255));

    context->ExecuteCommandList(b, FALSE);
    context->ExecuteCommandList(a, FALSE);
    // In reverse order the full red quad covers the green one, so both columns are red. Both lists
    // run a second time here, which shows that executing a list does not use it up.
    EXPECT_EQ(at(1, 4), rgba(255, 0, 0, 255));
    EXPECT_EQ(at(6, 4), rgba(255, 0, 0, 255));
    a->Release();
    b->Release();
}

TEST_F(DeferredTest, a_list_executed_twice_draws_twice) {
    // On a target cleared to black, two additive draws give 0.25 + 0.25 = 0.5, or about 128 of
    // 255; a single one would give about 64. The tolerance of 1 allows for rounding.
    const float quarter_red[4] = {0.25f, 0, 0, 0};
    record(deferred, quarter_red, false, true);
    ID3D11CommandList *list = finish();
    ASSERT_NE(list, nullptr);
    context->ExecuteCommandList(list, FALSE);
    context->ExecuteCommandList(list, FALSE);
    const u32 texel = at(4, 4);
    EXPECT_NEAR(int(texel & 0xFF), 128, 1);
    // The mask selects the green and blue bytes. Alpha, in the top byte, is not compared.
    EXPECT_EQ(texel & 0xFFFF00u, 0u) << std::hex << texel;
    list->Release();
}

TEST_F(DeferredTest, contexts_return_to_the_default_state_unless_asked_to_keep_it) {
    // Finishing without restore empties the deferred context's state; with it, keeps it.
    record(deferred, RED, false);
    ID3D11CommandList *list = finish(FALSE);
    ID3D11PixelShader *bound = nullptr;
    // The pixel shader stands in for the whole state: record() bound it, so null means that
    // finishing cleared it.
    deferred->PSGetShader(&bound, nullptr, nullptr);
    EXPECT_EQ(bound, nullptr);
    record(deferred, RED, false);
    ID3D11CommandList *kept = finish(TRUE);
    deferred->PSGetShader(&bound, nullptr, nullptr);
    EXPECT_EQ(bound, ps);
    if (bound) bound->Release();

    // Executing without restore leaves the immediate context in the default state; with it,
    // in the state it had.
    context->PSSetShader(ps, nullptr, 0);
    // Both the context's own binding and the one inside the list name ps, so a null afterwards
    // shows that neither survives.
    context->ExecuteCommandList(list, FALSE);
    context->PSGetShader(&bound, nullptr, nullptr);
    EXPECT_EQ(bound, nullptr);
    context->PSSetShader(ps, nullptr, 0);
    context->ExecuteCommandList(kept, TRUE);
    context->PSGetShader(&bound, nullptr, nullptr);
    EXPECT_EQ(bound, ps);
    ID3D11RenderTargetView *target_bound = nullptr;
    // The immediate context has bound no target itself since it was last cleared, so a non-null
    // result could only have leaked out of the list.
    context->OMGetRenderTargets(1, &target_bound, nullptr);
    EXPECT_EQ(target_bound, nullptr) << "the list's target stays with the list";
    if (bound) bound->Release();
    if (target_bound) target_bound->Release();
    list->Release();
    kept->Release();

    ID3D11CommandList *none = nullptr;
    // An immediate context records no list, so there is nothing to finish and the call is refused.
    EXPECT_EQ(context->FinishCommandList(FALSE, &none), DXGI_ERROR_INVALID_CALL);
}

TEST_F(DeferredTest, deferred_maps_need_a_discard_first) {
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Before the first discard in a list the buffer has no contents of its own there, so both
    // other write modes are refused.
    EXPECT_EQ(deferred->Map(colour, 0, D3D11_MAP_WRITE, 0, &mapped), HRESULT(0x887C0004));
    EXPECT_EQ(deferred->Map(colour, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), HRESULT(0x887C0004));
    ASSERT_EQ(deferred->Map(colour, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    deferred->Unmap(colour, 0);
    // Accepted now, because the discard above gave this list its own copy to add to. That holds
    // only until finish() closes the list.
    EXPECT_EQ(deferred->Map(colour, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), S_OK);
    deferred->Unmap(colour, 0);
    ID3D11CommandList *list = finish();
    ASSERT_NE(list, nullptr);
    // A new list has discarded nothing yet.
    EXPECT_EQ(deferred->Map(colour, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), HRESULT(0x887C0004));
    list->Release();
}

// Data given to UpdateSubresource is copied at the call: the caller may reuse it at once.
TEST_F(DeferredTest, update_subresource_copies_at_the_call) {
    ID3D11Buffer *fixed = buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0);
    ASSERT_NE(fixed, nullptr);
    float data[4] = {0, 1, 0, 1};
    deferred->UpdateSubresource(fixed, 0, nullptr, data, 0, 0);
    // The array is changed before the list is even closed. Had only the pointer been kept, the
    // buffer would end up starting 1, 0; the copy made at the call gives 0, 1.
    data[1] = 0;
    data[0] = 1;
    ID3D11CommandList *list = finish();
    ASSERT_NE(list, nullptr);
    context->ExecuteCommandList(list, FALSE);
    // read_bytes copies on the immediate context, so the list has to be executed before this for
    // the update to be seen.
    const std::vector<u8> bytes = read_bytes(fixed);
    ASSERT_EQ(bytes.size(), 16u);
    float got[4];
    memcpy(got, bytes.data(), 16);
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[1], 1.0f);
    list->Release();
    fixed->Release();
}

} // namespace
} // namespace tarrowen::test
