// The job system beside oneTBB, with 1, 2, 4 and 8 threads (the caller and its workers, up to the
// machine's processors): the cost of spawning a thousand empty jobs and waiting (against a
// parallel_for of a thousand one-item tasks, and a task group of a thousand runs), the latency of
// forking and joining one job, parallel sums of 4k and 4M items, a nested fork/join in which each
// job spawns and waits for jobs of its own, and starting and stopping the workers.
#include "bench_ratio.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"

#include <atomic>
#include <string>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

ThreadManager *thread_manager;

// A pool of `threads` - 1 workers: with the caller, `threads` threads run jobs.
struct Jobs {
    explicit Jobs(u32 threads) : pool(threads - 1, *thread_manager), manager(pool) {}
    ThreadPool pool;
    JobManager manager;
};

// Every side's jobs count their runs, and the sums are compared with the serial sum, so that a
// side that skips work fails its case instead of passing as fast.
std::atomic<u64> job_runs{0};

void count_run() {
    job_runs.fetch_add(1, std::memory_order_relaxed);
}

void empty_kernel(JobKernel *) {
    count_run();
}

void check_runs(benchmark::State &state, u64 per_iteration) {
    if (job_runs.exchange(0) != u64(state.iterations()) * per_iteration) state.SkipWithError("jobs lost");
}

const u32 SPAWN_COUNT = 1000;

void spawn_wait_ours(benchmark::State &state, u32 threads) {
    Jobs jobs(threads);
    JobKernel k;
    k.function = empty_kernel;
    k.item_count = SPAWN_COUNT;
    for (auto _ : state)
        jobs.manager.wait(jobs.manager.run_kernel(k, {0, 1, 1}));
    check_runs(state, SPAWN_COUNT);
    state.SetItemsProcessed(state.iterations() * SPAWN_COUNT);
}

void spawn_wait_tbb(benchmark::State &state, u32 threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (auto _ : state) {
        tbb::task_group group;
        for (u32 i = 0; i < SPAWN_COUNT; ++i)
            group.run(count_run);
        group.wait();
    }
    check_runs(state, SPAWN_COUNT);
    state.SetItemsProcessed(state.iterations() * SPAWN_COUNT);
}

// The like-for-like peer of one batch of one-item jobs: a parallel_for whose every item is a task
// of its own (grain 1, never merged by the partitioner).
void spawn_wait_tbb_parallel_for(benchmark::State &state, u32 threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (auto _ : state)
        tbb::parallel_for(
            tbb::blocked_range<u32>(0, SPAWN_COUNT, 1),
            [](const tbb::blocked_range<u32> &r) {
                for (u32 i = r.begin(); i != r.end(); ++i)
                    count_run();
            },
            tbb::simple_partitioner());
    check_runs(state, SPAWN_COUNT);
    state.SetItemsProcessed(state.iterations() * SPAWN_COUNT);
}

void fork_join_ours(benchmark::State &state, u32 threads) {
    Jobs jobs(threads);
    JobKernel k;
    k.function = empty_kernel;
    k.item_count = 1;
    for (auto _ : state)
        jobs.manager.wait(jobs.manager.run_kernel(k, {1, 1, 1}, true));
    check_runs(state, 1);
}

void fork_join_tbb(benchmark::State &state, u32 threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (auto _ : state) {
        tbb::task_group group;
        group.run(count_run);
        group.wait();
    }
    check_runs(state, 1);
}

// Both split the items into the same chunks: at most four per thread, at least 1024 items each.
const u32 MIN_CHUNK = 1024;

u32 chunk_size(u32 n, u32 threads) {
    const u32 chunks = 4 * threads;
    const u32 by_count = (n + chunks - 1) / chunks;
    return by_count > MIN_CHUNK ? by_count : MIN_CHUNK;
}

std::vector<u32> sum_input(u32 n) {
    std::vector<u32> values(n);
    for (u32 i = 0; i < n; ++i)
        values[i] = i * 2654435761u;
    return values;
}

u64 sum_of(const u32 *v, u32 n) {
    u64 sum = 0;
    for (u32 i = 0; i < n; ++i)
        sum += v[i];
    return sum;
}

void sum_kernel(JobKernel *job) {
    const u64 sum = sum_of(static_cast<const u32 *>(job->streams[0].pointer), job->item_count);
    static_cast<std::atomic<u64> *>(job->streams[1].pointer)->fetch_add(sum, std::memory_order_relaxed);
}

JobKernel sum_job(const std::vector<u32> &values, std::atomic<u64> &total) {
    JobKernel k;
    k.function = sum_kernel;
    k.item_count = u32(values.size());
    k.stream_count = 2;
    k.streams[0] = {const_cast<u32 *>(values.data()), sizeof(u32), 0, JOB_STREAM_PER_ITEM, 0};
    k.streams[1] = {&total, 0, 0, JOB_STREAM_PER_ITEM, 0};
    return k;
}

void sum_ours(benchmark::State &state, u32 threads, u32 n) {
    Jobs jobs(threads);
    const std::vector<u32> values = sum_input(n);
    std::atomic<u64> total{0};
    const JobKernel k = sum_job(values, total);
    const JobSplit split{0, chunk_size(n, threads), 1};
    const u64 expected = sum_of(values.data(), n);
    bool wrong = false;
    for (auto _ : state) {
        total = 0;
        jobs.manager.wait(jobs.manager.run_kernel(k, split, true));
        wrong |= total.load() != expected;
    }
    if (wrong) state.SkipWithError("wrong sum");
    state.SetItemsProcessed(state.iterations() * n);
}

