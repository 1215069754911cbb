#include "foundation/thread/job_manager.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/thread/spin_lock.h"
#include "foundation/utility/assert.h"

#include <new>

namespace tarrowen {

enum : u32 { RING_MASK = JobManager::JOB_MAX_OUTSTANDING_BATCHES - 1, CACHE_LINE = 64 };

// A batch keeps the kernel once; each job's descriptor is made from it when the job is claimed,
// which keeps a batch of thousands of jobs small. The claim counter and the count of unfinished jobs
// are written by every thread that runs the batch: each has a cache line of its own, away from the
// fields that are only read.
struct alignas(CACHE_LINE) JobBatch {
    JobBatch(JobManager &manager_, const JobKernel &kernel_, u32 id_, u32 job_count_, u32 items_per_job_,
             u32 claim_entries_, u32 queue_)
        : kernel(kernel_), manager(&manager_), id(id_), job_count(job_count_), items_per_job(items_per_job_),
          claim_entries(claim_entries_), queue(queue_), deque(NO_DEQUE), waited(0),
          references(1 + claim_entries_), dispatched(0), finished(0), dependents(nullptr),
          next_parked(nullptr), dependency(nullptr), next_job(0), pending(job_count_) {}

    // Job j's own descriptor: its items, its index and its streams advanced to them.
    void make_job(u32 j, JobKernel &job) const {
        const u32 n = kernel.item_count;
        const u64 start = u64(j) * items_per_job;
        const u32 first = start < n ? u32(start) : n;
        job = kernel;
        job.item_count = n - first < items_per_job ? n - first : items_per_job;
        job.first_item = first;
        job.job_index = j;
        for (u32 s = 0; s < kernel.stream_count; ++s) {
            JobStream &stream = job.streams[s];
            const u32 step = stream.kind == JOB_STREAM_PER_JOB ? j : first;
            // The offset is a 32-bit product, as stored kernels expect.
            stream.pointer = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(stream.pointer) +
                                                      u32(step * stream.stride));
        }
    }

    JobKernel kernel;
    JobManager *manager;
    u32 id;
    u32 job_count;
    u32 items_per_job;
    u32 claim_entries; // entries pushed to the pool for the batch
    u32 queue;         // JOB_QUEUE_WORKER or JOB_QUEUE_RENDER
    u32 deque;         // the pool's deque the claim entries went to, NO_DEQUE when a queue
    u32 waited;        // under the ring lock: a wait has begun
    // The waiter's reference and one per claim entry: an entry may be taken long after the jobs are
    // done, and still reads the batch.
    std::atomic<u32> references;
    std::atomic<u32> dispatched; // the jobs may be claimed
    std::atomic<u32> finished;   // every job is done and nothing parks on the batch any more
    // Batches parked until this one is finished; PARKING_CLOSED once it is.
    std::atomic<JobBatch *> dependents;
    JobBatch *next_parked;
    // The batch this one was parked on; this one holds a reference to it until freed, so that a
    // waiter inside a job can follow the chain and run the jobs its batch waits for.
    JobBatch *dependency;
    alignas(CACHE_LINE) std::atomic<u32> next_job;
    alignas(CACHE_LINE) std::atomic<u32> pending;
};

// Jobs of any manager that this thread is running, one inside another.
static thread_local u32 jobs_running_here = 0;

static JobBatch *const PARKING_CLOSED = reinterpret_cast<JobBatch *>(uintptr_t(1));

JobManager::JobManager(ThreadPool &pool_)
    : heap("job_manager", memory_globals::page_allocator(), 1, 0x40000000, 0), pool(&pool_), next_batch_id(1),
      ring(heap), ring_lock(0), free_lock(0), free_blocks(nullptr), blocks_made(0), blocks_free(0) {
    ring.resize(JOB_MAX_OUTSTANDING_BATCHES);
}

