/*
 * Opens one render device per test suite and gives tests helpers to create buffers, run command
 * lists and read GPU memory back. SetUpTestSuite fills the static device, log and opened flag, and
 * SetUp checks them before each test. To read a buffer, read_buffer records a copy into a readback
 * buffer and passes the list to run, which returns after the GPU is idle, so the memory can then
 * be mapped. Tests in a suite share the device and whatever state they leave in it.
 */
#pragma once

#include "application/application/renderer_settings.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/memory/memory_globals.h"
#include "platform/d3d12/d3d12_test_device.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tarrowen::test {

struct MemoryLog final : CapturedLog {};

// One opened device (three frames in flight) and its memory services for the suite.
class D3D12DeviceFixture : public testing::Test {
public:
    // Memory is initialised before the early return, since TearDownTestSuite shuts it down in
    // either case. Without a Vulkan device the pointers stay null, and deleting null does nothing.
    static void SetUpTestSuite() {
        memory_globals::init();
        if (!vulkan_device_present()) return;
        log = new MemoryLog;
        Allocator &a = memory_globals::default_allocator();
        device = new D3D12RenderDevice(a, nullptr, nullptr);
        RenderDeviceParams params(a);
        params.buffer_count = 3;
        opened = device->open(&params);
    }
    static void TearDownTestSuite() {
        // The device was built on the default allocator, so it has to go before
        // memory_globals::shutdown.
        delete device;
        delete log;
        device = nullptr;
        memory_globals::shutdown();
    }
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        // The suite set-up just stores the result of open; it is asserted here, so a failed open
        // fails each test before its body uses the device.
        ASSERT_TRUE(opened);
        ASSERT_NE(memory_services(), nullptr);
    }

    // The caller owns the returned reference and has to Release it, as read_buffer does. The state
    // must suit the heap: a readback heap, for example, requires COPY_DEST.
    static ID3D12Resource *buffer(D3D12_HEAP_TYPE type, u64 size, D3D12_RESOURCE_STATES state) {
        D3D12_HEAP_PROPERTIES heap = {type, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        desc.Width = size;
        // D3D12 requires these to be 1 for a buffer, along with one sample and row-major layout;
        // the width alone carries the size in bytes.
        desc.Height = desc.DepthOrArraySize = desc.MipLevels = 1;
        desc.SampleDesc = {1, 0};
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource *r = nullptr;
        device->device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                IID_ID3D12Resource, (void **)&r);
        return r;
    }
    // The description of render target `index` (a handle of type 1): no swap chain, no sRGB.
    static RenderTargetDescription target_description(u32 index, u32 format, u32 width, u32 height, u32 mips,
                                                      u32 layers = 1, u32 samples = 1) {
        RenderTargetDescription t = {};
        t.resource = {RenderResource::RENDER_TARGET, (RenderResource::RENDER_TARGET << 26) | index};
        t.format = format;
        t.width = width;
        t.height = height;
        t.mip_levels = mips;
        t.layers = layers;
        t.sample_count = samples;
        t.swap_chain = 0xFFFFFFFF;
        return t;
    }
    // Closes and runs a factory list, waits for the GPU and gives the list back.
    static void run(d3d12_command_list *record) {
        // ASSERT_EQ returns from the enclosing function, which is why run returns void. After a
        // failed Close the list is not executed.
        ASSERT_EQ(record->list->Close(), S_OK);
        ID3D12CommandList *lists[] = {record->list};
        device->direct_queue->ExecuteCommandLists(1, lists);
        // Set before release, so the factory gets the record back already marked as submitted.
        record->submitted = 1;
        d3d12_command_list_factory::release(record);
        device->wait_for_gpu_idle();
    }

    // The first `size` bytes of a buffer that rests in `state`.
    static std::vector<u8> read_buffer(ID3D12Resource *source, u32 state, u64 size) {
        ID3D12Resource *readback = buffer(D3D12_HEAP_TYPE_READBACK, size, D3D12_RESOURCE_STATE_COPY_DEST);
        d3d12_command_list *record = device->command_list_factory->acquire_graphics();
        D3D12_RESOURCE_BARRIER barrier = {};
        // The state passed in must be the buffer's actual one and differ from COPY_SOURCE, as a
        // transition needs two different states.
        barrier.Transition = {source, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATES(state),
                              D3D12_RESOURCE_STATE_COPY_SOURCE};
        record->list->ResourceBarrier(1, &barrier);
        record->list->CopyBufferRegion(readback, 0, source, 0, size);
        // Swapping before and after turns the same barrier into its reverse, so the source ends in
        // the state it started in.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        record->list->ResourceBarrier(1, &barrier);
        run(record);
        void *mapped = nullptr;
        readback->Map(0, nullptr, &mapped);
        // The bytes are copied out while the mapping is valid; the pointer may not be used after
        // Unmap.
        std::vector<u8> out(static_cast<u8 *>(mapped), static_cast<u8 *>(mapped) + size);
        readback->Unmap(0, nullptr);
        readback->Release();
        return out;
    }

    // These belong to the base class, so suites derived from it in one program use the same
    // variables, refilled by each suite's set-up.
    static inline D3D12RenderDevice *device = nullptr;
    static inline MemoryLog *log = nullptr;
    static inline bool opened = false;
};

} // namespace tarrowen::test
