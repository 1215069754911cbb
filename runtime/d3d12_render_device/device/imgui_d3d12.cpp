/*
 * Draws the debug GUI's geometry through Direct3D 12, with one renderer's state held in a single
 * global. The init call stores the device, queue and font descriptor, create_device_objects builds
 * the root signature, pipeline and font texture, and render_draw_data then runs once per frame.
 * Each frame writes its vertices and indices into one of a ring of upload buffers and replays the
 * draw commands, binding either the font's view or an engine texture's view copied into the same
 * descriptor heap. The shared state is not locked, so calls must not overlap. Teardown resets it
 * to zeros, which the other functions read as not initialized.
 */
#include "d3d12_render_device/device/imgui_d3d12.h"

#include "application/rendering/debug_gui_geometry.h"
#include "application/rendering/render_commands.h"
#include "d3d12_render_device/debug_gui_shaders.h"
#include "d3d12_render_device/device/d3d12_driver_call.h"
#include "d3d12_render_device/device/d3d12_resource.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/render_resource_handle_allocator.h"
#include "foundation/collection/array.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <imgui.h>

namespace tarrowen {

namespace imgui_d3d12 {

namespace {

const char *const GUI_CHANNEL = "debug gui";

// All that the renderer owns or borrows. The device, queue and allocator are stored without adding
// a reference; the root signature, pipeline, font texture and frame buffers are owned and released
// here.
struct State {
    ID3D12Device *device;
    ID3D12CommandQueue *queue;
    u32 format;
    // The font's view is slot 0 of a run of HEAP_SLOTS descriptors; engine textures are copied
    // into the slots after it, on the CPU side from this handle and on the GPU side from the next.
    D3D12_CPU_DESCRIPTOR_HANDLE font_cpu;
    D3D12_GPU_DESCRIPTOR_HANDLE font_gpu;
    ID3D12RootSignature *root_signature;
    ID3D12PipelineState *pipeline;
    ID3D12Resource *font_texture;
    // An array of frames_in_flight entries from the allocator, made by init and freed by
    // invalidate_device_objects.
    FrameBuffers *frames;
    u32 frames_in_flight;
    u32 frame_index;
    Allocator *allocator;
    // Keeps the warning about a full descriptor heap to one per init.
    bool overflow_warned;
    u32 reported[16]; // texture handles already named as missing
    u32 reported_count;
};

State gui = {};

// Nulls the pointer as well, so a second release does nothing and tests such as the one on
// gui.pipeline tell whether the object exists.
template <typename T> void release(T *&object) {
    if (object) object->Release();
    object = nullptr;
}

// Makes a resource with its own heap and hands the caller its one reference, or returns null on
// failure. The device must be set.
ID3D12Resource *committed(D3D12_HEAP_TYPE heap_type, const D3D12_RESOURCE_DESC &desc,
                          D3D12_RESOURCE_STATES state) {
    const D3D12_HEAP_PROPERTIES heap = heap_properties(heap_type);
    ID3D12Resource *r = nullptr;
    if (FAILED(gui.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                   IID_ID3D12Resource, (void **)&r)))
        return nullptr;
    return r;
}

bool create_root_signature() {
    // One shader view at register t0. The parameters hold a pointer to this range and the
    // description one to the parameters, so all of them must live until the signature is
    // serialized.
    D3D12_DESCRIPTOR_RANGE range = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
    D3D12_ROOT_PARAMETER parameters[2] = {};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Sixteen 32-bit values at register b0: the 4x4 projection matrix, set straight in the command
    // list without a constant buffer.
    parameters[0].Constants = {0, 0, 16};
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[1].DescriptorTable = {1, &range};
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC desc = {};
    desc.NumParameters = 2;
    desc.pParameters = parameters;
    desc.NumStaticSamplers = 1;
    desc.pStaticSamplers = &sampler;
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAGS(D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT |
                                            D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                                            D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                                            D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS);
    ID3DBlob *blob = nullptr;
    if (FAILED(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, nullptr)) || !blob)
        return false;
    const HRESULT hr = gui.device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                       IID_ID3D12RootSignature, (void **)&gui.root_signature);
    // The blob is needed only for the creation call, so it is released before the result is looked
    // at, on success and failure alike.
    blob->Release();
    return SUCCEEDED(hr);
}