void sum_tbb(benchmark::State &state, u32 threads, u32 n) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const std::vector<u32> values = sum_input(n);
    const u32 grain = chunk_size(n, threads);
    std::atomic<u64> total{0};
    const u64 expected = sum_of(values.data(), n);
    bool wrong = false;
    for (auto _ : state) {
        total = 0;
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, n, grain),
            [&](const tbb::blocked_range<size_t> &r) {
                total.fetch_add(sum_of(values.data() + r.begin(), u32(r.size())), std::memory_order_relaxed);
            },
            tbb::simple_partitioner());
        wrong |= total.load() != expected;
    }
    if (wrong) state.SkipWithError("wrong sum");
    state.SetItemsProcessed(state.iterations() * n);
}

// Nested: 16 outer jobs, each forks 16 inner jobs summing 1024 items and joins them.
const u32 NEST_OUTER = 16, NEST_INNER = 16, NEST_ITEMS = 1024;

struct Nest {
    JobManager *manager;
    const std::vector<u32> *values;
    std::atomic<u64> total{0};
};

void nest_outer_kernel(JobKernel *job) {
    Nest &nest = *reinterpret_cast<Nest *>(job->user_data);
    JobKernel inner = sum_job(*nest.values, nest.total);
    nest.manager->wait(nest.manager->run_kernel(inner, {0, NEST_ITEMS, 1}, true));
}

void nested_ours(benchmark::State &state, u32 threads) {
    Jobs jobs(threads);
    const std::vector<u32> values = sum_input(NEST_INNER * NEST_ITEMS);
    Nest nest{&jobs.manager, &values};
    JobKernel outer;
    outer.function = nest_outer_kernel;
    outer.item_count = NEST_OUTER;
    outer.user_data = reinterpret_cast<u64>(&nest);
    const u64 expected = NEST_OUTER * sum_of(values.data(), NEST_INNER * NEST_ITEMS);
    bool wrong = false;
    for (auto _ : state) {
        nest.total = 0;
        jobs.manager.wait(jobs.manager.run_kernel(outer, {0, 1, 1}, true));
        wrong |= nest.total.load() != expected;
    }
    if (wrong) state.SkipWithError("wrong sum");
}

void nested_tbb(benchmark::State &state, u32 threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const std::vector<u32> values = sum_input(NEST_INNER * NEST_ITEMS);
    std::atomic<u64> total{0};
    const u64 expected = NEST_OUTER * sum_of(values.data(), NEST_INNER * NEST_ITEMS);
    bool wrong = false;
    for (auto _ : state) {
        total = 0;
        tbb::task_group outer;
        for (u32 o = 0; o < NEST_OUTER; ++o)
            outer.run([&] {
                tbb::task_group inner;
                for (u32 i = 0; i < NEST_INNER; ++i)
                    inner.run([&, i] {
                        total.fetch_add(sum_of(values.data() + i * NEST_ITEMS, NEST_ITEMS),
                                        std::memory_order_relaxed);
                    });
                inner.wait();
            });
        outer.wait();
        wrong |= total.load() != expected;
    }
    if (wrong) state.SkipWithError("wrong sum");
}

// Starting and stopping the workers, beside starting and joining as many bare threads.
void start_stop_ours(benchmark::State &state, u32 threads) {
    for (auto _ : state) {
        ThreadPool pool(threads - 1, *thread_manager);
        benchmark::DoNotOptimize(pool.worker_count());
    }
}

void start_stop_std_thread(benchmark::State &state, u32 threads) {
    for (auto _ : state) {
        std::vector<std::thread> started;
        for (u32 i = 1; i < threads; ++i)
            started.emplace_back([] {});
        for (std::thread &t : started)
            t.join();
    }
}

void register_all(u32 threads) {
    const std::string t = "/t" + std::to_string(threads);
    auto pair = [&](const std::string &name, auto ours, auto tbb, auto... args) {
        benchmark::RegisterBenchmark((name + t + "/ours").c_str(), ours, threads, args...);
        benchmark::RegisterBenchmark((name + t + "/tbb").c_str(), tbb, threads, args...);
    };
    // The task group spawns 1000 separate runs: unlike work, kept beside the like-for-like peer.
    benchmark::RegisterBenchmark(("spawn_wait_1000" + t + "/ours").c_str(), spawn_wait_ours, threads);
    benchmark::RegisterBenchmark(("spawn_wait_1000" + t + "/tbb_parallel_for").c_str(),
                                 spawn_wait_tbb_parallel_for, threads);
    benchmark::RegisterBenchmark(("spawn_wait_1000" + t + "/tbb_task_group").c_str(), spawn_wait_tbb,
                                 threads);
    pair("fork_join_1", fork_join_ours, fork_join_tbb);
    pair("sum_4k", sum_ours, sum_tbb, 4u << 10);
    pair("sum_4M", sum_ours, sum_tbb, 4u << 20);
    pair("nested_16x16", nested_ours, nested_tbb);
    if (threads > 1) {
        benchmark::RegisterBenchmark(("start_stop" + t + "/ours").c_str(), start_stop_ours, threads);
        benchmark::RegisterBenchmark(("start_stop" + t + "/std_thread").c_str(), start_stop_std_thread,
                                     threads);
    }
}

} // namespace

int main(int argc, char **argv) {
    memory_globals::init();
    thread_manager = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    const u32 processors = std::thread::hardware_concurrency();
    for (u32 threads = 1; threads <= 8 && threads <= processors; threads *= 2)
        register_all(threads);
    const int result = bench_ratio::main(argc, argv);
    memory_globals::destroy_thread_arena();
    delete thread_manager;
    memory_globals::shutdown();
    return result;
}
