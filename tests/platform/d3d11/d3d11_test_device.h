/*
 * Gives Direct3D 11 tests a shared device and immediate context, with helpers that make resources,
 * clear a target and read results back to the CPU. Suite setup creates the device and only stores
 * the outcome; the per-test SetUp checks it before touching the context. Helpers report errors as
 * gtest expectations, which do not stop the test, and what they create carries one reference the
 * caller must release. Reading back copies into a staging resource and maps it, so it also waits
 * for the GPU work queued before.
 */
#pragma once

#include "d3d11/test_hooks.h"
#include "platform/d3d12/d3d12_test_device.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {

// One Direct3D 11 device and its immediate context per test suite; each test starts with the
// hooks off, the context's state cleared and its call counts at zero.
class D3D11Test : public ::testing::Test {
public:
    // With no Vulkan device this returns early and the pointers stay null. SetUp therefore has to
    // run its own requirement check before it uses them.
    static void SetUpTestSuite() {
        if (!vulkan_device_present()) return;
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
        create_result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1,
                                          D3D11_SDK_VERSION, &device, nullptr, &context);
    }
    static void TearDownTestSuite() {
        // The pointers are statics shared by the suites built on this class. Setting them to null
        // keeps a later suite that makes no device from releasing these objects again.
        if (context) context->Release();
        if (device) device->Release();
        context = nullptr;
        device = nullptr;
    }

protected:
    // The two checks come first because everything after them uses the context. Hooks are reset
    // before ClearState so that none left from another test acts on it, and counts go last so that
    // they start at zero whatever ClearState adds.
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        ASSERT_EQ(create_result, S_OK) << "D3D11CreateDevice failed";
        d3d11::reset_test_hooks();
        context->ClearState();
        d3d11::reset_call_counts(context);
    }
    void TearDown() override { d3d11::reset_test_hooks(); }

    // Returns null after a failed creation, so callers that go on to use the result should assert
    // on it. If data is given, it needs one entry for each mip level.
    static ID3D11Texture2D *texture(UINT width, UINT height, DXGI_FORMAT format, UINT bind, UINT mips = 1,
                                    D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT cpu = 0,
                                    const D3D11_SUBRESOURCE_DATA *data = nullptr) {
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = mips;
        desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc = {1, 0};
        desc.Usage = usage;
        desc.BindFlags = bind;
        desc.CPUAccessFlags = cpu;
        ID3D11Texture2D *made = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&desc, data, &made), S_OK);
        return made;
    }

    static ID3D11Buffer *buffer(UINT size, D3D11_USAGE usage, UINT bind, UINT cpu,
                                const void *data = nullptr) {
        const D3D11_BUFFER_DESC desc = {size, usage, bind, cpu, 0, 0};
        // This is passed only when there is data: Direct3D refuses a description whose data
        // pointer is null. An immutable buffer can get its contents nowhere else.
        const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
        ID3D11Buffer *made = nullptr;
        EXPECT_EQ(device->CreateBuffer(&desc, data ? &initial : nullptr, &made), S_OK);
        return made;
    }

    static ID3D11RenderTargetView *target_view(ID3D11Resource *resource, UINT mip = 0) {
        D3D11_RENDER_TARGET_VIEW_DESC desc = {};
        // The unknown format makes the view take the format of the resource.
        desc.Format = DXGI_FORMAT_UNKNOWN;
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MipSlice = mip;
        ID3D11RenderTargetView *view = nullptr;
        EXPECT_EQ(device->CreateRenderTargetView(resource, &desc, &view), S_OK);
        return view;
    }

    // A clear through a view ignores viewport, scissor and blend state, so it needs no setup and
    // leaves the context's bound targets alone.
    static void clear(ID3D11Resource *resource, float r, float g, float b, float a, UINT mip = 0) {
        ID3D11RenderTargetView *view = target_view(resource, mip);
        const FLOAT colour[4] = {r, g, b, a};
        context->ClearRenderTargetView(view, colour);
        view->Release();
    }

    // The 32-bit texels of one subresource of a 2D texture, read through a staging copy.
    static std::vector<u32> read_texels(ID3D11Texture2D *source, UINT mip = 0) {
        D3D11_TEXTURE2D_DESC desc;
        source->GetDesc(&desc);
        // A staging resource may have no bind flags. Size, format and mip count stay as they are,
        // because CopyResource needs both sides to match.
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        ID3D11Texture2D *staging = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        if (!staging) return {};
        context->CopyResource(staging, source);
        D3D11_MAPPED_SUBRESOURCE mapped;
        std::vector<u32> texels;
        EXPECT_EQ(context->Map(staging, mip, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData) {
            // Each mip halves the size but never goes below 1: a width of 8 gives 2 at mip 2, and
            // at mip 4, where 8 >> 4 is 0, it gives 1.
            const UINT width = desc.Width >> mip ? desc.Width >> mip : 1;
            const UINT height = desc.Height >> mip ? desc.Height >> mip : 1;
            // Rows lie RowPitch bytes apart, which may be more than width * 4, so a row's start is
            // found in bytes before it is read as u32. The result has no gaps: texel (x, y) is at
            // y * width + x.
            for (UINT y = 0; y < height; ++y)
                for (UINT x = 0; x < width; ++x)
                    texels.push_back(static_cast<const u32 *>(static_cast<const void *>(
                        static_cast<const u8 *>(mapped.pData) + y * mapped.RowPitch))[x]);
            context->Unmap(staging, mip);
        }
        staging->Release();
        return texels;
    }

    // The bytes of a buffer, read through a staging copy.
    static std::vector<u8> read_bytes(ID3D11Buffer *source) {
        D3D11_BUFFER_DESC desc;
        source->GetDesc(&desc);
        ID3D11Buffer *staging = buffer(desc.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
        if (!staging) return {};
        context->CopyResource(staging, source);
        std::vector<u8> bytes;
        D3D11_MAPPED_SUBRESOURCE mapped;
        EXPECT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData) {
            bytes.assign(static_cast<const u8 *>(mapped.pData),
                         static_cast<const u8 *>(mapped.pData) + desc.ByteWidth);
            context->Unmap(staging, 0);
        }
        staging->Release();
        return bytes;
    }

    // Starts as a failure, so SetUp's assertion cannot pass when no creation was tried.
    static inline HRESULT create_result = E_FAIL;
    static inline ID3D11Device *device = nullptr;
    static inline ID3D11DeviceContext *context = nullptr;
};

// R8G8B8A8 texels as they lie in memory, read as a little-endian u32.
constexpr u32 rgba(u32 r, u32 g, u32 b, u32 a) {
    // Each channel must be 0 to 255, as a larger one would spill into its neighbour. rgba(0, 255,
    // 0, 255) is 0xFF00FF00, with red in the lowest byte.
    return r | g << 8 | b << 16 | a << 24;
}

} // namespace tarrowen::test