// Assembles both shaders and builds the one pipeline all GUI draws use. The root signature must
// exist already, as the pipeline is created against it.
bool create_pipeline() {
    Array<u8> vs(*gui.allocator), ps(*gui.allocator);
    char error[128];
    // The pixel shader is not assembled when the vertex shader fails, so `error` holds the message
    // of the one that failed.
    if (!dxbc::assemble(debug_gui_shaders::VERTEX, vs, error, sizeof error) ||
        !dxbc::assemble(debug_gui_shaders::PIXEL, ps, error, sizeof error)) {
        logging::log(LOG_ERROR, GUI_CHANNEL, temp_printf("Debug GUI shader: %s", error));
        return false;
    }
    // Position at byte 0, texture coordinate at 8 and packed colour at 16 make a 20-byte vertex.
    // It has to match what copy_debug_gui_geometry writes and the stride given to the vertex
    // buffer view.
    const D3D12_INPUT_ELEMENT_DESC layout[3] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    D3D12_GRAPHICS_PIPELINE_STATE_DESC d = {};
    d.pRootSignature = gui.root_signature;
    // The description points into the two arrays, which therefore stay alive until the pipeline
    // has been created.
    d.VS = {vs.data(), vs.size()};
    d.PS = {ps.data(), ps.size()};
    D3D12_RENDER_TARGET_BLEND_DESC &b = d.BlendState.RenderTarget[0];
    b.BlendEnable = TRUE;
    b.SrcBlend = D3D12_BLEND_SRC_ALPHA;
    b.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
    b.BlendOp = D3D12_BLEND_OP_ADD;
    b.SrcBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
    b.DestBlendAlpha = D3D12_BLEND_ZERO;
    b.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    b.LogicOp = D3D12_LOGIC_OP_NOOP;
    b.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    // The description starts zeroed, and a zero sample mask would discard all output.
    d.SampleMask = 0xFFFFFFFF;
    d.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // Culling and depth testing are both off, so triangles of either winding show and later draws
    // cover earlier ones.
    d.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    d.RasterizerState.DepthClipEnable = TRUE;
    d.DepthStencilState.DepthEnable = FALSE;
    d.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    d.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    d.DepthStencilState.StencilEnable = FALSE;
    d.DepthStencilState.FrontFace = {D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                     D3D12_COMPARISON_FUNC_ALWAYS};
    d.DepthStencilState.BackFace = d.DepthStencilState.FrontFace;
    d.InputLayout = {layout, 3};
    d.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    d.NumRenderTargets = 1;
    d.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM; // the format given at init is not used
    d.SampleDesc = {1, 0};
    return SUCCEEDED(
        gui.device->CreateGraphicsPipelineState(&d, IID_ID3D12PipelineState, (void **)&gui.pipeline));
}

// Releases the buffers but keeps the array and its capacities. The nulled pointers make fit create
// the buffers again at the next draw.
void release_frames() {
    if (!gui.frames) return;
    for (u32 i = 0; i < gui.frames_in_flight; ++i) {
        release(gui.frames[i].indices);
        release(gui.frames[i].vertices);
    }
}

// Grows the buffer to hold `count` elements (plus slack); false when it cannot be made.
bool fit(ID3D12Resource *&buffer, u32 &capacity, i32 count, u32 slack, u32 element_size) {
    // The buffer is tested as well as the capacity, because init sets a capacity before any buffer
    // exists and a failed creation leaves one behind too.
    if (buffer && capacity >= u32(count)) return true;
    release(buffer);
    // With a slack of 1000, a frame of 3000 elements gets room for 4000, so a GUI that grows a
    // little each frame does not make a new buffer each time.
    capacity = u32(count) + slack;
    // Direct3D requires buffers in an upload heap to be in the generic read state.
    buffer = committed(D3D12_HEAP_TYPE_UPLOAD, buffer_description(u64(capacity) * element_size),
                       D3D12_RESOURCE_STATE_GENERIC_READ);
    return buffer != nullptr;
}

// Each of the first 16 distinct handles is logged once, so a texture missing in every frame does
// not flood the log.
void report_missing(u32 handle) {
    for (u32 i = 0; i < gui.reported_count; ++i)
        if (gui.reported[i] == handle) return;
    if (gui.reported_count < 16) gui.reported[gui.reported_count++] = handle;
    logging::log(LOG_ERROR, GUI_CHANNEL,
                 temp_printf("Debug GUI draw skipped: texture %#x has no record", handle));
}

