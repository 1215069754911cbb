/*
 * Draws into a 16x16 offscreen target through the Direct3D 11 layer and compares single pixels
 * read back with the colours expected there. Shaders are assembly text that assembled turns into
 * bytecode; the same vertex shader bytes go to the shader and to its input layout. DrawTest binds
 * target, viewport and topology before a test, and its helpers hand what they make to keep, so
 * that one list owns it until TearDown. Several tests also read pipeline_set_count to see whether
 * a draw reused the pipeline before it. The last two tests use the base fixture directly for
 * compute and mip generation, and release their objects themselves.
 */
#include "d3d11_test_device.h"
#include "d3d11_test_shaders.h"
#include "platform/dxbc/assembled_shader.h"
#include "support/captured_log.h"

#include <cstdlib>
#include <cstring>

namespace tarrowen::test {
namespace {

// Positions are taken as clip space already: depth 0 and w 1 are filled in, so no transform or
// perspective divide changes them. The colour passes through in register 1.
const char *const COLOUR_VS = R"(vs_5_0
dcl_input v0.xy : POSITION0
dcl_input v1.xyzw : COLOR0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw : COLOR0
mov o0.xy, v0.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
mov o1.xyzw, v1.xyzw
ret
)";

// The position is declared though not read, which keeps the colour in register 1, where the vertex
// shader writes it.
const char *const COLOUR_PS = R"(ps_5_0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : COLOR0
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
)";

// Positions only; every instance moved by its own offset.
const char *const INSTANCED_VS = R"(vs_5_0
dcl_input v0.xy : POSITION0
dcl_input v1.xy : TEXCOORD1
dcl_output_siv o0.xyzw, position
add o0.xy, v0.xyxx, v1.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
ret
)";

// Passes a texture coordinate in register 1. The creation test uses it as well, as a shader that
// needs two inputs.
const char *const TEXCOORD_VS = R"(vs_5_0
dcl_input v0.xy : POSITION0
dcl_input v1.xy : TEXCOORD0
dcl_output_siv o0.xyzw, position
dcl_output o1.xy : TEXCOORD0
mov o0.xy, v0.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
mov o1.xy, v1.xyxx
ret
)";

// Samples texture slot 0 with sampler slot 0, so a test chooses image and filter by what it binds
// there.
const char *const SAMPLE_PS = R"(ps_5_0
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xy : TEXCOORD0
dcl_output o0.xyzw
sample o0.xyzw, v1.xyxx, t0.xyzw, s0
ret
)";

// Positions with their depth.
const char *const DEPTH_VS = R"(vs_5_0
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0)
ret
)";

// Six floats without padding, 24 bytes in all, with the position at byte 0 and the colour at byte
// 8. The input elements of the colour pass state these offsets, so a changed member order needs
// changed elements.
struct Vertex {
    float x, y;
    float r, g, b, a;
};

