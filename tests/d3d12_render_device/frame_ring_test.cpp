#include "d3d12_render_device/frame_ring.h"
#include "support/crash_capture.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen {
namespace {

// A fence the test completes by hand; waits are recorded and complete what they wait for unless
// the fence is held.
struct ScriptedFence : FrameFence {
    void signal(u64 value) override { signals.push_back(value); }
    u64 completed_value() override { return completed; }
    os::WaitResult wait(u64 value, u32 timeout_ms) override {
        waits.push_back(value);
        timeouts.push_back(timeout_ms);
        if (held) return os::WAIT_TIMEOUT;
        completed = value;
        return os::WAIT_SIGNALED;
    }
    std::vector<u64> signals, waits;
    std::vector<u32> timeouts;
    u64 completed = 0;
    bool held = false;
};

TEST(FrameRing, two_frames_in_flight_wait_only_for_the_frame_before_last) {
    ScriptedFence fence;
    FrameRing ring;
    ring.reset(&fence, 2);
    ring.end_frame(); // the other slot has never been used
    EXPECT_TRUE(fence.waits.empty());

    // The GPU has completed nothing: the first frame's slot comes back, so its frame is waited for
    // (a first frame that signalled the fence's starting value would let the third frame overwrite
    // what the GPU still reads).
    ring.end_frame();
    EXPECT_EQ(fence.waits, (std::vector<u64>{1}));
    EXPECT_EQ(fence.timeouts, (std::vector<u32>{15000}));
    EXPECT_EQ(fence.signals, (std::vector<u64>{1, 2}));

    fence.completed = 4; // the GPU keeps up: no more waits
    ring.end_frame();
    ring.end_frame();
    EXPECT_EQ(fence.waits.size(), 1u);
    EXPECT_EQ(fence.signals, (std::vector<u64>{1, 2, 3, 4}));
}

TEST(FrameRing, a_frame_the_gpu_never_finishes_ends_the_process) {
    ScriptedFence fence;
    fence.held = true;
    FrameRing ring;
    ring.reset(&fence, 2);
    const u32 saved = FrameRing::wait_timeout_ms;
    FrameRing::wait_timeout_ms = 2000;
    test::CrashCapture crash;
    ring.end_frame();
    crash.exit_code_of([&] { ring.end_frame(); });
    FrameRing::wait_timeout_ms = saved;
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(
        crash.reports[0].message,
        "WaitForSingleObject failed with error code: 'WAIT_TIMEOUT' and waited for more than 2 seconds.");
    EXPECT_NE(crash.reports[0].details.find("runtime/d3d12_render_device/d3d12_render_device:"),
              std::string::npos);
    EXPECT_NE(crash.reports[0].details.find("`tarrowen::D3D12RenderDevice::end_frame`"), std::string::npos);
    EXPECT_EQ(fence.timeouts, (std::vector<u32>{2000}));
}

} // namespace
} // namespace tarrowen
