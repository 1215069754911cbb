#include "foundation/thread/job_manager.h"

#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

enum : u32 { RING_MASK = JobManager::JOB_MAX_OUTSTANDING_BATCHES - 1 };

struct JobRecord {
    JobKernel job; // the job's own descriptor
    JobManager *manager;
    JobBatch *dependency; // null when there is none or it was already waited for
    std::atomic<u32> done;
};

// One block: this header, then `job_count` records.
struct JobBatch {
    JobBatch(u32 id_, u32 job_count_) : id(id_), job_count(job_count_), references(1) {}
    JobRecord *records() { return reinterpret_cast<JobRecord *>(this + 1); }

    u32 id;
    u32 job_count;
    // The waiter's reference and one per job that waits for this batch as its dependency: the
    // batch is freed when the last of them is done with it.
    std::atomic<u32> references;
    u32 reserved;
};
static_assert(sizeof(JobBatch) % alignof(JobRecord) == 0, "records follow the header");

JobManager::JobManager(ThreadPool &pool_)
    : heap("job_manager", memory_globals::page_allocator(), 1, 0x40000000, 0), pool(&pool_), next_batch_id(1),
      ring(heap) {
    ring.resize(JOB_MAX_OUTSTANDING_BATCHES);
}

JobManager::~JobManager() {
    for (JobBatch *batch : ring)
        if (batch) wait(batch->id);
}

JobBatch *JobManager::outstanding(u32 batch_id) {
    JobBatch *batch = ring[batch_id & RING_MASK];
    return batch && batch->id == batch_id ? batch : nullptr;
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

    ArenaAllocator *arena = memory_globals::thread_arena();
    TW_ASSERT(arena, "Job kernel '%s' started on a thread without a scratch arena", kernel.name);
    u32 id = next_batch_id.fetch_add(1, std::memory_order_relaxed);
    if (id == JOB_BATCH_NONE) id = next_batch_id.fetch_add(1, std::memory_order_relaxed);
    JobBatch *&slot = ring[id & RING_MASK];
    // An occupied slot would lose a batch that is still to be waited for.
    TW_ASSERT(slot == nullptr, "More than %u job batches are outstanding", JOB_MAX_OUTSTANDING_BATCHES);

    // The dependency is looked up once here: when it is no longer outstanding it was waited for and
    // is done.
    JobBatch *dependency = kernel.dependency == JOB_BATCH_NONE ? nullptr : outstanding(kernel.dependency);
    if (dependency) dependency->references.fetch_add(jobs, std::memory_order_relaxed);

    void *block = heap.allocate(sizeof(JobBatch) + u64(jobs) * sizeof(JobRecord), alignof(JobRecord)).pointer;
    JobBatch *batch = new (block) JobBatch(id, jobs);
    slot = batch;

    Array<JobEntry> entries(*arena);
    entries.reserve(jobs > 10 ? jobs : 10);
    JobRecord *records = batch->records();
    for (u32 j = 0; j < jobs; ++j) {
        const u64 first = u64(j) * items_per_job < n ? u64(j) * items_per_job : n;
        JobRecord *r = new (records + j) JobRecord{kernel, this, dependency, {0}};
        r->job.item_count = u32(n - first < items_per_job ? n - first : items_per_job);
        r->job.first_item = u32(first);
        r->job.job_index = j;
        for (u32 s = 0; s < kernel.stream_count; ++s) {
            JobStream &stream = r->job.streams[s];
            const u32 step = stream.kind == JOB_STREAM_PER_JOB ? j : u32(first);
            // The offset is a 32-bit product, as stored kernels expect.
            stream.pointer = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(stream.pointer) +
                                                      u32(step * stream.stride));
        }
        entries.push_back({run_job, r, kernel.name});
    }
    pool->push_jobs(entries.data(), jobs, queue);
    return id;
}

void JobManager::run_job(void *record) {
    JobRecord &r = *static_cast<JobRecord *>(record);
    if (r.dependency) {
        r.manager->wait_until_done(*r.dependency);
        r.manager->release(r.dependency);
    }
    r.job.function(&r.job);
    // The waiter may free the record as soon as it sees this.
    r.done.store(1, std::memory_order_release);
}

void JobManager::wait(u32 batch_id) {
    if (batch_id == JOB_BATCH_NONE) return;
    JobBatch *batch = outstanding(batch_id);
    TW_ASSERT(batch, "Job batch %u is not outstanding", batch_id);
    ring[batch_id & RING_MASK] = nullptr;
    wait_until_done(*batch);
    release(batch);
}

void JobManager::wait_until_done(JobBatch &batch) {
    const bool is_render = pool->on_render_thread();
    JobRecord *records = batch.records();
    for (u32 j = 0; j < batch.job_count; ++j)
        while (records[j].done.load(std::memory_order_acquire) == 0)
            if (!pool->run_one_job(is_render)) os::cpu_pause();
}

void JobManager::release(JobBatch *batch) {
    if (batch->references.fetch_sub(1, std::memory_order_acq_rel) == 1) heap.deallocate(batch);
}

} // namespace tarrowen
