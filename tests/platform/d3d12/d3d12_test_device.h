/*
 * Gives GPU tests one D3D12 device per suite, and skips or fails them when Vulkan has no physical
 * device. Suite setup fills static members that the tests of a suite share, and SetUp checks them
 * before each test body. A test records into the list from begin_list and hands it to run, which
 * submits it and blocks on the idle fence. One allocator backs these lists, so a list must be run
 * before the next is begun.
 */
#pragma once

#include "d3d12/d3d12.h"
#include "sdlw/vulkan_driver_pin.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace tarrowen::test {

inline const char *const VULKAN_MISSING =
    "Vulkan ICD not found: install mesa-vulkan-drivers (tools/install-deps.sh)";

// True when the Vulkan loader finds a physical device. Only its absence lets a GPU test skip, and
// not under TRW_REQUIRE_VULKAN=1 (the README's test command), where it fails instead.
inline bool vulkan_device_present() {
    // The static keeps the answer, so only the first call pays for making and destroying an
    // instance.
    static const int present = [] {
        VkInstanceCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        VkInstance instance;
        // Comes before vkCreateInstance because the loader picks its drivers while it creates an
        // instance.
        sdlw::pin_vulkan_drivers();
        if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) return 0;
        u32 count = 0;
        // With a null array the call writes only the number of devices. An instance that lists
        // none counts as no Vulkan.
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        vkDestroyInstance(instance, nullptr);
        return count > 0 ? 1 : 0;
    }();
    return present != 0;
}

inline bool vulkan_required() {
    const char *v = getenv("TRW_REQUIRE_VULKAN");
    // Only the exact text "1" counts: unset, "0" or "true" leaves the test to skip.
    return v && strcmp(v, "1") == 0;
}

// FAIL and GTEST_SKIP both return from the enclosing function, which must therefore return void,
// and a failure never goes on to the skip.
#define ULM_REQUIRE_VULKAN()                                                                                 \
    do {                                                                                                     \
        if (!::tarrowen::test::vulkan_device_present()) {                                                    \
            if (::tarrowen::test::vulkan_required()) FAIL() << ::tarrowen::test::VULKAN_MISSING;             \
            GTEST_SKIP() << ::tarrowen::test::VULKAN_MISSING;                                                \
        }                                                                                                    \
    } while (0)

// One device and direct queue per test suite (a device costs tens of milliseconds), with helpers
// to run a command list to completion.
class D3D12Test : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (!vulkan_device_present()) return;
        create_result =
            D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, (void **)&device);
        // The result is kept for SetUp, which reports it in each test of the suite.
        if (FAILED(create_result)) return;
        D3D12_COMMAND_QUEUE_DESC desc = {};
        desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, (void **)&queue);
        device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                       (void **)&allocator);
        device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&idle_fence);
    }
    static void TearDownTestSuite() {
        // The members are null when setup returned early. The device goes last, after the objects
        // made from it.
        if (idle_fence) idle_fence->Release();
        if (allocator) allocator->Release();
        if (queue) queue->Release();
        if (device) device->Release();
        idle_fence = nullptr;
        allocator = nullptr;
        queue = nullptr;
        device = nullptr;
    }

protected:
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        ASSERT_EQ(create_result, S_OK) << "D3D12CreateDevice failed";
        ASSERT_NE(queue, nullptr);
        ASSERT_NE(allocator, nullptr);
    }

    // A fresh graphics list on the suite's allocator, once the queue is idle.
    ID3D12GraphicsCommandList *begin_list() {
        wait_idle();
        // An allocator may be reset only when the GPU has finished the lists recorded from it,
        // hence the wait first.
        allocator->Reset();
        ID3D12GraphicsCommandList *list = nullptr;
        device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                  IID_ID3D12GraphicsCommandList, (void **)&list);
        return list;
    }
    // Closes, runs and releases the list, and waits for the queue.
    void run(ID3D12GraphicsCommandList *list) {
        ASSERT_EQ(list->Close(), S_OK);
        ID3D12CommandList *lists[] = {list};
        queue->ExecuteCommandLists(1, lists);
        // The recorded commands live in the allocator, so the list object can go as soon as it is
        // submitted.
        list->Release();
        wait_idle();
    }
    void wait_idle() {
        // Each wait signals a value one higher than the last, so an earlier signal can't satisfy
        // it: after 4, it signals and waits for 5.
        queue->Signal(idle_fence, ++idle_value);
        ASSERT_EQ(d3d12::wait_for_fence(idle_fence, idle_value, 10000), os::WAIT_SIGNALED);
    }

    // The caller owns the returned reference and checks it for null. The initial state has to suit
    // the heap: GENERIC_READ for upload, COPY_DEST for readback.
    static ID3D12Resource *buffer(D3D12_HEAP_TYPE heap_type, u64 size, D3D12_RESOURCE_STATES state) {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = heap_type;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        desc.Width = size;
        desc.Height = 1;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.SampleDesc = {1, 0};
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ID3D12Resource *resource = nullptr;
        device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                        IID_ID3D12Resource, (void **)&resource);
        return resource;
    }

    static inline HRESULT create_result = E_FAIL;
    static inline ID3D12Device *device = nullptr;
    static inline ID3D12CommandQueue *queue = nullptr;
    static inline ID3D12CommandAllocator *allocator = nullptr;
    static inline ID3D12Fence *idle_fence = nullptr;
    // Not reset between suites: a new fence starts at 0, below whatever value comes next.
    static inline UINT64 idle_value = 0;
};

} // namespace tarrowen::test
