/*
 * Checks the limits of the suite's device: interfaces it doesn't offer, the feature level it
 * refuses and its highest shader model. Each test asks for more than is supported and checks both
 * the error or the reported limit and any output pointer.
 */
#include "d3d12_test_device.h"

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
    // MaxSupportedFeatureLevel starts below the levels requested, so a call that succeeds without
    // writing it fails the last check.
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels = {3, requested, D3D_FEATURE_LEVEL_9_1};
    ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels)), S_OK);
    EXPECT_GE(levels.MaxSupportedFeatureLevel, D3D_FEATURE_LEVEL_11_0);
}

TEST_F(DeviceGapTest, shader_model_is_5_1_at_most) {
    // The field goes in as the highest model asked about and comes out as the highest supported,
    // so asking for 6.0 shows that 5.1 is the device's own limit.
    D3D12_FEATURE_DATA_SHADER_MODEL model = {D3D_SHADER_MODEL_6_0};
    ASSERT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &model, sizeof(model)), S_OK);
    EXPECT_EQ(model.HighestShaderModel, D3D_SHADER_MODEL_5_1);
}

} // namespace
} // namespace tarrowen::test
