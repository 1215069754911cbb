/*
 * Splits a frame's items into batches, has a job gather each one and later draws them in order.
 * queue_merge_jobs puts one node per batch in the queue, and execute_next_batch takes nodes from
 * the front, so it has to be called once per marked item, in frame order. A node then goes to the
 * free list for reuse.
 */
#include "d3d11_render_device/d3d_instance_merger.h"

#include "d3d11_render_device/d3d_instance_merge_batch.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "engine/renderer/device/command_entry.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/thread_pool.h"

namespace tarrowen {

namespace {

// A frame's job list fits inline for up to ~100 batches.
class MergeJobListAllocator : public BufferedTempAllocator {
public:
    MergeJobListAllocator() : BufferedTempAllocator(storage, sizeof storage) {}

private:
    alignas(16) char storage[2560];
};

} // namespace

void run_instance_merge_job(void *argument) {
    auto *node = static_cast<InstanceMerger::Node *>(argument);
    // The batch's scratch arrays allocate from the gathering thread's linear allocator, so it has
    // to be ready first.
    ThreadLinearAllocator::prepare_thread();
    node->batch->gather();
    // Release pairs with the acquire load in execute_next_batch: a thread that sees 1 also sees
    // what gather wrote.
    __atomic_store_n(&node->done, 1u, __ATOMIC_RELEASE);
}

InstanceMerger::InstanceMerger(Allocator &a, D3DRenderDevice &d, ThreadPool *p)
    : linear(a, a), allocator(a), device(d), pool(p), queue(a), free_nodes(a) {}

// Deletes queued nodes without waiting for their jobs, which must be over by then.
InstanceMerger::~InstanceMerger() {
    auto end_node = [&](Node *n) {
        if (n->batch) make_delete(allocator, n->batch);
        make_delete(allocator, n);
    };
    for (u32 i = 0; i < queue.size(); ++i)
        end_node(queue[i]);
    for (Node *n : free_nodes)
        end_node(n);
    queue.count = 0;
    queue.ring.set_capacity(0);
    free_nodes.set_capacity(0);
}

InstanceMerger::Node *InstanceMerger::acquire_node() {
    // A recycled node comes with its batch cleared and its flag and key at 0, like a new one.
    if (!free_nodes.empty()) {
        Node *n = free_nodes.back();
        free_nodes.pop_back();
        return n;
    }
    Node *n = make_new<Node>(allocator, Node{nullptr, 0, 0});
    // Its queue on the merger's allocator (filled here), its scratch on the gathering thread's.
    n->batch = make_new<InstanceMergeBatch>(allocator, allocator, allocator, linear, device);
    return n;
}

void InstanceMerger::queue_merge_jobs(u32 count, CommandEntry *items) {
    const u64 BATCHABLE = u64(1) << 27;
    total = 0;
    MergeJobListAllocator temp;
    Array<JobEntry> jobs(temp);
    jobs.reserve(100);
    u64 key = 0;
    Node *node = nullptr;
    CommandEntry *first = nullptr;
    u32 n = 0;
    auto close = [&] {
        if (jobs.size() == jobs.capacity()) jobs.reserve(jobs.capacity() * 2 + 10);
        jobs.push_back({run_instance_merge_job, node, "instance_merger_task"});
        // A batch of 3 items gives 0x80000003; lengths stop at 1024 and never reach the marker
        // bit.
        first->kind |= n;
        key = 0;
        n = 0;
    };
    for (u32 i = 0; i < count; ++i) {
        CommandEntry &item = items[i];
        // Comes before the batchable test: `key` contains bit 27, so an unbatchable item closes
        // the batch, and a batch is unbroken in `items`. A 1025th matching item opens a new one.
        if (n && ((item.sort_key & key) != key || n > MAX_BATCH - 1)) close();
        if (!(item.sort_key & BATCHABLE)) continue;
        if (!n) {
            node = acquire_node();
            queue.push_back(node);
            node->key = item.sort_key;
            item.kind = MARKER;
            first = &item;
            key = item.sort_key & ~(BATCHABLE - 1);
        }
        node->batch->queue({item.sort_key, item.stream, item.offset + item.size, item.offset});
        ++n;
    }
    if (n) close();
    if (jobs.empty()) return;
    // Started after the walk, so no job reads a batch's queue that is still being filled.
    if (pool) {
        pool->push_jobs(jobs.data(), jobs.size(), JOB_QUEUE_CALLER);
    } else {
        for (const JobEntry &j : jobs)
            j.function(j.argument);
    }
}

u32 InstanceMerger::execute_next_batch(D3DRenderContext &context, u32 &merged) {
    if (queue.empty()) return 0;
    Node *node = queue.front();
    if (pool)
        pool->wait_for_flag(&node->done);
    else
        while (!__atomic_load_n(&node->done, __ATOMIC_ACQUIRE))
            ;
    InstanceMergeBatch &b = *node->batch;
    const u32 drawn = b.draw(context);
    // Read before clear empties the queue and the groups.
    merged += b.queued.size();
    u32 singles = 0;
    for (const InstanceMergeBatch::Group &g : b.groups)
        singles += g.instance_count == 1;
    b.clear();
    total += singles;
    queue.pop_front();
    // Reset before reuse, or the next wait on this node would end before its batch is gathered.
    node->done = 0;
    node->key = 0;
    free_nodes.push_back(node);
    return drawn;
}

} // namespace tarrowen
