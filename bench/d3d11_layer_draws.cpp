// 10,000 draws into a 64 x 64 target, each after a WRITE_DISCARD map of a 64-byte constant
// buffer: through our Direct3D 11 layer, against the same draws written directly on vkd3d's
// Direct3D 12 (one pipeline, a linear upload buffer for the constants, a descriptor table per
// draw). CPU time to record and submit (run with --ratio_time=cpu); the GPU's work is waited for
// outside the timing.

#include "d3d11/d3d11.h"
#include "dxbc/tpf_assembler.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/system_allocator.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

// Two benchmarks time the same frame through two APIs, and share the shaders, the triangle, the
// draw count and the colour formula so that only the API path differs. Each one creates its
// objects before the timed loop. Inside the loop it sets the state once, then writes new constants
// and draws DRAWS times, submits, and waits for the GPU with the timer paused. That wait also lets
// the next iteration reuse the same memory and objects. A change to the work on one side has to be
// made on the other too, or the two times no longer compare.
constexpr u32 DRAWS = 10000, SIZE = 64;

// Positions arrive in clip space already: x and y pass through, z is 0 and w is 1, so no vertex
// constants are needed.
const char *const VS = R"(vs_5_0
dcl_input v0.xy : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xy, v0.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
ret
)";
// Only the first 16 bytes of the constant buffer are read. The other 48 are there to be uploaded,
// as part of the cost being measured.
const char *const PS = R"(ps_5_0
dcl_constantbuffer cb0[1], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

// Returns an empty vector when the source does not assemble. The bytes are copied out because the
// Array takes its memory from an allocator that ends with this function.
std::vector<u8> assembled(const char *source) {
    SystemAllocator a("bench shaders");
    std::vector<u8> bytes;
    {
        Array<u8> out(a);
        char error[160];
        if (dxbc::assemble(source, out, error, sizeof(error))) bytes.assign(out.begin(), out.end());
    }
    return bytes;
}

// Clockwise on screen, so back-face culling keeps it. It is tiny: 0.01 in clip space is 0.01 * 32
// = 0.32 pixels, so it spans 31.68 to 32.32 in the target, between the pixel centres at 31.5 and
// 32.5. Vertices are processed but no pixel centre is covered, which keeps the GPU's share small.
const float TRIANGLE[3][2] = {{-0.01f, -0.01f}, {0.0f, 0.01f}, {0.01f, -0.01f}};

