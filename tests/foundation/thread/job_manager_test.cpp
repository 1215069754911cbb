#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "locked_test_allocator.h"
#include "support/crash_capture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

struct JobManagerTest : ::testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    JobManagerTest() { memory_globals::create_thread_arena(); }
    ~JobManagerTest() override {
        delete jobs;
        delete pool;
        memory_globals::destroy_thread_arena();
    }
    void start(u32 workers) {
        pool = new ThreadPool(workers, manager);
        jobs = new JobManager(*pool);
    }

    test::LockedTestAllocator allocator;
    ThreadManager manager{allocator, "main"};
    ThreadPool *pool = nullptr;
    JobManager *jobs = nullptr;
};

template <typename T> T &user(JobKernel *job) {
    return *reinterpret_cast<T *>(job->user_data);
}

// What each job of a batch was given, by job index.
struct Seen {
    struct Job {
        u32 first = ~0u, count = 0;
        void *stream = nullptr;
        u32 thread = 0;
    } jobs[64];
    std::atomic<u32> calls{0};

    static void kernel(JobKernel *job) {
        Seen &s = user<Seen>(job);
        s.jobs[job->job_index] = {job->first_item, job->item_count, job->streams[0].pointer,
                                  os::current_thread_id()};
        s.calls.fetch_add(1);
    }
};

JobKernel kernel_of(JobKernelFunction f, void *user_data, u32 items) {
    JobKernel k;
    k.function = f;
    k.user_data = reinterpret_cast<u64>(user_data);
    k.item_count = items;
    k.name = "test_kernel";
    return k;
}

} // namespace

TEST_F(JobManagerTest, SplitsItemsIntoEqualJobsAndTheLastTakesTheRest) {
    start(2);
    struct Case {
        u32 items;
        JobSplit split;
        std::vector<u32> counts;
    } cases[] = {
        {10, {4, 1, 4}, {4, 4, 2}},
        {1000, {0, 255, 1}, {255, 255, 255, 235}},
        {7, {0, 1, 1}, {1, 1, 1, 1, 1, 1, 1}},
        {5, {2, 0, 1}, {3, 2}},
        {10, {0, 100, 1}, {10}},
        {100, {8, 5, 8}, {16, 16, 16, 16, 16, 16, 4}},
        {64, {0, 1, 1}, std::vector<u32>(64, 1)}, // enough jobs for threads to claim several at once
    };
    for (const Case &c : cases) {
        Seen seen;
        const u32 id =
            jobs->run_kernel(kernel_of(Seen::kernel, &seen, c.items), c.split, true, JOB_QUEUE_WORKER);
        ASSERT_NE(id, u32(JOB_BATCH_NONE));
        jobs->wait(id);
        ASSERT_EQ(seen.calls.load(), c.counts.size()) << c.items << " items";
        u32 first = 0;
        for (u32 j = 0; j < c.counts.size(); ++j) {
            EXPECT_EQ(seen.jobs[j].first, first) << c.items << " items, job " << j;
            EXPECT_EQ(seen.jobs[j].count, c.counts[j]) << c.items << " items, job " << j;
            first += c.counts[j];
        }
    }
}

TEST_F(JobManagerTest, NoItemsRunNothingAndOneJobRunsOnTheCallerUnlessForced) {
    start(2);
    Seen seen;
    JobKernel k = kernel_of(Seen::kernel, &seen, 0);
    EXPECT_EQ(jobs->run_kernel(k, {4, 1, 1}), u32(JOB_BATCH_NONE));
    EXPECT_EQ(seen.calls.load(), 0u);
    jobs->wait(JOB_BATCH_NONE);

    // Inline, the kernel gets the caller's descriptor as it is.
    int data[4];
    k.item_count = 3;
    k.first_item = 7;
    k.stream_count = 1;
    k.streams[0] = {data, 4, 0, JOB_STREAM_PER_ITEM, 0};
    k.dependency = 12345; // not consulted inline
    EXPECT_EQ(jobs->run_kernel(k, {0, 8, 1}), u32(JOB_BATCH_NONE));
    ASSERT_EQ(seen.calls.load(), 1u);
    EXPECT_EQ(seen.jobs[0].first, 7u);
    EXPECT_EQ(seen.jobs[0].count, 3u);
    EXPECT_EQ(seen.jobs[0].stream, data);
    EXPECT_EQ(seen.jobs[0].thread, os::current_thread_id());

    k.first_item = 0;
    k.dependency = JOB_BATCH_NONE;
    const u32 id = jobs->run_kernel(k, {0, 8, 1}, true, JOB_QUEUE_WORKER);
    ASSERT_NE(id, u32(JOB_BATCH_NONE));
    jobs->wait(id);
    EXPECT_EQ(seen.calls.load(), 2u);
}