// A 16x16 R8G8B8A8 target, viewport and render target bound, cleared to black.
class DrawTest : public D3D11Test {
protected:
    void SetUp() override {
        D3D11Test::SetUp();
        // The base set-up may have skipped or failed the test, in which case the device must not
        // be used. A return from the base method does not end this one, so it is asked for here.
        if (IsSkipped() || HasFatalFailure()) return;
        target = texture(SIZE, SIZE, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        ASSERT_NE(target, nullptr);
        rtv = target_view(target);
        // Opaque black is the background the tests count on: a pixel no draw has touched reads
        // rgba(0, 0, 0, 255).
        clear(target, 0.0f, 0.0f, 0.0f, 1.0f);
        context->OMSetRenderTargets(1, &rtv, nullptr);
        // Clip space from -1 to 1 covers the 16 pixels, so one unit is 8 pixels. Clip y points up
        // and rows run down: y = 1 is the top edge of row 0.
        const D3D11_VIEWPORT viewport = {0.0f, 0.0f, float(SIZE), float(SIZE), 0.0f, 1.0f};
        context->RSSetViewports(1, &viewport);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }
    void TearDown() override {
        // A bound view keeps its resource, which keeps the device.
        context->ClearState();
        // Releases the one reference per entry that keep took over. A pointer pushed here must
        // therefore not be released by the test too.
        for (IUnknown *object : objects)
            object->Release();
        // These two are not in the list and may still be null when set-up returned early.
        if (rtv) rtv->Release();
        if (target) target->Release();
        D3D11Test::TearDown();
    }

    // Takes over the caller's reference and returns the pointer, so it can wrap a creation inside
    // a call. Null is handed through without being stored, which lets the helpers pass on a failed
    // creation.
    template <typename T> T *keep(T *object) {
        if (object) objects.push_back(object);
        return object;
    }
    // Returns the shader and, on request, the bytecode it was made from, which layout needs in
    // order to match elements against the shader's inputs. Failure is reported with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    ID3D11VertexShader *vertex_shader(const char *source, std::vector<u8> *bytes = nullptr) {
        const std::vector<u8> code = assembled(source);
        ID3D11VertexShader *shader = nullptr;
        EXPECT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, &shader), S_OK);
        if (bytes) *bytes = code;
        return keep(shader);
    }
    ID3D11PixelShader *pixel_shader(const char *source) {
        const std::vector<u8> code = assembled(source);
        ID3D11PixelShader *shader = nullptr;
        EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &shader), S_OK);
        return keep(shader);
    }
    // The code must be that of the vertex shader the layout will be used with: creation fails if
    // the shader reads an input that the elements do not supply.
    ID3D11InputLayout *layout(const std::vector<u8> &code, const D3D11_INPUT_ELEMENT_DESC *elements,
                              UINT count) {
        ID3D11InputLayout *made = nullptr;
        EXPECT_EQ(device->CreateInputLayout(elements, count, code.data(), code.size(), &made), S_OK);
        return keep(made);
    }
    // Immutable, so the data has to be there at creation and the buffer cannot be updated later.
    ID3D11Buffer *vertices(const void *data, UINT size) {
        return keep(buffer(size, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, data));
    }
    // The call takes arrays of buffers, strides and offsets. With a count of 1 the addresses of
    // the parameters serve as arrays of one entry.
    void bind_vertices(ID3D11Buffer *b, UINT stride, UINT slot = 0) {
        const UINT offset = 0;
        context->IASetVertexBuffers(slot, 1, &b, &stride, &offset);
    }
    // The colour pass: position and colour per vertex.
    void use_colour_pass() {
        // Filled by vertex_shader and then read by layout, so the shader has to be made first.
        std::vector<u8> code;
        ID3D11VertexShader *vs = vertex_shader(COLOUR_VS, &code);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        context->IASetInputLayout(layout(code, elements, 2));
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(pixel_shader(COLOUR_PS), nullptr, 0);
    }
    // The constant pass: positions only (2D unless told), every pixel constant buffer 0's colour.
    void use_constant_pass(const char *vs_source = POSITION_VS,
                           DXGI_FORMAT position_format = DXGI_FORMAT_R32G32_FLOAT) {
        // The layout reads the position and nothing else, so a buffer with more per vertex works
        // too if its full stride is bound. The discard test binds 24-byte vertices this way and
        // their colours are ignored.
        std::vector<u8> code;
        ID3D11VertexShader *vs = vertex_shader(vs_source, &code);
        const D3D11_INPUT_ELEMENT_DESC position = {
            "POSITION", 0, position_format, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        context->IASetInputLayout(layout(code, &position, 1));
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(pixel_shader(CONSTANT_PS), nullptr, 0);
    }
    // A quad over [x0, x1] x [y0, y1] in clip space, as two triangles, in one colour.
    static void quad(Vertex *out, float x0, float y0, float x1, float y1, float r, float g, float b,
                     float a) {
        // Both triangles run clockwise as seen on screen, which is the front side by default, so
        // the default culling of back faces keeps them. The corners (x1, y0) and (x0, y1) are
        // shared by both.
        const float corners[6][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (u32 i = 0; i < 6; ++i)
            out[i] = {corners[i][0], corners[i][1], r, g, b, a};
    }
    // Texels lie row after row without padding, so x = 8, y = 8 is entry 8 * 16 + 8 = 136.
    u32 texel(const std::vector<u32> &texels, u32 x, u32 y) const { return texels[y * SIZE + x]; }

    static constexpr u32 SIZE = 16;
    ID3D11Texture2D *target = nullptr;
    ID3D11RenderTargetView *rtv = nullptr;
    // Owns one reference to each object in it until TearDown.
    std::vector<IUnknown *> objects;
};

// Compares channel by channel, with red in the lowest byte and alpha in the highest. The tolerance
// is inclusive: 127 passes for a wanted 128 at the default of 1, and 126 does not.
bool near(u32 texel, u32 r, u32 g, u32 b, u32 a, u32 tolerance = 1) {
    for (u32 i = 0; i < 4; ++i) {
        const int got = int(texel >> (8 * i) & 0xFF);
        // Converted to int so that the difference may go below zero; in unsigned arithmetic it
        // would wrap round.
        const int want = int((i == 0 ? r : i == 1 ? g : i == 2 ? b : a));
        if (abs(got - want) > int(tolerance)) return false;
    }
    return true;
}

// The triangle covers the middle of the target and leaves the corners free, so one pixel shows the
// colour and two show the untouched background.
TEST_F(DrawTest, a_vertex_buffer_triangle_shows_its_colour_and_a_second_draw_sets_no_new_pipeline) {
    use_colour_pass();
    const Vertex triangle[3] = {
        {-0.8f, -0.8f, 0, 1, 0, 1}, {0.0f, 0.8f, 0, 1, 0, 1}, {0.8f, -0.8f, 0, 1, 0, 1}};
    bind_vertices(vertices(triangle, sizeof(triangle)), sizeof(Vertex));
    context->Draw(3, 0);
    context->Draw(3, 0);
    // Two draws with nothing changed between them must come to one pipeline set, not two.
    EXPECT_EQ(d3d11::pipeline_set_count(context), 1u);
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), SIZE * SIZE);
    // The centre of pixel (8, 8) is at clip position (0.0625, -0.0625), well inside the triangle.
    // Pixel (0, 0) is near (-0.94, 0.94) and outside it.
    EXPECT_EQ(texel(texels, 8, 8), rgba(0, 255, 0, 255));
    EXPECT_EQ(texel(texels, 0, 0), rgba(0, 0, 0, 255));
    EXPECT_EQ(texel(texels, 15, 0), rgba(0, 0, 0, 255));
}

