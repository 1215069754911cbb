/*
 * Tests how the variables of a shader pass become root arguments and descriptor tables. A test
 * describes a pass through records, fills a block of variable data, binds, and then looks up the
 * table's descriptors in the thread's ring to compare them byte by byte with the expected views.
 * The rings, cached tables and null views belong to the thread or the device and not to a test, so
 * tests compare positions with a value read beforehand, and those that move the main descriptor
 * ring put it back.
 */
#include "d3d12_render_device/device/d3d12_intermediate_target.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_target.h"
#include "d3d12_render_device/device/d3d12_resource_binder.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/fake_command_list.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "engine/renderer/resources/shader_data.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen {
namespace {

using test::PassRecords;
using Stage = ShaderPassProgram::Stage;
using Root = test::FakeCommandList::RootArgument;
// The handle value these tests store in a variable that names no resource.
enum : u32 { NONE = 0xFFFFFFFFu };

// Holds what a bind reads: pass records, the variable list, the data block, the state with its
// tracker, and a fake list that notes the root arguments.
class ResourceBinderTest : public test::D3D12DeviceFixture {
protected:
    void SetUp() override {
        D3D12DeviceFixture::SetUp();
        if (HasFatalFailure()) return;
        state = std::make_unique<RecordingState>(memory_globals::default_allocator(), *device);
        tracker = std::make_unique<d3d12_state_tracker>(memory_globals::default_allocator());
        state->tracker = tracker.get();
        // The state points at this object's list and tracker and owns neither.
        state->list = &list;
    }
    void TearDown() override {
        if (!device || !opened) return;
        // The passes were built on the context, so they go while the device still exists.
        passes.clear();
        for (RenderTargetDescription &t : targets)
            context().dealloc(t.resource);
    }
    d3d12_resource_context &context() { return *device->resources; }

    D3D12ShaderPass &pass(const ShaderPassProgram &record) {
        // Held through unique_ptr, so references returned earlier stay valid when the vector
        // grows.
        passes.push_back(std::make_unique<D3D12ShaderPass>(context(), memory_globals::default_allocator()));
        passes.back()->init(record, 0xb1d);
        return *passes.back();
    }
    // Variable i holds a resource handle of `kind` (3 to 6) at byte 16 x i.
    void resource(u32 i, u32 kind, u32 handle) {
        // Handles lie 16 bytes apart from the start of the block, while inline data starts at byte
        // 512. Variable 32 would reach that byte, so a test with inline buffers has to stay below
        // it.
        if (variables.size() <= i) variables.resize(i + 1);
        variables[i] = {i, kind, 16 * i, 0};
        memcpy(block.data() + 16 * i, &handle, 4);
    }
    // Variable i is a constant buffer with `bytes` of inline data at byte 512 + 256 x i.
    void inline_buffer(u32 i, u32 bytes) {
        if (variables.size() <= i) variables.resize(i + 1);
        variables[i] = {i, 0, 16 * i, 0};
        // A constant buffer without a resource: the handle at offset 4 says none, and the 64-bit
        // value at offset 8 tells where in the block the inline data begins.
        const u32 handle = NONE;
        const u64 at = 512 + 256 * i;
        memcpy(block.data() + 16 * i + 4, &handle, 4);
        memcpy(block.data() + 16 * i + 8, &at, 8);
        // Each buffer is filled with its own number plus one, so a test can tell from a single
        // byte which buffer it has reached.
        memset(block.data() + at, int(i + 1), bytes);
    }
    u32 target(u32 mips, u8 srgb, u8 uav = 0) {
        RenderTargetDescription t = target_description(next_index++, 0, 16, 16, mips);
        t.srgb = srgb;
        t.uav = uav;
        context().alloc(t.resource);
        targets.push_back(t);
        return t.resource.handle;
    }
    bool bind(const D3D12ShaderPass &p, u32 key = 0) {
        // Reads the variables and the block as they stand at the call, so they have to be filled
        // beforehand.
        return bind_graphics(&list, p, *state, variables.data(), block.data(), key, nullptr);
    }
    // The descriptor a table root argument's slot `i` holds.
    static D3D12_CPU_DESCRIPTOR_HANDLE in_table(const D3D12DescriptorRing &ring, u64 gpu, u32 i) {
        // The distance from the ring's GPU start divided by the increment gives a position that
        // still includes the ring's base. With a base of 100, position 103 is slot 3 of the ring.
        const u32 slot = u32((gpu - ring.gpu_start) / ring.increment) - ring.base;
        return ring.cpu_handle(slot + i);
    }
    // Copied descriptors carry the same bytes as their source.
    static bool same_descriptor(D3D12_CPU_DESCRIPTOR_HANDLE a, D3D12_CPU_DESCRIPTOR_HANDLE b) {
        return memcmp(reinterpret_cast<const void *>(a.ptr), reinterpret_cast<const void *>(b.ptr),
                      memory_services()->cpu_view_heap->increment) == 0;
    }
    D3D12_CPU_DESCRIPTOR_HANDLE view(u32 handle, u32 index) {
        const d3d12_gpu_record &r = *context().gpu_record(handle);
        // Index 0 is the view of the whole target; the per-mip views follow, so mip m is at index
        // 1 + m.
        return memory_services()->cpu_view_heap->cpu_handle(r.views[0], index);
    }
    D3D12_CPU_DESCRIPTOR_HANDLE null_view(u32 which) { return context().null_views[which]; }

