/*
 * Drives upload batches through staging and flushing and checks what lands in the ring, in the
 * intermediates and on the command list. A test wraps resources with their starting state, stages
 * bytes, then flushes into a fake list that records the calls and their arguments; the last test
 * records on a real list and reads the texture back from the GPU. Staging copies CPU bytes at
 * once, while the GPU copies and their barriers wait for the flush. The batches share the thread's
 * upload ring, so its head and kept lists carry over from one batch to the next, and several tests
 * first move or fill the ring to get a known position.
 */
#include "d3d12_render_device/device/d3d12_upload_batch.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/fake_command_list.h"
#include "foundation/memory/temp_allocator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace tarrowen {
namespace {

using UploadBatchTest = test::D3D12DeviceFixture;

const PixelFormatInfo RGBA8 = pixel_format_info(PIXEL_FORMAT_R8G8B8A8),
                      BC1 = pixel_format_info(PIXEL_FORMAT_BC1);

// Makes a committed texture in the default heap, in the COMMON state, through the fixture's static
// device. The caller owns the returned reference and must Release it; a failed creation shows as
// null, since r starts null.
ID3D12Resource *texture(DXGI_FORMAT format, u32 width, u32 height, u32 mips, u32 slices = 1) {
    D3D12_HEAP_PROPERTIES heap = {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                  D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = u16(slices);
    desc.MipLevels = u16(mips);
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    ID3D12Resource *r = nullptr;
    test::D3D12DeviceFixture::device->device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                                      D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                                      IID_ID3D12Resource, (void **)&r);
    return r;
}

// Counts the CPU copies needed to fill the ring. Texture rows in an upload buffer must start 256
// bytes apart or a multiple of that: 256 RGBA8 pixels are 1024 bytes and fit as they are, so a
// slice goes in one copy, while 100 pixels are 400 bytes and must be spread to 512, one copy per
// row.
TEST_F(UploadBatchTest, texture_rows_are_copied_at_once_only_when_the_pitches_agree) {
    struct Case {
        const char *what;
        DXGI_FORMAT format;
        PixelFormatInfo info;
        u32 width, height, mips, slices;
        u32 copies;
    } cases[] = {
        {"256 x 256 RGBA8: one copy per slice", DXGI_FORMAT_R8G8B8A8_UNORM, RGBA8, 256, 256, 1, 2, 2},
        {"100 x 100 RGBA8: row by row (pitch 512)", DXGI_FORMAT_R8G8B8A8_UNORM, RGBA8, 100, 100, 1, 1, 100},
        // 24 x 24 in blocks: 6, 3 and 2 rows (the 6 x 6 mip is 2 rows of 2 blocks).
        {"BC1 mips 24, 12, 6", DXGI_FORMAT_BC1_UNORM, BC1, 24, 24, 3, 1, 6 + 3 + 2},
    };
    // Sized for both slices of the largest case, 256 x 256 x 4 x 2 bytes. The contents don't
    // matter here, as the test counts copies, so every subresource below points at the same start.
    std::vector<u8> data(256 * 256 * 4 * 2, 7);
    for (const Case &c : cases) {
        ID3D12Resource *t = texture(c.format, c.width, c.height, c.mips, c.slices);
        ASSERT_NE(t, nullptr) << c.what;
        d3d12_resource r;
        r.init(t, D3D12_RESOURCE_STATE_COMMON, 1);
        D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                               memory_services()->intermediates, false);
        // Direct3D numbers subresources with the mips of a slice together, then the next slice,
        // hence the slice loop outside the mip loop.
        std::vector<SubresourceData> subresources;
        for (u32 s = 0; s < c.slices; ++s)
            for (u32 m = 0; m < c.mips; ++m) {
                const u32 w = c.width >> m;
                // The source rows are tightly packed. For a block format a row is a row of blocks,
                // rounded up: the 6-wide BC1 mip has (6 + 3) / 4 = 2 blocks, and its pitch is 2
                // times the bytes of a block.
                const u32 pitch = c.info.block ? ((w + 3) / 4) * c.info.bytes : w * 4;
                subresources.push_back({data.data(), pitch, pitch * c.height});
            }
        ASSERT_TRUE(batch.stage_texture(&r, c.info, u32(subresources.size()), subresources.data())) << c.what;
        EXPECT_EQ(batch.last_memory_copies, c.copies) << c.what;
        // The subresources of one stage_texture call share a single entry, with one pair for each
        // of them.
        ASSERT_EQ(batch.texture_copies.size(), 1u);
        EXPECT_EQ(batch.texture_copies[0]->pairs.size(), subresources.size());
        // The flush comes before the Release because the batch still holds copies into the texture
        // until then.
        test::FakeCommandList list;
        batch.flush(&list);
        t->Release();
    }
}