// Shaders and a layout made again from the same bytecode and elements (names in other memory) draw
// with the pipeline made for the first ones: an effect that makes its layout anew each time it is
// made kept one more pipeline of the driver's each time. A layout that differs gets its own.
TEST_F(DrawTest, objects_made_again_alike_draw_with_the_pipeline_made_for_the_first) {
    const Vertex triangle[3] = {
        {-0.8f, -0.8f, 0, 1, 0, 1}, {0.0f, 0.8f, 0, 1, 0, 1}, {0.8f, -0.8f, 0, 1, 0, 1}};
    bind_vertices(vertices(triangle, sizeof(triangle)), sizeof(Vertex));
    use_colour_pass();
    context->Draw(3, 0);
    // Arrays of their own with the same text as the literals of the colour pass. A layout compared
    // by the address of its names would count as a new one.
    char position[] = "POSITION", colour[] = "COLOR";
    // Makes shaders and layout anew, binds them and draws. The earlier objects are still alive in
    // the list, so these are distinct objects with equal contents.
    auto remade = [&](UINT colour_offset) {
        std::vector<u8> code;
        ID3D11VertexShader *vs = vertex_shader(COLOUR_VS, &code);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {position, 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {colour, 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, colour_offset, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        context->IASetInputLayout(layout(code, elements, 2));
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(pixel_shader(COLOUR_PS), nullptr, 0);
        context->Draw(3, 0);
    };
    // Offset 8 is what use_colour_pass states, so the description is equal member for member and
    // the count stays at 1.
    remade(8);
    EXPECT_EQ(d3d11::pipeline_set_count(context), 1u);
    // Appending after the 8-byte position puts the colour at byte 8 too, but the element is
    // written differently. The test expects that to count as another layout, so the count goes to
    // 2.
    remade(D3D11_APPEND_ALIGNED_ELEMENT);
    EXPECT_EQ(d3d11::pipeline_set_count(context), 2u);
    EXPECT_EQ(texel(read_texels(target), 8, 8), rgba(0, 255, 0, 255));
}

// A draw reuses the last draw's pipeline until state it is made from changes: each change here
// between a green and a red draw of the same triangle must reach the second draw's pipeline and
// keep the red from the centre.
TEST_F(DrawTest, a_state_change_between_draws_reaches_the_next_draws_pipeline) {
    use_colour_pass();
    const Vertex green[3] = {{-0.8f, -0.8f, 0, 1, 0, 1}, {0.0f, 0.8f, 0, 1, 0, 1}, {0.8f, -0.8f, 0, 1, 0, 1}};
    Vertex red[3];
    // The same corners in the same order, so both draws cover the same pixels and only the colour
    // tells them apart.
    for (u32 i = 0; i < 3; ++i)
        red[i] = {green[i].x, green[i].y, 1, 0, 0, 1};
    ID3D11Buffer *green_vertices = vertices(green, sizeof(green)), *red_vertices = vertices(red, sizeof(red));
    struct Case {
        const char *change;
        // The list is passed in because a captureless lambda cannot call keep. A state object made
        // inside has to be pushed to it, or no one releases it.
        void (*apply)(ID3D11Device *, ID3D11DeviceContext *, std::vector<IUnknown *> &);
    };
    const Case cases[] = {
        {"a blend state writing no channel",
         [](ID3D11Device *d, ID3D11DeviceContext *c, std::vector<IUnknown *> &kept) {
             D3D11_BLEND_DESC blend = {};
             // The final 0 is the write mask: the red draw runs but no channel reaches the target.
             blend.RenderTarget[0] = {
                 FALSE,           D3D11_BLEND_ONE,  D3D11_BLEND_ZERO,   D3D11_BLEND_OP_ADD,
                 D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0};
             ID3D11BlendState *state = nullptr;
             // A failed ASSERT leaves this lambda and not the test, so the loop still carries on
             // with its checks.
             ASSERT_EQ(d->CreateBlendState(&blend, &state), S_OK);
             kept.push_back(state);
             c->OMSetBlendState(state, nullptr, 0xFFFFFFFF);
         }},
        {"a sample mask of none", [](ID3D11Device *, ID3D11DeviceContext *c,
                                     std::vector<IUnknown *> &) { c->OMSetBlendState(nullptr, nullptr, 0); }},
        {"a rasterizer culling front faces",
         [](ID3D11Device *d, ID3D11DeviceContext *c, std::vector<IUnknown *> &kept) {
             // The triangle runs clockwise, which is the front when FrontCounterClockwise is
             // FALSE, so culling the front removes it.
             const D3D11_RASTERIZER_DESC raster = {
                 D3D11_FILL_SOLID, D3D11_CULL_FRONT, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE};
             ID3D11RasterizerState *state = nullptr;
             ASSERT_EQ(d->CreateRasterizerState(&raster, &state), S_OK);
             kept.push_back(state);
             c->RSSetState(state);
         }},
        {"a point list",
         [](ID3D11Device *, ID3D11DeviceContext *c, std::vector<IUnknown *> &) {
             // The three vertices become single points near the triangle's corners, far from the
             // centre pixel that is checked.
             c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.change);
        // Puts target, blend state, rasterizer state and topology back to their starting values,
        // so each green draw is visible and no row inherits the change of the row before.
        clear(target, 0.0f, 0.0f, 0.0f, 1.0f);
        context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
        context->RSSetState(nullptr);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        bind_vertices(green_vertices, sizeof(Vertex));
        context->Draw(3, 0);
        // Read after the green draw, because going back to the defaults may itself have set a
        // pipeline. What counts is the increase from here on.
        const u32 sets = d3d11::pipeline_set_count(context);
        k.apply(device, context, objects);
        bind_vertices(red_vertices, sizeof(Vertex));
        context->Draw(3, 0);
        // Exactly one more: no increase would mean that the red draw ran with the old pipeline.
        EXPECT_EQ(d3d11::pipeline_set_count(context), sets + 1);
        EXPECT_EQ(texel(read_texels(target), 8, 8), rgba(0, 255, 0, 255));
    }
}

// Draws two halves from one constant buffer that is rewritten between the draws. If the second
// write reached the storage the first draw reads, the left half would come out blue.
TEST_F(DrawTest, quads_drawn_after_discard_maps_of_one_constant_buffer_keep_their_own_colours) {
    use_constant_pass();
    Vertex quads[12];
    // The vertex colours are zeros because the constant pass does not read them.
    quad(quads, -1, -1, 0, 1, 0, 0, 0, 0);
    quad(quads + 6, 0, -1, 1, 1, 0, 0, 0, 0);
    bind_vertices(vertices(quads, sizeof(quads)), sizeof(Vertex));
    ID3D11Buffer *colour =
        keep(buffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE));
    context->PSSetConstantBuffers(0, 1, &colour);
    const float colours[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (u32 i = 0; i < 2; ++i) {
        D3D11_MAPPED_SUBRESOURCE mapped;
        // WRITE_DISCARD asks for storage whose old contents no longer matter, while draws already
        // recorded go on reading the contents they were issued with.
        ASSERT_EQ(context->Map(colour, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        memcpy(mapped.pData, colours[i], 16);
        context->Unmap(colour, 0);
        // The start vertex is 0 for the left quad and 6 for the right one, so each draw covers its
        // own half.
        context->Draw(6, 6 * i);
    }
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), SIZE * SIZE);
    EXPECT_EQ(texel(texels, 4, 8), rgba(255, 0, 0, 255));
    EXPECT_EQ(texel(texels, 12, 8), rgba(0, 0, 255, 255));
}

// Indexed and instanced, blended, scissored: each through the layer's state objects.
TEST_F(DrawTest, instances_fill_their_cells_blending_mixes_and_the_scissor_clips) {
    std::vector<u8> code;
    ID3D11VertexShader *vs = vertex_shader(INSTANCED_VS, &code);
    // The second element comes from slot 1 and advances once per instance. Its semantic index 1
    // matches the TEXCOORD1 that the shader declares.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1}};
    context->IASetInputLayout(layout(code, elements, 2));
    context->VSSetShader(vs, nullptr, 0);
    context->PSSetShader(pixel_shader(CONSTANT_PS), nullptr, 0);
    // A cell-sized quad at the lower left; the instances move it to the four quadrants.
    const float corners[4][2] = {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    // Added to the corners in clip space: an offset of (1, 0) moves the cell from [-1, 0] to [0,
    // 1] in x, which is 8 pixels to the right.
    const float offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Both buffers hold two floats per entry, hence a stride of 8 in each slot.
    bind_vertices(vertices(corners, sizeof(corners)), 8, 0);
    bind_vertices(vertices(offsets, sizeof(offsets)), 8, 1);
    context->IASetIndexBuffer(
        keep(buffer(sizeof(indices), D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, indices)),
        DXGI_FORMAT_R16_UINT, 0);
    const float blue[4] = {0, 0, 1, 1};
    ID3D11Buffer *colour = keep(buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, blue));
    context->PSSetConstantBuffers(0, 1, &colour);
    context->DrawIndexedInstanced(6, 4, 0, 0, 0);
    std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), SIZE * SIZE);
    // One pixel in the middle of each 8x8 quadrant, so a missing or misplaced instance shows as a
    // black cell.
    const u32 cells[4][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 12}};
    for (const auto &cell : cells)
        EXPECT_EQ(texel(texels, cell[0], cell[1]), rgba(0, 0, 255, 255)) << cell[0] << "," << cell[1];

    // 50% red over the blue, clipped to the left half.
    D3D11_BLEND_DESC blend = {};
    // Colour is source times alpha plus target times one minus alpha: half of red and half of blue
    // give about (127.5, 0, 127.5). Alpha is the source's own 0.5, about 128.
    blend.RenderTarget[0] = {TRUE,
                             D3D11_BLEND_SRC_ALPHA,
                             D3D11_BLEND_INV_SRC_ALPHA,
                             D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState *blend_state = nullptr;
    ASSERT_EQ(device->CreateBlendState(&blend, &blend_state), S_OK);
    keep(blend_state);
    // The second of the two TRUE values enables the scissor test; without it the rectangle set
    // below would have no effect.
    D3D11_RASTERIZER_DESC rasterizer = {
        D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
    ID3D11RasterizerState *rasterizer_state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&rasterizer, &rasterizer_state), S_OK);
    keep(rasterizer_state);
    context->OMSetBlendState(blend_state, nullptr, 0xFFFFFFFF);
    context->RSSetState(rasterizer_state);
    const D3D11_RECT left = {0, 0, SIZE / 2, SIZE};
    context->RSSetScissorRects(1, &left);
    const float half_red[4] = {1, 0, 0, 0.5f};
    // The same buffer now holds red at half alpha. The first draw was issued before this update
    // and has already been checked in blue.
    context->UpdateSubresource(colour, 0, nullptr, half_red, 0, 0);
    // The four cells do not overlap, so each pixel in the left half is blended once.
    context->DrawIndexedInstanced(6, 4, 0, 0, 0);
    texels = read_texels(target);
    ASSERT_EQ(texels.size(), SIZE * SIZE);
    // Compared with a tolerance because 127.5 may round either way. The pixels to the right of the
    // scissor are compared exactly, as they must be unchanged.
    EXPECT_TRUE(near(texel(texels, 4, 4), 128, 0, 127, 128)) << "texel " << std::hex << texel(texels, 4, 4);
    EXPECT_TRUE(near(texel(texels, 4, 12), 128, 0, 127, 128)) << std::hex << texel(texels, 4, 12);
    EXPECT_EQ(texel(texels, 12, 4), rgba(0, 0, 255, 255));
    EXPECT_EQ(texel(texels, 12, 12), rgba(0, 0, 255, 255));
}

