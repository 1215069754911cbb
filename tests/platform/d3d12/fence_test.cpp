#include "d3d12_test_device.h"

#include "d3d12/any_fence_wait.h"
#include "d3d12/fence_completion_order.h"
#include "d3d12_render_device/fake_device_child.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tarrowen::test {
namespace {

struct FenceTest : D3D12Test {
    void SetUp() override {
        D3D12Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&fence), S_OK);
        os::create_event(event, false, false);
    }
    void TearDown() override {
        if (fence) fence->Release();
        if (os::event_is_open(event)) os::close_event(event);
    }

    ID3D12Fence *fence = nullptr;
    os::EventObject event = {};
};

TEST_F(FenceTest, a_wait_for_a_value_never_signalled_times_out) {
    EXPECT_EQ(d3d12::wait_for_fence(fence, 1, 30), os::WAIT_TIMEOUT);

    // The engine's own path: vkd3d signals our event, so the event's wait is the one that times out.
    ASSERT_EQ(fence->SetEventOnCompletion(5, &event), S_OK);
    EXPECT_EQ(os::wait_for_event(event, 30), os::WAIT_TIMEOUT);
    // Reaching the value releases vkd3d's hold on the event before it closes.
    ASSERT_EQ(fence->Signal(5), S_OK);
    EXPECT_EQ(os::wait_for_event(event, 5000), os::WAIT_SIGNALED);
}

// A slow GPU: its fence moves one value a look, and each look takes longer than the bound.
struct CrawlingFence final : FakeDeviceChild<ID3D12Fence> {
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ++completed;
    }
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64, HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Signal(UINT64) override { return E_NOTIMPL; }
    UINT64 completed = 0;
};

// The bound is how long the fence may stand still, not how long the whole wait may take.
TEST(FenceWait, a_fence_that_keeps_moving_is_waited_for_past_the_bound) {
    CrawlingFence crawling;
    EXPECT_EQ(d3d12::wait_for_fence(&crawling, 40, 1), os::WAIT_SIGNALED);
    EXPECT_GE(crawling.completed, 40u);
}

TEST_F(FenceTest, a_cpu_signal_wakes_a_waiting_thread) {
    ASSERT_EQ(fence->SetEventOnCompletion(3, &event), S_OK);
    std::atomic<u32> woke{0};
    std::thread waiter(
        [&] { woke = os::wait_for_event(event, os::WAIT_INFINITE) == os::WAIT_SIGNALED ? 1 : 2; });
    std::atomic<u32> helper_result{0};
    std::thread helper_waiter([&] {
        helper_result = d3d12::wait_for_fence(fence, 3, os::WAIT_INFINITE) == os::WAIT_SIGNALED ? 1 : 2;
    });
    ASSERT_EQ(fence->Signal(3), S_OK);
    waiter.join();
    helper_waiter.join();
    EXPECT_EQ(woke, 1u);
    EXPECT_EQ(helper_result, 1u);
}

TEST_F(FenceTest, a_64_bit_value_signalled_by_the_queue_completes_exactly) {
    const UINT64 value = (UINT64(7) << 32) | 1234;
    ASSERT_EQ(queue->Signal(fence, value), S_OK);
    EXPECT_EQ(d3d12::wait_for_fence(fence, value, 10000), os::WAIT_SIGNALED);
    EXPECT_EQ(fence->GetCompletedValue(), value);
    EXPECT_EQ(d3d12::wait_for_fence(fence, value + 1, 10), os::WAIT_TIMEOUT);
}

TEST_F(FenceTest, a_null_event_blocks_until_the_value_is_reached) {
    // vkd3d would return at once and later signal a null handle.
    std::atomic<bool> returned{false};
    std::atomic<HRESULT> result{E_FAIL};
    std::thread waiter([&] {
        result = fence->SetEventOnCompletion(2, nullptr);
        returned = true;
    });
    ASSERT_EQ(fence->Signal(1), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "returned before the fence reached 2";
    ASSERT_EQ(fence->Signal(2), S_OK);
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, S_OK);
}

// vkd3d's fence worker waits for any of the fences it has pending; ours checks each and sleeps on
// the first, so a later fence that signals first must still end the wait.
TEST_F(FenceTest, a_wait_for_any_fence_ends_on_whichever_signalled) {
    VkDevice vk_device = vkd3d_get_vk_device(device);
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence never = VK_NULL_HANDLE, done = VK_NULL_HANDLE, also_never = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateFence(vk_device, &info, nullptr, &never), VK_SUCCESS);
    ASSERT_EQ(vkCreateFence(vk_device, &info, nullptr, &also_never), VK_SUCCESS);
    info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    ASSERT_EQ(vkCreateFence(vk_device, &info, nullptr, &done), VK_SUCCESS);

    const u64 FOREVER = ~u64(0);
    const struct {
        VkFence fences[2];
        VkBool32 wait_all;
        u64 timeout_ns;
        VkResult expected;
    } cases[] = {
        {{never, done}, VK_FALSE, FOREVER, VK_SUCCESS}, {{done, never}, VK_FALSE, FOREVER, VK_SUCCESS},
        {{never, also_never}, VK_FALSE, 0, VK_TIMEOUT}, {{never, also_never}, VK_FALSE, 3000000, VK_TIMEOUT},
        {{never, done}, VK_TRUE, 0, VK_TIMEOUT},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d3d12::wait_for_fences(vk_device, 2, c.fences, c.wait_all, c.timeout_ns), c.expected)
            << "wait_all " << c.wait_all << ", timeout " << c.timeout_ns << " ns";
    for (VkFence f : {never, done, also_never})
        vkDestroyFence(vk_device, f, nullptr);
}