    PassRecords records;
    std::vector<std::unique_ptr<D3D12ShaderPass>> passes;
    std::vector<ShaderResourceContext> variables;
    // 4096 bytes, filled with zeros at the start; the setters write at fixed offsets and do not
    // grow it.
    std::vector<u8> block = std::vector<u8>(4096);
    std::unique_ptr<RecordingState> state;
    std::unique_ptr<d3d12_state_tracker> tracker;
    test::FakeCommandList list;
    std::vector<RenderTargetDescription> targets;
    u32 next_index = 3500;
};

TEST_F(ResourceBinderTest, vertex_constant_buffers_0_and_1_are_root_views_and_2_a_table) {
    ShaderPassProgram &p = records.pass();
    ShaderStageProgram &vs = records.stage(p, Stage::STAGE_VERTEX);
    for (u32 r = 0; r < 3; ++r) {
        PassRecords::constant_buffer(vs, 10 + r, r, 100, r);
        inline_buffer(r, 100);
    }
    D3D12DescriptorRing &ring = *thread_descriptor_ring();
    // Other tests use the same ring, so only the distance the head moves says anything.
    const u32 head = ring.head;
    ASSERT_TRUE(bind(pass(p)));
    ASSERT_EQ(list.root_arguments.size(), 3u);
    EXPECT_EQ(list.root_arguments[0].kind + " " + std::to_string(list.root_arguments[0].index), "cbv 0");
    EXPECT_EQ(list.root_arguments[1].kind + " " + std::to_string(list.root_arguments[1].index), "cbv 1");
    EXPECT_EQ(list.root_arguments[2].kind + " " + std::to_string(list.root_arguments[2].index), "table 4");
    // The two root views need no descriptor; the buffer in the table takes one, so the head moves
    // by exactly one.
    EXPECT_EQ(ring.head, head + 1);
    // The draw's inline data is one reservation of the thread's constant ring, 256 bytes a buffer.
    EXPECT_EQ(list.root_arguments[0].value % 256, 0u);
    // 100 bytes are rounded up to the 256 that constant buffer addresses must be aligned to.
    EXPECT_EQ(list.root_arguments[1].value, list.root_arguments[0].value + 256);
    const D3D12UploadRingBuffer &constants = *thread_constant_ring();
    // Subtracting the ring's buffer address turns the GPU address into an offset for CPU reading.
    // Buffer 1 was filled with the value 2.
    EXPECT_EQ(*constants.cpu_address(u32(list.root_arguments[1].value - constants.buffer_address)), 2);
}

TEST_F(ResourceBinderTest, handles_resolve_to_views_or_null_views) {
    // A raw buffer of size 0 has no view.
    RawBufferDescription raw = {};
    // The handle carries the resource type from bit 26 upwards and the index 3600 below it.
    raw.resource = {RenderResource::RAW_BUFFER, (RenderResource::RAW_BUFFER << 26) | 3600};
    context().alloc(raw.resource);
    const u32 rt = target(1, 0);
    TextureDescription texture(memory_globals::default_allocator());
    texture.resource.handle = 3601;
    texture.width = texture.height = 4;
    texture.mip_levels = 1;
    context().alloc(texture.resource);
    ShaderPassProgram &p = records.pass();
    ShaderStageProgram &ps = records.stage(p, Stage::STAGE_PIXEL);
    // A missing handle falls back to the 2D texture null view, a buffer without a view to the
    // raw-buffer one. The streamed texture's handle has an extra bit set, which must be masked off
    // before the lookup, so the expected view is taken with the plain handle.
    const struct Case {
        const char *what;
        u32 handle;
        D3D12_CPU_DESCRIPTOR_HANDLE expected;
    } cases[] = {
        {"no handle", NONE, null_view(d3d12_resource_context::NULL_TEXTURE_2D)},
        {"a buffer without a view", raw.resource.handle, null_view(d3d12_resource_context::NULL_RAW_BUFFER)},
        {"a render target not bound", rt, view(rt, 0)},
        {"a streamed texture", texture.resource.handle | render_resource_handle::STREAMING_BIT,
         context().gpu_record(texture.resource.handle)->view_handles[0]},
    };
    for (u32 i = 0; i < 4; ++i) {
        PassRecords::resource(ps.resources, 20 + i, i, i);
        resource(i, ShaderResourceContext::RESOURCE, cases[i].handle);
    }
    ASSERT_TRUE(bind(pass(p)));
    ASSERT_EQ(list.root_arguments.size(), 1u);
    EXPECT_EQ(list.root_arguments[0].index, 7u); // the pixel table of the default layout
    for (u32 i = 0; i < 4; ++i)
        EXPECT_TRUE(same_descriptor(in_table(*thread_descriptor_ring(), list.root_arguments[0].value, i),
                                    cases[i].expected))
            << cases[i].what;
    // The target is asked in the pixel-shader-resource state.
    d3d12_resource *r = context().gpu_record(rt)->resource;
    // The target has a single mip, so it is tracked as a whole and not by subresource.
    EXPECT_EQ(tracker->whole.entries[tracker->whole.find(r)].value.first,
              u32(D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE));
    // These two are not in the target list, so TearDown would not release them.
    context().dealloc(raw.resource);
    context().dealloc(texture.resource);
}

TEST_F(ResourceBinderTest, a_table_longer_than_50_descriptors_is_copied_whole) {
    const u32 rt = target(1, 0);
    ShaderPassProgram &p = records.pass();
    ShaderStageProgram &ps = records.stage(p, Stage::STAGE_PIXEL);
    for (u32 i = 0; i < 60; ++i) {
        PassRecords::resource(ps.resources, 100 + i, i, i);
        // Only the last slot has a real view. A copy that stopped after 50 descriptors would leave
        // slot 59 without it, which the comparison below would catch.
        resource(i, ShaderResourceContext::RESOURCE, i == 59 ? rt : NONE);
    }
    ASSERT_TRUE(bind(pass(p)));
    ASSERT_EQ(list.root_arguments.size(), 1u);
    EXPECT_TRUE(
        same_descriptor(in_table(*thread_descriptor_ring(), list.root_arguments[0].value, 59), view(rt, 0)));
}

TEST_F(ResourceBinderTest, a_variable_that_is_no_shader_resource_fails_the_bind_with_its_type) {
    ShaderPassProgram &p = records.pass();
    ShaderStageProgram &ps = records.stage(p, Stage::STAGE_PIXEL);
    PassRecords::resource(ps.resources, 30, 0, 0);
    // This kind is accepted for an unordered access, as the compute test shows, but not for a
    // shader resource.
    resource(0, ShaderResourceContext::RESOURCE_5, NONE);
    const u32 head = thread_descriptor_ring()->head;
    EXPECT_FALSE(bind(pass(p)));
    EXPECT_TRUE(log->contains("[Resource Binder] can't determine resource to bind: ShaderResourceType: 5"));
    EXPECT_TRUE(list.root_arguments.empty());
    // The failure has to come before any ring space is reserved: neither a root argument nor a
    // moved head may remain.
    EXPECT_EQ(thread_descriptor_ring()->head, head);
}

TEST_F(ResourceBinderTest, a_target_bound_on_the_list_is_read_through_its_copy_or_its_mip_view) {
    const u32 rt = target(2, 0); // two per-mip views, one set
    d3d12_gpu_record &source = *context().gpu_record(rt);
    // Mip 0 is bound as the target for all four cases; what changes is the mip the shader wants to
    // read.
    state->set_render_target(0, rt, 0, 0);
    // Reading the bound mip goes to the intermediate copy, and a copy command is recorded only
    // when one is pending. Another mip can be read in place through its own view. A mip past the
    // views gets the null texture.
    struct Case {
        const char *what;
        u32 mip, copies;
        bool copied;
        const char *expected; // "copy", "mip 1", "null"
    } cases[] = {
        {"same mip, no copy pending", 0, 0, false, "copy"},
        {"same mip, a copy pending", 0, 1, true, "copy"},
        {"another mip", 1, 0, false, "mip 1"},
        {"a mip past the views", 5, 0, false, "null"},
    };
    for (const Case &c : cases) {
        ShaderPassProgram &p = records.pass();
        ShaderStageProgram &ps = records.stage(p, Stage::STAGE_PIXEL);
        records.sampler(p, 40, {{15, 0, c.mip, 0}}); // the binding's view mip
        PassRecords::resource(ps.resources, 40, 0, 0);
        resource(0, ShaderResourceContext::RESOURCE, rt);
        // Emptied in each case so that index 0 below is this case's argument and copy.
        list.root_arguments.clear();
        list.resource_copies.clear();
        tracker->clear();
        // Set by hand in place of earlier draws. The bind must leave it at 0, so that a second
        // read does not copy again.
        state->render_target_copy_count = c.copies;
        ASSERT_TRUE(bind(pass(p))) << c.what;
        EXPECT_EQ(list.resource_copies.size(), c.copied ? 1u : 0u) << c.what;
        EXPECT_EQ(state->render_target_copy_count, 0u) << c.what;
        const D3D12_CPU_DESCRIPTOR_HANDLE got =
            in_table(*thread_descriptor_ring(), list.root_arguments[0].value, 0);
        const std::string expected = c.expected;
        if (expected == "copy") {
            // Still one after the second case: the intermediate target is reused and not made
            // anew.
            ASSERT_EQ(context().intermediate_targets.size(), 1u);
            const d3d12_gpu_record &copy = context().intermediate_targets[0]->record;
            EXPECT_TRUE(same_descriptor(got, copy.view_handles[0])) << c.what;
            if (c.copied) {
                // The pair holds the destination first and the source second.
                EXPECT_EQ(list.resource_copies[0].first, copy.resource->resource);
                EXPECT_EQ(list.resource_copies[0].second, source.resource->resource);
            }
        } else if (expected == "mip 1") {
            // View 0 covers the whole target, so mip 1 is at index 1 + 1 = 2.
            EXPECT_TRUE(same_descriptor(got, view(rt, 1 + 1))) << c.what;
            // Only subresource 1 is asked to be read.
            const auto &e =
                tracker->per_subresource.entries[tracker->per_subresource.find(source.resource)].value;
            EXPECT_EQ(e.first[1], u32(D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE)) << c.what;
            // Mip 0 is still being rendered to, so asking the whole resource for reading would
            // take it out of its render-target state.
            EXPECT_EQ(e.first[0], u32(d3d12_state_tracker::UNTOUCHED)) << c.what;
        } else {
            EXPECT_TRUE(same_descriptor(got, null_view(d3d12_resource_context::NULL_TEXTURE_2D))) << c.what;
        }
    }
}

TEST_F(ResourceBinderTest, a_compute_unordered_access_follows_all_shader_views_of_its_target) {
    for (const u8 srgb : {u8(1), u8(0)}) {
        const u32 rt = target(2, srgb, 1);
        // A set is one view of the whole target plus one per mip, here 3. The unordered access
        // view comes after the sets: index 2 x 3 = 6 with sRGB views and 1 x 3 = 3 without.
        const u32 n = 2, sets = srgb ? 2 : 1;
        // Makes sure the target really has the number of sets that the index below is computed
        // from.
        ASSERT_EQ(context().gpu_record(rt)->view_layout & render_target::TWO_SETS,
                  srgb ? render_target::TWO_SETS : 0u);
        ShaderPassProgram &p = records.pass();
        ShaderStageProgram &cs = records.stage(p, Stage::STAGE_COMPUTE);
        PassRecords::resource(cs.unordered_accesses, 50, 0, 0);
        resource(0, ShaderResourceContext::RESOURCE_5, rt);
        list.root_arguments.clear();
        Array<D3D12_RESOURCE_BARRIER> barriers(memory_globals::default_allocator());
        ASSERT_TRUE(
            bind_compute(&list, pass(p), *state, variables.data(), block.data(), false, barriers, nullptr));
        ASSERT_EQ(list.root_arguments.size(), 1u);
        EXPECT_EQ(list.root_arguments[0].kind + " " + std::to_string(list.root_arguments[0].index),
                  "compute table 4");
        EXPECT_TRUE(same_descriptor(in_table(*thread_descriptor_ring(), list.root_arguments[0].value, 0),
                                    view(rt, sets * (n + 1))))
            << "sRGB views: " << int(srgb);
    }
}

TEST_F(ResourceBinderTest, a_keyed_pixel_only_table_is_copied_once_and_a_full_table_ring_starts_over) {
    ShaderPassProgram &p = records.pass();
    ShaderStageProgram &ps = records.stage(p, Stage::STAGE_PIXEL);
    PassRecords::resource(ps.resources, 60, 0, 0);
    PassRecords::resource(ps.resources, 61, 1, 1);
    resource(0, ShaderResourceContext::RESOURCE, NONE);
    resource(1, ShaderResourceContext::RESOURCE, NONE);
    const D3D12ShaderPass &pixel_only = pass(p);
    // Two rings of the thread are involved: the first serves tables written for a draw, the second
    // holds the tables kept under a key.
    D3D12DescriptorRing &ring_a = *thread_descriptor_ring(), &ring_b = *thread_table_ring();
    ThreadCacheLists &lists = *context().thread_caches;

    ASSERT_TRUE(bind(pixel_only, 77));
    const u32 head = ring_a.head;
    // Looks up the GPU address kept for a key; 0 means that the key has no table.
    const u64 cached = descriptor_from_index(lists, 77);
    ASSERT_NE(cached, 0u);
    ASSERT_TRUE(bind(pixel_only, 77));
    EXPECT_EQ(ring_a.head, head); // no descriptor written
    ASSERT_EQ(list.root_arguments.size(), 2u);
    // The second bind must hand the list the kept address itself and not a fresh copy of the
    // table.
    EXPECT_EQ(list.root_arguments[1].value, cached);

    // A full ring B is emptied and every table forgotten before the new one is placed.
    ring_b.set_positions(1, 1 + ring_b.size - 1, 0);
    ASSERT_TRUE(bind(pixel_only, 78));
    // Emptying the ring lets its slots be overwritten, so an address kept for key 77 would lead to
    // another table's descriptors.
    EXPECT_EQ(descriptor_from_index(lists, 77), 0u);
    EXPECT_EQ(descriptor_from_index(lists, 78), ring_b.gpu_handle(0).ptr);
}

TEST_F(ResourceBinderTest, a_full_descriptor_ring_fails_the_bind_and_writes_nothing) {
    ShaderPassProgram &p = records.pass();
    ShaderStageProgram &ps = records.stage(p, Stage::STAGE_PIXEL);
    PassRecords::resource(ps.resources, 70, 0, 0);
    resource(0, ShaderResourceContext::RESOURCE, NONE);
    const D3D12ShaderPass &pixel = pass(p);
    D3D12DescriptorRing &ring = *thread_descriptor_ring();
    // The ring outlives this test, so its positions are saved here and restored at the end; the
    // checks in between are non-fatal and do not skip that.
    const u32 tail = ring.tail, head = ring.head, wrap = ring.wrap_marker;
    // A lap ahead of the tail with no gap left.
    ring.set_positions(0, 2 * ring.size, 1);
    EXPECT_FALSE(bind(pixel));
    EXPECT_TRUE(list.root_arguments.empty());
    // An unmoved head shows that the failed bind reserved nothing.
    EXPECT_EQ(ring.head, 2 * ring.size);
    EXPECT_TRUE(
        log->contains("Descriptor ring has no room for a table of 1 descriptors: the draw is skipped"));
    ring.set_positions(tail, head, wrap);
}

// A view made in a ring slot for one draw holds driver memory until the slot is written again, a
// lap of the ring later. Once the GPU is done with the frame that wrote it, the thread's next table
// puts the null raw-buffer view there; a frame still in flight keeps it, and so does a slot the
// ring has handed out again since.
TEST_F(ResourceBinderTest, a_dynamic_view_gives_its_slot_back_once_its_frame_is_done) {
    D3D12DescriptorRing &ring = *thread_descriptor_ring();
    const u32 tail = ring.tail, head = ring.head, wrap = ring.wrap_marker;
    const D3D12_CPU_DESCRIPTOR_HANDLE null_raw = null_view(d3d12_resource_context::NULL_RAW_BUFFER);
    DynamicView dynamic = {1, thread_constant_ring()->buffer, {}};
    dynamic.view.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    dynamic.view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // First element 0, then 4 elements of 16 bytes each: a structured view of the buffer's first
    // 64 bytes.
    dynamic.view.Buffer = {0, 4, 16, D3D12_BUFFER_SRV_FLAG_NONE};
    const D3D12_CPU_DESCRIPTOR_HANDLE texture = view(target(1, 0), 0);
    // Writes a one-descriptor table and answers its slot.
    auto table = [&](D3D12_CPU_DESCRIPTOR_HANDLE source, const DynamicView *d) {
        EXPECT_TRUE(write_resource_table(&list, *state, 1, &source, d, 0, false));
        return in_table(ring, list.root_arguments.back().value, 0);
    };
    // Signals the ring on the direct queue and waits for that value, so whatever was written
    // before counts as done by the GPU. Slots are not given back here but by the next table
    // written.
    auto finish_frame = [&] {
        ring.signal_next(device->direct_queue);
        ring.wait(ring.last_signalled_value);
    };

    const D3D12_CPU_DESCRIPTOR_HANDLE done = table(null_raw, &dynamic);
    // The source was the null view, so a difference proves that the dynamic view was made over it.
    EXPECT_FALSE(same_descriptor(done, null_raw)); // the slot holds a view of its own
    finish_frame();
    // Writing this table is what puts the null view back into `done`. Its own slot belongs to the
    // new frame, which has not been signalled yet.
    const D3D12_CPU_DESCRIPTOR_HANDLE in_flight = table(null_raw, &dynamic);
    EXPECT_TRUE(same_descriptor(done, null_raw));
    table(texture, nullptr);
    // No frame was finished between the two tables, so the GPU might still read this slot and it
    // must keep its view.
    EXPECT_FALSE(same_descriptor(in_flight, null_raw));
    finish_frame();
    table(texture, nullptr);
    EXPECT_TRUE(same_descriptor(in_flight, null_raw));

    // The ring moves on past the slot before its frame is seen done; the slot's new table stays.
    ring.set_positions(2 * ring.size, 2 * ring.size, 0);
    EXPECT_EQ(table(null_raw, &dynamic).ptr, ring.cpu_handle(0).ptr);
    // Moves on two laps without finishing the frame, so slot 0 is handed out again while the ring
    // still remembers the dynamic view made there.
    ring.set_positions(4 * ring.size, 4 * ring.size, 0);
    const D3D12_CPU_DESCRIPTOR_HANDLE reused = table(texture, nullptr);
    EXPECT_EQ(reused.ptr, ring.cpu_handle(0).ptr);
    finish_frame();
    table(texture, nullptr);
    // Had the old note been followed, the null view would have overwritten the texture now in the
    // slot.
    EXPECT_TRUE(same_descriptor(reused, texture));
    // The outdated note must be dropped as well, or it could wipe the slot at some later table.
    EXPECT_TRUE(ring.held_views.empty());
    // Puts back the positions saved at the start, since other tests use this thread's ring.
    ring.set_positions(tail, head, wrap);
}

} // namespace
} // namespace tarrowen