// A 2x1 texture, black then white, drawn over the whole target: a point sampler gives one of
// the two at the texel edge, a linear one their mix.
TEST_F(DrawTest, point_and_linear_samplers_differ_at_a_texel_edge) {
    std::vector<u8> code;
    ID3D11VertexShader *vs = vertex_shader(TEXCOORD_VS, &code);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    context->IASetInputLayout(layout(code, elements, 2));
    context->VSSetShader(vs, nullptr, 0);
    context->PSSetShader(pixel_shader(SAMPLE_PS), nullptr, 0);
    // Position and texture coordinate, 16 bytes per vertex. The v coordinate is 1 at clip y -1 and
    // 0 at y 1, because texture rows run down while clip y runs up.
    const float quad_vertices[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}};
    bind_vertices(vertices(quad_vertices, sizeof(quad_vertices)), 16);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    const u32 pixels[2] = {rgba(0, 0, 0, 255), rgba(255, 255, 255, 255)};
    // The row pitch of 8 bytes is two texels of four bytes each.
    const D3D11_SUBRESOURCE_DATA data = {pixels, 8, 0};
    ID3D11Texture2D *image = keep(texture(2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 1,
                                          D3D11_USAGE_IMMUTABLE, 0, &data));
    ID3D11ShaderResourceView *srv = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(image, nullptr, &srv), S_OK);
    keep(srv);
    context->PSSetShaderResources(0, 1, &srv);

    u32 middle[2];
    const D3D11_FILTER filters[2] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR};
    // One draw per filter. The quad covers the whole target, so the second draw overwrites the
    // first and no clear is needed between them.
    for (u32 i = 0; i < 2; ++i) {
        D3D11_SAMPLER_DESC desc = {filters[i],
                                   D3D11_TEXTURE_ADDRESS_CLAMP,
                                   D3D11_TEXTURE_ADDRESS_CLAMP,
                                   D3D11_TEXTURE_ADDRESS_CLAMP,
                                   0,
                                   1,
                                   D3D11_COMPARISON_NEVER,
                                   {0, 0, 0, 0},
                                   0,
                                   1000};
        ID3D11SamplerState *sampler = nullptr;
        ASSERT_EQ(device->CreateSamplerState(&desc, &sampler), S_OK);
        keep(sampler);
        context->PSSetSamplers(0, 1, &sampler);
        context->Draw(4, 0);
        const std::vector<u32> texels = read_texels(target);
        ASSERT_EQ(texels.size(), SIZE * SIZE);
        middle[i] = texel(texels, 7, 8); // u = 7.5/16: a quarter texel left of the edge
    }
    // Either texel is accepted, but a blend of the two is not.
    EXPECT_TRUE(middle[0] == rgba(0, 0, 0, 255) || middle[0] == rgba(255, 255, 255, 255))
        << std::hex << middle[0];
    // The two texels are grey levels, so the red channel in the low byte is enough. At u = 7.5/16
    // linear filtering weighs white by 2 * 0.46875 - 0.5 = 0.4375, about 112, and the wide bounds
    // leave room for the precision of the filter.
    const u32 grey = middle[1] & 0xFF;
    EXPECT_GT(grey, 40u) << std::hex << middle[1];
    EXPECT_LT(grey, 215u) << std::hex << middle[1];
}

