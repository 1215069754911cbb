#pragma once

#include "application/application/renderer_settings.h"
#include "d3d11/test_hooks.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "foundation/memory/memory_globals.h"
#include "platform/d3d12/d3d12_test_device.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {

// One opened device for the suite; each test starts with the layer's hooks off and the main
// render context's tables empty.
class D3D11DeviceFixture : public testing::Test {
public:
    static void SetUpTestSuite() {
        memory_globals::init();
        if (!vulkan_device_present()) return;
        Allocator &a = memory_globals::default_allocator();
        device = new D3DRenderDevice(a, nullptr, nullptr);
        RenderDeviceParams params(a);
        opened = device->open(&params);
    }
    static void TearDownTestSuite() {
        delete device;
        device = nullptr;
        memory_globals::shutdown();
    }
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        ASSERT_TRUE(opened);
        d3d11::reset_test_hooks();
        device->render_context->reset();
        device->immediate->ClearState();
        d3d11::reset_call_counts(device->immediate);
    }
    void TearDown() override {
        d3d11::log_calls(device->immediate, false);
        d3d11::reset_test_hooks();
    }

    // The handle of resource `index` of a type.
    static u32 handle(u32 type, u32 index) { return type << 26 | index; }

    static ConstantBufferDescription cbuffer(u32 handle, u32 size) {
        ConstantBufferDescription d = {};
        d.resource = {RenderResource::CONSTANT_BUFFER, handle};
        d.size = size;
        return d;
    }

    // The bytes of a buffer, read through a staging copy.
    static std::vector<u8> read_bytes(ID3D11Resource *source) {
        ID3D11Buffer *buffer = static_cast<ID3D11Buffer *>(source);
        D3D11_BUFFER_DESC desc;
        buffer->GetDesc(&desc);
        const D3D11_BUFFER_DESC staging_desc = {
            desc.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
        ID3D11Buffer *staging = nullptr;
        EXPECT_EQ(device->device->CreateBuffer(&staging_desc, nullptr, &staging), S_OK);
        if (!staging) return {};
        device->immediate->CopyResource(staging, source);
        std::vector<u8> bytes;
        D3D11_MAPPED_SUBRESOURCE mapped;
        EXPECT_EQ(device->immediate->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData) {
            bytes.assign(static_cast<const u8 *>(mapped.pData),
                         static_cast<const u8 *>(mapped.pData) + desc.ByteWidth);
            device->immediate->Unmap(staging, 0);
        }
        staging->Release();
        return bytes;
    }

    static inline D3DRenderDevice *device = nullptr;
    static inline bool opened = false;
};

} // namespace tarrowen::test
