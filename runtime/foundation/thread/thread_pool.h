#pragma once

#include "foundation/memory/child_allocator.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/thread/event.h"
#include "foundation/thread/job_queue.h"
#include "foundation/thread/work_deque.h"

namespace tarrowen {

class ArenaAllocator;
class ThreadManager;
class ThreadPool;

// Which queue `push_jobs` fills.
enum JobQueueSelector : u32 {
    JOB_QUEUE_WORKER = 0, // run by every thread but the render thread
    JOB_QUEUE_RENDER = 1, // run by every thread, the render thread included, before worker-queue jobs
    JOB_QUEUE_CALLER = 2, // the render queue on the render thread, else the worker queue
};

enum : u32 {
    MAX_WORKER_THREADS = 64,
    OTHER_THREAD_DEQUES = 8, // deques for threads other than the workers, taken by the first ones to ask
    NO_DEQUE = 0xFFFFFFFF,
};

struct Worker {
    Worker(ThreadPool &pool, Allocator &allocator)
        : allocator(&allocator), thread_id(0), pool(&pool), look_every(0), wake(false, false, nullptr),
          idle(0), stop(0) {}

    Allocator *allocator; // the pool's; gives the thread its error-context stack
    u32 thread_id;
    u32 index; // in the pool's workers and deques
    ThreadPool *pool;
    u32 look_every;       // pauses between two looks at the queues while spinning
    Event wake;           // auto-reset: a set made while the worker is still busy is kept for its next wait
    std::atomic<u8> idle; // 1 while the worker is about to sleep or sleeps on `wake`
    std::atomic<u8> stop;
};

// The job worker threads ("wt_0", "wt_1" ...) and their two queues. Workers run jobs, render queue
// first, and sleep only when both queues and every deque (below) are empty. Threads that wait for
// jobs help instead of sleeping: they run queued jobs themselves.
//
// Beside the two queues, each worker and a few other threads have a work-stealing deque for the
// worker-queue jobs they push themselves (`push_to_deque`): the pusher takes its newest back first,
// without a lock, and idle threads steal the oldest. Every thread but the render thread looks in
// them after the queues.
class ThreadPool {
public:
    // Starts `worker_count` workers (at most MAX_WORKER_THREADS) through the thread manager.
    ThreadPool(u32 worker_count, ThreadManager &thread_manager);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    // Appends the entries, in order, to the chosen queue (JobQueueSelector). Unless a worker is still
    // looking for jobs, one sleeping worker is woken; a worker that takes a job while more are queued
    // wakes the next, so the wake-ups spread over the workers instead of falling on the pusher.
    void push_jobs(const JobEntry *entries, u32 count, u32 queue);
    // Runs one queued job on the calling thread: from the render queue only when `is_render`, else
    // from the render queue and then the worker queue. False when none was queued.
    bool run_one_job(bool is_render);
    // Runs queued jobs until the u32 at `flag` (set by another thread) is not 0.
    void help_until(const u32 *flag);
    // The same, pausing the processor whenever no job is queued.
    void wait_for_flag(const u32 *flag);
    // Takes back up to `count` entries equal to `entry` from the end of the queue they were pushed
    // to, while they are the last entries there; returns how many it took. For a pusher that has done
    // the work itself and would otherwise leave the entries for a worker to find nothing to do.
    u32 withdraw_jobs(const JobEntry &entry, u32 count, u32 queue);

    // The calling thread's deque, given it on its first call unless all are taken: NO_DEQUE then.
    u32 caller_deque();
    // Appends worker-queue entries, in order, to `deque` (from `caller_deque`, on the same thread);
    // to the worker queue when that is NO_DEQUE or the deque has no room. Wakes a worker as
    // `push_jobs` does.
    void push_to_deque(u32 deque, const JobEntry *entries, u32 count);
    // As `withdraw_jobs`, for entries pushed to `deque`; only its own thread takes any back.
    u32 withdraw_from_deque(const JobEntry &entry, u32 count, u32 deque);

    u32 worker_count() const { return workers.size(); }
    // Whether the calling thread is the thread manager's render thread.
    bool on_render_thread() const;

    // Stops and joins the workers; jobs still queued are not run. The destructor does it too.
    void shutdown();

    // Around each job of an entry that runs several: on a worker outside any other job, the scratch
    // arena is reset after the job, as after a whole entry. Returns what `end_job` needs.
    static ArenaAllocator *begin_job();
    static void end_job(ArenaAllocator *scratch);

    HeapAllocator heap;       // "thread_pool_heap"
    ChildAllocator allocator; // "thread_pool": workers, queue slots, worker array
    ThreadManager *thread_manager;
    Array<Worker *> workers; // creation order
    // The workers' deques in their order, then OTHER_THREAD_DEQUES more.
    Array<WorkDeque *> deques;
    u64 serial; // tells this pool from one made later at the same address
    JobQueue worker_queue;
    JobQueue render_queue;
    // Workers that have set `idle`: pushers look at the workers only when it is not 0.
    alignas(64) std::atomic<u32> sleepers;
    // Workers looking at the queues for a while before they sleep: a pusher wakes nobody while one is.
    std::atomic<u32> spinners;

private:
    static void worker_entry(void *user_data);
    void run_worker(Worker &w);
    bool spin_for_jobs(Worker &w);
    bool take_job(JobEntry &job, bool is_render);
    bool steal_job(JobEntry &job, u32 own);
    bool any_queued(std::memory_order order) const;
    u32 bound_deque() const;
    JobQueue &queue_of(u32 selector);
    void wake_workers(u32 count);
};

// The number of job workers for `processor_count` logical processors: processors - 2, but at least 2
// from four processors on and at least 1 below. A `max_worker_threads` setting (null when the setting
// is not an integer) can only lower it, never below 1.
u32 job_worker_count(u32 processor_count, const i64 *max_worker_threads);

} // namespace tarrowen