// A stream-output shader made from the vertex shader's bytes streams its colours into the bound
// buffer; with no rasterized stream the target is left alone.
TEST_F(DrawTest, stream_output_writes_the_vertex_outputs_and_rasterizes_no_stream) {
    use_colour_pass();
    const std::vector<u8> code = assembled(COLOUR_VS);
    // Stream 0, semantic COLOR0, four components from the first one on, to output slot 0. The
    // position is not listed and so is not written.
    const D3D11_SO_DECLARATION_ENTRY entry = {0, "COLOR", 0, 0, 4, 0};
    const UINT stride = 16;
    ID3D11GeometryShader *gs = nullptr;
    ASSERT_EQ(device->CreateGeometryShaderWithStreamOutput(code.data(), code.size(), &entry, 1, &stride, 1,
                                                           D3D11_SO_NO_RASTERIZED_STREAM, nullptr, &gs),
              S_OK);
    keep(gs);
    // A different colour at each vertex shows mistakes in vertex order as well as in the
    // components.
    const Vertex triangle[3] = {{-1, -1, 1, 0, 0, 1}, {0, 1, 0, 1, 0, 1}, {1, -1, 0, 0, 1, 1}};
    bind_vertices(vertices(triangle, sizeof(triangle)), sizeof(Vertex));
    // Three vertices of 16 bytes fill 48 of the 64 bytes; the rest is not looked at.
    ID3D11Buffer *streamed = keep(buffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_STREAM_OUTPUT, 0));
    const UINT offset = 0;
    context->SOSetTargets(1, &streamed, &offset);
    context->GSSetShader(gs, nullptr, 0);
    context->Draw(3, 0);
    // Unbinds the buffer as a stream-output target before it is read back.
    context->ClearState();
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), SIZE * SIZE);
    // The triangle covers this pixel and a pixel shader was bound, so black shows that nothing was
    // rasterized.
    EXPECT_EQ(texel(texels, 8, 8), rgba(0, 0, 0, 255));
    const std::vector<u8> bytes = read_bytes(streamed);
    ASSERT_EQ(bytes.size(), 64u);
    float colours[3][4];
    memcpy(colours, bytes.data(), sizeof(colours));
    for (u32 v = 0; v < 3; ++v)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_EQ(colours[v][c], (&triangle[v].r)[c]) << "vertex " << v << " component " << c;
}