TEST_F(JobManagerTest, StreamsAdvanceByFirstItemOrByJobIndex) {
    start(3);
    struct Out {
        u32 items[1000] = {};
        struct PerJob {
            u32 job_index, count;
        } per_job[16] = {};
        std::atomic<u32> shared{0};
    } out;
    JobKernel k = kernel_of(
        [](JobKernel *job) {
            u32 *items = static_cast<u32 *>(job->streams[0].pointer);
            for (u32 i = 0; i < job->item_count; ++i)
                items[i] += job->first_item + i + 1;
            auto *mine = static_cast<Out::PerJob *>(job->streams[1].pointer);
            *mine = {job->job_index, job->item_count};
            static_cast<std::atomic<u32> *>(job->streams[2].pointer)->fetch_add(job->item_count);
        },
        nullptr, 1000);
    k.stream_count = 3;
    k.streams[0] = {out.items, sizeof(u32), 0, JOB_STREAM_PER_ITEM, 0};
    k.streams[1] = {out.per_job, sizeof(out.per_job[0]), 0, JOB_STREAM_PER_JOB, 0};
    k.streams[2] = {&out.shared, 0, 0, JOB_STREAM_PER_ITEM, 0}; // stride 0: one value for all
    jobs->wait(jobs->run_kernel(k, {0, 64, 1}));

    for (u32 i = 0; i < 1000; ++i)
        ASSERT_EQ(out.items[i], i + 1) << "item " << i;
    for (u32 j = 0; j < 16; ++j) {
        EXPECT_EQ(out.per_job[j].job_index, j);
        EXPECT_EQ(out.per_job[j].count, j < 15 ? 64u : 40u);
    }
    EXPECT_EQ(out.shared.load(), 1000u);
}

TEST_F(JobManagerTest, ManyBatchesFromManyJobsAreWaitedInAnyOrder) {
    start(3);
    // Each job of the outer kernel starts and waits for batches of its own, on whichever thread runs it.
    struct Sums {
        std::atomic<u64> items[8];
        JobManager *jobs;
    } sums{{}, jobs};
    JobKernel outer = kernel_of(
        [](JobKernel *job) {
            Sums &s = user<Sums>(job);
            JobKernel inner = kernel_of(
                [](JobKernel *j) {
                    static_cast<std::atomic<u64> *>(j->streams[0].pointer)->fetch_add(j->item_count);
                },
                nullptr, 0);
            inner.stream_count = 1;
            inner.streams[0] = {&s.items[job->job_index], 0, 0, JOB_STREAM_PER_ITEM, 0};
            u32 ids[20];
            for (u32 b = 0; b < 20; ++b) {
                inner.item_count = 100 + b;
                ids[b] = s.jobs->run_kernel(inner, {4, 1, 1}, true, JOB_QUEUE_WORKER);
            }
            for (u32 b = 20; b-- > 0;)
                s.jobs->wait(ids[b]);
        },
        &sums, 8);
    jobs->wait(jobs->run_kernel(outer, {0, 1, 1}));
    for (const auto &n : sums.items)
        EXPECT_EQ(n.load(), 20u * 100 + 190);
}

// Jobs that share a dependency each wait for it; it is freed once, by whoever is last with it.
TEST_F(JobManagerTest, DependencySharedByJobsIsHonouredAndReleasedOnce) {
    for (const u32 workers : {0u, 2u}) {
        for (const bool wait_dependent_first : {true, false}) {
            start(workers);
            struct State {
                std::atomic<u32> done_items{0};
                std::atomic<u32> early{0}, dependents{0};
            } state;
            JobKernel first = kernel_of(
                [](JobKernel *job) {
                    for (u32 spin = 0; spin < 2000; ++spin)
                        os::cpu_pause();
                    user<State>(job).done_items.fetch_add(job->item_count);
                },
                &state, 8);
            const u32 a = jobs->run_kernel(first, {4, 1, 1}, true, JOB_QUEUE_WORKER);
            // The dependents go to the queue that is served first.
            JobKernel second = kernel_of(
                [](JobKernel *job) {
                    State &s = user<State>(job);
                    if (s.done_items.load() != 8) s.early.fetch_add(1);
                    s.dependents.fetch_add(1);
                },
                &state, 4);
            second.dependency = a;
            const u32 b = jobs->run_kernel(second, {4, 1, 1}, true, JOB_QUEUE_RENDER);
            if (wait_dependent_first) {
                jobs->wait(b);
                jobs->wait(a);
            } else {
                jobs->wait(a);
                jobs->wait(b);
            }
            EXPECT_EQ(state.dependents.load(), 4u);
            EXPECT_EQ(state.early.load(), 0u) << workers << " workers";

            // A dependency already waited for is done: the jobs run without it.
            const u32 c = jobs->run_kernel(second, {4, 1, 1}, true, JOB_QUEUE_WORKER);
            jobs->wait(c);
            EXPECT_EQ(state.dependents.load(), 8u);
            delete jobs;
            delete pool;
            jobs = nullptr;
            pool = nullptr;
        }
    }
}

