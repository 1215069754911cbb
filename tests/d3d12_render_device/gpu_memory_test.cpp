/*
 * Exercises how the D3D12 device hands out GPU memory and command lists: per-thread rings,
 * descriptor heaps, intermediate buffers, the heap pool and the command list factory. Rings and
 * list pools belong to the thread that asks for them, so several tests start a fresh std::thread
 * to watch one being made. Space comes back through fences: a ring or an intermediate buffer is
 * reclaimed after its fence reaches the value recorded for it. Command lists follow a different
 * rule, going back into use after they are released and marked submitted. The last test joins both
 * by recording on four threads while the main thread submits and ends frames.
 */
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_heap_pool.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device_fixture.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/thread.h"
#include "foundation/thread/thread_manager.h"
#include "platform/d3d12/d3d12_test_device.h"
#include "support/captured_log.h"

#include <barrier>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarrowen {
namespace {

using D3D12MemoryTest = test::D3D12DeviceFixture;

TEST(D3D12MemorySizes, the_thread_constant_ring_is_the_power_of_two_above_its_share) {
    // The processors share 0x2000000 bytes (32 MiB), rounded up to a power of two: 8 processors
    // get 4 MiB exactly, while 12 would get about 2.67 MiB and so also receive 4 MiB. A count of 0
    // gives the same size as 1 instead of dividing by zero.
    const std::pair<u32, u32> cases[] = {
        {1, 0x2000000}, {8, 0x400000}, {12, 0x400000}, {16, 0x200000}, {0, 0x2000000}};
    for (const auto &[processors, size] : cases)
        EXPECT_EQ(thread_constant_ring_size(processors), size) << processors;
}

TEST_F(D3D12MemoryTest, descriptor_heaps_make_their_first_page_on_first_use) {
    D3D12DescriptorHeap heap(memory_globals::default_allocator(), device->device,
                             {1024, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12_DESCRIPTOR_HEAP_FLAG_NONE},
                             true);
    // Constructing the heap creates no page; the first allocate below does.
    EXPECT_EQ(heap.pages.size(), 0u);
    Range r;
    heap.allocate(r, 1);
    EXPECT_EQ(std::vector<u32>({r.page, r.offset, r.size}), std::vector<u32>({0, 0, 1}));
    ASSERT_EQ(heap.pages.size(), 1u);
    // The page holds one descriptor more than the 1024 units asked for.
    EXPECT_EQ(heap.pages[0]->GetDesc().NumDescriptors, 1025u);
    EXPECT_EQ(heap.in_use, 1u);
    heap.free(r);
    // A default Range must leave the count alone: in_use is already 0 here, so taking anything off
    // it would show in the next check.
    heap.free(Range{}); // nothing
    EXPECT_EQ(heap.in_use, 0u);
    // Page 0 is still there after its only range was freed, so its start address can be used. The
    // handle is the page start plus offset times increment, here three descriptors in.
    EXPECT_EQ(heap.cpu_handle({0, 3, 1}).ptr, heap.cpu_starts[0] + 3 * heap.increment);
}

TEST_F(D3D12MemoryTest, words_written_through_a_thread_upload_ring_reach_a_gpu_buffer) {
    D3D12UploadRingBuffer *ring = thread_upload_ring();
    EXPECT_EQ(ring, thread_upload_ring()); // one per thread
    const u32 bytes = 1024 * 4;
    // The result is an offset into the ring's buffer, not a pointer: cpu_address turns it into a
    // pointer for writing, and the GPU copy below uses it as the source offset.
    const u32 at = ring->allocate_aligned(bytes, 256);
    ASSERT_NE(at, D3D12RingBuffer::FAILED);
    u32 *words = reinterpret_cast<u32 *>(ring->cpu_address(at));
    // The odd multiplier gives 1024 different words, wrapping modulo 2^32 (word 2 is 1013904226),
    // so a copy from a wrong offset or of a wrong length can't match by chance.
    for (u32 i = 0; i < 1024; ++i)
        words[i] = i * 2654435761u;

    // The data takes two hops, ring to default heap to readback heap, because the CPU cannot map a
    // default heap buffer.
    ID3D12Resource *target = buffer(D3D12_HEAP_TYPE_DEFAULT, bytes, D3D12_RESOURCE_STATE_COPY_DEST);
    ID3D12Resource *readback = buffer(D3D12_HEAP_TYPE_READBACK, bytes, D3D12_RESOURCE_STATE_COPY_DEST);
    d3d12_command_list *record = device->command_list_factory->acquire_graphics();
    record->list->CopyBufferRegion(target, 0, ring->buffer, at, bytes);
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    // The target was the destination of the first copy and is the source of the second, so it has
    // to change state between them.
    barrier.Transition = {target, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST,
                          D3D12_RESOURCE_STATE_COPY_SOURCE};
    record->list->ResourceBarrier(1, &barrier);
    record->list->CopyBufferRegion(readback, 0, target, 0, bytes);
    // The copies must have finished on the GPU before Map reads the readback buffer.
    run(record);

    void *mapped = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    std::vector<u32> got(static_cast<u32 *>(mapped), static_cast<u32 *>(mapped) + 1024);
    readback->Unmap(0, nullptr);
    // The expected words are read from the ring itself, whose range has not been handed out again
    // on this thread.
    std::vector<u32> want(words, words + 1024);
    EXPECT_EQ(got, want);
    readback->Release();
    target->Release();
}

TEST_F(D3D12MemoryTest, the_render_thread_gets_a_large_upload_ring_and_workers_a_small_one) {
    u32 worker_size = 0, worker_constant = 0;
    // A new thread has no rings yet, so the sizes seen are those chosen for a thread without a
    // render thread manager.
    std::thread([&] {
        worker_size = thread_upload_ring()->size;
        D3D12UploadRingBuffer *constant = thread_constant_ring();
        worker_constant = constant->size;
    }).join();
    EXPECT_EQ(worker_size, 0x200000u);
    EXPECT_EQ(worker_constant, memory_services()->thread_constant_ring_size);

    Allocator &a = memory_globals::default_allocator();
    ThreadManager *manager = new ThreadManager(a, "render");
    u32 render_size = 0;
    std::thread([&] {
        // The thread must be known as the render thread before its first thread_upload_ring call,
        // since the ring's size is settled when the ring is made. Registered this way it gets
        // 0x2000000 bytes, sixteen times a worker's 0x200000.
        manager->set_render_thread_id(os::current_thread_id());
        thread_globals::thread_manager = manager;
        render_size = thread_upload_ring()->size;
        // The pointer is cleared on the thread that set it, before the manager is deleted after
        // the join.
        thread_globals::thread_manager = nullptr;
    }).join();
    delete manager;
    EXPECT_EQ(render_size, 0x2000000u);
}

TEST_F(D3D12MemoryTest, a_thread_heap_holds_ring_a_the_null_views_and_ring_b) {
    D3D12DescriptorRing *a = thread_descriptor_ring(), *b = thread_table_ring(), *s = thread_sampler_ring();
    // Both rings sit in one heap because a command list can have just one CBV/SRV/UAV heap bound
    // at a time; tables from either ring can then be used without switching heaps.
    ASSERT_EQ(a->heap, b->heap);
    const D3D12_DESCRIPTOR_HEAP_DESC desc = a->heap->GetDesc();
    EXPECT_EQ(desc.NumDescriptors, 0x80030u);
    EXPECT_EQ(desc.Flags, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);
    const u64 start = a->heap->GetCPUDescriptorHandleForHeapStart().ptr;
    EXPECT_EQ(a->cpu_handle(0).ptr, start);
    // Ring A takes 0x40000 descriptors and the null views 0x30, so slot 0 of ring B is descriptor
    // 0x40030 of the heap and slot 1, checked through the GPU handle, is 0x40031.
    EXPECT_EQ(b->cpu_handle(0).ptr, start + 0x40030ull * a->increment);
    EXPECT_EQ(b->gpu_handle(1).ptr,
              a->heap->GetGPUDescriptorHandleForHeapStart().ptr + 0x40031ull * a->increment);
    EXPECT_EQ(std::vector<u32>({a->size, b->size, s->size}), std::vector<u32>({0x40000, 0x10000, 2048}));
    // D3D12 does not allow samplers in the same heap as views, and a shader-visible sampler heap
    // holds at most 2048 descriptors.
    EXPECT_EQ(s->heap->GetDesc().Type, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    EXPECT_EQ(s->heap->GetDesc().NumDescriptors, 2048u);
    EXPECT_NE(s->heap, a->heap);
}

TEST_F(D3D12MemoryTest, the_frame_signal_reclaims_constant_upload_and_ring_a_space_but_not_ring_b) {
    D3D12UploadRingBuffer *constant = thread_constant_ring();
    D3D12DescriptorRing *ring_a = thread_descriptor_ring(), *ring_b = thread_table_ring();
    D3D12MemoryServices &s = *memory_services();
    // These three rings are left out of signal_rings, so their generation and last signalled value
    // must be the same afterwards.
    D3D12RingBuffer *unsignalled[] = {ring_b, thread_sampler_ring(), s.dma_ring};
    D3D12RingBuffer *signalled[] = {constant, thread_upload_ring(), ring_a, s.spill_ring};
    std::vector<u32> generations;
    for (D3D12RingBuffer *r : unsignalled)
        generations.push_back(r->generation);

    // Fill the constant ring and ring B.
    while (constant->allocate_aligned(0x10000, 256) != D3D12RingBuffer::FAILED) {
    }
    // The loop ends because no space is reclaimed without a signal: at 0x1000 descriptors a time,
    // a ring of 0x10000 gives at most 16 ranges.
    while (ring_b->allocate(0x1000) != D3D12RingBuffer::FAILED) {
    }
    signal_rings(device->direct_queue);
    for (D3D12RingBuffer *r : signalled) {
        // The generation fills the high 32 bits and the head the low 32, so a later generation
        // compares greater whatever its head is: generation 1 with head 0x100 gives 0x100000100.
        // The cast to u64 must come before the shift, as a u32 cannot be shifted by 32.
        EXPECT_EQ(r->last_signalled_value, (u64(r->generation) << 32) | r->head);
        r->wait(r->last_signalled_value); // each fence completes on its own time
        EXPECT_EQ(r->fence->GetCompletedValue(), r->last_signalled_value);
    }
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(unsignalled[i]->generation, generations[i]) << i;
        EXPECT_EQ(unsignalled[i]->last_signalled_value, 0u) << i;
    }
    // No explicit reclaim is needed: once the fence has completed, the next allocation finds the
    // space by itself. Ring B has no signal to wait for and stays full until it is cleared.
    EXPECT_NE(constant->allocate_aligned(0x10000, 256), D3D12RingBuffer::FAILED);
    EXPECT_EQ(ring_b->allocate(0x1000), D3D12RingBuffer::FAILED);
    ring_b->clear(); // what the binder does with a full ring B
    // Offset 0 shows that clear starts the ring again from its beginning.
    EXPECT_EQ(ring_b->allocate(0x1000), 0u);
}

TEST_F(D3D12MemoryTest, intermediates_are_released_once_the_fence_reaches_their_stamp) {
    D3D12IntermediateAllocator &in = *memory_services()->intermediates;
    EXPECT_STREQ(in.name, "d3d12_intermediate_resource_allocator");
    // Slots may already exist from earlier use of the device, so the exact first stamp is checked
    // only when there were none.
    const u32 first = in.slots.size();
    u32 slots[3];
    u64 stamps[3];
    for (u32 i = 0; i < 3; ++i) {
        slots[i] = in.acquire_slot(1000 + i);
        stamps[i] = in.next_fence_value();
        // A slot becomes due for release only through its stamp; acquiring it and taking a fence
        // value do not tie the two together.
        in.stamp(slots[i], stamps[i]);
    }
    if (first == 0) {
        EXPECT_EQ(stamps[0], 2u);
    }
    EXPECT_EQ(stamps[1], stamps[0] + 1);
    // The requests were for 1000, 1001 and 1002 bytes, 3003 in total.
    EXPECT_EQ(in.total_size(), 3000u + 0 + 1 + 2);
    // Deallocation through the allocator interface frees nothing.
    MemoryBlock block = in.allocate(64, 16);
    EXPECT_EQ(in.deallocate(block.pointer), 0u);
    // The buffer from allocate was never given a stamp, and its slot is taken to be the last in
    // the array.
    const u32 unstamped = in.slots.size() - 1;

    // The CPU signals the fence directly, so no GPU work is needed, and end_frame then does the
    // releasing.
    in.fence->Signal(stamps[1]); // equal to the second stamp: both first slots go
    device->end_frame();
    EXPECT_EQ(in.slots[slots[0]].buffer, nullptr);
    EXPECT_EQ(in.slots[slots[1]].buffer, nullptr);
    // The third stamp lies above the signalled value, and the slot without a stamp has no value to
    // reach, so both keep their buffers.
    EXPECT_NE(in.slots[slots[2]].buffer, nullptr);
    EXPECT_NE(in.slots[unstamped].buffer, nullptr);
    // Reused last released first.
    EXPECT_EQ(in.acquire_slot(16), slots[1]);
    // The free slots work as a stack: slot 0 was released before slot 1 and so comes out after it.
    EXPECT_EQ(in.acquire_slot(16), slots[0]);
    // This is one below the largest u64, which is the value a D3D12 fence reports after its device
    // is removed. With every slot stamped 1, the fence is past all of them and the release must
    // bring the total down to 0.
    in.fence->Signal(~u64(0) - 1);
    for (u32 i = 0; i < in.slots.size(); ++i)
        in.stamp(i, 1);
    in.release_completed();
    EXPECT_EQ(in.total_size(), 0u);
}

TEST_F(D3D12MemoryTest, the_heap_pool_carves_64_kib_units_from_its_heaps) {
    D3D12HeapPool pool(memory_globals::default_allocator(), device->device, 1);
    // The pool was given a page size of 1 MiB, which makes 16 units of 64 KiB.
    EXPECT_EQ(pool.page_units(0), 16u);
    Range a, b;
    pool.allocate(a, 262144);
    pool.allocate(b, 65536);
    // 262144 bytes are 4 units at offset 0, so the next range of 65536 bytes is 1 unit at offset
    // 4. Its byte offset is 4 * 65536 = 262144.
    EXPECT_EQ(std::vector<u32>({a.page, a.offset, a.size}), std::vector<u32>({0, 0, 4}));
    EXPECT_EQ(std::vector<u32>({b.page, b.offset, b.size}), std::vector<u32>({0, 4, 1}));
    EXPECT_EQ(pool.byte_offset(b), 262144u);
    ASSERT_EQ(pool.pages.size(), 1u);
    const D3D12_HEAP_DESC desc = pool.pages[0]->GetDesc();
    EXPECT_EQ(desc.SizeInBytes, 1u << 20);
    EXPECT_EQ(u32(desc.Flags), 0x44u);
    EXPECT_EQ(desc.Alignment, 65536u);
    // A placed texture in the range.
    D3D12_RESOURCE_DESC tex = {};
    tex.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    tex.Width = tex.Height = 64;
    tex.DepthOrArraySize = tex.MipLevels = 1;
    tex.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    // The description leaves Alignment at 0, which means D3D12's default of 64 KiB for a placed
    // texture; a unit boundary therefore always meets it.
    tex.SampleDesc = {1, 0};
    ID3D12Resource *placed = nullptr;
    EXPECT_EQ(device->device->CreatePlacedResource(pool.heap(b), pool.byte_offset(b), &tex,
                                                   D3D12_RESOURCE_STATE_COMMON, nullptr, IID_ID3D12Resource,
                                                   (void **)&placed),
              S_OK);
    // The texture goes before its range is freed, since freeing both ranges drops the heap it lies
    // in.
    if (placed) placed->Release();
    // The emptied page goes, and its slot serves the next page.
    pool.free(b);
    pool.free(a);
    // The entry is nulled rather than erased, which keeps the page numbers held in other ranges
    // valid.
    EXPECT_EQ(pool.pages[0], nullptr);
    EXPECT_EQ(pool.spare_pages.size(), 1u);
    pool.allocate(a, 65536);
    EXPECT_EQ(a.page, 0u);
    EXPECT_NE(pool.pages[0], nullptr);
    EXPECT_EQ(pool.pages.size(), 1u);
}

TEST_F(D3D12MemoryTest, a_thread_pool_starts_with_three_allocators_per_frame_and_logs_only_new_side_lists) {
    d3d12_command_list_factory &f = *device->command_list_factory;
    d3d12_thread_list_pool *pool = nullptr;
    bool compute_logged = false, copy_logged = false, relogged = true;
    // The pool is made on first use by a thread, so a new thread is needed to see its starting
    // contents and the first creation of each side list.
    std::thread([&] {
        d3d12_command_list *direct = f.acquire_graphics();
        pool = direct->pool;
        EXPECT_FALSE(log->contains("creating async compute command list"));
        d3d12_command_list *compute = f.acquire_compute();
        compute_logged =
            log->contains("Commandlist factory") && log->contains("creating async compute command list");
        d3d12_command_list *copy = f.acquire_copy();
        copy_logged = log->contains("creating copy command list");
        // The kinds are numbered 0 for graphics, 1 for copy and 2 for compute, which is not the
        // order of acquisition here.
        EXPECT_EQ(std::vector<u32>({direct->kind, compute->kind, copy->kind}), std::vector<u32>({0, 2, 1}));
        for (d3d12_command_list *r : {direct, compute, copy}) {
            r->list->Close();
            // Nothing is executed; setting the flag by hand is enough for the factory to hand the
            // list out again.
            r->submitted = 1;
            d3d12_command_list_factory::release(r);
        }
        // Comparing the length of the log catches any new line, whatever it says. The same compute
        // list comes back, so nothing is created and nothing is logged.
        const size_t before = log->text.size();
        d3d12_command_list *again = f.acquire_compute();
        EXPECT_EQ(again, compute);
        relogged = log->text.size() != before;
        again->list->Close();
        d3d12_command_list_factory::release(again);
    }).join();
    EXPECT_TRUE(compute_logged);
    EXPECT_TRUE(copy_logged);
    EXPECT_FALSE(relogged);
    // The pool is read after its thread has ended, so it has to outlive that thread.
    ASSERT_NE(pool, nullptr);
    for (const auto &k : pool->kinds) {
        ASSERT_EQ(k.allocators.size(), 3u);
        for (ID3D12CommandAllocator *a : k.allocators)
            EXPECT_NE(a, nullptr);
    }
}

TEST_F(D3D12MemoryTest, lists_given_back_unsubmitted_wait_in_order_and_go_to_their_owners_pool) {
    d3d12_command_list_factory &f = *device->command_list_factory;
    auto take = [&] {
        d3d12_command_list *r = f.acquire_graphics();
        r->list->Close(); // one open list per allocator
        return r;
    };
    // Both lists are out at the same time, so they are two different records. They are released in
    // the order a, b, which is the order they wait in.
    d3d12_command_list *a = take(), *b = take();
    d3d12_command_list_factory::release(a);
    d3d12_command_list_factory::release(b);
    b->submitted = 1; // behind the unsubmitted a: still waits
    // The free list is looked at from the front only: a is not submitted, so b is passed over
    // although it is ready, and a third record has to be made.
    d3d12_command_list *c = take();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    a->submitted = 1;
    // With the front marked submitted, the two come out in the order they were released.
    EXPECT_EQ(take(), a);
    EXPECT_EQ(take(), b);

    // Given back from another thread: into this thread's pool.
    d3d12_thread_list_pool *mine = f.thread_pool();
    d3d12_thread_list_pool *theirs = nullptr;
    c->submitted = 1;
    std::thread([&] {
        // Release goes by the record's own pool, not by the calling thread, so c ends up at the
        // back of this thread's graphics list and the other thread's stays empty.
        d3d12_command_list_factory::release(c);
        theirs = f.thread_pool();
    }).join();
    EXPECT_NE(theirs, mine);
    ASSERT_FALSE(mine->kinds[0].free.empty());
    EXPECT_EQ(mine->kinds[0].free.back(), c);
    EXPECT_TRUE(theirs->kinds[0].free.empty());
    for (d3d12_command_list *r : {a, b}) {
        r->submitted = 1;
        d3d12_command_list_factory::release(r);
    }
}

// Captures what the driver writes to stderr while it lives.
struct StderrCapture {
    // The redirection is done on descriptor 2, not on the stderr stream, so output written
    // straight to the descriptor is caught as well. The flush first sends text already buffered to
    // the old target, and saved keeps that target open for finish to restore.
    StderrCapture() {
        fflush(stderr);
        file = tmpfile();
        saved = dup(2);
        dup2(fileno(file), 2);
    }
    std::string finish() {
        // The flush must come while descriptor 2 still points to the file, or the last buffered
        // text would go to the real stderr. Call finish once: it closes both the saved descriptor
        // and the file.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::string text;
        // The duplicated descriptor shares its position with the file, which is at the end after
        // the writes, so reading has to start with a rewind.
        rewind(file);
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        fclose(file);
        return text;
    }
    FILE *file;
    int saved;
};

TEST_F(D3D12MemoryTest, four_recording_threads_over_six_frames_reuse_their_reset_allocators) {
    d3d12_command_list_factory &f = *device->command_list_factory;
    ID3D12Resource *target = buffer(D3D12_HEAP_TYPE_DEFAULT, 256, D3D12_RESOURCE_STATE_COPY_DEST);
    ID3D12Resource *source = buffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
    const u32 frames = 6, threads = 4;
    // Each barrier counts the four workers and the main thread. The first is passed when all lists
    // are closed and stored, the second when they are submitted and released and the frame has
    // ended. Both sides loop over the same number of frames, or one would wait forever.
    std::barrier recorded(threads + 1), next_frame(threads + 1);
    std::vector<d3d12_command_list *> lists(threads);
    std::vector<d3d12_thread_list_pool *> pools(threads);
    StderrCapture err;
    std::vector<std::thread> workers;
    for (u32 t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (u32 frame = 0; frame < frames; ++frame) {
                d3d12_command_list *r = f.acquire_graphics();
                r->list->CopyBufferRegion(target, 0, source, 0, 256);
                r->list->Close();
                // Each worker writes only its own element and the main thread reads it after the
                // barrier, so the vectors need no lock.
                lists[t] = r;
                pools[t] = r->pool;
                recorded.arrive_and_wait();
                next_frame.arrive_and_wait(); // submitted and released by the render thread
            }
        });
    std::vector<u32> reuses;
    std::vector<d3d12_command_list *> first(threads);
    for (u32 frame = 0; frame < frames; ++frame) {
        recorded.arrive_and_wait();
        std::vector<ID3D12CommandList *> submit;
        for (d3d12_command_list *r : lists)
            submit.push_back(r->list);
        device->direct_queue->ExecuteCommandLists(threads, submit.data());
        u32 reused = 0;
        for (u32 t = 0; t < threads; ++t) {
            if (frame == 0) first[t] = lists[t];
            // In frame 0 each list is compared with itself, so that count is 4 too, and the
            // expected result is 4 for each of the six frames.
            reused += lists[t] == first[t];
            lists[t]->submitted = 1;
            // The main thread gives the lists back to the workers' pools while the workers are
            // held at next_frame, so none of them is acquiring at the same time.
            d3d12_command_list_factory::release(lists[t]);
        }
        reuses.push_back(reused);
        device->end_frame(); // resets the next frame's allocators once the GPU is done with them
        next_frame.arrive_and_wait();
    }
    for (std::thread &w : workers)
        w.join();
    // The GPU has to be idle before the capture ends, so that late driver messages are still
    // caught, and before the buffers used by the copies are released.
    device->wait_for_gpu_idle();
    const std::string driver = err.finish();
    EXPECT_EQ(driver.find("err:"), std::string::npos) << driver;
    EXPECT_EQ(reuses, std::vector<u32>(frames, threads)); // one list per thread, reused every frame
    // Each pair of threads is compared once, six pairs for four threads.
    for (u32 t = 0; t < threads; ++t)
        for (u32 u = t + 1; u < threads; ++u)
            EXPECT_NE(pools[t], pools[u]);
    target->Release();
    source->Release();
}

} // namespace
} // namespace tarrowen