// A quad at depth 0.5 over one drawn red at the same depth passes a LESS test only when its depth
// bias pulls it nearer; a bias away from the eye keeps the red.
TEST_F(DrawTest, a_depth_bias_moves_a_draw_before_or_behind_one_at_its_depth) {
    use_constant_pass(DEPTH_VS, DXGI_FORMAT_R32G32B32_FLOAT);
    const float corners[4][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}};
    bind_vertices(vertices(corners, sizeof(corners)), 12);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ID3D11Texture2D *depth = keep(texture(SIZE, SIZE, DXGI_FORMAT_D32_FLOAT, D3D11_BIND_DEPTH_STENCIL));
    ID3D11DepthStencilView *dsv = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    keep(dsv);
    // The target has to be named again, as this call replaces the colour and the depth binding
    // together. With no depth state bound, the default LESS test applies.
    context->OMSetRenderTargets(1, &rtv, dsv);
    ID3D11Buffer *colour = keep(buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0));
    context->PSSetConstantBuffers(0, 1, &colour);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    // For a 32-bit float depth near 0.5 one bias unit is 2^-24, so 100000 units are about 0.006.
    // The depths become 0.5, 0.506 and 0.494, and only the last is less than 0.5.
    const struct {
        INT bias;
        u32 expected;
    } cases[] = {{0, rgba(255, 0, 0, 255)}, {100000, rgba(255, 0, 0, 255)}, {-100000, rgba(0, 0, 255, 255)}};
    for (const auto &c : cases) {
        // Depth starts afresh for each row. The colour needs no clear, because the red draw passes
        // against 1.0 and covers the whole target.
        context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 1.0f, 0);
        // Drops the biased state of the row before, so the red quad lies at exactly 0.5.
        context->RSSetState(nullptr);
        context->UpdateSubresource(colour, 0, nullptr, red, 0, 0);
        context->Draw(4, 0);
        D3D11_RASTERIZER_DESC desc = {
            D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, c.bias, 0, 0, TRUE, FALSE, FALSE, FALSE};
        ID3D11RasterizerState *biased = nullptr;
        ASSERT_EQ(device->CreateRasterizerState(&desc, &biased), S_OK);
        keep(biased);
        context->RSSetState(biased);
        context->UpdateSubresource(colour, 0, nullptr, blue, 0, 0);
        context->Draw(4, 0);
        EXPECT_EQ(texel(read_texels(target), 8, 8), c.expected) << "bias " << c.bias;
    }
}

// A dispatch that opens a new command list must leave the next draw every binding to set: the
// draw after it reads its index and vertex buffers and writes its target.
TEST_F(DrawTest, an_indexed_draw_after_a_dispatch_on_a_new_list_sets_its_buffers_and_target_again) {
    // Draws the left half, flushes, dispatches, then draws the right half without binding anything
    // again. The bindings made once at the start must reach the second draw.
    use_constant_pass();
    // The left half's corners, then the right half's.
    const float corners[8][2] = {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}};
    // Used for both halves: the second draw adds a base vertex of 4, which turns these indices
    // into 4 to 7.
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    bind_vertices(vertices(corners, sizeof(corners)), 8);
    context->IASetIndexBuffer(
        keep(buffer(sizeof(indices), D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, indices)),
        DXGI_FORMAT_R16_UINT, 0);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    ID3D11Buffer *colour = keep(buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, red));
    context->PSSetConstantBuffers(0, 1, &colour);
    context->DrawIndexed(6, 0, 0);
    // Ends the work recorded so far, so that the dispatch and not a draw is the first thing on the
    // list that follows.
    context->Flush();

    const std::vector<u8> cs_code = assembled(RAW_WRITE_CS);
    ID3D11ComputeShader *cs = nullptr;
    ASSERT_EQ(device->CreateComputeShader(cs_code.data(), cs_code.size(), nullptr, &cs), S_OK);
    keep(cs);
    const D3D11_BUFFER_DESC raw = {
        256, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS,
        0};
    ID3D11Buffer *written = nullptr;
    ASSERT_EQ(device->CreateBuffer(&raw, nullptr, &written), S_OK);
    keep(written);
    // A raw view has the format R32_TYPELESS and counts in units of four bytes: 64 elements cover
    // the 256 bytes.
    D3D11_UNORDERED_ACCESS_VIEW_DESC uav_desc = {};
    uav_desc.Format = DXGI_FORMAT_R32_TYPELESS;
    uav_desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    uav_desc.Buffer.NumElements = 64;
    uav_desc.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
    ID3D11UnorderedAccessView *uav = nullptr;
    ASSERT_EQ(device->CreateUnorderedAccessView(written, &uav_desc, &uav), S_OK);
    keep(uav);
    context->CSSetShader(cs, nullptr, 0);
    context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    context->Dispatch(1, 1, 1);

    // The new colour tells the second draw from the first, and both use the same constant buffer
    // binding.
    context->UpdateSubresource(colour, 0, nullptr, blue, 0, 0);
    context->DrawIndexed(6, 0, 4);
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), SIZE * SIZE);
    EXPECT_EQ(texel(texels, 4, 8), rgba(255, 0, 0, 255));
    EXPECT_EQ(texel(texels, 12, 8), rgba(0, 0, 255, 255));
    const std::vector<u8> bytes = read_bytes(written);
    ASSERT_EQ(bytes.size(), 256u);
    u32 last;
    // The last of the 64 values is at byte 63 * 4 = 252. It is read to make sure that the dispatch
    // took place, as the test would mean nothing without it.
    memcpy(&last, bytes.data() + 252, 4);
    EXPECT_EQ(last, 63u) << "the dispatch ran";
}

