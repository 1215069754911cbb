/*
 * Drives d3d12_state_tracker with a fake command list and checks which barriers come out and which
 * state the resource is left in. The tracker cannot know the state before a resource's first use,
 * so it keeps that use pending, and resolve later compares it with the state stored in the
 * resource. Transitions after the first go into a batch, which flush sends. resolve also writes
 * the last tracked state back to the resource.
 */
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/fake_command_list.h"
#include "foundation/memory/memory_globals.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen {
namespace {

const u32 COMMON = D3D12_RESOURCE_STATE_COMMON, RT = D3D12_RESOURCE_STATE_RENDER_TARGET,
          SRV = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, DEST = D3D12_RESOURCE_STATE_COPY_DEST,
          SOURCE = D3D12_RESOURCE_STATE_COPY_SOURCE;

// {flags, subresource, before, after} of a barrier.
std::vector<u32> fields(const D3D12_RESOURCE_BARRIER &b) {
    return {u32(b.Flags), b.Transition.Subresource, u32(b.Transition.StateBefore),
            u32(b.Transition.StateAfter)};
}

struct StateTrackerTest : testing::Test {
    // The trackers in the tests allocate from the default allocator, so it has to exist before the
    // first of them and outlive the last.
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    // Stand-in resources: only their identity reaches the barriers.
    ID3D12Resource *fake(u32 i) { return reinterpret_cast<ID3D12Resource *>(uintptr_t(0x1000 + 16 * i)); }
    test::FakeCommandList list;
};

TEST_F(StateTrackerTest, a_first_use_is_resolved_from_the_global_state_only_when_it_differs) {
    for (const u32 global : {SRV, RT}) {
        d3d12_resource r;
        r.init(fake(0), global, 1);
        d3d12_state_tracker t(memory_globals::default_allocator());
        test::FakeCommandList out;
        t.transition(&r, RT);
        t.transition(&r, RT); // the state it is already in: nothing
        EXPECT_TRUE(t.batch.empty());
        // has_pending compares with the resource's stored state, so a first use that needs no
        // barrier does not count as pending.
        EXPECT_EQ(t.has_pending(), global != RT);
        t.resolve(&out);
        if (global == RT) {
            EXPECT_TRUE(out.barriers_recorded.empty());
        } else {
            ASSERT_EQ(out.barriers_recorded.size(), 1u);
            EXPECT_EQ(fields(out.barriers_recorded[0]),
                      (std::vector<u32>{0, d3d12_state_tracker::ALL, SRV, RT}));
            EXPECT_EQ(out.barriers_recorded[0].Transition.pResource, fake(0));
        }
        // Holds in both rounds: with or without a barrier, the resource ends in the state last
        // asked for.
        EXPECT_EQ(r.state, RT);
    }
}

TEST_F(StateTrackerTest, split_barriers_pair_a_begin_with_the_next_transition) {
    d3d12_resource r;
    r.init(fake(1), COMMON, 1);
    d3d12_state_tracker t(memory_globals::default_allocator());
    // Stays pending as a first use and gives the tracker RT as the known state, so the batch holds
    // just what follows.
    t.transition(&r, RT);
    t.transition(&r, SRV, d3d12_state_tracker::END_ONLY, 0); // no begun split: ignored
    EXPECT_TRUE(t.batch.empty());
    t.transition(&r, SRV, d3d12_state_tracker::BEGIN_ONLY, 0);
    t.transition(&r, DEST);
    ASSERT_EQ(t.batch.size(), 2u);
    EXPECT_EQ(fields(t.batch[0]), (std::vector<u32>{D3D12_RESOURCE_BARRIER_FLAG_BEGIN_ONLY, ~0u, RT, SRV}));
    EXPECT_EQ(fields(t.batch[1]), (std::vector<u32>{D3D12_RESOURCE_BARRIER_FLAG_END_ONLY, ~0u, RT, DEST}));
    t.resolve(&list);
    EXPECT_EQ(r.state, DEST);
    EXPECT_EQ(r.split_pending, 0u);
}

TEST_F(StateTrackerTest, the_batch_goes_to_the_bound_list_fifty_barriers_at_a_time) {
    d3d12_resource r;
    r.init(fake(2), COMMON, 1);
    d3d12_state_tracker t(memory_globals::default_allocator());
    t.bind(&list);
    // Pending as a first use, so exactly the 51 transitions of the loop reach the batch.
    t.transition(&r, RT);
    // Even steps go to SRV and odd ones to RT, so no step repeats the current state and gets
    // dropped.
    for (u32 i = 0; i < 51; ++i)
        t.transition(&r, i % 2 ? RT : SRV);
    // Fifty barriers went out without a flush, and 51 - 50 = 1 is still waiting.
    EXPECT_EQ(list.barrier_calls, std::vector<UINT>{50});
    EXPECT_EQ(t.batch.size(), 1u);
    t.flush(&list);
    EXPECT_EQ(list.barrier_calls, (std::vector<UINT>{50, 1}));
    EXPECT_TRUE(t.batch.empty());
}

TEST_F(StateTrackerTest, up_to_sixteen_subresources_are_tracked_one_by_one) {
    struct Case {
        u32 slices, mips, tracked;
    } cases[] = {{6, 2, 12}, {6, 4, 0}, {1, 1, 0}, {1, 16, 16}};
    for (const Case &c : cases) {
        d3d12_resource r;
        r.init(fake(3), SRV, c.slices * c.mips);
        // 6 x 4 = 24 is above sixteen and 1 x 1 has nothing to tell apart, so both give 0 and are
        // tracked as a whole. 1 x 16 is the largest count tracked singly.
        EXPECT_EQ(r.subresource_count, c.tracked) << c.slices << "x" << c.mips;
    }

    d3d12_resource r;
    r.init(fake(3), SRV, 12);
    d3d12_state_tracker t(memory_globals::default_allocator());
    // A first use again, so it stays pending; the next transition has a known state before it and
    // is batched.
    t.transition_subresource(&r, 3, RT, 0);
    t.transition_subresource(&r, 3, SRV, 0);
    t.transition_subresource(&r, 5, SRV, 0); // already in its global state
    ASSERT_EQ(t.batch.size(), 1u);
    EXPECT_EQ(fields(t.batch[0]), (std::vector<u32>{0, 3, RT, SRV}));
    test::FakeCommandList out;
    t.resolve(&out);
    ASSERT_EQ(out.barriers_recorded.size(), 1u); // only the touched subresource whose state differs
    EXPECT_EQ(fields(out.barriers_recorded[0]), (std::vector<u32>{0, 3, SRV, RT}));
    // resolve's SRV to RT belongs ahead of the batch's RT to SRV, so subresource 3 ends where it
    // began.
    EXPECT_EQ(r.subresource_states[3], SRV);
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(r.subresource_states[i], SRV) << i;

    // A whole-resource request on a tracked resource moves every subresource.
    t.clear();
    // Twelve first uses that add nothing to the batch. The transition to SOURCE then adds one
    // barrier for each of the twelve subresources.
    t.transition(&r, DEST);
    t.transition(&r, SOURCE);
    EXPECT_EQ(t.batch.size(), 12u);
}

TEST_F(StateTrackerTest, resolving_one_owner_leaves_the_others_pending) {
    d3d12_resource a, b;
    a.init(fake(4), COMMON, 1);
    b.init(fake(5), COMMON, 1);
    d3d12_state_tracker t(memory_globals::default_allocator());
    // Transitions are filed under the owner set at the time of the call.
    t.owner = 0;
    t.transition(&a, RT);
    t.owner = 1;
    t.transition(&b, DEST);
    EXPECT_TRUE(t.has_pending(1));
    t.resolve_owner(&list, 1);
    ASSERT_EQ(list.barriers_recorded.size(), 1u);
    EXPECT_EQ(list.barriers_recorded[0].Transition.pResource, fake(5));
    // a keeps COMMON because its owner has not been resolved yet.
    EXPECT_EQ(std::vector<u32>({a.state, b.state}), std::vector<u32>({COMMON, DEST}));
    EXPECT_FALSE(t.has_pending(1));
    EXPECT_TRUE(t.has_pending(0));
    // Drops owner 0's request as well, although it was not resolved.
    t.clear();
    EXPECT_FALSE(t.has_pending());
}

} // namespace
} // namespace tarrowen