// Four copies into three resources give two barriers before and two after: the two copies into the
// first buffer share one, and the buffer already in COPY_DEST needs none.
TEST_F(UploadBatchTest, a_flush_brackets_the_copies_with_one_transition_per_resource) {
    // Made-up addresses that tell the resources apart. No object lives there, so staging and
    // flushing must never call through them; the fake list just records the pointers.
    auto fake = [](u32 i) { return reinterpret_cast<ID3D12Resource *>(uintptr_t(0x2000 + 16 * i)); };
    d3d12_resource a, b, already;
    a.init(fake(1), D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, 1);
    b.init(fake(2), D3D12_RESOURCE_STATE_INDEX_BUFFER, 1);
    already.init(fake(3), D3D12_RESOURCE_STATE_COPY_DEST, 1);
    D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                           memory_services()->intermediates, false);
    const u32 words[4] = {1, 2, 3, 4};
    ASSERT_TRUE(batch.stage_buffer(&a, 0, words, 16, 4));
    // Ten bytes with an alignment of 4: the recorded copy becomes 12 bytes. It starts at 64, not
    // at 16 where the first copy ended, so the two can't join.
    ASSERT_TRUE(batch.stage_buffer(&a, 64, words, 10, 4));
    ASSERT_TRUE(batch.stage_buffer(&b, 0, words, 8, 4));
    ASSERT_TRUE(batch.stage_buffer(&already, 0, words, 4, 4));
    test::FakeCommandList list;
    batch.flush(&list);
    EXPECT_EQ(list.calls,
              (std::vector<std::string>{"ResourceBarrier", "CopyBufferRegion", "CopyBufferRegion",
                                        "CopyBufferRegion", "CopyBufferRegion", "ResourceBarrier"}));
    // Each entry is the number of barriers in one ResourceBarrier call, so the transitions go out
    // as a batch, not one call apiece.
    EXPECT_EQ(list.barrier_calls, (std::vector<UINT>{2, 2}));
    // The barriers of both calls lie in one list, so the ones that move the resources back start
    // after the first two.
    const D3D12_RESOURCE_BARRIER *f = list.barriers_recorded.data(), *back = f + 2;
    EXPECT_EQ(f[0].Transition.pResource, fake(1));
    EXPECT_EQ(f[0].Transition.StateAfter, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(back[0].Transition.StateAfter, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    EXPECT_EQ(back[1].Transition.StateAfter, D3D12_RESOURCE_STATE_INDEX_BUFFER);
    // The copy size is rounded up to the alignment; the staged bytes are the data.
    EXPECT_EQ(list.buffer_copies[1].size, 12u);
    EXPECT_EQ(list.buffer_copies[1].destination_offset, 64u);
    EXPECT_EQ(memcmp(thread_upload_ring()->cpu_address(u32(list.buffer_copies[0].source_offset)), words, 16),
              0);
    EXPECT_TRUE(batch.empty());
}

// Buffers of a page filled one after another: a copy of the bytes right after the last copy's, in
// the same buffer and right after its bytes in the ring, lengthens the last copy; any other copy
// stays its own, in order. Each copy stays counted in its page until the flush.
TEST_F(UploadBatchTest, a_copy_continuing_the_last_in_the_buffer_and_the_ring_joins_it) {
    auto fake = [](u32 i) { return reinterpret_cast<ID3D12Resource *>(uintptr_t(0x7000 + 16 * i)); };
    d3d12_resource a, b;
    a.init(fake(1), D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, 1);
    b.init(fake(2), D3D12_RESOURCE_STATE_INDEX_BUFFER, 1);
    // One stage_buffer call. Its source bytes aren't named here: the stages of a case take
    // consecutive pieces of the data below.
    struct Stage {
        d3d12_resource *r;
        u64 offset;
        u32 size, alignment;
    };
    // A copy the flush is expected to record, with the size after rounding and joining.
    struct Copy {
        d3d12_resource *r;
        u64 offset, size;
    };
    // In the last case the copy into b is there to leave the ring's head on a 16-byte boundary.
    // Without it the 12 bytes for a could start 4 past such a boundary and end on a multiple of 8,
    // and the next copy would follow with no gap and join.
    struct Case {
        const char *what;
        std::vector<Stage> stages;
        std::vector<Copy> copies;
    } cases[] = {
        {"three in a row", {{&a, 0, 16, 16}, {&a, 16, 16, 16}, {&a, 32, 16, 16}}, {{&a, 0, 48}}},
        {"a gap in the buffer", {{&a, 0, 16, 16}, {&a, 48, 16, 16}}, {{&a, 0, 16}, {&a, 48, 16}}},
        {"another buffer between",
         {{&a, 0, 16, 16}, {&b, 16, 16, 16}, {&a, 16, 16, 16}},
         {{&a, 0, 16}, {&b, 16, 16}, {&a, 16, 16}}},
        // 10 bytes rounded to 12 from a 16-byte boundary; the next, 8-aligned, starts 16 on (its 4
        // bytes rounded to 8).
        {"a gap in the ring",
         {{&b, 0, 16, 16}, {&a, 0, 10, 4}, {&a, 12, 4, 8}},
         {{&b, 0, 16}, {&a, 0, 12}, {&a, 12, 8}}},
    };
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    // The 64 values all differ, since 5 is odd, so pieces staged in the wrong order or from the
    // wrong place fail the comparison.
    u8 data[64];
    for (u32 i = 0; i < 64; ++i)
        data[i] = u8(i * 5 + 3);
    for (const Case &c : cases) {
        // Clear of the ring's end, so that no copy wraps to its front.
        if ((ring->head & ring->mask) > ring->size - 4096) ring->clear();
        D3D12UploadBatch batch(memory_globals::default_allocator(), ring, memory_services()->intermediates,
                               false);
        u32 from = 0;
        for (const Stage &st : c.stages) {
            // The caller counts the copy before staging it, and the flush takes the count back.
            // The field is a plain integer, so the atomic access is made through atomic_ref.
            std::atomic_ref<u32>(st.r->staged_copies).fetch_add(1);
            ASSERT_TRUE(batch.stage_buffer(st.r, st.offset, data + from, st.size, st.alignment, true))
                << c.what;
            from += st.size;
        }
        test::FakeCommandList list;
        batch.flush(&list);
        ASSERT_EQ(list.buffer_copies.size(), c.copies.size()) << c.what;
        for (u32 i = 0; i < c.copies.size(); ++i) {
            const test::FakeCommandList::BufferCopy &got = list.buffer_copies[i];
            EXPECT_EQ(got.destination, c.copies[i].r->resource) << c.what << " copy " << i;
            EXPECT_EQ(got.destination_offset, c.copies[i].offset) << c.what << " copy " << i;
            EXPECT_EQ(got.size, c.copies[i].size) << c.what << " copy " << i;
            EXPECT_EQ(got.source, ring->buffer) << c.what << " copy " << i;
        }
        // The joined copy reads the three buffers' bytes in turn.
        if (c.copies.size() == 1)
            EXPECT_EQ(memcmp(ring->cpu_address(u32(list.buffer_copies[0].source_offset)), data, 48), 0);
        // One transition per buffer, however the copies joined.
        u32 buffers = 0;
        // Adds one for each buffer the case stages into at all, however often. With b between two
        // copies into a, that is 2 buffers for 3 copies, so each barrier call must carry 2.
        for (const d3d12_resource *r : {&a, &b})
            buffers +=
                std::any_of(c.stages.begin(), c.stages.end(), [&](const Stage &st) { return st.r == r; });
        EXPECT_EQ(list.barrier_calls, (std::vector<UINT>{buffers, buffers})) << c.what;
        // Joining must not lose counts: three stages into a raise it to 3, and the single joined
        // copy still has to bring it back to 0.
        EXPECT_EQ(a.staged_copies, 0u) << c.what;
        EXPECT_EQ(b.staged_copies, 0u) << c.what;
    }
}

// Two batches open at once over the same resources, staging in turns, and a batch flushed twice:
// each flush moves every resource it copies into exactly once, and back.
TEST_F(UploadBatchTest, batches_open_together_and_flushed_again_move_each_resource_once) {
    auto fake = [](u32 i) { return reinterpret_cast<ID3D12Resource *>(uintptr_t(0x4000 + 16 * i)); };
    d3d12_resource a, b;
    a.init(fake(1), D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, 1);
    b.init(fake(2), D3D12_RESOURCE_STATE_INDEX_BUFFER, 1);
    const u32 words[4] = {1, 2, 3, 4};
    // Expects two different resources moved into COPY_DEST and the same two moved back in the same
    // order. A failed ASSERT leaves the lambda, not the test.
    auto moved_once = [&](const test::FakeCommandList &list, const char *what) {
        ASSERT_EQ(list.barrier_calls, (std::vector<UINT>{2, 2})) << what;
        const D3D12_RESOURCE_BARRIER *f = list.barriers_recorded.data();
        EXPECT_NE(f[0].Transition.pResource, f[1].Transition.pResource) << what;
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_EQ(f[i].Transition.StateAfter, D3D12_RESOURCE_STATE_COPY_DEST) << what;
            EXPECT_EQ(f[i + 2].Transition.StateBefore, D3D12_RESOURCE_STATE_COPY_DEST) << what;
            EXPECT_EQ(f[i + 2].Transition.pResource, f[i].Transition.pResource) << what;
        }
    };
    D3D12UploadBatch older(memory_globals::default_allocator(), thread_upload_ring(),
                           memory_services()->intermediates, false);
    D3D12UploadBatch newer(memory_globals::default_allocator(), thread_upload_ring(),
                           memory_services()->intermediates, false);
    // In turns: each batch stages into both resources after the other did.
    for (D3D12UploadBatch *batch : {&older, &newer, &older, &newer, &older}) {
        // The older batch comes round three times and the newer twice, so they hold six and four
        // copies, yet each must still list a and b once. The other batch's stage in between must
        // not make a resource look new to this one.
        ASSERT_TRUE(batch->stage_buffer(&a, 0, words, 16, 4));
        ASSERT_TRUE(batch->stage_buffer(&b, 0, words, 16, 4));
    }
    test::FakeCommandList first, second, again;
    older.flush(&first);
    newer.flush(&second);
    moved_once(first, "the older batch");
    moved_once(second, "the newer batch");
    // The second use starts with b, then a, then b again. The first flush must leave no trace that
    // marks a resource as already moved, or its barrier would be missing here.
    ASSERT_TRUE(older.stage_buffer(&b, 0, words, 16, 4));
    ASSERT_TRUE(older.stage_buffer(&a, 0, words, 16, 4));
    ASSERT_TRUE(older.stage_buffer(&b, 32, words, 16, 4));
    older.flush(&again);
    moved_once(again, "a batch's second flush");
    // Barriers follow the order in which the batch first met its resources, so b now leads.
    EXPECT_EQ(again.barriers_recorded[0].Transition.pResource, fake(2));
    // An older batch's first copy into a resource a newer batch already moves: both move it.
    d3d12_resource c;
    c.init(fake(3), D3D12_RESOURCE_STATE_INDEX_BUFFER, 1);
    D3D12UploadBatch early(memory_globals::default_allocator(), thread_upload_ring(),
                           memory_services()->intermediates, false);
    D3D12UploadBatch late(memory_globals::default_allocator(), thread_upload_ring(),
                          memory_services()->intermediates, false);
    // The batch made last stages first. The older one then stages twice: its first copy must add a
    // transition of its own although the newer batch has one, and its second must not add another.
    ASSERT_TRUE(late.stage_buffer(&c, 0, words, 16, 4));
    ASSERT_TRUE(early.stage_buffer(&c, 0, words, 16, 4));
    ASSERT_TRUE(early.stage_buffer(&c, 32, words, 16, 4));
    for (D3D12UploadBatch *batch : {&early, &late}) {
        test::FakeCommandList list;
        batch->flush(&list);
        ASSERT_EQ(list.barrier_calls, (std::vector<UINT>{1, 1}));
        EXPECT_EQ(list.barriers_recorded[0].Transition.pResource, fake(3));
        // The first flush returned the buffer to INDEX_BUFFER, so the second batch starts from
        // that same state and not from COPY_DEST.
        EXPECT_EQ(list.barriers_recorded[0].Transition.StateBefore, D3D12_RESOURCE_STATE_INDEX_BUFFER);
        EXPECT_EQ(list.barriers_recorded[1].Transition.StateAfter, D3D12_RESOURCE_STATE_INDEX_BUFFER);
    }
}