// The engine texture's shader view, or null when the handle names none.
const D3D12_CPU_DESCRIPTOR_HANDLE *texture_view(d3d12_resource_context *resources, u32 handle) {
    const u32 type = render_resource_handle::type(handle);
    if (!resources || (type != RenderResource::TEXTURE && type != RenderResource::RENDER_TARGET &&
                       type != RenderResource::DEPENDENT_RENDER_TARGET))
        return nullptr;
    const d3d12_gpu_record *r = resources->gpu_record(handle);
    return r && r->resource && r->view_handles[0].ptr ? &r->view_handles[0] : nullptr;
}

} // namespace

bool init(ID3D12Device *device, ID3D12CommandQueue *queue, u32 frames_in_flight, u32 format,
          D3D12_CPU_DESCRIPTOR_HANDLE font_cpu, D3D12_GPU_DESCRIPTOR_HANDLE font_gpu, Allocator &allocator) {
    // One renderer a process: a device opened while another's renderer lives takes it over.
    invalidate_device_objects();
    gui = {};
    gui.device = device;
    gui.queue = queue;
    gui.format = format;
    gui.font_cpu = font_cpu;
    gui.font_gpu = font_gpu;
    gui.allocator = &allocator;
    // At least one frame, since the frame index is later taken modulo this count.
    gui.frames_in_flight = frames_in_flight ? frames_in_flight : 1;
    gui.frames = static_cast<FrameBuffers *>(
        allocator.allocate(sizeof(FrameBuffers) * gui.frames_in_flight, 8).pointer);
    for (u32 i = 0; i < gui.frames_in_flight; ++i)
        gui.frames[i] = {nullptr, nullptr, VERTEX_SLACK, INDEX_SLACK};
    // The first draw adds 1, which wraps this to 0, so drawing starts with the first frame's
    // buffers.
    gui.frame_index = 0xFFFFFFFF;
    return true;
}

bool create_device_objects() {
    if (!gui.device) return false;
    D3D12DriverCall driver_call;
    // A second call rebuilds everything, so the existing objects are released first; creating over
    // the pointers would lose their references.
    if (gui.pipeline) {
        release(gui.root_signature);
        release(gui.pipeline);
        release(gui.font_texture);
        release_frames();
    }
    if (!create_root_signature() || !create_pipeline()) {
        // Leaves neither object behind, so ready() reports false and render_draw_data returns
        // without drawing.
        release(gui.root_signature);
        return false;
    }
    // Without an ImGui context there is no atlas to read yet; the first draw then makes the font
    // texture.
    if (ImGui::GetCurrentContext()) create_fonts_texture();
    return true;
}

// Uploads ImGui's font atlas with a command list of its own and points the font descriptor at the
// result. It returns early and leaves the old texture in place when there is nothing to upload or
// the resources cannot be made.
void create_fonts_texture() {
    if (!gui.device || !ImGui::GetCurrentContext()) return;
    D3D12DriverCall driver_call;
    ImGuiIO &io = ImGui::GetIO();
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels || width <= 0 || height <= 0) return;

    D3D12_RESOURCE_DESC t = {};
    t.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    t.Width = u64(width);
    t.Height = u32(height);
    t.DepthOrArraySize = t.MipLevels = 1;
    t.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    t.SampleDesc = {1, 0};
    // Created as a copy destination, so the copy needs no barrier before it and a single one after
    // it.
    ID3D12Resource *texture = committed(D3D12_HEAP_TYPE_DEFAULT, t, D3D12_RESOURCE_STATE_COPY_DEST);
    const u32 pitch =
        (u32(width) * 4 + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) & ~(D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1);
    ID3D12Resource *upload = committed(D3D12_HEAP_TYPE_UPLOAD, buffer_description(u64(pitch) * u32(height)),
                                       D3D12_RESOURCE_STATE_GENERIC_READ);
    void *mapped = nullptr;
    if (!texture || !upload || FAILED(upload->Map(0, nullptr, &mapped))) {
        // Either one may have been made before the other failed; release accepts null.
        release(texture);
        release(upload);
        logging::log(LOG_ERROR, GUI_CHANNEL, "Debug GUI font texture could not be made");
        return;
    }
    // Copied row by row because the atlas rows are tightly packed while the upload rows start a
    // pitch apart.
    for (int y = 0; y < height; ++y)
        memcpy(static_cast<u8 *>(mapped) + u64(y) * pitch, pixels + u64(y) * u32(width) * 4, u32(width) * 4);
    upload->Unmap(0, nullptr);

    ID3D12Fence *fence = nullptr;
    ID3D12CommandAllocator *list_allocator = nullptr;
    ID3D12GraphicsCommandList *list = nullptr;
    gui.device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&fence);
    gui.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                       (void **)&list_allocator);
    gui.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, list_allocator, nullptr,
                                  IID_ID3D12GraphicsCommandList, (void **)&list);
    D3D12_TEXTURE_COPY_LOCATION dst = {texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    dst.SubresourceIndex = 0;
    D3D12_TEXTURE_COPY_LOCATION src = {upload, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    src.PlacedFootprint = {0, {DXGI_FORMAT_R8G8B8A8_UNORM, u32(width), u32(height), 1, pitch}};
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST,
                          D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE};
    list->ResourceBarrier(1, &barrier);
    list->Close();
    ID3D12CommandList *lists[1] = {list};
    gui.queue->ExecuteCommandLists(1, lists);
    gui.queue->Signal(fence, 1);
    // A one-off upload at start-up: the GPU is waited for here.
    while (fence->GetCompletedValue() < 1) {
    }
    // The list, its allocator and the upload buffer may be released only because the wait above
    // has shown that the GPU is done with them.
    list->Release();
    list_allocator->Release();
    fence->Release();
    upload->Release();

    D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.Texture2D.MipLevels = 1;
    gui.device->CreateShaderResourceView(texture, &view, gui.font_cpu);
    release(gui.font_texture);
    gui.font_texture = texture;
    // The GPU handle serves as ImGui's texture id, which is how render_draw_data tells font draws
    // from those that carry an engine texture handle.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(gui.font_gpu.ptr));
}

