#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_ring_buffer.h"
#include "d3d12_render_device/fake_fence.h"
#include "foundation/memory/memory_globals.h"
#include "support/crash_capture.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tarrowen {
namespace {

struct RingTest : testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    test::FakeFence fence;
};

// Ring positions set directly, then one call and what it gave.
TEST_F(RingTest, allocations_place_wrap_and_fail_as_the_positions_dictate) {
    struct Case {
        const char *what;
        u32 size, tail, head, n, alignment;
        u32 want, want_head;
    } cases[] = {
        {"empty, at 0", 16, 0, 0, 4, 0, 0, 4},
        {"behind the head", 16, 0, 4, 4, 0, 4, 8},
        {"too little at the end, nothing before the tail", 16, 0, 12, 8, 0, D3D12RingBuffer::FAILED, 12},
        {"size - 1 on an empty ring", 16, 0, 0, 15, 0, 0, 15},
        {"size never", 16, 0, 0, 16, 0, D3D12RingBuffer::FAILED, 0},
        {"empty ring away from 0 restarts at 0", 16, 10, 10, 4, 0, 0, 10 + 32 - 10 + 4},
        {"room before the tail: wrap", 16, 8, 14, 6, 0, 0, 14 + 32 - 14 + 6},
        {"aligned inside the range", 1024, 0, 4, 10, 256, 256, 266},
        {"aligned on an empty ring wraps to 0", 1024, 4, 4, 10, 256, 0, 4 + 2048 - 4 + 262},
    };
    for (const Case &c : cases) {
        D3D12RingBuffer ring(&fence, c.size);
        ring.tail = c.tail;
        ring.head = c.head;
        const u32 got = c.alignment ? ring.allocate_aligned(c.n, c.alignment) : ring.allocate(c.n);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(ring.head, c.want_head) << c.what;
        if (c.want == 0 && c.head != 0) EXPECT_EQ(ring.wrap_marker, c.head) << c.what;
    }
}

TEST_F(RingTest, a_completed_signal_frees_exactly_what_came_before_it) {
    D3D12RingBuffer ring(&fence, 16);
    EXPECT_EQ(ring.allocate(4), 0u);
    EXPECT_EQ(ring.allocate(4), 4u);
    const u64 value = ring.next_value(); // generation 2, head 8
    EXPECT_EQ(value, (u64(2) << 32) | 8);
    EXPECT_EQ(ring.allocate(4), 8u);
    EXPECT_EQ(ring.allocate(8), D3D12RingBuffer::FAILED); // not completed yet
    EXPECT_EQ(ring.tail, 0u);

    fence.completed = value;
    EXPECT_EQ(ring.allocate(8), 0u); // wrapped into the 8 units freed before the tail
    EXPECT_EQ(ring.tail, 8u);
    // The units handed out after the signal are still held.
    EXPECT_EQ(ring.allocate(1), D3D12RingBuffer::FAILED);
    EXPECT_EQ(ring.retire(), 0u); // the same completed value releases nothing more
    EXPECT_EQ(ring.tail, 8u);
}

// Allocations of random sizes over many frames, the GPU a random number of frames behind, with
// positions starting just below the 32-bit wrap: no live range may ever overlap another.
TEST_F(RingTest, live_ranges_never_overlap_across_wraps_and_the_position_overflow) {
    const u32 size = 1024;
    D3D12RingBuffer ring(&fence, size);
    ring.tail = ring.head = ring.wrap_marker = 0xFFFFFFFFu - 3000;
    struct Live {
        u32 offset, n;
        u32 frame;
    };
    std::vector<Live> live;
    std::vector<u64> signals; // by frame
    std::mt19937 random(7);
    u32 completed_frames = 0, placed = 0;
    for (u32 frame = 0; frame < 4000; ++frame) {
        const u32 count = random() % 6;
        for (u32 i = 0; i < count; ++i) {
            const u32 n = 1 + random() % 200;
            const u32 alignment = (random() % 2) ? 16 : 0;
            const u32 at = alignment ? ring.allocate_aligned(n, alignment) : ring.allocate(n);
            if (at == D3D12RingBuffer::FAILED) continue;
            ++placed;
            ASSERT_LE(at + n, size) << frame;
            for (const Live &l : live)
                ASSERT_TRUE(at + n <= l.offset || l.offset + l.n <= at)
                    << "frame " << frame << ": [" << at << ", " << at + n << ") overlaps [" << l.offset
                    << ", " << l.offset + l.n << ") of frame " << l.frame;
            live.push_back({at, n, frame});
        }
        signals.push_back(ring.next_value());
        // The GPU finishes up to three frames late.
        const u32 behind = random() % 4;
        if (frame >= behind && frame - behind + 1 > completed_frames) {
            completed_frames = frame - behind + 1;
            fence.completed = signals[completed_frames - 1];
            std::erase_if(live, [&](const Live &l) { return l.frame < completed_frames; });
        }
    }
    EXPECT_GT(placed, 4000u);
    EXPECT_LT(ring.head, 0x10000000u); // the positions went past 2^32
}

TEST_F(RingTest, a_removed_device_seen_on_shortage_ends_the_process) {
    // A crash tracking library that is present and quiet, so that the device's reason is kept.
    static const aftermath::EntryPoints quiet = {
        [](u32, u32, void *) { return 1u; },
        [](void *, u64 *h) {
            *h = 1;
            return 1u;
        },
        [](u64, const void *, u32) { return 1u; },
        [](u32, const u64 *, aftermath::ContextData *) { return 1u; },
        [](u32 *status) {
            *status = aftermath::DEVICE_STATUS_UNKNOWN;
            return 1u;
        },
        [](aftermath::PageFaultInformation *out) {
            *out = {};
            return 1u;
        },
        [](u64) { return 1u; },
    };
    aftermath::set_entry_points_for_tests(&quiet);
    aftermath::DeviceHooks hooks = {};
    hooks.device = &fence;
    hooks.removed_reason = [](void *) { return 0x887A0006u; };
    aftermath::initialize(hooks);
    D3D12RingBuffer ring(&fence, 16);
    ring.head = 15;
    fence.completed = ~u64(0);
    test::CrashCapture crash;
    crash.exit_code_of([&] { ring.allocate(8); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(
        crash.reports[0].message,
        "HRESULT: 2289696773 = DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DEVICE_HUNG");
    EXPECT_NE(crash.reports[0].details.find("`runtime/d3d12_render_device/d3d12_debug:459` in function "
                                            "`tarrowen::aftermath::ensure`"),
              std::string::npos);
    aftermath::set_entry_points_for_tests(nullptr);
    aftermath::reset_for_tests();
}

} // namespace
} // namespace tarrowen
