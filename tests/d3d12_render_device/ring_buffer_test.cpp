#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/device/d3d12_ring_buffer.h"
#include "d3d12_render_device/fake_fence.h"
#include "foundation/memory/memory_globals.h"
#include "support/crash_capture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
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
        {"inside a chunk: at the head", 1024, 100, 120, 4, 0, 120, 124},
        {"reaching a chunk boundary, the front free: start over", 1024, 100, 120, 8, 0, 0,
         120 + 2048 - 120 + 8},
        {"reaching a chunk boundary, the front short: at the head", 1024, 4, 120, 8, 0, 120, 128},
    };
    for (const Case &c : cases) {
        D3D12RingBuffer ring(&fence, c.size);
        ring.set_positions(c.tail, c.head, 0);
        const u32 got = c.alignment ? ring.allocate_aligned(c.n, c.alignment) : ring.allocate(c.n);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(ring.head, c.want_head) << c.what;
        if (c.want == 0 && c.head != 0) {
            EXPECT_EQ(ring.wrap_marker, c.head) << c.what;
        }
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
    ring.set_positions(0xFFFFFFFFu - 3000, 0xFFFFFFFFu - 3000, 0xFFFFFFFFu - 3000);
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

// Random requests (sizes 0 to beyond the ring, aligned or not), frames signalled and completed
// late, explicit retires, clears with frames still in flight, and odd starting positions on both
// sides of the 32-bit wrap. Every call must do what the placement rules say for the positions it
// found; where they run short of room, the call must have retired or failed, never bumped.
TEST_F(RingTest, the_inline_bump_places_exactly_as_the_full_rules) {
    std::mt19937 random(11);
    for (u32 round = 0; round < 60; ++round) {
        const u32 size = 16u << (round % 5);
        D3D12RingBuffer ring(&fence, size);
        fence.completed = 0;
        const u32 start = (round % 3 == 0) ? 0u : (round % 3 == 1) ? 0xFFFFFFFFu - size : u32(random());
        // Heads up to two laps behind or ahead of the tail, the wrap marker at the tail or not.
        const u32 tail = start, head = start + random() % (4 * size + 1) - 2 * size;
        ring.set_positions(tail, head, random() % 2 ? tail : head - random() % size);
        std::vector<u64> signals;
        u32 short_calls = 0;
        for (u32 step = 0; step < 3000; ++step) {
            const u32 pick = random() % 100;
            if (pick >= 85) {
                if (pick < 95) {
                    signals.push_back(ring.next_value());
                    const size_t late = random() % 4;
                    if (signals.size() > late)
                        fence.completed = std::max<u64>(fence.completed, signals[signals.size() - 1 - late]);
                } else if (pick < 99) {
                    ring.retire();
                } else {
                    ring.clear();
                }
                continue;
            }
            u32 t = ring.tail;
            const u32 h = ring.head, w = ring.wrap_marker;
            u32 got, total, alignment = 1;
            if (pick < 45) {
                total = (random() % 16 == 0) ? random() % (2 * size) : random() % (size / 4 + 1);
                got = ring.allocate(total);
            } else {
                const u32 n = random() % (size / 2);
                alignment = 1u << (random() % 5);
                total = ((h + alignment - 1) & (0u - alignment)) - h + n;
                got = ring.allocate_aligned(n, alignment);
            }
            const D3D12RingBuffer::Placement before = D3D12RingBuffer::placement(size, t, h, w, total);
            const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
            if (before.short_of_room) {
                ++short_calls;
                ASSERT_TRUE(ring.tail != t || got == D3D12RingBuffer::FAILED) << where;
                continue;
            }
            // A request reaching a chunk boundary may reclaim first, and then places as the rules
            // say for the tail it left.
            const u32 chunk = D3D12RingBuffer::chunk_units(size), off = h & (size - 1);
            if (ring.tail != t) {
                ASSERT_TRUE(off != 0 && (off & (chunk - 1)) + u64(total) >= chunk) << where;
                t = ring.tail;
            }
            const D3D12RingBuffer::Placement want = D3D12RingBuffer::placement(size, t, h, w, total);
            if (want.short_of_room) {
                // What it reclaimed left it short (a clear had put the head behind older frames).
                ASSERT_EQ(got, D3D12RingBuffer::FAILED) << where;
                continue;
            }
            const u32 offset = want.offset == D3D12RingBuffer::FAILED
                                   ? want.offset
                                   : (want.offset + alignment - 1) & (0u - alignment);
            ASSERT_EQ(got, offset) << where;
            ASSERT_EQ(ring.head, want.head) << where;
            ASSERT_EQ(ring.wrap_marker, want.wrap_marker) << where;
            ASSERT_EQ(ring.tail, t) << where;
        }
        EXPECT_GT(short_calls, 0u) << round;
    }
}

// A ring whose GPU keeps up within a few frames uses its front again instead of walking its whole
// range first: the pages it touches are those of its work in flight. Each frame takes a few units
// of a large ring, as a thread that records little takes of its descriptor ring.
TEST_F(RingTest, a_ring_the_gpu_keeps_up_with_stays_in_its_first_chunks) {
    const u32 size = 1u << 16, chunk = D3D12RingBuffer::chunk_units(size);
    // The GPU done with each frame at once (the ring empty whenever a frame starts), one and two
    // frames late.
    for (u32 late = 0; late < 3; ++late) {
        D3D12RingBuffer ring(&fence, size);
        fence.completed = 0;
        std::vector<u64> signals;
        u32 highest = 0;
        for (u32 frame = 0; frame < 20000; ++frame) {
            for (u32 i = 0; i < 3; ++i) {
                const u32 at = ring.allocate(5 + (frame + i) % 7);
                ASSERT_NE(at, D3D12RingBuffer::FAILED) << frame;
                highest = std::max(highest, at);
            }
            signals.push_back(ring.next_value());
            if (signals.size() > late) fence.completed = signals[signals.size() - 1 - late];
        }
        EXPECT_LT(highest, 2 * chunk) << late << " frames late";
    }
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
    ring.set_positions(0, 15, 0);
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
