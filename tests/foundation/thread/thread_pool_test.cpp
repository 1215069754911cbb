#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_index.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"
#include "foundation/utility/error_context.h"
#include "locked_test_allocator.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

struct ThreadPoolTest : ::testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    ~ThreadPoolTest() override {
        delete pool;
        // Every worker has unregistered: only the main thread is left.
        EXPECT_EQ(manager.threads.size(), 1u);
    }

    // Spins until `done` holds, yielding after a while; false after 20 s (a lost wake-up never ends).
    template <typename F> static bool eventually(F done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (u32 spins = 0; !done(); ++spins) {
            if (spins < 2000) {
                os::cpu_pause();
                continue;
            }
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        return true;
    }

    test::LockedTestAllocator allocator;
    ThreadManager manager{allocator, "main"};
    ThreadPool *pool = nullptr;
};

void count_up(void *counter) {
    static_cast<std::atomic<u32> *>(counter)->fetch_add(1);
}

// Runs `f` on a thread that the manager knows as its render thread.
template <typename F> void on_render_thread(ThreadManager &m, F f) {
    std::thread t([&] {
        m.set_render_thread_id(os::current_thread_id());
        f();
        m.set_render_thread_id(0);
    });
    t.join();
}

} // namespace

TEST(JobWorkerCount, IsProcessorsLessTwoWithAFloorAndCanOnlyBeLowered) {
    struct Case {
        u32 processors;
        bool has_max;
        i64 max;
        u32 expected;
    } cases[] = {
        {1, false, 0, 1}, {2, false, 0, 1},   {3, false, 0, 1}, {4, false, 0, 2},  {5, false, 0, 3},
        {8, false, 0, 6}, {16, false, 0, 14}, {8, true, 3, 3},  {8, true, 100, 6}, {8, true, 0, 1},
        {8, true, -5, 1}, {4, true, 1, 1},    {2, true, 7, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(job_worker_count(c.processors, c.has_max ? &c.max : nullptr), c.expected)
            << c.processors << " processors, max " << c.max;
}

TEST_F(ThreadPoolTest, WorkersAreNamedByIndex) {
    pool = new ThreadPool(3, manager);
    ASSERT_EQ(pool->worker_count(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_STREQ(manager.thread_name(pool->workers[i]->thread_id), ("wt_" + std::to_string(i)).c_str());
}

TEST_F(ThreadPoolTest, WorkerGivesJobsThreadIndexErrorContextAndAFreshScratchArena) {
    // Each job looks at the worker it runs on; the second job sees the first job's scratch released.
    struct Seen {
        std::atomic<u32> runs{0};
        u32 index = NO_THREAD_INDEX;
        bool arena = false, error_context = false;
        u64 arena_used_before[2] = {1, 1};
    } seen;
    auto look = [](void *argument) {
        Seen &s = *static_cast<Seen *>(argument);
        const u32 n = s.runs.load();
        ArenaAllocator *arena = memory_globals::thread_arena();
        s.arena = arena != nullptr;
        s.index = thread_index();
        s.error_context = error_context::has_thread_error_context();
        if (arena) {
            s.arena_used_before[n] = arena->used_size();
            arena->allocate(100, 4);
        }
        s.runs.fetch_add(1);
    };
    pool = new ThreadPool(1, manager);
    const JobEntry jobs[2] = {{look, &seen, "look"}, {look, &seen, "look"}};
    pool->push_jobs(jobs, 2, JOB_QUEUE_WORKER);
    ASSERT_TRUE(eventually([&] { return seen.runs.load() == 2; }));
    EXPECT_TRUE(seen.arena);
    EXPECT_NE(seen.index, u32(NO_THREAD_INDEX));
    EXPECT_TRUE(seen.error_context);
    EXPECT_EQ(seen.arena_used_before[0], 0u);
    EXPECT_EQ(seen.arena_used_before[1], 0u);
}

TEST_F(ThreadPoolTest, AtMost64Workers) {
    pool = new ThreadPool(70, manager);
    EXPECT_EQ(pool->worker_count(), u32(MAX_WORKER_THREADS));
    EXPECT_STREQ(manager.thread_name(pool->workers[63]->thread_id), "wt_63");
}

// Every push must reach a sleeping worker: the pusher never helps here, so a lost wake-up leaves a job
// in the queue for good.
TEST_F(ThreadPoolTest, SingleJobsPushedOneByOneAreAllRunByWorkers) {
    pool = new ThreadPool(1, manager);
    std::atomic<u32> counter{0};
    const JobEntry job{count_up, &counter, "count_up"};
    for (u32 i = 1; i <= 2000; ++i) {
        // Every other push finds the worker asleep; the others come while it may be about to sleep.
        if (i % 2) {
            ASSERT_TRUE(eventually([&] { return pool->workers[0]->idle.load() == 1; }));
        }
        pool->push_jobs(&job, 1, i % 4 < 2 ? JOB_QUEUE_WORKER : JOB_QUEUE_RENDER);
        ASSERT_TRUE(eventually([&] { return counter.load() == i; })) << "job " << i << " never ran";
    }
}

// The same through a deque of a thread that is no worker, and a worker's own deque: the pusher never
// takes its entries back, so only a worker woken by the push, or stealing, runs them.
TEST_F(ThreadPoolTest, JobsPushedToDequesAreAllRunByOtherThreads) {
    pool = new ThreadPool(2, manager);
    std::atomic<u32> counter{0};
    const JobEntry job{count_up, &counter, "count_up"};
    const u32 deque = pool->caller_deque();
    ASSERT_NE(deque, u32(NO_DEQUE));
    EXPECT_EQ(pool->caller_deque(), deque); // kept
    for (u32 i = 1; i <= 2000; ++i) {
        if (i % 2) {
            ASSERT_TRUE(
                eventually([&] { return pool->workers[0]->idle.load() && pool->workers[1]->idle.load(); }));
        }
        pool->push_to_deque(deque, &job, 1);
        ASSERT_TRUE(eventually([&] { return counter.load() == i; })) << "job " << i << " never ran";
    }

    // A worker that pushes to its deque and then blocks leaves the entries to the other worker.
    struct Push {
        ThreadPool *pool;
        JobEntry job;
        Event done{true, false, "done"};
        std::atomic<bool> left{false};
    } push{pool, job};
    auto push_and_block = [](void *argument) {
        Push &p = *static_cast<Push *>(argument);
        const JobEntry three[3] = {p.job, p.job, p.job};
        p.pool->push_to_deque(p.pool->caller_deque(), three, 3);
        p.done.wait();
        p.left.store(true);
    };
    const JobEntry blocker{push_and_block, &push, "push_and_block"};
    pool->push_jobs(&blocker, 1, JOB_QUEUE_WORKER);
    EXPECT_TRUE(eventually([&] { return counter.load() == 2003; }));
    push.done.set();
    ASSERT_TRUE(eventually([&] { return push.left.load(); }));
}

// Workers look for more work for a short while after the last job, but then must sleep rather than
// burn the processor; a later push still wakes them all.
TEST_F(ThreadPoolTest, WorkersOfAnIdlePoolEndUpAsleepAndWakeForNewJobs) {
    pool = new ThreadPool(4, manager);
    std::atomic<u32> counter{0};
    const JobEntry jobs[8] = {{count_up, &counter, "c"}, {count_up, &counter, "c"}, {count_up, &counter, "c"},
                              {count_up, &counter, "c"}, {count_up, &counter, "c"}, {count_up, &counter, "c"},
                              {count_up, &counter, "c"}, {count_up, &counter, "c"}};
    for (u32 round = 1; round <= 3; ++round) {
        pool->push_jobs(jobs, 8, JOB_QUEUE_WORKER);
        ASSERT_TRUE(eventually([&] { return counter.load() == 8 * round; }));
        for (Worker *w : pool->workers)
            ASSERT_TRUE(eventually([&] { return w->idle.load() == 1; })) << "round " << round;
    }
}

TEST_F(ThreadPoolTest, ConcurrentPushersLoseNoJob) {
    pool = new ThreadPool(3, manager);
    std::atomic<u32> counter{0};
    const u32 pushers = 4, rounds = 500, per_push = 7;
    std::vector<std::thread> threads;
    for (u32 t = 0; t < pushers; ++t)
        threads.emplace_back([&, t] {
            JobEntry jobs[per_push];
            for (JobEntry &j : jobs)
                j = {count_up, &counter, "count_up"};
            for (u32 r = 0; r < rounds; ++r)
                pool->push_jobs(jobs, per_push, (r + t) % 3);
        });
    // The main thread helps as a waiting thread does.
    while (counter.load() < pushers * rounds * per_push)
        if (!pool->run_one_job(false)) std::this_thread::yield();
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter.load(), pushers * rounds * per_push);
}

TEST_F(ThreadPoolTest, RenderThreadTakesOnlyRenderQueueJobsAndOthersTakeThemFirst) {
    pool = new ThreadPool(0, manager); // nobody else takes the jobs
    std::vector<char> ran;
    auto record = [](void *argument) {
        auto *p = static_cast<std::pair<std::vector<char> *, char> *>(argument);
        p->first->push_back(p->second);
    };
    std::pair<std::vector<char> *, char> w{&ran, 'w'}, r{&ran, 'r'};
    const JobEntry worker_job{record, &w, "w"}, render_job{record, &r, "r"};

    pool->push_jobs(&worker_job, 1, JOB_QUEUE_WORKER);
    on_render_thread(manager, [&] {
        EXPECT_FALSE(pool->run_one_job(true));
        // The caller's queue on the render thread is the render queue.
        pool->push_jobs(&render_job, 1, JOB_QUEUE_CALLER);
        EXPECT_TRUE(pool->run_one_job(true));
        EXPECT_FALSE(pool->run_one_job(true));
    });
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "r");
    EXPECT_EQ(pool->worker_queue.count.load(), 1u);

    // Elsewhere the caller's queue is the worker queue, and the render queue is served first.
    pool->push_jobs(&worker_job, 1, JOB_QUEUE_CALLER);
    pool->push_jobs(&render_job, 1, JOB_QUEUE_RENDER);
    while (pool->run_one_job(false)) {
    }
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "rrww");
}

// help_until and wait_for_flag (which pauses when nothing is queued) run the caller's way through
// the queue up to the job that sets the flag.
TEST_F(ThreadPoolTest, HelpUntilAndWaitForFlagRunJobsUntilTheFlagIsSet) {
    pool = new ThreadPool(0, manager);
    for (void (ThreadPool::*wait)(const u32 *) : {&ThreadPool::help_until, &ThreadPool::wait_for_flag}) {
        struct Flag {
            std::atomic<u32> counter{0};
            u32 done = 0;
        } f;
        auto set_flag = [](void *argument) {
            __atomic_store_n(&static_cast<Flag *>(argument)->done, 1, __ATOMIC_RELEASE);
        };
        const JobEntry jobs[3] = {
            {count_up, &f.counter, "a"}, {set_flag, &f, "flag"}, {count_up, &f.counter, "b"}};
        pool->push_jobs(jobs, 3, JOB_QUEUE_WORKER);
        (pool->*wait)(&f.done);
        EXPECT_EQ(f.counter.load(), 1u); // the job behind the flag's was left queued
        EXPECT_TRUE(pool->run_one_job(false));
        EXPECT_FALSE(pool->run_one_job(false));
        // With nothing queued the flag comes from another thread.
        u32 other = 0;
        std::thread setter([&] { __atomic_store_n(&other, 1, __ATOMIC_RELEASE); });
        (pool->*wait)(&other);
        setter.join();
    }
}

TEST_F(ThreadPoolTest, ShutdownLeavesQueuedJobsUnrun) {
    pool = new ThreadPool(1, manager);
    struct Gate {
        Event started{true, false, "started"}, open{true, false, "open"};
    } gate;
    auto block = [](void *argument) {
        Gate &g = *static_cast<Gate *>(argument);
        g.started.set();
        g.open.wait();
    };
    std::atomic<u32> counter{0};
    const JobEntry first{block, &gate, "block"};
    pool->push_jobs(&first, 1, JOB_QUEUE_WORKER);
    gate.started.wait();
    const JobEntry later[3] = {
        {count_up, &counter, "c"}, {count_up, &counter, "c"}, {count_up, &counter, "c"}};
    pool->push_jobs(later, 3, JOB_QUEUE_WORKER);

    std::thread stopper([&] { pool->shutdown(); });
    ASSERT_TRUE(eventually([&] { return pool->workers[0]->stop.load() == 1; }));
    gate.open.set();
    stopper.join();
    EXPECT_EQ(counter.load(), 0u);
    EXPECT_EQ(pool->worker_count(), 0u);
}

// Only the newest entries, and only while they are the given one: older work stays queued in order.
TEST_F(ThreadPoolTest, WithdrawTakesBackOnlyTheNewestMatchingEntries) {
    pool = new ThreadPool(0, manager);
    std::atomic<u32> a{0}, b{0};
    const JobEntry ja{count_up, &a, "a"}, jb{count_up, &b, "b"};
    const JobEntry queued[5] = {ja, jb, ja, ja, ja};
    pool->push_jobs(queued, 5, JOB_QUEUE_WORKER);
    EXPECT_EQ(pool->withdraw_jobs(ja, 2, JOB_QUEUE_WORKER), 2u);
    EXPECT_EQ(pool->withdraw_jobs(ja, 5, JOB_QUEUE_RENDER), 0u); // not in that queue
    EXPECT_EQ(pool->withdraw_jobs(ja, 5, JOB_QUEUE_WORKER), 1u);
    EXPECT_EQ(pool->withdraw_jobs(ja, 5, JOB_QUEUE_WORKER), 0u); // b is newest now
    while (pool->run_one_job(false)) {
    }
    EXPECT_EQ(a.load(), 1u);
    EXPECT_EQ(b.load(), 1u);
}