JobManager::~JobManager() {
    for (u32 i = 0; i < JOB_MAX_OUTSTANDING_BATCHES; ++i) {
        spin_lock(ring_lock);
        const u32 id = ring[i] && !ring[i]->waited ? ring[i]->id : JOB_BATCH_NONE;
        spin_unlock(ring_lock);
        wait(id);
    }
    // Claim entries of finished batches may still be queued; they read their batch when taken.
    const bool is_render = pool->on_render_thread();
    for (;;) {
        spin_lock(free_lock);
        const bool all_freed = blocks_free == blocks_made;
        spin_unlock(free_lock);
        if (all_freed) break;
        if (!pool->run_one_job(is_render)) os::cpu_pause();
    }
    while (free_blocks) {
        void *next = *static_cast<void **>(free_blocks);
        heap.deallocate(free_blocks);
        free_blocks = next;
    }
}

void *JobManager::take_block() {
    spin_lock(free_lock);
    void *block = free_blocks;
    if (block) {
        free_blocks = *static_cast<void **>(block);
        --blocks_free;
    } else {
        ++blocks_made;
    }
    spin_unlock(free_lock);
    return block ? block : heap.allocate(sizeof(JobBatch), CACHE_LINE).pointer;
}

u32 JobManager::run_kernel(const JobKernel &kernel, const JobSplit &split, bool force_queue, u32 queue) {
    const u64 n = kernel.item_count;
    if (n == 0) return JOB_BATCH_NONE;
    TW_ASSERT(split.granularity >= 1 && (split.max_jobs >= 1 || split.min_items_per_job >= 1),
              "Job kernel '%s' has an empty split", kernel.name);
    TW_ASSERT(kernel.stream_count <= JOB_MAX_STREAMS, "Job kernel '%s' has %u streams", kernel.name,
              kernel.stream_count);

    const u64 from_max = split.max_jobs ? (n + split.max_jobs - 1) / split.max_jobs : 0;
    u64 per_job = from_max > split.min_items_per_job ? from_max : split.min_items_per_job;
    if (per_job > n) per_job = n;
    const u64 items_per_job = (per_job + split.granularity - 1) / split.granularity * split.granularity;
    const u32 jobs = u32((n + items_per_job - 1) / items_per_job);

    if (jobs == 1 && !force_queue) {
        JobKernel job = kernel;
        job.function(&job);
        return JOB_BATCH_NONE;
    }

    u32 id = next_batch_id.fetch_add(1, std::memory_order_relaxed);
    if (id == JOB_BATCH_NONE) id = next_batch_id.fetch_add(1, std::memory_order_relaxed);
    const bool render = queue == JOB_QUEUE_RENDER || (queue == JOB_QUEUE_CALLER && pool->on_render_thread());
    // One entry per worker at most: more could not run at once. Without workers one entry still lets
    // any helping thread start the batch.
    const u32 workers = pool->worker_count();
    const u32 claim_entries = jobs < workers ? jobs : (workers ? workers : 1);

    void *block = take_block();
    JobBatch *batch =
        new (block) JobBatch(*this, kernel, id, jobs, u32(items_per_job < n ? items_per_job : n),
                             claim_entries, render ? JOB_QUEUE_RENDER : JOB_QUEUE_WORKER);

    spin_lock(ring_lock);
    JobBatch *&slot = ring[id & RING_MASK];
    // A batch whose wait has begun may give up its slot; any other would be lost.
    if (slot && !slot->waited) {
        spin_unlock(ring_lock);
        batch->references.store(1, std::memory_order_relaxed);
        release(*batch);
        TW_ASSERT(false, "More than %u job batches are outstanding", JOB_MAX_OUTSTANDING_BATCHES);
        return JOB_BATCH_NONE;
    }
    slot = batch;
    // A dependency no longer in the ring was waited for and is done. One still there cannot be
    // freed while the lock is held: its waiter takes the lock before it lets go of it.
    bool parked = false;
    if (kernel.dependency != JOB_BATCH_NONE) {
        JobBatch *dependency = ring[kernel.dependency & RING_MASK];
        if (dependency && dependency->id == kernel.dependency) {
            dependency->references.fetch_add(1, std::memory_order_relaxed);
            batch->dependency = dependency;
            JobBatch *head = dependency->dependents.load(std::memory_order_acquire);
            do {
                if (head == PARKING_CLOSED) break;
                batch->next_parked = head;
            } while (!dependency->dependents.compare_exchange_weak(head, batch, std::memory_order_acq_rel,
                                                                   std::memory_order_acquire));
            parked = head != PARKING_CLOSED;
            if (!parked) {
                // Its waiter still holds it: this is never the last reference.
                dependency->references.fetch_sub(1, std::memory_order_relaxed);
                batch->dependency = nullptr;
            }
        }
    }
    spin_unlock(ring_lock);
    if (!parked) queue_batch(*batch);
    return id;
}

