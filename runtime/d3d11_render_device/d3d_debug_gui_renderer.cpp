/*
 * Draws ImGui geometry with Direct3D 11 from one set of objects shared by all the static methods.
 * Control runs from init, which keeps the device, through create_device_objects, which builds the
 * shaders, states and font atlas, to render_draw_data at each draw. A draw grows and fills the
 * buffers, saves the context's state, issues the commands and puts the state back.
 * invalidate_device_objects empties the set, after which init must come first again.
 */
#include "d3d11_render_device/d3d_debug_gui_renderer.h"

#include "application/rendering/debug_gui_geometry.h"
#include "application/rendering/render_commands.h"
#include "d3d11/driver_call.h"
#include "d3d11_render_device/d3d_resource.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d12_render_device/debug_gui_shaders.h"
#include "dxbc/tpf_assembler.h"
#include "foundation/collection/array.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <imgui.h>

namespace tarrowen {

namespace {

const char *const GUI_LOG_CHANNEL = "debug gui";

// The device and context are borrowed: init stores them without adding a reference and
// release_objects leaves them alone. The other pointers are references owned here. Both capacities
// count elements, not bytes.
struct GuiObjects {
    ID3D11Device *device;
    ID3D11DeviceContext *context;
    ID3D11Buffer *vertices, *indices;
    u32 vertex_capacity, index_capacity;
    ID3D11VertexShader *vertex_shader;
    ID3D11InputLayout *input_layout;
    ID3D11Buffer *constants;
    ID3D11PixelShader *pixel_shader;
    ID3D11BlendState *blend;
    ID3D11RasterizerState *rasterizer;
    ID3D11DepthStencilState *depth_stencil;
    ID3D11ShaderResourceView *font;
    ID3D11SamplerState *font_sampler, *texture_sampler;
};

// Null means not made yet, and the methods test single members to learn how far the setup has
// come, so whatever releases an object for good must leave its pointer null.
GuiObjects gui_objects = {};

// The context's state that a draw changes, taken before it and put back after.
struct SavedGuiState {
    UINT scissor_count, viewport_count;
    D3D11_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    ID3D11RasterizerState *rasterizer;
    ID3D11BlendState *blend;
    FLOAT blend_factor[4];
    UINT sample_mask;
    ID3D11DepthStencilState *depth_stencil;
    UINT stencil_reference;
    // Only slot 0 is kept for resources, samplers, constants and vertex buffers, because a draw
    // binds nothing beyond slot 0. A draw that used another slot would need a field here and a
    // line in both functions below.
    ID3D11ShaderResourceView *pixel_resource;
    ID3D11SamplerState *pixel_sampler;
    ID3D11PixelShader *pixel_shader;
    ID3D11VertexShader *vertex_shader;
    ID3D11Buffer *vertex_constants;
    D3D11_PRIMITIVE_TOPOLOGY topology;
    ID3D11Buffer *index_buffer, *vertex_buffer;
    DXGI_FORMAT index_format;
    UINT index_offset, vertex_stride, vertex_offset;
    ID3D11InputLayout *input_layout;
};

void save_state(ID3D11DeviceContext *c, SavedGuiState &s) {
    // As many as are bound, so that the restore binds no more than there were.
    const UINT most = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    // With a null array these two calls only report how many are bound. The second pair takes the
    // count as the room in the array and fills it.
    c->RSGetScissorRects(&s.scissor_count, nullptr);
    c->RSGetViewports(&s.viewport_count, nullptr);
    if (s.scissor_count > most) s.scissor_count = most;
    if (s.viewport_count > most) s.viewport_count = most;
    c->RSGetScissorRects(&s.scissor_count, s.scissors);
    c->RSGetViewports(&s.viewport_count, s.viewports);
    // A stage with nothing bound reads back as null, and setting that null in restore_state
    // unbinds the GUI's object again.
    c->RSGetState(&s.rasterizer);
    c->OMGetBlendState(&s.blend, s.blend_factor, &s.sample_mask);
    c->OMGetDepthStencilState(&s.depth_stencil, &s.stencil_reference);
    c->PSGetShaderResources(0, 1, &s.pixel_resource);
    c->PSGetSamplers(0, 1, &s.pixel_sampler);
    c->PSGetShader(&s.pixel_shader, nullptr, nullptr);
    c->VSGetShader(&s.vertex_shader, nullptr, nullptr);
    c->VSGetConstantBuffers(0, 1, &s.vertex_constants);
    c->IAGetPrimitiveTopology(&s.topology);
    c->IAGetIndexBuffer(&s.index_buffer, &s.index_format, &s.index_offset);
    c->IAGetVertexBuffers(0, 1, &s.vertex_buffer, &s.vertex_stride, &s.vertex_offset);
    c->IAGetInputLayout(&s.input_layout);
}

// Puts the state back and drops the references the Get calls took.
void restore_state(ID3D11DeviceContext *c, SavedGuiState &s) {
    c->RSSetScissorRects(s.scissor_count, s.scissors);
    c->RSSetViewports(s.viewport_count, s.viewports);
    c->RSSetState(s.rasterizer);
    c->OMSetBlendState(s.blend, s.blend_factor, s.sample_mask);
    c->OMSetDepthStencilState(s.depth_stencil, s.stencil_reference);
    c->PSSetShaderResources(0, 1, &s.pixel_resource);
    c->PSSetSamplers(0, 1, &s.pixel_sampler);
    c->PSSetShader(s.pixel_shader, nullptr, 0);
    c->VSSetShader(s.vertex_shader, nullptr, 0);
    c->VSSetConstantBuffers(0, 1, &s.vertex_constants);
    c->IASetPrimitiveTopology(s.topology);
    c->IASetIndexBuffer(s.index_buffer, s.index_format, s.index_offset);
    c->IASetVertexBuffers(0, 1, &s.vertex_buffer, &s.vertex_stride, &s.vertex_offset);
    c->IASetInputLayout(s.input_layout);
    // The releases come after all the Set calls: while the GUI's objects were bound, the saved
    // reference may have been the last one keeping an object alive, and the context takes its own
    // only when the object is bound again.
    release_com(s.rasterizer);
    release_com(s.blend);
    release_com(s.depth_stencil);
    release_com(s.pixel_resource);
    release_com(s.pixel_sampler);
    release_com(s.pixel_shader);
    release_com(s.vertex_shader);
    release_com(s.vertex_constants);
    release_com(s.index_buffer);
    release_com(s.vertex_buffer);
    release_com(s.input_layout);
}

// A dynamic buffer the CPU writes, made anew when `count` elements no longer fit (with slack).
bool fit_dynamic(ID3D11Buffer *&buffer, u32 &capacity, i32 count, u32 slack, u32 element_size, UINT bind) {
    // The buffer is tested as well as the capacity, since a failed creation leaves the raised
    // capacity beside a null buffer and the next call has to try again.
    if (buffer && capacity >= u32(count)) return true;
    release_com(buffer);
    // The slack keeps a slowly growing GUI from making a buffer every frame. With a slack of 5000,
    // 1200 vertices make room for 6200, or 124000 bytes at 20 each; 6200 still fit, and 6201 make
    // a new buffer for 11201.
    capacity = u32(count) + slack;
    const D3D11_BUFFER_DESC desc = {
        capacity * element_size, D3D11_USAGE_DYNAMIC, bind, D3D11_CPU_ACCESS_WRITE, 0, 0};
    if (FAILED(gui_objects.device->CreateBuffer(&desc, nullptr, &buffer))) {
        buffer = nullptr;
        return false;
    }
    return true;
}

// Returns a reference the caller owns, or null on failure. The zeroed description leaves MinLOD
// and MaxLOD at 0, so sampling stays on the most detailed mip level.
ID3D11SamplerState *make_sampler(D3D11_FILTER filter, D3D11_TEXTURE_ADDRESS_MODE address) {
    D3D11_SAMPLER_DESC d = {};
    d.Filter = filter;
    d.AddressU = d.AddressV = d.AddressW = address;
    d.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    ID3D11SamplerState *s = nullptr;
    return SUCCEEDED(gui_objects.device->CreateSamplerState(&d, &s)) ? s : nullptr;
}

// On a false return the objects made so far stay in gui_objects, and create_device_objects
// releases them.
bool create_pipeline_objects() {
    Allocator &a = memory_globals::default_allocator();
    Array<u8> vs(a), ps(a);
    char error[128];
    // The bytecode lives only as long as this function. That of the vertex shader is used twice,
    // since the input layout is checked against the shader's input signature.
    if (!dxbc::assemble(debug_gui_shaders::VERTEX, vs, error, sizeof error) ||
        !dxbc::assemble(debug_gui_shaders::PIXEL, ps, error, sizeof error)) {
        logging::log(LOG_ERROR, GUI_LOG_CHANNEL, temp_printf("Debug GUI shader: %s", error));
        return false;
    }
    ID3D11Device *d = gui_objects.device;
    if (FAILED(d->CreateVertexShader(vs.data(), vs.size(), nullptr, &gui_objects.vertex_shader)))
        return false;
    // Two floats at 0, two floats at 8 and four colour bytes at 16 end at byte 20, which has to
    // equal VERTEX_SIZE, the stride the draw binds. The semantic names have to match the vertex
    // shader's inputs.
    const D3D11_INPUT_ELEMENT_DESC layout[3] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    if (FAILED(d->CreateInputLayout(layout, 3, vs.data(), vs.size(), &gui_objects.input_layout)))
        return false;
    // 64 bytes hold 16 floats, which debug_gui_projection fills at each draw. Direct3D wants
    // constant buffer sizes in multiples of 16 bytes.
    const D3D11_BUFFER_DESC constants = {
        64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    d->CreateBuffer(&constants, nullptr, &gui_objects.constants);
    if (FAILED(d->CreatePixelShader(ps.data(), ps.size(), nullptr, &gui_objects.pixel_shader))) return false;

    D3D11_BLEND_DESC blend = {};
    D3D11_RENDER_TARGET_BLEND_DESC &b = blend.RenderTarget[0];
    // Colour is ordinary blending over the target: a source alpha of 0.25 gives a quarter of the
    // GUI's colour and three quarters of what was there.
    b.BlendEnable = TRUE;
    b.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    b.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    b.BlendOp = D3D11_BLEND_OP_ADD;
    b.SrcBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    b.DestBlendAlpha = D3D11_BLEND_ZERO;
    b.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    b.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    d->CreateBlendState(&blend, &gui_objects.blend);
    D3D11_RASTERIZER_DESC raster = {};
    raster.FillMode = D3D11_FILL_SOLID;
    // Triangles are drawn whichever way they wind. The scissor test has to be on, or the clip
    // rectangles set for each command would have no effect.
    raster.CullMode = D3D11_CULL_NONE;
    raster.ScissorEnable = TRUE;
    raster.DepthClipEnable = TRUE;
    d->CreateRasterizerState(&raster, &gui_objects.rasterizer);
    D3D11_DEPTH_STENCIL_DESC depth = {};
    // With depth and stencil off, overlap is settled by drawing order alone, and the write mask
    // and functions below have no effect.
    depth.DepthEnable = FALSE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_ALWAYS;
    depth.StencilEnable = FALSE;
    depth.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                       D3D11_COMPARISON_ALWAYS};
    depth.BackFace = depth.FrontFace;
    d->CreateDepthStencilState(&depth, &gui_objects.depth_stencil);
    return true;
}

// Leaves the device and context in place, so that create_device_objects can build everything again
// without another init.
void release_objects() {
    release_com(gui_objects.vertices);
    release_com(gui_objects.indices);
    release_com(gui_objects.vertex_shader);
    release_com(gui_objects.input_layout);
    release_com(gui_objects.constants);
    release_com(gui_objects.pixel_shader);
    release_com(gui_objects.blend);
    release_com(gui_objects.rasterizer);
    release_com(gui_objects.depth_stencil);
    // The atlas's texture id is the address of this view, so it is cleared before the view goes
    // and ImGui is not left with a dangling pointer. Without a current GUI context there is no IO
    // to reach.
    if (gui_objects.font && ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(nullptr);
    release_com(gui_objects.font);
    release_com(gui_objects.font_sampler);
    release_com(gui_objects.texture_sampler);
    gui_objects.vertex_capacity = gui_objects.index_capacity = 0;
}

} // namespace

// Returns true in either case. When the factory cannot be reached the device stays null, and
// create_device_objects is what then reports false.
bool DebugGuiRenderer::init(ID3D11Device *device, ID3D11DeviceContext *context) {
    // One renderer a process: a device opened while another's renderer lives takes it over.
    invalidate_device_objects();
    gui_objects = {};
    IDXGIDevice *dxgi = nullptr;
    IDXGIAdapter *adapter = nullptr;
    IDXGIFactory *factory = nullptr;
    if (device && SUCCEEDED(device->QueryInterface(IID_IDXGIDevice, (void **)&dxgi)) &&
        SUCCEEDED(dxgi->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->GetParent(IID_IDXGIFactory, (void **)&factory))) {
        gui_objects.device = device;
        gui_objects.context = context;
    }
    // The three interfaces serve only as a test and are not kept. A step that failed leaves the
    // later pointers null.
    release_com(factory);
    release_com(adapter);
    release_com(dxgi);
    return true;
}

bool DebugGuiRenderer::create_device_objects() {
    if (!gui_objects.device) return false;
    d3d11::DriverCall driver_call;
    if (gui_objects.font_sampler) release_objects();
    if (!create_pipeline_objects()) {
        release_objects();
        return false;
    }
    if (ImGui::GetCurrentContext()) create_fonts_texture();
    return true;
}

// Runs from create_device_objects, or from the first draw when no GUI context existed then. It
// needs both a device and a context and otherwise does nothing.
void DebugGuiRenderer::create_fonts_texture() {
    if (!gui_objects.device || !ImGui::GetCurrentContext()) return;
    d3d11::DriverCall driver_call;
    ImGuiIO &io = ImGui::GetIO();
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels || width <= 0 || height <= 0) return;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // The row pitch is four bytes a texel, so an atlas 512 wide has rows of 2048 bytes. The slice
    // pitch matters only to 3D textures.
    const D3D11_SUBRESOURCE_DATA data = {pixels, UINT(width) * 4, 0};
    ID3D11Texture2D *texture = nullptr;
    ID3D11ShaderResourceView *view = nullptr;
    if (SUCCEEDED(gui_objects.device->CreateTexture2D(&desc, &data, &texture))) {
        D3D11_SHADER_RESOURCE_VIEW_DESC v = {};
        v.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        v.Texture2D.MipLevels = 1;
        if (FAILED(gui_objects.device->CreateShaderResourceView(texture, &v, &view))) view = nullptr;
    }
    release_com(texture); // the view keeps it
    if (!view) {
        logging::log(LOG_ERROR, GUI_LOG_CHANNEL, "Debug GUI font texture could not be made");
        return;
    }
    // The old view is dropped only now that the new one exists, so a failed rebuild leaves the
    // previous atlas in use.
    release_com(gui_objects.font);
    gui_objects.font = view;
    // The id is the view's own address, which render_draw_data compares with gui_objects.font to
    // tell the atlas from an engine handle.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(view));
    release_com(gui_objects.font_sampler);
    release_com(gui_objects.texture_sampler);
    gui_objects.font_sampler = make_sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP);
    gui_objects.texture_sampler = make_sampler(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
}

// Does nothing when no device is held, so repeated calls do no harm and init can begin with one.
void DebugGuiRenderer::invalidate_device_objects() {
    if (!gui_objects.device) return;
    d3d11::DriverCall driver_call;
    release_objects();
    gui_objects = {};
}

void DebugGuiRenderer::render_draw_data(const DebugGuiDrawData &data, D3DResourceManager &resources) {
    GuiObjects &g = gui_objects;
    // The pixel shader is the last object whose failure ends create_pipeline_objects, so once it
    // is set both shaders and the input layout exist.
    if (!g.pixel_shader || !g.context) return;
    d3d11::DriverCall driver_call;
    if (!g.font) create_fonts_texture();
    ID3D11DeviceContext *c = g.context;
    if (!fit_dynamic(g.vertices, g.vertex_capacity, data.total_vertex_count, VERTEX_SLACK, VERTEX_SIZE,
                     D3D11_BIND_VERTEX_BUFFER) ||
        !fit_dynamic(g.indices, g.index_capacity, data.total_index_count, INDEX_SLACK, 2,
                     D3D11_BIND_INDEX_BUFFER))
        return;
    D3D11_MAPPED_SUBRESOURCE vertices, indices, constants;
    // Discarding gives the CPU fresh memory while the GPU may still read the previous draw's. The
    // old contents are lost, so the whole geometry is written each time.
    if (FAILED(c->Map(g.vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &vertices))) return;
    if (FAILED(c->Map(g.indices, 0, D3D11_MAP_WRITE_DISCARD, 0, &indices))) {
        // The vertex buffer is already mapped here and must be unmapped before leaving, as a
        // mapped buffer cannot be drawn from.
        c->Unmap(g.vertices, 0);
        return;
    }
    // The draw loop relies on the lists lying one after another in both buffers, in list order.
    copy_debug_gui_geometry(data, vertices.pData, indices.pData);
    c->Unmap(g.vertices, 0);
    c->Unmap(g.indices, 0);
    if (FAILED(c->Map(g.constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &constants))) return;
    debug_gui_projection(data, static_cast<float *>(constants.pData));
    c->Unmap(g.constants, 0);

    const float L = data.position[0], T = data.position[1];
    // The state is saved only after the last early return, so no path leaves with saved references
    // unreleased or the context changed.
    SavedGuiState saved = {};
    save_state(c, saved);
    const D3D11_VIEWPORT viewport = {0, 0, data.size[0], data.size[1], 0, 1};
    c->RSSetViewports(1, &viewport);
    c->IASetInputLayout(g.input_layout);
    const UINT stride = VERTEX_SIZE, offset = 0;
    c->IASetVertexBuffers(0, 1, &g.vertices, &stride, &offset);
    // 16-bit indices match the element size of 2 given to fit_dynamic above; the two change
    // together.
    c->IASetIndexBuffer(g.indices, DXGI_FORMAT_R16_UINT, 0);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->VSSetShader(g.vertex_shader, nullptr, 0);
    c->VSSetConstantBuffers(0, 1, &g.constants);
    c->PSSetShader(g.pixel_shader, nullptr, 0);
    c->PSSetSamplers(0, 1, &g.font_sampler);
    // Remembers what slot 0 holds, so the sampler is set again only when a command needs the other
    // one.
    ID3D11SamplerState *sampler = g.font_sampler;
    const float blend_factor[4] = {0, 0, 0, 0};
    c->OMSetBlendState(g.blend, blend_factor, 0xFFFFFFFF);
    c->OMSetDepthStencilState(g.depth_stencil, 0);
    c->RSSetState(g.rasterizer);

    u32 index_offset = 0;
    i32 vertex_offset = 0;
    for (i32 i = 0; i < data.list_count; ++i) {
        const ImDrawList *l = static_cast<const ImDrawList *>(data.lists[i]);
        for (const ImDrawCmd &cmd : l->CmdBuffer) {
            // ImDrawCallback_ResetRenderState is a marker value and not a function, so it must not
            // be called. Callback commands carry no indices in ImGui, so skipping the advance of
            // index_offset is right.
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(l, &cmd);
                continue;
            }
            // ClipRect holds two corners in GUI coordinates, while the target starts at 0, 0. With
            // the display at 100, 50, a clip of 120, 60, 300, 200 becomes 20, 10, 200, 150.
            const D3D11_RECT scissor = {LONG(cmd.ClipRect.x - L), LONG(cmd.ClipRect.y - T),
                                        LONG(cmd.ClipRect.z - L), LONG(cmd.ClipRect.w - T)};
            c->RSSetScissorRects(1, &scissor);
            ID3D11ShaderResourceView *view = reinterpret_cast<ID3D11ShaderResourceView *>(cmd.TextureId);
            ID3D11SamplerState *wanted = g.font_sampler;
            if (view != g.font) {
                // An engine id is an integer carried in a pointer-sized field, so the pointer made
                // from it above is only compared, and is replaced here before it is bound.
                view = resources.resource_view(u32(reinterpret_cast<uintptr_t>(cmd.TextureId)));
                wanted = g.texture_sampler;
            }
            if (wanted != sampler) {
                c->PSSetSamplers(0, 1, &wanted);
                sampler = wanted;
            }
            c->PSSetShaderResources(0, 1, &view);
            c->DrawIndexed(cmd.ElemCount, index_offset, vertex_offset);
            // Indices run on through all the lists, but each list counts its vertices from 0, so
            // the base vertex moves only between lists. After a first list of 100 vertices and 150
            // indices, the second starts at index 150 with base vertex 100.
            index_offset += cmd.ElemCount;
        }
        vertex_offset += l->VtxBuffer.Size;
    }
    restore_state(c, saved);
}

bool DebugGuiRenderer::ready() {
    return gui_objects.pixel_shader != nullptr;
}

ID3D11Device *DebugGuiRenderer::device() {
    return gui_objects.device;
}

// Counted in vertices with the slack included, and 0 after a release.
u32 DebugGuiRenderer::vertex_capacity() {
    return gui_objects.vertex_capacity;
}

u32 DebugGuiRenderer::index_capacity() {
    return gui_objects.index_capacity;
}

// Lent without a reference added: a later draw that outgrows the buffer releases it.
ID3D11Buffer *DebugGuiRenderer::vertex_buffer() {
    return gui_objects.vertices;
}

ID3D11ShaderResourceView *DebugGuiRenderer::font_view() {
    return gui_objects.font;
}

} // namespace tarrowen
