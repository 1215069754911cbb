#include "foundation/thread/thread_pool.h"

#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_index.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_context.h"

#include <cstdio>

namespace tarrowen {

enum : u32 {
    STOP_PASSES = 3,
    STOP_WAIT_MS = 1000,
    IDLE_SPINS = 2000,
    IDLE_LOOK_FIRST = 16,
    IDLE_LOOK_MOST = 512
};

static std::atomic<u64> next_pool_serial{1};
static const u32 WORKER_DEQUE = 0xFFFFFFFF; // a deque's owner: not a thread id

// The deques this thread holds: as a worker of one pool, and as another thread of one pool (the
// last it pushed to). Pools are told apart by serial, as a pool may be made where an old one was.
struct DequeBinding {
    u64 worker_pool = 0;
    u32 worker_deque = NO_DEQUE;
    u64 other_pool = 0;
    u32 other_deque = NO_DEQUE;
};
static thread_local DequeBinding binding;

ThreadPool::ThreadPool(u32 worker_count, ThreadManager &thread_manager_)
    : heap("thread_pool_heap", memory_globals::page_allocator(), 1, 0x40000000, 0),
      allocator("thread_pool", heap), thread_manager(&thread_manager_), workers(allocator), deques(allocator),
      serial(next_pool_serial.fetch_add(1, std::memory_order_relaxed)), worker_queue(allocator),
      render_queue(allocator), sleepers(0), spinners(0) {
    if (worker_count > MAX_WORKER_THREADS) worker_count = MAX_WORKER_THREADS;
    workers.reserve(worker_count);
    deques.reserve(worker_count + OTHER_THREAD_DEQUES);
    for (u32 i = 0; i < worker_count + OTHER_THREAD_DEQUES; ++i) {
        deques.push_back(make_new<WorkDeque>(allocator));
        // The workers' own are never claimed by another thread, even once the workers have stopped.
        if (i < worker_count) deques[i]->owner.store(WORKER_DEQUE, std::memory_order_relaxed);
    }
    char names[MAX_WORKER_THREADS][32];
    const char *name_of[MAX_WORKER_THREADS];
    void *worker_of[MAX_WORKER_THREADS];
    u32 ids[MAX_WORKER_THREADS];
    for (u32 i = 0; i < worker_count; ++i) {
        Worker *w = make_new<Worker>(allocator, *this, allocator);
        w->index = i;
        workers.push_back(w);
        snprintf(names[i], sizeof names[i], "wt_%u", i);
        name_of[i] = names[i];
        worker_of[i] = w;
    }
    // All at once: starting them one by one would wait for each to be scheduled in turn.
    thread_manager->start_threads(worker_count, name_of, worker_entry, worker_of, 0, NO_AFFINITY, ids);
    for (u32 i = 0; i < worker_count; ++i)
        workers[i]->thread_id = ids[i];
}

ThreadPool::~ThreadPool() {
    shutdown();
    for (WorkDeque *d : deques)
        make_delete(allocator, d);
}

void ThreadPool::worker_entry(void *user_data) {
    Worker &w = *static_cast<Worker *>(user_data);
    w.pool->run_worker(w);
}

// A worker's scratch arena while the worker runs no job; null on every other thread and inside jobs.
static thread_local ArenaAllocator *idle_scratch = nullptr;

ArenaAllocator *ThreadPool::begin_job() {
    ArenaAllocator *scratch = idle_scratch;
    idle_scratch = nullptr;
    return scratch;
}

void ThreadPool::end_job(ArenaAllocator *scratch) {
    if (!scratch) return;
    // Jobs may take scratch memory without giving it back.
    scratch->reset();
    idle_scratch = scratch;
}

void ThreadPool::run_worker(Worker &w) {
    take_thread_index();
    binding.worker_pool = serial;
    binding.worker_deque = w.index;
    error_context::make_thread_error_context(*w.allocator);
    memory_globals::create_thread_arena();
    idle_scratch = memory_globals::thread_arena();
    w.look_every = IDLE_LOOK_FIRST;
    while (!w.stop.load(std::memory_order_acquire)) {
        JobEntry job;
        if (take_job(job, false)) {
            w.look_every = IDLE_LOOK_FIRST;
            // A pusher wakes only a few sleepers; each worker that finds more work queued passes the
            // wake-up on, so a burst reaches every worker without making the pusher wake them all.
            if (sleepers.load(std::memory_order_relaxed) != 0 &&
                spinners.load(std::memory_order_relaxed) == 0 && any_queued(std::memory_order_relaxed))
                wake_workers(1);
            ArenaAllocator *scratch = begin_job();
            job.function(job.argument);
            end_job(scratch);
            continue;
        }
        // Jobs tend to come in bursts: look again for a while before going to sleep, which would
        // cost the next pusher a wake-up.
        if (spin_for_jobs(w)) continue;
        // Announce the sleep before the last look at the queues; a pusher looks at `sleepers` and
        // `idle` only after its push. All these accesses are sequentially consistent, so one side
        // sees the other.
        w.idle.store(1, std::memory_order_seq_cst);
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (!any_queued(std::memory_order_seq_cst) && !w.stop.load(std::memory_order_acquire)) w.wake.wait();
        sleepers.fetch_sub(1, std::memory_order_relaxed);
        w.idle.store(0, std::memory_order_relaxed);
    }
    idle_scratch = nullptr;
    error_context::shutdown_thread(*w.allocator);
    memory_globals::destroy_thread_arena();
}

// Looks farther apart each time leave the queues' and deques' cache lines to the threads pushing
// and taking. The pace is kept until the worker gets a job: a thread that pushes and then runs its
// own jobs at once would otherwise have the worker reading, and stealing from, its deque at every
// push.
bool ThreadPool::spin_for_jobs(Worker &w) {
    spinners.fetch_add(1, std::memory_order_relaxed);
    bool found = false;
    for (u32 i = 0; i < IDLE_SPINS && !found; i += w.look_every) {
        for (u32 k = 0; k < w.look_every; ++k)
            os::cpu_pause();
        found = any_queued(std::memory_order_relaxed) || w.stop.load(std::memory_order_relaxed);
        if (w.look_every < IDLE_LOOK_MOST) w.look_every *= 2;
    }
    // Before a sleeper's last look at the queues: a pusher that counted this worker as spinning and
    // woke nobody has its push seen by that look.
    spinners.fetch_sub(1, std::memory_order_seq_cst);
    return found;
}

bool ThreadPool::on_render_thread() const {
    // Thread ids are never 0, so this is false until a render thread has registered.
    return os::current_thread_id() == thread_manager->render_thread_id.load(std::memory_order_acquire);
}

JobQueue &ThreadPool::queue_of(u32 selector) {
    const bool render = selector == JOB_QUEUE_RENDER || (selector == JOB_QUEUE_CALLER && on_render_thread());
    return render ? render_queue : worker_queue;
}

u32 ThreadPool::withdraw_jobs(const JobEntry &entry, u32 count, u32 queue) {
    JobQueue &q = queue_of(queue);
    if (q.looks_empty() || !q.acquire_unless_emptied()) return 0;
    const u32 dropped = q.drop_newest(entry, count);
    q.release();
    return dropped;
}

void ThreadPool::push_jobs(const JobEntry *entries, u32 count, u32 queue) {
    JobQueue &q = queue_of(queue);
    q.acquire();
    q.push(entries, count);
    q.release();
    // A spinning worker will find the jobs; else one sleeper is woken, and each worker that finds
    // more queued passes the wake-up on. The pusher need not pay for every wake-up itself.
    if (spinners.load(std::memory_order_seq_cst) == 0) wake_workers(1);
}

void ThreadPool::wake_workers(u32 count) {
    if (sleepers.load(std::memory_order_seq_cst) == 0) return;
    for (u32 i = 0; i < workers.size() && count > 0; ++i) {
        Worker &w = *workers[i];
        // Taking the flag keeps two pushers from spending their wake-ups on the same worker.
        if (!w.idle.load(std::memory_order_seq_cst) || !w.idle.exchange(0, std::memory_order_seq_cst))
            continue;
        w.wake.set();
        --count;
    }
}

bool ThreadPool::any_queued(std::memory_order order) const {
    if (!render_queue.looks_empty(order) || !worker_queue.looks_empty(order)) return true;
    for (const WorkDeque *d : deques)
        if (!d->looks_empty(order)) return true;
    return false;
}

u32 ThreadPool::bound_deque() const {
    if (binding.worker_pool == serial) return binding.worker_deque;
    return binding.other_pool == serial ? binding.other_deque : NO_DEQUE;
}

u32 ThreadPool::caller_deque() {
    if (binding.worker_pool == serial) return binding.worker_deque;
    if (binding.other_pool == serial) return binding.other_deque;
    // Taken for good: a thread that has ended leaves its deque to the thieves. When none is left, the
    // thread goes on pushing to the worker queue without asking again.
    u32 claimed = NO_DEQUE;
    const u32 thread = os::current_thread_id();
    for (u32 i = 0; i < deques.size() && claimed == NO_DEQUE; ++i) {
        u32 expected = 0;
        if (deques[i]->owner.load(std::memory_order_relaxed) == 0 &&
            deques[i]->owner.compare_exchange_strong(expected, thread, std::memory_order_relaxed))
            claimed = i;
    }
    binding.other_pool = serial;
    binding.other_deque = claimed;
    return claimed;
}

void ThreadPool::push_to_deque(u32 deque, const JobEntry *entries, u32 count) {
    if (deque == NO_DEQUE || !deques[deque]->push(entries, count)) {
        push_jobs(entries, count, JOB_QUEUE_WORKER);
        return;
    }
    if (spinners.load(std::memory_order_seq_cst) == 0) wake_workers(1);
}

u32 ThreadPool::withdraw_from_deque(const JobEntry &entry, u32 count, u32 deque) {
    if (deque == NO_DEQUE || bound_deque() != deque) return 0;
    return deques[deque]->drop_newest(entry, count);
}

bool ThreadPool::steal_job(JobEntry &job, u32 own) {
    // Starting beside the thief's own deque spreads the thieves over the deques.
    const u32 n = deques.size();
    const u32 first = own == NO_DEQUE ? 0 : own + 1;
    for (u32 k = 0; k < n; ++k) {
        const u32 i = (first + k) % n;
        if (i != own && !deques[i]->looks_empty() && deques[i]->steal(job)) return true;
    }
    return false;
}

bool ThreadPool::take_job(JobEntry &job, bool is_render) {
    if (render_queue.take(job)) return true;
    if (is_render) return false;
    const u32 own = bound_deque();
    return (own != NO_DEQUE && deques[own]->pop(job)) || worker_queue.take(job) || steal_job(job, own);
}

bool ThreadPool::run_one_job(bool is_render) {
    JobEntry job;
    if (!take_job(job, is_render)) return false;
    job.function(job.argument);
    return true;
}

void ThreadPool::help_until(const u32 *flag) {
    const bool is_render = on_render_thread();
    while (__atomic_load_n(flag, __ATOMIC_ACQUIRE) == 0)
        run_one_job(is_render);
}

void ThreadPool::wait_for_flag(const u32 *flag) {
    const bool is_render = on_render_thread();
    while (__atomic_load_n(flag, __ATOMIC_ACQUIRE) == 0)
        if (!run_one_job(is_render)) os::cpu_pause();
}

void ThreadPool::shutdown() {
    const u32 n = workers.size();
    for (Worker *w : workers)
        w->stop.store(1, std::memory_order_release);
    // A worker that has unregistered has left its loop and touches its Worker no more.
    bool ended[MAX_WORKER_THREADS] = {};
    for (u32 pass = 0; pass < STOP_PASSES; ++pass) {
        for (u32 i = 0; i < n; ++i) {
            if (ended[i]) continue;
            os::ThreadHandle thread = thread_manager->thread_handle(workers[i]->thread_id);
            if (thread == os::INVALID_THREAD_HANDLE) {
                ended[i] = true;
                continue;
            }
            workers[i]->wake.set();
            ended[i] = os::wait_for_thread(thread, STOP_WAIT_MS) == os::WAIT_SIGNALED;
            os::close_thread_handle(thread);
        }
    }
    for (u32 i = 0; i < n; ++i) {
        if (ended[i]) continue;
        os::ThreadHandle thread = thread_manager->thread_handle(workers[i]->thread_id);
        if (thread == os::INVALID_THREAD_HANDLE) continue;
        // Where a thread cannot be ended from outside, its Worker must outlive it: wait for the job
        // it is stuck in.
        if (!os::terminate_thread(thread)) os::wait_for_thread(thread, os::WAIT_INFINITE);
        os::close_thread_handle(thread);
    }
    for (Worker *w : workers)
        make_delete(allocator, w);
    workers.clear();
}

u32 job_worker_count(u32 processor_count, const i64 *max_worker_threads) {
    const u32 floor = processor_count >= 4 ? 2 : 1;
    u32 count = processor_count > floor + 2 ? processor_count - 2 : floor;
    if (max_worker_threads && *max_worker_threads < i64(count))
        count = *max_worker_threads < 1 ? 1 : u32(*max_worker_threads);
    return count;
}

} // namespace tarrowen
