/*
 * Draws a triangle with assembled shaders on the real device and reads its pixels back, then
 * checks how damaged shader containers are reported and that the checksum code agrees with the
 * root signature serializer. The fixture builds the root signature and both shaders anew for each
 * test, so a test may damage its shader bytes. Pipeline descriptions point into those bytes.
 */
#include "d3d12_test_device.h"
#include "dxbc/dxbc_checksum.h"
#include "dxbc/dxbc_container.h"
#include "platform/dxbc/assembled_shader.h"

#include <cstring>

namespace tarrowen::test {
namespace {

struct PixelTest : D3D12Test {
    void SetUp() override {
        D3D12Test::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function. Without this
        // check the code below would run with a null device.
        if (IsSkipped() || HasFatalFailure()) return;
        D3D12_ROOT_SIGNATURE_DESC desc = {};
        // The signature has no parameters, but a pipeline with an input layout needs this flag.
        desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
        ID3DBlob *blob = nullptr;
        ASSERT_EQ(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, nullptr), S_OK);
        // Copied because the blob is released below, while the checksum test still reads these
        // bytes.
        root_signature_blob.assign((const u8 *)blob->GetBufferPointer(),
                                   (const u8 *)blob->GetBufferPointer() + blob->GetBufferSize());
        ASSERT_EQ(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                              IID_ID3D12RootSignature, (void **)&root_signature),
                  S_OK);
        blob->Release();
        vs = assembled(PASS_THROUGH_VS);
        ps = assembled(CONSTANT_RED_PS);
    }
    void TearDown() override {
        // Null when SetUp stopped early, since TearDown runs even then.
        if (root_signature) root_signature->Release();
    }

    // The description borrows the bytes of vs and ps, so it holds only until either vector is
    // resized. Tests call this again after changing a shader.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pipeline_desc() {
        // Static because the returned description keeps a pointer to it.
        static const D3D12_INPUT_ELEMENT_DESC position = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA,
            0};
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = root_signature;
        desc.VS = {vs.data(), vs.size()};
        desc.PS = {ps.data(), ps.size()};
        // The description starts zeroed, and a zero write mask or sample mask would let nothing
        // reach the target.
        desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        desc.SampleMask = 0xFFFFFFFF;
        desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        // Without culling, the winding of the vertices doesn't matter.
        desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
        desc.RasterizerState.DepthClipEnable = TRUE;
        desc.InputLayout = {&position, 1};
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        // Must match the format of the target the pipeline draws to.
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        return desc;
    }

    ID3D12RootSignature *root_signature = nullptr;
    std::vector<u8> root_signature_blob, vs, ps;
};

