/*
 * Checks how the merger cuts a list of command entries into batches and then runs them. Each case
 * builds entries from keys, and queue_merge_jobs marks the first entry of each batch with its
 * length and queues one job per batch. The jobs are then executed until the queue is empty, which
 * must account for every merged item and give the nodes back for the next case. All cases share
 * the fixture's merger, so each has to leave the queue empty.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "d3d11_render_device/d3d_instance_merger.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "engine/renderer/device/command_entry.h"
#include "engine/renderer/device/render_context.h"

#include <vector>

namespace tarrowen::test {
namespace {

using D3D11InstanceMerger = D3D11DeviceFixture;

// Items without records: the batches gather and draw nothing, only their cut is seen.
TEST_F(D3D11InstanceMerger, batches_are_cut_where_the_key_changes_or_at_1024_items) {
    // M is the bit that makes an item mergeable; K stands for the rest of the key. An item joins
    // the open batch when it has all bits of the batch's key: K | M followed by K | M | bit 50
    // continues, while the reverse order lacks bit 50 and cuts.
    const u64 M = u64(1) << 27, K = u64(5) << 40;
    struct Item {
        u64 key;
        u32 count;
    };
    struct Case {
        const char *what;
        std::vector<Item> items;
        std::vector<std::pair<u32, u32>> batches; // first item, length
    } cases[] = {
        {"nothing mergeable", {{K, 3}}, {}},
        {"a non-mergeable item closes the batch", {{K | M, 1}, {K, 1}, {K | M, 1}}, {{0, 1}, {2, 1}}},
        {"1025 items of one key", {{K | M, 1025}}, {{0, 1024}, {1024, 1}}},
        {"more bits than the open key continue it", {{K | M, 1}, {K | M | (u64(1) << 50), 1}}, {{0, 2}}},
        {"a missing bit of the open key closes it",
         {{K | M | (u64(1) << 50), 1}, {K | M, 1}},
         {{0, 1}, {1, 1}}},
        {"the low bits are no part of the key", {{K | M | 7, 1}, {K | M | 3, 2}}, {{0, 3}}},
        {"a list ending inside a batch", {{K, 2}, {K | M, 3}}, {{2, 3}}},
    };
    InstanceMerger &m = *device->merger;
    // Every entry points at this one empty stream, so it has to live until the batches have been
    // executed.
    RenderContext empty(memory_globals::default_allocator(), nullptr);
    for (const Case &c : cases) {
        std::vector<CommandEntry> entries;
        for (const Item &i : c.items)
            for (u32 k = 0; k < i.count; ++k)
                entries.push_back({i.key, &empty.stream, 0, 0, 0});
        m.queue_merge_jobs(u32(entries.size()), entries.data());
        std::vector<std::pair<u32, u32>> found;
        // Entries start with kind 0, so a nonzero kind means a batch begins here. The marker bit
        // is taken off to leave the length: 1025 equal items give 1024 at entry 0 and 1 at entry
        // 1024.
        for (u32 e = 0; e < entries.size(); ++e)
            if (entries[e].kind) {
                EXPECT_TRUE(entries[e].kind & InstanceMerger::MARKER) << c.what;
                found.push_back({e, entries[e].kind & ~u32(InstanceMerger::MARKER)});
            }
        EXPECT_EQ(found, c.batches) << c.what;
        EXPECT_EQ(m.queue.size(), c.batches.size()) << c.what;
        u32 merged = 0;
        while (!m.queue.empty())
            m.execute_next_batch(*device->render_context, merged);
        u32 total = 0;
        for (const auto &b : c.batches)
            total += b.second;
        EXPECT_EQ(merged, total) << c.what;
        // On an empty queue the call returns 0 and does no work.
        EXPECT_EQ(m.execute_next_batch(*device->render_context, merged), 0u);
    }
    // Nodes cycle: the largest case's two batches are all the merger ever made.
    EXPECT_EQ(m.free_nodes.size(), 2u);
}

} // namespace
} // namespace tarrowen::test