// Batches made one after another on a thread (each frame's resource updates) start at the capacity
// the last one left on the ring; a batch of another allocator neither takes nor leaves any, since
// its memory (a thread's scratch) may not outlive it.
TEST_F(UploadBatchTest, a_batch_starts_at_the_capacity_the_last_batch_of_its_allocator_left) {
    auto fake = [](u32 i) { return reinterpret_cast<ID3D12Resource *>(uintptr_t(0x6000 + 16 * i)); };
    // A hundred separate resources, so that nothing joins and the copy and transition lists both
    // grow to 100 entries.
    std::vector<d3d12_resource> resources(100);
    for (u32 i = 0; i < 100; ++i)
        resources[i].init(fake(i), D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, 1);
    const u32 words[4] = {1, 2, 3, 4};
    Allocator &device_allocator = *memory_services()->allocator;
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    auto stage_all = [&](D3D12UploadBatch &batch) {
        for (d3d12_resource &r : resources)
            ASSERT_TRUE(batch.stage_buffer(&r, 0, words, 16, 4));
    };
    {
        // The scope matters: the lists pass to the ring when the batch is destroyed, so it has to
        // end before the next batch is made.
        D3D12UploadBatch first(device_allocator, ring, memory_services()->intermediates, false);
        stage_all(first);
        test::FakeCommandList list;
        first.flush(&list);
    }
    {
        D3D12UploadBatch next(device_allocator, ring, memory_services()->intermediates, false);
        // Nothing has been staged yet, so this capacity can only have come with the lists the
        // batch took over when it was made.
        EXPECT_GE(next.buffer_copies.capacity(), 100u);
        EXPECT_GE(next.transitions.capacity(), 100u);
        // Open beside it: the kept lists are taken, so this one grows its own and leaves them.
        {
            D3D12UploadBatch beside(device_allocator, ring, memory_services()->intermediates, false);
            EXPECT_EQ(beside.buffer_copies.capacity(), 0u);
            stage_all(beside);
            test::FakeCommandList list;
            beside.flush(&list);
        }
        // The batch made beside has ended and left its own grown lists, although the first ones
        // are still in use by next.
        EXPECT_NE(ring->kept_copies.pointer, nullptr);
        {
            // Declared before the batch that uses it, so it is destroyed after it. The ring holds
            // lists at this point, and the zero capacity shows that a batch of another allocator
            // doesn't take them.
            TempAllocator scratch;
            D3D12UploadBatch other(scratch, ring, memory_services()->intermediates, false);
            EXPECT_EQ(other.buffer_copies.capacity(), 0u);
            stage_all(other);
            test::FakeCommandList list;
            other.flush(&list);
        }
        // The kept size is in bytes, hence the multiplication. It still holds 100 entries, so the
        // scratch batch has not replaced the lists with its own.
        EXPECT_GE(ring->kept_copies.size, 100 * sizeof(D3D12UploadBatch::BufferCopy));
        stage_all(next);
        test::FakeCommandList list;
        next.flush(&list);
        EXPECT_EQ(list.buffer_copies.size(), 100u);
        EXPECT_EQ(list.barrier_calls, (std::vector<UINT>{100, 100}));
    }
    // The last batch ends while the ring already holds the lists from beside; whichever pair is
    // kept, the ring must not end up without one.
    EXPECT_NE(ring->kept_copies.pointer, nullptr);
    EXPECT_NE(ring->kept_transitions.pointer, nullptr);
}

