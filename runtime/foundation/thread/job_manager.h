#pragma once

#include "foundation/memory/heap_allocator.h"
#include "foundation/thread/job_kernel.h"
#include "foundation/thread/thread_pool.h"

namespace tarrowen {

struct JobBatch;

// Runs kernels as batches of jobs on a thread pool. A batch id is waited for exactly once, and at
// most JOB_MAX_OUTSTANDING_BATCHES are queued and not yet waited for at any time.
class JobManager {
public:
    enum : u32 { JOB_MAX_OUTSTANDING_BATCHES = 1024 };

    explicit JobManager(ThreadPool &pool);
    // Waits for every batch not yet waited for.
    ~JobManager();
    JobManager(const JobManager &) = delete;
    JobManager &operator=(const JobManager &) = delete;

    // Splits the kernel's items into jobs and queues them (JobQueueSelector); returns the batch id.
    // JOB_BATCH_NONE when there are no items, or when the split gives one job and `force_queue` is
    // false: that job has then run on the calling thread. Needs the calling thread's scratch arena.
    u32 run_kernel(const JobKernel &kernel, const JobSplit &split, bool force_queue = false,
                   u32 queue = JOB_QUEUE_CALLER);
    // Returns when every job of the batch is done, running queued jobs meanwhile; then the batch is
    // released. JOB_BATCH_NONE returns at once.
    void wait(u32 batch_id);

    u32 worker_count() const { return pool->worker_count(); }

    HeapAllocator heap; // "job_manager": batches and the ring
    ThreadPool *pool;
    std::atomic<u32> next_batch_id;
    Array<JobBatch *> ring; // slot id & 1023 holds the batch until its wait starts

private:
    static void run_job(void *record);
    JobBatch *outstanding(u32 batch_id);
    void wait_until_done(JobBatch &batch);
    void release(JobBatch *batch);
};

} // namespace tarrowen