// An indexed draw the driver could not read indices for is dropped, with one error naming the call
// and what is missing; the target keeps its pixels.
TEST_F(DrawTest, an_indexed_draw_without_index_data_is_dropped_with_an_error_naming_it) {
    use_constant_pass();
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    bind_vertices(vertices(corners, sizeof(corners)), 8);
    const float green[4] = {0, 1, 0, 1};
    ID3D11Buffer *colour = keep(buffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, green));
    context->PSSetConstantBuffers(0, 1, &colour);
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    ID3D11Buffer *immutable =
        keep(buffer(sizeof(indices), D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, indices));
    // Dynamic, created without data and not mapped afterwards, so there is nothing to read indices
    // from.
    ID3D11Buffer *unmapped =
        keep(buffer(sizeof(indices), D3D11_USAGE_DYNAMIC, D3D11_BIND_INDEX_BUFFER, D3D11_CPU_ACCESS_WRITE));
    // The text is matched as a part of the log, so a row may stop before details that vary. The
    // last row's offset of 12 bytes is exactly the size of the six 16-bit indices, leaving none to
    // read.
    const struct {
        ID3D11Buffer *indices;
        UINT offset;
        bool instanced;
        const char *error;
    } cases[] = {
        {nullptr, 0, false, "DrawIndexed dropped: no index buffer is bound"},
        {nullptr, 0, true, "DrawIndexedInstanced dropped: no index buffer is bound"},
        {unmapped, 0, false, "DrawIndexed dropped: the bound index buffer holds no data"},
        {immutable, sizeof(indices), true,
         "DrawIndexedInstanced dropped: the index buffer's offset lies past"},
    };
    for (const auto &c : cases) {
        // A new capture for each row, so that a message from an earlier row cannot satisfy this
        // one.
        CapturedLog log;
        context->IASetIndexBuffer(c.indices, DXGI_FORMAT_R16_UINT, c.offset);
        if (c.instanced)
            context->DrawIndexedInstanced(6, 1, 0, 0, 0);
        else
            context->DrawIndexed(6, 0, 0);
        const std::vector<u32> texels = read_texels(target);
        ASSERT_EQ(texels.size(), SIZE * SIZE);
        // The background from set-up is still there, as no earlier row's draw got through either.
        EXPECT_EQ(texel(texels, 8, 8), rgba(0, 0, 0, 255)) << c.error;
        const size_t at = log.text.find(c.error);
        EXPECT_NE(at, std::string::npos) << log.text;
        // Looks for the word again behind the first message; a second hit would mean that the draw
        // was reported twice.
        EXPECT_EQ(log.text.find("dropped", at + strlen(c.error)), std::string::npos)
            << "one error: " << log.text;
    }
    // The same draw with its indices in place fills the target.
    context->IASetIndexBuffer(immutable, DXGI_FORMAT_R16_UINT, 0);
    // Shows that the black pixels above came from the index buffer and not from some other part of
    // the set-up.
    context->DrawIndexed(6, 0, 0);
    EXPECT_EQ(texel(read_texels(target), 8, 8), rgba(0, 255, 0, 255));
}