// Records one frame of GUI draws. The caller must already have bound the render target and the
// descriptor heap that holds the font's view, since neither is set here. It must also call this at
// most once per frame in flight, because each call moves to the next set of buffers.
void render_draw_data(const DebugGuiDrawData &data, ID3D12GraphicsCommandList *list,
                      d3d12_resource_context *resources) {
    if (!gui.pipeline || !gui.frames) return;
    D3D12DriverCall driver_call;
    if (!gui.font_texture) create_fonts_texture();
    gui.frame_index += 1;
    // With 3 frames in flight the calls use entries 0, 1, 2, 0 and so on. An entry's buffers are
    // overwritten, or released by fit, when its turn returns, so the GPU must have finished that
    // earlier frame.
    FrameBuffers &f = gui.frames[gui.frame_index % gui.frames_in_flight];
    if (!fit(f.vertices, f.vertex_capacity, data.total_vertex_count, VERTEX_SLACK, VERTEX_SIZE) ||
        !fit(f.indices, f.index_capacity, data.total_index_count, INDEX_SLACK, 2))
        return;

    void *vertices = nullptr, *indices = nullptr;
    // An empty read range tells the driver that the CPU will not read the mapped memory.
    const D3D12_RANGE nothing = {0, 0};
    if (FAILED(f.vertices->Map(0, &nothing, &vertices))) return;
    if (FAILED(f.indices->Map(0, &nothing, &indices))) {
        // Both buffers are needed, so a failure on the second undoes the mapping of the first and
        // the frame goes undrawn.
        f.vertices->Unmap(0, nullptr);
        return;
    }
    copy_debug_gui_geometry(data, vertices, indices);
    f.vertices->Unmap(0, nullptr);
    f.indices->Unmap(0, nullptr);

    const float L = data.position[0], T = data.position[1];
    float matrix[16];
    debug_gui_projection(data, matrix);
    const D3D12_VIEWPORT viewport = {0, 0, data.size[0], data.size[1], 0, 1};
    list->RSSetViewports(1, &viewport);
    const D3D12_VERTEX_BUFFER_VIEW vb = {f.vertices->GetGPUVirtualAddress(), f.vertex_capacity * VERTEX_SIZE,
                                         VERTEX_SIZE};
    list->IASetVertexBuffers(0, 1, &vb);
    const D3D12_INDEX_BUFFER_VIEW ib = {f.indices->GetGPUVirtualAddress(), f.index_capacity * 2,
                                        DXGI_FORMAT_R16_UINT};
    list->IASetIndexBuffer(&ib);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    list->SetPipelineState(gui.pipeline);
    list->SetGraphicsRootSignature(gui.root_signature);
    list->SetGraphicsRoot32BitConstants(0, 16, matrix, 0);
    const float blend[4] = {0, 0, 0, 0};
    list->OMSetBlendFactor(blend);

    // Descriptor sizes depend on the device, so the distance between slots is asked for and not
    // assumed.
    const u32 increment =
        gui.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    // Slot 0 holds the font, so engine textures start at 1 and at most HEAP_SLOTS - 1 of the
    // frame's draws get a slot. Each such draw takes a new one, even when it repeats a texture.
    u32 slot = 1, index_offset = 0;
    i32 vertex_offset = 0;
    for (i32 i = 0; i < data.list_count; ++i) {
        const ImDrawList *l = static_cast<const ImDrawList *>(data.lists[i]);
        for (const ImDrawCmd &c : l->CmdBuffer) {
            if (c.UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value, not a function, so it must
                // not be called.
                if (c.UserCallback != ImDrawCallback_ResetRenderState) c.UserCallback(l, &c);
                continue;
            }
            // Clip rectangles are in GUI coordinates, while the scissor is relative to the
            // viewport's corner: with the display at x = 100, a clip edge at 120 becomes 20.
            const D3D12_RECT scissor = {LONG(c.ClipRect.x - L), LONG(c.ClipRect.y - T),
                                        LONG(c.ClipRect.z - L), LONG(c.ClipRect.w - T)};
            list->RSSetScissorRects(1, &scissor);
            const u64 id = reinterpret_cast<u64>(c.TextureId);
            bool draw = true;
            if (id == gui.font_gpu.ptr) {
                list->SetGraphicsRootDescriptorTable(1, gui.font_gpu);
            } else if (const D3D12_CPU_DESCRIPTOR_HANDLE *view = texture_view(resources, u32(id))) {
                if (slot < HEAP_SLOTS) {
                    const D3D12_CPU_DESCRIPTOR_HANDLE to = {gui.font_cpu.ptr + u64(slot) * increment};
                    gui.device->CopyDescriptorsSimple(1, to, *view, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                    list->SetGraphicsRootDescriptorTable(1, {gui.font_gpu.ptr + u64(slot) * increment});
                    ++slot;
                } else {
                    // The heap is full for this frame: the font's view stands in.
                    if (!gui.overflow_warned)
                        logging::log(
                            LOG_WARNING, GUI_CHANNEL,
                            temp_printf("More than %u engine textures in one debug GUI frame; the rest "
                                        "draw with the font",
                                        u32(HEAP_SLOTS - 1)));
                    gui.overflow_warned = true;
                    list->SetGraphicsRootDescriptorTable(1, gui.font_gpu);
                }
            } else {
                // The draw is skipped, but its indices are still counted below; otherwise the
                // draws after it would read from the wrong place.
                report_missing(u32(id));
                draw = false;
            }
            if (draw) list->DrawIndexedInstanced(c.ElemCount, 1, index_offset, vertex_offset, 0);
            index_offset += c.ElemCount;
        }
        // Indices are relative to their own list, while all lists share one vertex buffer. After a
        // first list of 100 vertices and 150 indices, the second draws from index 150 with base
        // vertex 100.
        vertex_offset += l->VtxBuffer.Size;
    }
}

// Releases everything and returns the module to its state before init; a second call finds no
// device and does nothing. It does not wait for the GPU, so the caller must make sure that no
// submitted work still uses these objects.
void invalidate_device_objects() {
    if (!gui.device) return;
    D3D12DriverCall driver_call;
    release(gui.root_signature);
    release(gui.pipeline);
    release(gui.font_texture);
    // The id stood for a descriptor whose texture has just been released, so ImGui must not go on
    // handing it out.
    if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(nullptr);
    release_frames();
    // The buffers are released before the array that points to them, and the state is cleared last
    // because the allocator is read from it.
    if (gui.frames) gui.allocator->deallocate(gui.frames);
    gui = {};
}

// Null before init and for an index out of range. The pointer leads into the renderer's own array
// and becomes invalid with the next init or invalidate_device_objects.
const FrameBuffers *frame(u32 index) {
    return gui.frames && index < gui.frames_in_flight ? &gui.frames[index] : nullptr;
}

u32 frame_count() {
    return gui.frames_in_flight;
}

// True once create_device_objects has built the pipeline; the font texture may still be missing,
// as the first draw can make it.
bool ready() {
    return gui.pipeline != nullptr;
}

ID3D12Device *device() {
    return gui.device;
}

} // namespace imgui_d3d12

} // namespace tarrowen
