/*
 * Opens one Direct3D 11 render device for a whole test suite and puts it into a known state before
 * each test. The suite's setup fills the static `device` and `opened`, and the setup of each test
 * checks them before it touches the device. The helpers build resource descriptions and read
 * textures and buffers back by copying them to a staging resource on the immediate context, so
 * they need the opened device. A separate guard makes errors logged on the current thread carry
 * its error context.
 */
#pragma once

#include "application/application/renderer_settings.h"
#include "d3d11/test_hooks.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "platform/d3d12/d3d12_test_device.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {

// While it lives, errors logged on this thread print its error context, as the engine's do.
struct PrintedErrorContext {
    // Makes a context only if the thread has none and remembers that in `own`, so a guard inside
    // another, or on a thread with its own context, leaves the existing one alone.
    PrintedErrorContext() : own(!error_context::has_thread_error_context()) {
        if (own) error_context::make_thread_error_context(memory_globals::default_allocator());
        logging::add_error_decorator(error_context::print_error_context, nullptr);
    }
    // The decorator goes first: an error logged after the context was shut down would otherwise
    // still try to print it.
    ~PrintedErrorContext() {
        logging::remove_error_decorator(error_context::print_error_context);
        if (own) error_context::shutdown_thread(memory_globals::default_allocator());
    }
    bool own;
};

// One opened device for the suite; each test starts with the layer's hooks off and the main
// render context's tables empty.
class D3D11DeviceFixture : public testing::Test {
public:
    // Without a Vulkan device it stops after the memory setup, leaving `device` null and `opened`
    // false. A failed open is only recorded here, and SetUp then fails each test on it.
    static void SetUpTestSuite() {
        memory_globals::init();
        if (!vulkan_device_present()) return;
        Allocator &a = memory_globals::default_allocator();
        device = new D3DRenderDevice(a, nullptr, nullptr);
        RenderDeviceParams params(a);
        opened = device->open(&params);
    }
    // The device was built on the default allocator, so it has to be deleted before the memory
    // globals shut down. Deleting a null device does nothing, which covers the early return of the
    // suite's setup.
    static void TearDownTestSuite() {
        delete device;
        device = nullptr;
        memory_globals::shutdown();
    }
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        ASSERT_TRUE(opened);
        // Switched off first, so that a failure planned by an earlier test cannot hit the calls
        // that follow.
        d3d11::reset_test_hooks();
        // The render context keeps its own record of what is bound and skips calls that would
        // change nothing. It is cleared together with the Direct3D state below: with only one of
        // them cleared, a commit could skip a binding that is no longer there.
        device->render_context->reset();
        device->immediate->ClearState();
        // Last, so that a test counts from zero whatever the setup itself has called.
        d3d11::reset_call_counts(device->immediate);
    }
    void TearDown() override {
        d3d11::log_calls(device->immediate, false);
        d3d11::reset_test_hooks();
    }

    // The handle of resource `index` of a type.
    static u32 handle(u32 type, u32 index) { return type << 26 | index; }

    // Takes a packed handle, such as handle(4, 30) = 4 << 26 | 30 = 268435486, and a size in bytes
    // that is passed on without rounding.
    static ConstantBufferDescription cbuffer(u32 handle, u32 size) {
        ConstantBufferDescription d = {};
        d.resource = {RenderResource::CONSTANT_BUFFER, handle};
        d.size = size;
        return d;
    }

    // A render target of type 1 without a swap chain, bind flags chosen by the device.
    static RenderTargetDescription target_description(u32 index, u32 format, u32 width, u32 height,
                                                      u32 mips = 1, u32 layers = 1, u32 image_type = 0) {
        RenderTargetDescription t = {};
        t.resource = {RenderResource::RENDER_TARGET, handle(RenderResource::RENDER_TARGET, index)};
        t.format = format;
        t.image_kind = image_type;
        t.width = width;
        t.height = height;
        t.layers = layers;
        t.mip_levels = mips;
        // Varies with the index, so targets with different indices have different names.
        t.name = 0x7A11 + index;
        t.swap_chain = t.usage = t.cpu_access = t.bind_flags = 0xFFFFFFFF;
        t.sample_count = 1;
        return t;
    }

    // The 32-bit texels of one mip of a 2D texture, read through a staging copy.
    static std::vector<u32> read_texels(ID3D11Resource *source, u32 mip = 0) {
        // Unchecked: the caller must pass a 2D texture. Its description is reused for the copy,
        // because CopyResource wants equal dimensions, mips and compatible formats.
        ID3D11Texture2D *texture = static_cast<ID3D11Texture2D *>(source);
        D3D11_TEXTURE2D_DESC desc;
        texture->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        // A staging texture may have no bind flags, and misc flags that depend on them have to go
        // as well.
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        ID3D11Texture2D *staging = nullptr;
        EXPECT_EQ(device->device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        if (!staging) return {};
        device->immediate->CopyResource(staging, texture);
        D3D11_MAPPED_SUBRESOURCE mapped;
        std::vector<u32> texels;
        // The mip number serves as the subresource index, which reaches the mips of the first
        // array slice only.
        EXPECT_EQ(device->immediate->Map(staging, mip, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData) {
            // Each mip halves the size but never goes below one texel: a width of 64 is 16 at mip
            // 2, while a width of 2 would shift to 0 and becomes 1.
            const u32 w = desc.Width >> mip ? desc.Width >> mip : 1,
                      h = desc.Height >> mip ? desc.Height >> mip : 1;
            // Rows are stepped by RowPitch, which may be larger than the width times 4 bytes.
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w; ++x)
                    texels.push_back(reinterpret_cast<const u32 *>(static_cast<const u8 *>(mapped.pData) +
                                                                   y * mapped.RowPitch)[x]);
            device->immediate->Unmap(staging, mip);
        }
        staging->Release();
        return texels;
    }

    // The bytes of a buffer, read through a staging copy.
    static std::vector<u8> read_bytes(ID3D11Resource *source) {
        ID3D11Buffer *buffer = static_cast<ID3D11Buffer *>(source);
        D3D11_BUFFER_DESC desc;
        buffer->GetDesc(&desc);
        // Keeps the exact ByteWidth, since CopyResource needs both buffers to be the same size;
        // the result therefore has as many bytes as the source.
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

    // Static, so that helpers outside the fixture can reach the device too; it is null outside a
    // suite's run.
    static inline D3DRenderDevice *device = nullptr;
    static inline bool opened = false;
};

} // namespace tarrowen::test