// Each staged buffer's bytes land whole in the ring and nothing past them is written, at the sizes
// around the short copies' cases.
TEST_F(UploadBatchTest, a_staged_buffer_holds_its_bytes_and_no_more) {
    d3d12_resource target;
    // Starts in COPY_DEST, so the batch has no transitions to make.
    target.init(reinterpret_cast<ID3D12Resource *>(uintptr_t(0x5000)), D3D12_RESOURCE_STATE_COPY_DEST, 1);
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    D3D12UploadBatch batch(memory_globals::default_allocator(), ring, memory_services()->intermediates,
                           false);
    std::vector<u8> data(300);
    for (u32 i = 0; i < data.size(); ++i)
        data[i] = u8(i * 7 + 1);
    // The copies below stay clear of the ring's end, so none wraps to its front.
    if ((ring->head & ring->mask) > ring->size - 8192) ring->clear();
    // Unaligned, then each copy from a line's start (its whole lines are streamed) and one past it.
    for (u32 alignment : {1u, 64u, 0u}) {
        // Sizes on and next to 16, 32, 64 and 128, where a copy made in chunks changes its path,
        // and some longer ones with a tail. One pass over them takes less than 2 KiB of the ring,
        // padding included, so three passes stay within the 8192 bytes kept free above.
        for (u32 size : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 63u, 64u, 65u, 127u, 128u, 200u, 300u}) {
            // Zero stands for the case one past a line's start: taking a single byte at a 64-byte
            // boundary leaves the head just after it, and the stage then asks for an alignment of
            // 1 so that it isn't moved on.
            if (!alignment) ring->allocate_aligned(1, 64);
            // The ring ahead of the head, marked so that a byte written past the copy shows.
            memset(ring->cpu_address(ring->head & ring->mask), 0xEE, 512);
            ASSERT_TRUE(batch.stage_buffer(&target, 0, data.data(), size, alignment ? alignment : 1)) << size;
            // Every stage writes to offset 0 of the target, so none continues the one before, and
            // the last entry is the copy just made.
            const u8 *at = ring->cpu_address(u32(batch.buffer_copies.back().source_offset));
            EXPECT_EQ(memcmp(at, data.data(), size), 0) << size << " aligned to " << alignment;
            // With an alignment of 64 these bytes may lie inside the rounded copy, as for 300
            // rounded to 320; even that padding must stay unwritten.
            for (u32 i = size; i < size + 16; ++i)
                ASSERT_EQ(at[i], 0xEE) << size << " aligned to " << alignment << " byte " << i;
        }
    }
    test::FakeCommandList list;
    batch.flush(&list);
}