TEST_F(PixelTest, assembled_shaders_draw_a_red_triangle_that_reads_back_through_a_footprint) {
    ID3D12PipelineState *pipeline = nullptr;
    char error[128];
    ASSERT_EQ(d3d12::create_graphics_pipeline_state(device, pipeline_desc(), IID_ID3D12PipelineState,
                                                    (void **)&pipeline, error, sizeof(error)),
              S_OK)
        << error;
    // No pipeline cache to read back: the pipeline code keeps its own.
    ID3DBlob *cached = nullptr;
    EXPECT_EQ(pipeline->GetCachedBlob(&cached), E_NOTIMPL);

    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC target_desc = {};
    target_desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    target_desc.Width = 64;
    target_desc.Height = 64;
    target_desc.DepthOrArraySize = 1;
    target_desc.MipLevels = 1;
    target_desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    target_desc.SampleDesc = {1, 0};
    target_desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    // The same black as the clear in the list below, since a clear is fastest with the value given
    // at creation.
    D3D12_CLEAR_VALUE clear = {DXGI_FORMAT_R8G8B8A8_UNORM, {{0.0f, 0.0f, 0.0f, 1.0f}}};
    ID3D12Resource *target = nullptr;
    ASSERT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &target_desc,
                                              D3D12_RESOURCE_STATE_RENDER_TARGET, &clear, IID_ID3D12Resource,
                                              (void **)&target),
              S_OK);
    ID3D12DescriptorHeap *rtv_heap = nullptr;
    D3D12_DESCRIPTOR_HEAP_DESC heap_desc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1,
                                            D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ASSERT_EQ(device->CreateDescriptorHeap(&heap_desc, IID_ID3D12DescriptorHeap, (void **)&rtv_heap), S_OK);
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtv_heap->GetCPUDescriptorHandleForHeapStart();
    // With no view description, the format and dimension come from the resource.
    device->CreateRenderTargetView(target, nullptr, rtv);

    // In the 64 by 64 viewport, where y points down, these land at (16, 48), (32, 16) and (48,
    // 48). The centre is inside the triangle and the corners are outside.
    const float vertices[3][4] = {
        {-0.5f, -0.5f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}, {0.5f, -0.5f, 0.0f, 1.0f}};
    ID3D12Resource *vertex_buffer =
        buffer(D3D12_HEAP_TYPE_UPLOAD, sizeof(vertices), D3D12_RESOURCE_STATE_GENERIC_READ);
    ASSERT_NE(vertex_buffer, nullptr);
    void *mapped = nullptr;
    ASSERT_EQ(vertex_buffer->Map(0, nullptr, &mapped), S_OK);
    memcpy(mapped, vertices, sizeof(vertices));
    vertex_buffer->Unmap(0, nullptr);

    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT rows = 0;
    UINT64 row_size = 0, total = 0;
    // A row is 64 * 4 = 256 bytes, exactly the pitch alignment D3D12 asks for, so rows have no
    // padding and the total is 256 * 64 = 16384.
    device->GetCopyableFootprints(&target_desc, 0, 1, 0, &footprint, &rows, &row_size, &total);
    EXPECT_EQ(footprint.Footprint.RowPitch, 256u);
    EXPECT_EQ(rows, 64u);
    ID3D12Resource *readback = buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
    ASSERT_NE(readback, nullptr);

    ID3D12GraphicsCommandList *list = begin_list();
    ASSERT_NE(list, nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The target was created in the render target state, so it needs no barrier before the clear
    // and the draw.
    list->ClearRenderTargetView(rtv, black, 0, nullptr);
    list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
    const D3D12_VIEWPORT viewport = {0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
    const D3D12_RECT scissor = {0, 0, 64, 64};
    list->RSSetViewports(1, &viewport);
    // A new list starts with empty scissor rectangles, which would clip away the whole draw.
    list->RSSetScissorRects(1, &scissor);
    list->SetGraphicsRootSignature(root_signature);
    list->SetPipelineState(pipeline);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // 48 bytes at a stride of 16 make the three vertices.
    const D3D12_VERTEX_BUFFER_VIEW view = {vertex_buffer->GetGPUVirtualAddress(), sizeof(vertices),
                                           sizeof(vertices[0])};
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(3, 1, 0, 0);
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = target;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    // Has to name the state the target is in, the one it was created with. The readback buffer is
    // already a copy destination and needs no barrier.
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
    barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
    list->ResourceBarrier(1, &barrier);
    D3D12_TEXTURE_COPY_LOCATION dst = {};
    dst.pResource = readback;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    // A buffer has no texture layout of its own, so the footprint gives the copy its format, size
    // and row pitch.
    dst.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION src = {};
    src.pResource = target;
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    src.SubresourceIndex = 0;
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    // Returns once the queue is idle, so the copy has finished before the buffer is mapped.
    run(list);

    const u8 *pixels = nullptr;
    // Tells Map which bytes the CPU will read.
    const D3D12_RANGE whole = {0, SIZE_T(total)};
    ASSERT_EQ(readback->Map(0, &whole, (void **)&pixels), S_OK);
    auto pixel = [&](u32 x, u32 y) {
        // Rows are stepped by the footprint's pitch: pixel (32, 32) starts at 32 * 256 + 32 * 4 =
        // 8320.
        const u8 *p = pixels + y * footprint.Footprint.RowPitch + x * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(32, 32), (std::vector<int>{255, 0, 0, 255}));
    // The corners keep the clear colour, which shows that the draw covered only the triangle.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(63, 0), (std::vector<int>{0, 0, 0, 255}));
    readback->Unmap(0, nullptr);

    readback->Release();
    vertex_buffer->Release();
    rtv_heap->Release();
    target->Release();
    pipeline->Release();
}

TEST_F(PixelTest, a_flipped_shader_byte_fails_pipeline_creation_naming_the_check) {
    // Byte 60 lies past the checksum stored at bytes 4 to 19, so the stored sum stays the same
    // while the computed one changes.
    ps[60] ^= 0x01;
    ID3D12PipelineState *pipeline = nullptr;
    char error[128];
    EXPECT_EQ(d3d12::create_graphics_pipeline_state(device, pipeline_desc(), IID_ID3D12PipelineState,
                                                    (void **)&pipeline, error, sizeof(error)),
              E_INVALIDARG);
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_STREQ(error, "pixel shader: container checksum mismatch");

    // The same XOR restores the byte, so the next error can come only from the vertex shader.
    ps[60] ^= 0x01;
    // The header still declares the full size, now 4 bytes more than the data holds.
    vs.resize(vs.size() - 4);
    EXPECT_EQ(d3d12::create_graphics_pipeline_state(device, pipeline_desc(), IID_ID3D12PipelineState,
                                                    (void **)&pipeline, error, sizeof(error)),
              E_INVALIDARG);
    EXPECT_STREQ(error, "vertex shader: container truncated: shorter than its declared size");
}

TEST_F(PixelTest, our_checksum_reproduces_the_one_the_root_signature_serializer_stores) {
    // A container header takes 32 bytes: magic 4, checksum 16, version 4, size 4 and part count 4.
    // A blob with any part is longer.
    ASSERT_GT(root_signature_blob.size(), 32u);
    u32 sum[4];
    dxbc::checksum(root_signature_blob.data(), root_signature_blob.size(), sum);
    // The stored checksum follows the four magic bytes.
    EXPECT_EQ(memcmp(sum, root_signature_blob.data() + 4, 16), 0);
    dxbc::ContainerReader reader;
    EXPECT_EQ(reader.open(root_signature_blob.data(), root_signature_blob.size()),
              dxbc::ContainerError::NONE);
    // The serializer puts the root signature in the RTS0 part, and finding it shows that the
    // reader can walk a container the assembler did not make.
    EXPECT_NE(reader.find(dxbc::fourcc('R', 'T', 'S', '0')).data, nullptr);
}

} // namespace
} // namespace tarrowen::test