void layer_draws(benchmark::State &state) {
    ID3D11Device *device = nullptr;
    ID3D11DeviceContext *context = nullptr;
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                 &device, nullptr, &context))) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<u8> vs_code = assembled(VS), ps_code = assembled(PS);
    ID3D11VertexShader *vs = nullptr;
    ID3D11PixelShader *ps = nullptr;
    ID3D11InputLayout *layout = nullptr;
    device->CreateVertexShader(vs_code.data(), vs_code.size(), nullptr, &vs);
    device->CreatePixelShader(ps_code.data(), ps_code.size(), nullptr, &ps);
    const D3D11_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // The element is matched by name and index against the vertex shader's input signature, which
    // is why the bytecode is passed again.
    device->CreateInputLayout(&position, 1, vs_code.data(), vs_code.size(), &layout);
    const D3D11_BUFFER_DESC vb_desc = {
        sizeof(TRIANGLE), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vb_data = {TRIANGLE, 0, 0};
    ID3D11Buffer *vertices = nullptr, *constants = nullptr;
    device->CreateBuffer(&vb_desc, &vb_data, &vertices);
    // WRITE_DISCARD maps need a DYNAMIC buffer with CPU write access. The size has to be a
    // multiple of 16, and equals the 16 floats written per draw.
    const D3D11_BUFFER_DESC cb_desc = {
        64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    device->CreateBuffer(&cb_desc, nullptr, &constants);
    D3D11_TEXTURE2D_DESC target_desc = {};
    target_desc.Width = target_desc.Height = SIZE;
    target_desc.MipLevels = target_desc.ArraySize = 1;
    target_desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    target_desc.SampleDesc = {1, 0};
    target_desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D *target = nullptr;
    ID3D11RenderTargetView *rtv = nullptr;
    device->CreateTexture2D(&target_desc, nullptr, &target);
    device->CreateRenderTargetView(target, nullptr, &rtv);
    ID3D11Query *done = nullptr;
    const D3D11_QUERY_DESC query = {D3D11_QUERY_EVENT, 0};
    device->CreateQuery(&query, &done);

    for (auto _ : state) {
        // State is set once per iteration and not per draw, so the inner loop holds just the map,
        // the copy, the unmap and the draw.
        context->OMSetRenderTargets(1, &rtv, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, float(SIZE), float(SIZE), 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->IASetInputLayout(layout);
        const UINT stride = 8, offset = 0;
        context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        context->PSSetConstantBuffers(0, 1, &constants);
        for (u32 i = 0; i < DRAWS; ++i) {
            D3D11_MAPPED_SUBRESOURCE mapped;
            // Discarding gives this draw its own contents while earlier draws keep theirs. The old
            // bytes are undefined afterwards, so the whole buffer is written each time.
            context->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
            // Red cycles through seven values, so neighbouring draws differ: draw 10 gets 3 / 7,
            // about 0.43. The twelve floats not listed are zero.
            float colour[16] = {float(i % 7) / 7.0f, 0.5f, 0.25f, 1.0f};
            memcpy(mapped.pData, colour, sizeof(colour));
            context->Unmap(constants, 0);
            context->Draw(3, 0);
        }
        // The event has to be ended before the flush, so that it goes out with the draws it
        // follows.
        context->End(done);
        context->Flush();
        state.PauseTiming();
        // S_FALSE means the GPU has not reached the event yet. Any other result, an error
        // included, ends the wait.
        while (context->GetData(done, nullptr, 0, 0) == S_FALSE) {
        }
        state.ResumeTiming();
    }
    for (IUnknown *o :
         {static_cast<IUnknown *>(done), static_cast<IUnknown *>(rtv), static_cast<IUnknown *>(target),
          static_cast<IUnknown *>(constants), static_cast<IUnknown *>(vertices),
          static_cast<IUnknown *>(layout), static_cast<IUnknown *>(ps), static_cast<IUnknown *>(vs)})
        if (o) o->Release();
    // The context still holds references to what was bound, so the objects released above can only
    // go once its state is cleared.
    context->ClearState();
    context->Release();
    device->Release();
}

void direct_draws(benchmark::State &state) {
    ID3D12Device *device = nullptr;
    if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device,
                                 reinterpret_cast<void **>(&device)))) {
        state.SkipWithError("no device");
        return;
    }
    D3D12_COMMAND_QUEUE_DESC queue_desc = {D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE,
                                           0};
    ID3D12CommandQueue *queue = nullptr;
    device->CreateCommandQueue(&queue_desc, IID_ID3D12CommandQueue, reinterpret_cast<void **>(&queue));
    ID3D12CommandAllocator *allocator = nullptr;
    device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                   reinterpret_cast<void **>(&allocator));
    ID3D12GraphicsCommandList *list = nullptr;
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                              IID_ID3D12GraphicsCommandList, reinterpret_cast<void **>(&list));
    // A new list starts out open, but Reset wants a closed one. Closing it here lets the first
    // iteration begin like the later ones.
    list->Close();
    ID3D12Fence *fence = nullptr;
    device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void **>(&fence));

    // One constant buffer view at register b0, which is the cb0 the pixel shader reads. It becomes
    // root parameter 0, the index the draw loop sets.
    const D3D12_DESCRIPTOR_RANGE range = {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 0, 0, 0};
    D3D12_ROOT_PARAMETER parameter = {};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.DescriptorTable = {1, &range};
    parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    // Without the input layout flag, a pipeline that has an input layout cannot be used with this
    // root signature.
    D3D12_ROOT_SIGNATURE_DESC root_desc = {1, &parameter, 0, nullptr,
                                           D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    ID3DBlob *blob = nullptr;
    ID3D12RootSignature *root = nullptr;
    D3D12SerializeRootSignature(&root_desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, nullptr);
    device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                reinterpret_cast<void **>(&root));
    blob->Release();

    const std::vector<u8> vs_code = assembled(VS), ps_code = assembled(PS);
    const D3D12_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
    // Unlike Direct3D 11, nothing here has a default: a zero write mask or sample mask would
    // discard all output. The rasterizer values set below repeat the default state that the other
    // benchmark runs with.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pso = {};
    pso.pRootSignature = root;
    pso.VS = {vs_code.data(), vs_code.size()};
    pso.PS = {ps_code.data(), ps_code.size()};
    pso.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    pso.SampleMask = 0xFFFFFFFF;
    pso.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    pso.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
    pso.RasterizerState.DepthClipEnable = TRUE;
    pso.InputLayout = {&position, 1};
    pso.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pso.NumRenderTargets = 1;
    pso.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    pso.SampleDesc = {1, 0};
    ID3D12PipelineState *pipeline = nullptr;
    device->CreateGraphicsPipelineState(&pso, IID_ID3D12PipelineState, reinterpret_cast<void **>(&pipeline));

    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    D3D12_RESOURCE_DESC buffer_desc = {};
    buffer_desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    // Constant buffer views must start on a multiple of 256, so each draw's 64 bytes take a
    // 256-byte slot. One more slot at the end holds the 24 bytes of vertices: 10,000 * 256 + 256 =
    // 2,560,256 bytes.
    buffer_desc.Width = u64(DRAWS) * 256 + 256;
    buffer_desc.Height = buffer_desc.DepthOrArraySize = buffer_desc.MipLevels = 1;
    buffer_desc.SampleDesc = {1, 0};
    buffer_desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource *upload = nullptr;
    device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer_desc,
                                    D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_ID3D12Resource,
                                    reinterpret_cast<void **>(&upload));
    u8 *cpu = nullptr;
    // The buffer stays mapped through the timed loop, where each draw writes through this pointer.
    upload->Map(0, nullptr, reinterpret_cast<void **>(&cpu));
    memcpy(cpu + u64(DRAWS) * 256, TRIANGLE, sizeof(TRIANGLE)); // the vertices after the constants
    const D3D12_GPU_VIRTUAL_ADDRESS base = upload->GetGPUVirtualAddress();

    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC target_desc = {};
    target_desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    target_desc.Width = target_desc.Height = SIZE;
    target_desc.DepthOrArraySize = target_desc.MipLevels = 1;
    target_desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    target_desc.SampleDesc = {1, 0};
    target_desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ID3D12Resource *target = nullptr;
    // Created as a render target and never used as anything else, so the list needs no barriers.
    device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &target_desc,
                                    D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr, IID_ID3D12Resource,
                                    reinterpret_cast<void **>(&target));
    D3D12_DESCRIPTOR_HEAP_DESC rtv_heap_desc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1,
                                                D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap *rtv_heap = nullptr, *views = nullptr;
    device->CreateDescriptorHeap(&rtv_heap_desc, IID_ID3D12DescriptorHeap,
                                 reinterpret_cast<void **>(&rtv_heap));
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtv_heap->GetCPUDescriptorHandleForHeapStart();
    device->CreateRenderTargetView(target, nullptr, rtv);
    // One descriptor per draw: the GPU reads them when the list executes, so a single slot
    // rewritten for each draw would show every draw the last constants.
    const D3D12_DESCRIPTOR_HEAP_DESC view_heap_desc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, DRAWS,
                                                       D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    device->CreateDescriptorHeap(&view_heap_desc, IID_ID3D12DescriptorHeap,
                                 reinterpret_cast<void **>(&views));
    const UINT increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    const D3D12_CPU_DESCRIPTOR_HANDLE view_cpu = views->GetCPUDescriptorHandleForHeapStart();
    const D3D12_GPU_DESCRIPTOR_HANDLE view_gpu = views->GetGPUDescriptorHandleForHeapStart();

    u64 serial = 0;
    for (auto _ : state) {
        // An allocator may be reset only after the GPU has finished the lists recorded from it.
        // The fence wait at the end of the previous iteration ensures that, and equally covers the
        // constants and descriptors overwritten below.
        allocator->Reset();
        list->Reset(allocator, pipeline);
        list->SetDescriptorHeaps(1, &views);
        list->SetGraphicsRootSignature(root);
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        const D3D12_VIEWPORT viewport = {0, 0, float(SIZE), float(SIZE), 0, 1};
        // Scissoring cannot be turned off in Direct3D 12, so a rectangle covering the whole target
        // is needed.
        const D3D12_RECT scissor = {0, 0, LONG(SIZE), LONG(SIZE)};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        const D3D12_VERTEX_BUFFER_VIEW vb = {base + u64(DRAWS) * 256, sizeof(TRIANGLE), 8};
        list->IASetVertexBuffers(0, 1, &vb);
        for (u32 i = 0; i < DRAWS; ++i) {
            float colour[16] = {float(i % 7) / 7.0f, 0.5f, 0.25f, 1.0f};
            memcpy(cpu + u64(i) * 256, colour, sizeof(colour));
            // Draw 3 has its constants at byte 768. The view's size must be a multiple of 256 too,
            // so it spans the full slot though only 64 bytes are written.
            const D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {base + u64(i) * 256, 256};
            D3D12_CPU_DESCRIPTOR_HANDLE c = view_cpu;
            // The same slot has two addresses: the CPU handle to write the view, the GPU handle to
            // bind it. Both step by the device's own increment.
            c.ptr += SIZE_T(i) * increment;
            device->CreateConstantBufferView(&cbv, c);
            D3D12_GPU_DESCRIPTOR_HANDLE g = view_gpu;
            g.ptr += u64(i) * increment;
            list->SetGraphicsRootDescriptorTable(0, g);
            list->DrawInstanced(3, 1, 0, 0);
        }
        list->Close();
        ID3D12CommandList *lists[] = {list};
        queue->ExecuteCommandLists(1, lists);
        // Queued after the list, so the fence reaches this value only once the draws are done. The
        // first value is 1, above the fence's initial 0.
        queue->Signal(fence, ++serial);
        state.PauseTiming();
        while (fence->GetCompletedValue() < serial) {
        }
        state.ResumeTiming();
    }
    // The last iteration has waited for the GPU, so nothing released here is still in use. The
    // device goes last.
    for (IUnknown *o :
         {static_cast<IUnknown *>(views), static_cast<IUnknown *>(rtv_heap), static_cast<IUnknown *>(target),
          static_cast<IUnknown *>(upload), static_cast<IUnknown *>(pipeline), static_cast<IUnknown *>(root),
          static_cast<IUnknown *>(fence), static_cast<IUnknown *>(list), static_cast<IUnknown *>(allocator),
          static_cast<IUnknown *>(queue), static_cast<IUnknown *>(device)})
        o->Release();
}

BENCHMARK(layer_draws)->Name("draws_after_discard/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(direct_draws)->Name("draws_after_discard/d3d12")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return run_with_memory_globals(argc, argv);
}