// The batch's last constructor argument says whether a copy that finds the ring full may use an
// intermediate. A copy as large as the whole ring gets one either way, as waiting for space
// wouldn't help it.
TEST_F(UploadBatchTest, a_short_ring_stages_into_an_intermediate_only_when_allowed_or_unavoidable) {
    D3D12IntermediateAllocator &in = *memory_services()->intermediates;
    d3d12_resource target;
    target.init(reinterpret_cast<ID3D12Resource *>(uintptr_t(0x3000)), D3D12_RESOURCE_STATE_COPY_DEST, 1);
    std::vector<u8> data(2 << 20, 1);
    // Each flag starts at the opposite of what is expected, so a thread that stops early fails the
    // checks after the join.
    bool whole_ring = false, ring_between = false, half_refused = true, half_allowed = false;
    u64 value_before = 0, value_after = 0;
    // The ring belongs to the thread, so a new thread gives a fresh, smaller one that this test
    // can fill without disturbing the other tests.
    std::thread([&] {
        D3D12UploadRingBuffer *ring = thread_upload_ring(); // a worker's: 2 MiB
        D3D12UploadBatch strict(memory_globals::default_allocator(), ring, &in, false);
        value_before = strict.last_intermediate_value;
        whole_ring = strict.stage_buffer(&target, 0, data.data(), data.size(), 4);
        value_after = strict.last_intermediate_value;
        // Ring and intermediate copies in turns keep their order and their own sources.
        ring_between = strict.stage_buffer(&target, 64, data.data(), 16, 4) &&
                       strict.stage_buffer(&target, 128, data.data(), data.size(), 4);
        // Takes 64 KiB pieces until none fits, so the 1 MiB copy below, which an empty ring could
        // hold, now finds no room.
        while (ring->allocate(1 << 16) != D3D12RingBuffer::FAILED) {
        }
        half_refused = strict.stage_buffer(&target, 0, data.data(), 1 << 20, 4);
        D3D12UploadBatch lenient(memory_globals::default_allocator(), ring, &in, true);
        half_allowed = lenient.stage_buffer(&target, 0, data.data(), 1 << 20, 4);
        test::FakeCommandList list;
        strict.flush(&list);
        lenient.flush(&list);
        // Three copies from the strict batch and one from the lenient one; the refused stage must
        // leave nothing behind. The target is already in COPY_DEST, so no barriers are involved.
        ASSERT_EQ(list.buffer_copies.size(), 4u);
        const test::FakeCommandList::BufferCopy *c = list.buffer_copies.data();
        EXPECT_NE(c[0].source, ring->buffer);
        EXPECT_EQ(c[0].source_offset, 0u);
        EXPECT_EQ(c[1].source, ring->buffer);
        EXPECT_EQ(c[1].destination_offset, 64u);
        EXPECT_NE(c[2].source, ring->buffer);
        // The two large copies wait in the same batch, so they need separate intermediates;
        // sharing one would overwrite the first copy's bytes before the GPU read them.
        EXPECT_NE(c[2].source, c[0].source);
        EXPECT_EQ(c[2].destination_offset, 128u);
        EXPECT_EQ(c[2].size, data.size());
        EXPECT_NE(c[3].source, ring->buffer);
        EXPECT_NE(c[3].source, c[2].source);
    }).join();
    EXPECT_TRUE(whole_ring);
    EXPECT_TRUE(ring_between);
    EXPECT_GT(value_after, value_before);
    EXPECT_FALSE(half_refused);
    EXPECT_TRUE(half_allowed);
}

