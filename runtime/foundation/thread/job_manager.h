#pragma once

#include "foundation/memory/heap_allocator.h"
#include "foundation/thread/job_kernel.h"
#include "foundation/thread/thread_pool.h"

namespace tarrowen {

struct JobBatch;

// Runs kernels as batches of jobs on a thread pool. A batch id is waited for exactly once, and at
// most JOB_MAX_OUTSTANDING_BATCHES are queued and not yet waited for at any time.
//
// A batch goes to the pool as a few claim entries (one per worker at most; a worker-queue batch's
// go to the queuing thread's deque) rather than one entry per job: whoever takes an entry, and the
// batch's waiter, claim the batch's jobs one at a time through one counter until none are left, so a
// thousand jobs cost the queues a handful of pushes and pops. A batch with an unfinished dependency
// is parked on it and queued only when the dependency's last job is done: no thread ever blocks in a
// job on a dependency.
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
    // false: that job has then run on the calling thread.
    u32 run_kernel(const JobKernel &kernel, const JobSplit &split, bool force_queue = false,
                   u32 queue = JOB_QUEUE_CALLER);
    // Returns when every job of the batch is done, running its jobs and other queued jobs meanwhile
    // (inside a job: only the jobs of the batch and of the batches it is parked on); then the batch
    // is released. JOB_BATCH_NONE returns at once.
    void wait(u32 batch_id);

    u32 worker_count() const { return pool->worker_count(); }

    HeapAllocator heap; // "job_manager": batches and the ring
    ThreadPool *pool;
    std::atomic<u32> next_batch_id;
    Array<JobBatch *> ring; // slot id & 1023 holds the batch until it is done and waited for

private:
    static void run_claims(void *batch);
    bool run_jobs(JobBatch &batch, u32 *withdrawn = nullptr);
    void wait_inside_job(JobBatch &batch, bool is_render);
    void finish(JobBatch &batch);
    u32 withdraw_claims(JobBatch &batch);
    void queue_batch(JobBatch &batch);
    void release(JobBatch &batch, u32 references = 1);
    void *take_block();

    // Guards the ring against a lookup of a batch that its waiter is freeing.
    std::atomic<u32> ring_lock;
    // Freed batches are kept for the next ones: the heap would be locked twice per batch, by the
    // thread that starts it and by the one that frees it. Under the lock, the blocks made and those
    // kept also tell how many batches are not yet freed: a batch is freed only once its last claim
    // entry has left the queues.
    alignas(64) std::atomic<u32> free_lock;
    void *free_blocks;
    u32 blocks_made;
    u32 blocks_free;
};

} // namespace tarrowen