TEST_F(JobManagerTest, DestructionWaitsForBatchesNotWaitedFor) {
    start(0);
    Seen seen;
    jobs->run_kernel(kernel_of(Seen::kernel, &seen, 6), {3, 1, 1}, true, JOB_QUEUE_WORKER);
    EXPECT_EQ(seen.calls.load(), 0u);
    delete jobs;
    jobs = nullptr;
    EXPECT_EQ(seen.calls.load(), 3u);
}

// A ring of 1024 slots: one more outstanding batch would overwrite one still to be waited for.
TEST_F(JobManagerTest, MoreThan1024OutstandingBatchesIsFatal) {
    start(0);
    Seen seen;
    const JobKernel k = kernel_of(Seen::kernel, &seen, 1);
    std::vector<u32> ids;
    for (u32 i = 0; i < JobManager::JOB_MAX_OUTSTANDING_BATCHES; ++i)
        ids.push_back(jobs->run_kernel(k, {1, 1, 1}, true, JOB_QUEUE_WORKER));
    {
        test::CrashCapture capture;
        capture.exit_code_of([&] { jobs->run_kernel(k, {1, 1, 1}, true, JOB_QUEUE_WORKER); });
        capture.exit_code_of([&] { jobs->wait(ids[0] + 5000); });
        ASSERT_EQ(capture.reports.size(), 2u);
        EXPECT_EQ(capture.reports[0].message, "More than 1024 job batches are outstanding");
        EXPECT_NE(capture.reports[1].message.find("not outstanding"), std::string::npos);
    }
    for (u32 id : ids)
        jobs->wait(id);
    EXPECT_EQ(seen.calls.load(), 1024u);
}

namespace {

// One batch of a chain: its jobs check that the batch before it is done, and count their runs.
struct Link {
    const Link *previous = nullptr;
    u32 jobs = 0;
    std::atomic<u32> done{0};
    std::atomic<u32> runs[8] = {};
    std::atomic<u32> *early = nullptr;

    static void kernel(JobKernel *job) {
        Link &l = user<Link>(job);
        if (l.previous && l.previous->done.load() != l.previous->jobs) l.early->fetch_add(1);
        for (u32 spin = 0; spin < (job->job_index * 37) % 200; ++spin)
            os::cpu_pause();
        l.runs[job->job_index].fetch_add(1);
        l.done.fetch_add(1);
    }
};

} // namespace

