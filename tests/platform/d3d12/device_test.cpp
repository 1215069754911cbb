#include "d3d12_test_device.h"
#include "platform/dxbc/assembled_shader.h"

namespace tarrowen::test {
namespace {

// What vkd3d lacks, pinned so that the device keeps taking its fallbacks.
using DeviceGapTest = D3D12Test;

TEST_F(DeviceGapTest, there_is_no_device1_pipeline_library_or_debug_layer) {
    IUnknown *device1 = nullptr;
    EXPECT_EQ(device->QueryInterface(IID_ID3D12Device1, (void **)&device1), E_NOINTERFACE);
    EXPECT_EQ(device1, nullptr);

    ID3D12Debug *debug = nullptr;
    EXPECT_EQ(D3D12GetDebugInterface(IID_ID3D12Debug, (void **)&debug), E_NOTIMPL);
    EXPECT_EQ(debug, nullptr);
}

TEST_F(DeviceGapTest, feature_levels_above_11_0_are_refused) {
    ID3D12Device *other = nullptr;
    EXPECT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_12_0, IID_ID3D12Device, (void **)&other),
              DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(other, nullptr);

    D3D_FEATURE_LEVEL requested[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_12_0};
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels = {3, requested, D3D_FEATURE_LEVEL_9_1};
    ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels)), S_OK);
    EXPECT_GE(levels.MaxSupportedFeatureLevel, D3D_FEATURE_LEVEL_11_0);
}

TEST_F(DeviceGapTest, shader_model_is_5_1_at_most_and_pipelines_have_no_cached_blob) {
    D3D12_FEATURE_DATA_SHADER_MODEL model = {D3D_SHADER_MODEL_6_0};
    ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &model, sizeof(model)), S_OK);
    EXPECT_EQ(model.HighestShaderModel, D3D_SHADER_MODEL_5_1);

    const std::vector<u8> vs = assembled(PASS_THROUGH_VS);
    const std::vector<u8> ps = assembled(CONSTANT_RED_PS);
    D3D12_ROOT_SIGNATURE_DESC root = {};
    root.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ID3DBlob *blob = nullptr;
    ASSERT_EQ(D3D12SerializeRootSignature(&root, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, nullptr), S_OK);
    ID3D12RootSignature *signature = nullptr;
    ASSERT_EQ(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                          IID_ID3D12RootSignature, (void **)&signature),
              S_OK);
    blob->Release();
    const D3D12_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = signature;
    desc.VS = {vs.data(), vs.size()};
    desc.PS = {ps.data(), ps.size()};
    desc.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    desc.SampleMask = 0xFFFFFFFF;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.InputLayout = {&position, 1};
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    ID3D12PipelineState *pipeline = nullptr;
    ASSERT_EQ(device->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, (void **)&pipeline), S_OK);
    ID3DBlob *cached = nullptr;
    EXPECT_EQ(pipeline->GetCachedBlob(&cached), E_NOTIMPL);
    pipeline->Release();
    signature->Release();
}

} // namespace
} // namespace tarrowen::test