TEST_F(UploadBatchTest, a_staged_texture_reaches_the_gpu_row_for_row) {
    const u32 w = 100, h = 100;
    ID3D12Resource *t = texture(DXGI_FORMAT_R8G8B8A8_UNORM, w, h, 1);
    d3d12_resource r;
    r.init(t, D3D12_RESOURCE_STATE_COMMON, 1);
    // The multiplier is odd, so no two pixels are equal, and a shifted, repeated or swapped row
    // shows up in the comparison.
    std::vector<u32> pixels(w * h);
    for (u32 i = 0; i < w * h; ++i)
        pixels[i] = i * 2654435761u;
    D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                           memory_services()->intermediates, false);
    // The source is tightly packed at 400 bytes a row, while the upload needs 512, so this takes
    // the row by row path.
    const SubresourceData source = {pixels.data(), w * 4, w * h * 4};
    ASSERT_TRUE(batch.stage_texture(&r, RGBA8, 1, &source));

    const D3D12_RESOURCE_DESC desc = t->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT64 total = 0;
    // Asks the device for the layout of the texture in a buffer; total sizes the readback buffer,
    // and the footprint serves both the copy and the reading of the rows.
    device->device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    ID3D12Resource *readback = buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
    d3d12_command_list *record = device->command_list_factory->acquire_graphics();
    // The upload goes on the list first. It ends by returning the texture to COMMON, which is the
    // state the barrier below starts from.
    batch.flush(record->list);
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {t, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                          D3D12_RESOURCE_STATE_COPY_SOURCE};
    record->list->ResourceBarrier(1, &barrier);
    D3D12_TEXTURE_COPY_LOCATION to = {readback, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    to.PlacedFootprint = footprint;
    D3D12_TEXTURE_COPY_LOCATION from = {t, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    record->list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    // The mapping below relies on the GPU having finished these copies by the time this returns.
    run(record);

    void *mapped = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    // Rows in the readback buffer start RowPitch bytes apart, so each is compared by itself: 400
    // bytes of pixels, leaving out the padding after them.
    for (u32 y = 0; y < h; ++y)
        ASSERT_EQ(memcmp(static_cast<u8 *>(mapped) + y * footprint.Footprint.RowPitch, &pixels[y * w], w * 4),
                  0)
            << "row " << y;
    readback->Unmap(0, nullptr);
    readback->Release();
    t->Release();
}

} // namespace
} // namespace tarrowen
