#pragma once

#include "d3d11_render_device/d3d_thread_linear_allocator.h"
#include "foundation/collection/array.h"
#include "foundation/collection/queue.h"

namespace tarrowen {

class D3DRenderContext;
class D3DRenderDevice;
class InstanceMergeBatch;
class ThreadPool;
struct CommandEntry;

// Cuts a sorted frame into batches of mergeable items (sort-key bit 27, one key in bits 27-63, at
// most 1024 items) and gathers each batch on a job while the draw path walks the frame; the draw
// path draws a batch when it reaches its first item, whose entry kind becomes the batch marker:
// bit 31 and the batch's length.
class InstanceMerger {
public:
    enum : u32 { MARKER = 0x80000000u, MAX_BATCH = 1024 };
    struct Node {
        InstanceMergeBatch *batch;
        u32 done; // set by the batch's job
        u64 key;
    };

    // Without a pool the jobs run at once, on the queuing thread.
    InstanceMerger(Allocator &a, D3DRenderDevice &device, ThreadPool *pool);
    ~InstanceMerger();
    InstanceMerger(const InstanceMerger &) = delete;
    InstanceMerger &operator=(const InstanceMerger &) = delete;

    // Marks the batches' first items and queues one job per batch.
    void queue_merge_jobs(u32 count, CommandEntry *items);
    Node *acquire_node();
    // Waits for the oldest queued batch's job, draws its groups on the context and recycles it;
    // the groups drawn, 0 without a queued batch. `merged` grows by the batch's items.
    u32 execute_next_batch(D3DRenderContext &context, u32 &merged);

    u32 total = 0; // single-instance groups of the batches executed since the last queue_merge_jobs
    ThreadLinearAllocator linear;
    Allocator &allocator;
    D3DRenderDevice &device;
    ThreadPool *pool;
    Queue<Node *> queue;
    Array<Node *> free_nodes;
};

// The merger's job: prepares the thread's linear allocator, gathers the node's batch, sets done.
void run_instance_merge_job(void *node);

} // namespace tarrowen