void JobManager::queue_batch(JobBatch &batch) {
    // Worker-queue batches go to the queuing thread's deque, where it finds them first when it waits
    // and the others steal them; the render thread takes only from the render queue.
    if (batch.queue == JOB_QUEUE_WORKER) batch.deque = pool->caller_deque();
    batch.dispatched.store(1, std::memory_order_release);
    JobEntry entries[MAX_WORKER_THREADS];
    for (u32 i = 0; i < batch.claim_entries; ++i)
        entries[i] = {run_claims, &batch, batch.kernel.name};
    if (batch.queue == JOB_QUEUE_WORKER)
        pool->push_to_deque(batch.deque, entries, batch.claim_entries);
    else
        pool->push_jobs(entries, batch.claim_entries, batch.queue);
}

void JobManager::run_claims(void *batch) {
    JobBatch &b = *static_cast<JobBatch *>(batch);
    JobManager &manager = *b.manager;
    u32 withdrawn = 0;
    manager.run_jobs(b, &withdrawn);
    manager.release(b, 1 + withdrawn);
}

// `withdrawn`: where a thread that holds a reference to the batch adds the references of the claim
// entries it took back, to let go of them with its own; without it they are let go of at once.
bool JobManager::run_jobs(JobBatch &batch, u32 *withdrawn) {
    u32 ran = 0;
    // Jobs are claimed a share of what is left at a time (at most MAX_CLAIM), so that many short
    // jobs do not pass the counter's cache line from thread to thread once each, while the last
    // jobs, and the few jobs of a small batch, are still claimed one by one.
    enum : u32 { MAX_CLAIM = 16 };
    const u32 share = 2 * (pool->worker_count() + 1);
    for (;;) {
        // Looking before claiming keeps threads that come late from writing to the counter.
        const u32 seen = batch.next_job.load(std::memory_order_relaxed);
        if (seen >= batch.job_count) break;
        const u32 left = (batch.job_count - seen) / share;
        const u32 want = left < 1 ? 1 : left > MAX_CLAIM ? MAX_CLAIM : left;
        const u32 first = batch.next_job.fetch_add(want, std::memory_order_relaxed);
        if (first >= batch.job_count) break;
        const u32 end = batch.job_count - first < want ? batch.job_count : first + want;
        // The last job is claimed: the batch's claim entries still queued have nothing left to do.
        if (end == batch.job_count) {
            const u32 taken_back = withdraw_claims(batch);
            // The batch holds at least the claimer's reference or its waiter's, or a parked batch's
            // on it: this is never the last.
            if (withdrawn)
                *withdrawn += taken_back;
            else if (taken_back)
                batch.references.fetch_sub(taken_back, std::memory_order_relaxed);
        }
        for (u32 j = first; j < end; ++j) {
            JobKernel job;
            batch.make_job(j, job);
            ArenaAllocator *scratch = ThreadPool::begin_job();
            ++jobs_running_here;
            job.function(&job);
            --jobs_running_here;
            ThreadPool::end_job(scratch);
            ++ran;
        }
    }
    // The jobs' writes are released with the count, and acquired by the thread that finishes it.
    if (ran && batch.pending.fetch_sub(ran, std::memory_order_acq_rel) == ran) finish(batch);
    return ran != 0;
}