// Chains of up to eight dependent batches, from two pairs of threads: one of each pair starts a chain
// and hands its first batch to the other to wait for while it starts the rest, so dependencies are
// looked up while their waiter may be freeing them. A job that blocked on its dependency could hang
// the pool here; a batch run before its dependency shows up as `early`.
TEST_F(JobManagerTest, ChainsOfDependentBatchesWaitedFromSeveralThreadsRunEveryJobOnce) {
    start(3);
    const u32 rounds = 1500, pairs = 2;
    std::atomic<u32> early{0}, wrong_runs{0}, finished{0};
    // A batch keeps its ring slot until waited for, so the pairs keep within a few rounds of each
    // other: a pair held up for long would otherwise see its slot wanted by the other pair's ids.
    std::atomic<u32> progress[pairs] = {};
    std::vector<std::thread> threads;
    for (u32 p = 0; p < pairs; ++p) {
        auto handoff = std::make_shared<std::atomic<u32>>(0);
        threads.emplace_back([&, handoff, p] {
            Link links[8];
            for (u32 round = 0; round < rounds; ++round) {
                while (progress[(p + 1) % pairs].load() + 16 < round)
                    std::this_thread::yield();
                const u32 length = 1 + (round + p) % 8;
                u32 ids[8];
                for (u32 i = 0; i < length; ++i) {
                    Link &l = links[i];
                    l.previous = i ? &links[i - 1] : nullptr;
                    l.jobs = 1 + (round * 7 + i) % 8;
                    l.done = 0;
                    for (auto &r : l.runs)
                        r = 0;
                    l.early = &early;
                    JobKernel k = kernel_of(Link::kernel, &l, l.jobs);
                    k.dependency = i ? ids[i - 1] : JOB_BATCH_NONE;
                    ids[i] = jobs->run_kernel(k, {0, 1, 1}, true, (round + i) % 3);
                    if (i == 0) handoff->store(ids[0]);
                }
                // The rest last to first or first to last: a waiter may wait for a parked batch.
                for (u32 n = 1; n < length; ++n)
                    jobs->wait(ids[round % 2 ? n : length - n]);
                while (handoff->load() != 0)
                    std::this_thread::yield();
                for (u32 i = 0; i < length; ++i)
                    for (u32 j = 0; j < 8; ++j)
                        if (links[i].runs[j].load() != (j < links[i].jobs ? 1u : 0u)) wrong_runs.fetch_add(1);
                progress[p].store(round + 1);
            }
            finished.fetch_add(1);
        });
        threads.emplace_back([&, handoff] {
            for (u32 round = 0; round < rounds; ++round) {
                u32 id;
                while ((id = handoff->load()) == 0)
                    std::this_thread::yield();
                jobs->wait(id);
                handoff->store(0);
            }
            finished.fetch_add(1);
        });
    }
    // A hang would never end the test: give up loudly instead.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (finished.load() != 2 * pairs) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the job system hung";
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(early.load(), 0u);
    EXPECT_EQ(wrong_runs.load(), 0u);
}

namespace {

// Outer jobs each fork and join slow inner batches; "late" jobs, queued after them, each wait for a
// batch that depends on the outer batch. An outer job that picked up a late job while it waited
// would sit below a wait that needs the outer batch done: the thread could never finish either.
struct CrossedWaits {
    JobManager *jobs;
    std::atomic<u32> outer_id{JOB_BATCH_NONE};
    std::atomic<u32> inner_runs{0}, after_runs{0}, late_runs{0};

    static void inner(JobKernel *job) {
        for (u32 spin = 0; spin < 3000; ++spin)
            os::cpu_pause();
        user<CrossedWaits>(job).inner_runs.fetch_add(1);
    }
    // Waits first for a batch parked on the inner one: nothing of its own to run, the wait helps.
    static void outer(JobKernel *job) {
        CrossedWaits &s = user<CrossedWaits>(job);
        const u32 first = s.jobs->run_kernel(kernel_of(inner, &s, 2), {0, 1, 1}, true, JOB_QUEUE_WORKER);
        JobKernel k = kernel_of(inner, &s, 2);
        k.dependency = first;
        s.jobs->wait(s.jobs->run_kernel(k, {0, 1, 1}, true, JOB_QUEUE_WORKER));
        s.jobs->wait(first);
    }
    static void after(JobKernel *job) { user<CrossedWaits>(job).after_runs.fetch_add(1); }
    static void late(JobKernel *job) {
        CrossedWaits &s = user<CrossedWaits>(job);
        JobKernel k = kernel_of(after, &s, 2);
        k.dependency = s.outer_id.load();
        s.jobs->wait(s.jobs->run_kernel(k, {0, 1, 1}, true, JOB_QUEUE_WORKER));
        s.late_runs.fetch_add(1);
    }
};

} // namespace

TEST_F(JobManagerTest, AWaitInsideAJobNeverStacksAJobThatWaitsForItsOwnBatch) {
    start(3);
    const u32 rounds = 300;
    std::atomic<bool> finished{false};
    CrossedWaits s;
    s.jobs = jobs;
    std::thread runner([&] {
        for (u32 round = 0; round < rounds; ++round) {
            const u32 outer =
                jobs->run_kernel(kernel_of(CrossedWaits::outer, &s, 8), {0, 1, 1}, true, JOB_QUEUE_WORKER);
            s.outer_id.store(outer);
            const u32 late =
                jobs->run_kernel(kernel_of(CrossedWaits::late, &s, 8), {0, 1, 1}, true, JOB_QUEUE_WORKER);
            // Waiting for the outer batch, this thread helps too: it runs outer jobs, whose waits
            // find the late jobs queued.
            jobs->wait(outer);
            jobs->wait(late);
        }
        finished.store(true);
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!finished.load()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the job system hung";
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    runner.join();
    EXPECT_EQ(s.inner_runs.load(), rounds * 8 * 4);
    EXPECT_EQ(s.after_runs.load(), rounds * 8 * 2);
    EXPECT_EQ(s.late_runs.load(), rounds * 8);
}