TEST_F(DrawTest, shader_and_layout_creation_refuse_what_direct3d_11_refuses) {
    std::vector<u8> code = assembled(TEXCOORD_VS);
    // The shader also reads TEXCOORD0, which this layout does not supply, so creation must fail.
    const D3D11_INPUT_ELEMENT_DESC position_only = {
        "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // This local hides the fixture's helper of the same name, because the raw result of
    // CreateInputLayout is wanted here.
    ID3D11InputLayout *layout = nullptr;
    EXPECT_EQ(device->CreateInputLayout(&position_only, 1, code.data(), code.size(), &layout), E_INVALIDARG);
    EXPECT_EQ(layout, nullptr);
    // The index counts too: TEXCOORD0 is no TEXCOORD1.
    const std::vector<u8> instanced = assembled(INSTANCED_VS);
    const D3D11_INPUT_ELEMENT_DESC other_index[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    EXPECT_EQ(device->CreateInputLayout(other_index, 2, instanced.data(), instanced.size(), &layout),
              E_INVALIDARG);
    EXPECT_EQ(layout, nullptr);
    // Semantic names compare without case.
    const D3D11_INPUT_ELEMENT_DESC lower[] = {
        {"position", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"texcoord", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    EXPECT_EQ(device->CreateInputLayout(lower, 2, code.data(), code.size(), &layout), S_OK);
    if (layout) layout->Release();

    ID3D11PixelShader *ps = nullptr;
    EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &ps), E_INVALIDARG)
        << "a vertex shader's bytes";
    ID3D11VertexShader *vs = nullptr;
    std::vector<u8> flipped = code;
    // A single changed bit in a blob of the right length must be enough for a refusal; the next
    // call tries the unchanged bytes with the last four cut off.
    flipped[60] ^= 1;
    EXPECT_EQ(device->CreateVertexShader(flipped.data(), flipped.size(), nullptr, &vs), E_INVALIDARG);
    EXPECT_EQ(device->CreateVertexShader(code.data(), code.size() - 4, nullptr, &vs), E_INVALIDARG);
    EXPECT_EQ(vs, nullptr);
    // Without a place for the shader the call only validates the bytes. S_FALSE says that they are
    // good and that nothing was made.
    EXPECT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, nullptr), S_FALSE);
    ID3D11HullShader *hs = nullptr;
    // Valid bytes of the wrong stage are refused here as for the pixel shader above and the
    // compute shader below.
    EXPECT_EQ(device->CreateHullShader(code.data(), code.size(), nullptr, &hs), E_INVALIDARG);
    ID3D11ComputeShader *cs = nullptr;
    EXPECT_EQ(device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), E_INVALIDARG);
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// Dispatches one group and expects the 64 values 0 to 63 in the buffer, value i at byte 4 * i.
TEST_F(D3D11Test, a_compute_dispatch_writes_each_thread_index_into_a_raw_buffer) {
    const std::vector<u8> code = assembled(RAW_WRITE_CS);
    ID3D11ComputeShader *cs = nullptr;
    ASSERT_EQ(device->CreateComputeShader(code.data(), code.size(), nullptr, &cs), S_OK);
    // Raw views have to be allowed on the buffer itself by the misc flag; the view then asks for
    // one with its own raw flag.
    const D3D11_BUFFER_DESC desc = {
        256, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS,
        0};
    ID3D11Buffer *target = nullptr;
    ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &target), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC view_desc = {};
    view_desc.Format = DXGI_FORMAT_R32_TYPELESS;
    view_desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    view_desc.Buffer.NumElements = 64;
    view_desc.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
    ID3D11UnorderedAccessView *uav = nullptr;
    ASSERT_EQ(device->CreateUnorderedAccessView(target, &view_desc, &uav), S_OK);
    context->CSSetShader(cs, nullptr, 0);
    context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    context->Dispatch(1, 1, 1);
    // Takes the buffer off the compute stage before it is read back.
    context->ClearState();
    const std::vector<u8> bytes = read_bytes(target);
    ASSERT_EQ(bytes.size(), 256u);
    for (u32 i = 0; i < 64; ++i) {
        u32 value;
        // Copied out of the byte vector, which avoids reading it through a pointer of another
        // type.
        memcpy(&value, bytes.data() + 4 * i, 4);
        EXPECT_EQ(value, i) << "thread " << i;
    }
    uav->Release();
    target->Release();
    cs->Release();
}

// Fills the top level with red and blue halves and checks both smaller levels. The values are
// chosen so that level 1 comes out exact and level 2 is a mix.
TEST_F(D3D11Test, generated_mips_average_the_level_above) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = desc.Height = 4;
    // The full chain of a 4x4 image: 4, 2 and 1 texels wide.
    desc.MipLevels = 3;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    // GenerateMips reads one level and writes the next, so Direct3D asks for both bindings
    // together with the misc flag below.
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    ID3D11Texture2D *image = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &image), S_OK);
    u32 texels[16];
    // Columns 0 and 1 are red, 2 and 3 are blue. Each 2x2 block therefore has a single colour.
    for (u32 i = 0; i < 16; ++i)
        texels[i] = i % 4 < 2 ? rgba(255, 0, 0, 255) : rgba(0, 0, 255, 255);
    // Writes level 0 alone, with a row pitch of 4 texels of 4 bytes. The other two levels have no
    // contents until they are generated.
    context->UpdateSubresource(image, 0, nullptr, texels, 16, 0);
    ID3D11ShaderResourceView *view = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(image, nullptr, &view), S_OK);
    context->GenerateMips(view);
    const std::vector<u32> half = read_texels(image, 1);
    ASSERT_EQ(half.size(), 4u);
    // The average of four equal texels is the same colour, so no tolerance is needed at this
    // level.
    EXPECT_EQ(half[0], rgba(255, 0, 0, 255)) << std::hex << half[0];
    EXPECT_EQ(half[1], rgba(0, 0, 255, 255)) << std::hex << half[1];
    const std::vector<u32> last = read_texels(image, 2);
    ASSERT_EQ(last.size(), 1u);
    for (u32 c = 0; c < 4; ++c) {
        // Two red and two blue texels average to 127.5 in red and in blue. A tolerance of 1
        // accepts 127 as well as 128; green stays 0 and alpha 255.
        const int want[4] = {128, 0, 128, 255};
        EXPECT_NEAR(int(last[0] >> (8 * c) & 0xFF), want[c], 1)
            << "channel " << c << std::hex << " " << last[0];
    }
    view->Release();
    image->Release();
}

} // namespace
} // namespace tarrowen::test