// A job taken from the queues inside a job runs on top of it, and cannot return before whatever it
// waits for is done: were that a batch parked on the outer job's own batch, this thread could finish
// neither. So a wait inside a job runs only the jobs its batch needs: the batch's own, and those of
// the batches it is parked on, one behind the other; anything else is left to the other threads.
void JobManager::wait_inside_job(JobBatch &batch, bool is_render) {
    while (!batch.finished.load(std::memory_order_acquire)) {
        bool ran = false;
        for (JobBatch *b = &batch; b && !ran; b = b->dependency) {
            if (b->finished.load(std::memory_order_acquire)) break;
            ran = (!is_render || b->queue == JOB_QUEUE_RENDER) &&
                  b->dispatched.load(std::memory_order_acquire) && run_jobs(*b);
        }
        if (!ran) os::cpu_pause();
    }
}

u32 JobManager::withdraw_claims(JobBatch &batch) {
    const JobEntry entry{run_claims, &batch, batch.kernel.name};
    return batch.deque != NO_DEQUE ? pool->withdraw_from_deque(entry, batch.claim_entries, batch.deque)
                                   : pool->withdraw_jobs(entry, batch.claim_entries, batch.queue);
}

void JobManager::finish(JobBatch &batch) {
    JobBatch *parked = batch.dependents.exchange(PARKING_CLOSED, std::memory_order_acq_rel);
    // From here on the waiter may free the batch.
    batch.finished.store(1, std::memory_order_release);
    while (parked) {
        // A queued batch may be done and freed before this returns.
        JobBatch *next = parked->next_parked;
        queue_batch(*parked);
        parked = next;
    }
}

void JobManager::wait(u32 batch_id) {
    if (batch_id == JOB_BATCH_NONE) return;
    JobBatch *&slot = ring[batch_id & RING_MASK];
    spin_lock(ring_lock);
    JobBatch *batch = slot && slot->id == batch_id && !slot->waited ? slot : nullptr;
    if (batch) batch->waited = 1;
    spin_unlock(ring_lock);
    TW_ASSERT(batch, "Job batch %u is not outstanding", batch_id);
    if (!batch) return;

    // The render thread runs only render-queue jobs, its own batches' included.
    const bool is_render = pool->on_render_thread();
    u32 withdrawn = 0;
    if (jobs_running_here) {
        wait_inside_job(*batch, is_render);
    } else {
        const bool may_claim = !is_render || batch->queue == JOB_QUEUE_RENDER;
        while (!batch->finished.load(std::memory_order_acquire)) {
            if (may_claim && batch->dispatched.load(std::memory_order_acquire) &&
                run_jobs(*batch, &withdrawn))
                continue;
            if (!pool->run_one_job(is_render)) os::cpu_pause();
        }
    }

    spin_lock(ring_lock);
    if (slot == batch) slot = nullptr;
    spin_unlock(ring_lock);
    // Without workers nobody else takes the batch's claim entries that are still queued: take them
    // here rather than let them and their batches pile up.
    if (pool->worker_count() == 0 && !jobs_running_here)
        while (batch->references.load(std::memory_order_acquire) > 1 + withdrawn &&
               pool->run_one_job(is_render)) {
        }
    release(*batch, 1 + withdrawn);
}

void JobManager::release(JobBatch &first, u32 references) {
    // Freeing a batch lets go of the one it was parked on.
    for (JobBatch *batch = &first; batch; references = 1) {
        if (batch->references.fetch_sub(references, std::memory_order_acq_rel) != references) return;
        JobBatch *dependency = batch->dependency;
        batch->~JobBatch();
        void *block = batch;
        spin_lock(free_lock);
        *static_cast<void **>(block) = free_blocks;
        free_blocks = block;
        ++blocks_free;
        spin_unlock(free_lock);
        batch = dependency;
    }
}

} // namespace tarrowen