// The worker reads its fences one after another, so an older fence of a queue can read as waiting
// and a newer one, read a moment later, as signalled. Only the oldest signalled fence of each queue
// may answer, or the fence's value is set to the newer signal and then back to the older one.
TEST(FenceCompletionOrder, only_the_oldest_signalled_fence_of_each_queue_answers) {
    const VkQueue q1 = reinterpret_cast<VkQueue>(uintptr_t(0x10)),
                  q2 = reinterpret_cast<VkQueue>(uintptr_t(0x20));
    const struct {
        const char *what;
        u32 count;
        d3d12::FenceInWait fences[3];
        bool may_answer[3];
    } cases[] = {
        {"older read waiting, newer signalled", 2, {{q1, 5, false}, {q1, 6, true}}, {true, false}},
        {"newer read first", 2, {{q1, 6, true}, {q1, 5, true}}, {false, true}},
        {"both waiting", 2, {{q1, 5, false}, {q1, 6, false}}, {false, false}},
        {"two queues answer apart", 3, {{q1, 5, true}, {q2, 3, true}, {q1, 7, true}}, {true, true, false}},
        {"a queue's waiting fence holds back no other queue",
         2,
         {{q2, 1, false}, {q1, 9, true}},
         {false, true}},
        {"an unknown fence answers as read", 2, {{q1, 0, true}, {q1, 4, false}}, {true, false}},
    };
    for (const auto &c : cases) {
        bool may_answer[3] = {};
        d3d12::oldest_signalled_per_queue(c.count, c.fences, may_answer);
        for (u32 i = 0; i < c.count; ++i)
            EXPECT_EQ(may_answer[i], c.may_answer[i]) << c.what << ", fence " << i;
    }
}

// vkd3d resets a fence once its value is set and signals with it again at once: the worker's last
// wait held that fence as the oldest of its queue, which is no longer true of the new signal, so it
// must not answer as signalled while an older signal of its queue has not been answered.
TEST_F(FenceTest, a_fence_signalled_again_does_not_answer_before_an_older_one_the_worker_holds) {
    VkDevice vk_device = vkd3d_get_vk_device(device);
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence older = VK_NULL_HANDLE, newer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateFence(vk_device, &info, nullptr, &older), VK_SUCCESS);
    ASSERT_EQ(vkCreateFence(vk_device, &info, nullptr, &newer), VK_SUCCESS);
    const auto submit = [&](VkFence f) {
        VkQueue vk_queue = vkd3d_acquire_vk_queue(queue);
        EXPECT_EQ(d3d12::queue_submit(vk_queue, 0, nullptr, f), VK_SUCCESS);
        vkd3d_release_vk_queue(queue);
        EXPECT_EQ(vkWaitForFences(vk_device, 1, &f, VK_TRUE, ~u64(0)), VK_SUCCESS);
    };
    submit(older);
    submit(newer);
    const VkFence in_wait[] = {older, newer};
    d3d12::hold_back_newer_fences(vk_device, 2, in_wait);
    EXPECT_EQ(d3d12::fence_status(vk_device, newer), VK_NOT_READY);
    EXPECT_EQ(d3d12::fence_status(vk_device, older), VK_SUCCESS);
    // The older fence's value is set; it is reset and signals again, now after the newer one.
    ASSERT_EQ(vkResetFences(vk_device, 1, &older), VK_SUCCESS);
    submit(older);
    EXPECT_EQ(d3d12::fence_status(vk_device, older), VK_NOT_READY);
    // The worker's next wait: the newer fence answers first.
    const VkFence next_wait[] = {newer, older};
    d3d12::hold_back_newer_fences(vk_device, 2, next_wait);
    EXPECT_EQ(d3d12::fence_status(vk_device, older), VK_NOT_READY);
    EXPECT_EQ(d3d12::fence_status(vk_device, newer), VK_SUCCESS);
    d3d12::hold_back_newer_fences(vk_device, 0, nullptr);
    for (VkFence f : in_wait)
        d3d12::destroy_fence(vk_device, f, nullptr);
}

// Signals in flight on two queues at once: the worker waits on several fences and must see every
// one of them reached, in order: a fence whose last two signals complete together must not end on
// the older value (seen as 63 here on a busy machine), or a wait for the newer one never ends.
TEST_F(FenceTest, signals_in_flight_on_two_queues_all_complete) {
    D3D12_COMMAND_QUEUE_DESC desc = {};
    desc.Type = D3D12_COMMAND_LIST_TYPE_COPY;
    ID3D12CommandQueue *copy_queue = nullptr;
    ASSERT_EQ(device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, (void **)&copy_queue), S_OK);
    ID3D12Fence *copy_fence = nullptr;
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&copy_fence), S_OK);
    for (UINT64 value = 1; value <= 64; ++value) {
        ASSERT_EQ(queue->Signal(fence, value), S_OK);
        ASSERT_EQ(copy_queue->Signal(copy_fence, value * 2), S_OK);
    }
    EXPECT_EQ(d3d12::wait_for_fence(copy_fence, 128, 10000), os::WAIT_SIGNALED);
    EXPECT_EQ(d3d12::wait_for_fence(fence, 64, 10000), os::WAIT_SIGNALED);
    EXPECT_EQ(fence->GetCompletedValue(), 64u);
    EXPECT_EQ(copy_fence->GetCompletedValue(), 128u);
    copy_fence->Release();
    copy_queue->Release();
}

} // namespace
} // namespace tarrowen::test
