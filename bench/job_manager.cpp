// The job system beside oneTBB: the cost per empty job of spawning a thousand and waiting, the
// latency of forking and joining one job, and a parallel sum over (i+1)^2 * 1024 items. Each runs
// with one thread (the caller alone: the figures to compare across machines) and with every
// processor (the caller and its workers).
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

void empty_kernel(JobKernel *) {}

const u32 SPAWN_COUNT = 1000;

void spawn_wait_ours(benchmark::State &state, u32 threads) {
    Jobs jobs(threads);
    JobKernel k;
    k.function = empty_kernel;
    k.item_count = SPAWN_COUNT;
    for (auto _ : state)
        jobs.manager.wait(jobs.manager.run_kernel(k, {0, 1, 1}));
    state.SetItemsProcessed(state.iterations() * SPAWN_COUNT);
}

void spawn_wait_tbb(benchmark::State &state, u32 threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (auto _ : state) {
        tbb::task_group group;
        for (u32 i = 0; i < SPAWN_COUNT; ++i)
            group.run([] {});
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * SPAWN_COUNT);
}

void fork_join_ours(benchmark::State &state, u32 threads) {
    Jobs jobs(threads);
    JobKernel k;
    k.function = empty_kernel;
    k.item_count = 1;
    for (auto _ : state)
        jobs.manager.wait(jobs.manager.run_kernel(k, {1, 1, 1}, true));
}

void fork_join_tbb(benchmark::State &state, u32 threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    for (auto _ : state) {
        tbb::task_group group;
        group.run([] {});
        group.wait();
    }
}

// Both split the items into the same chunks: at most four per thread, at least 1024 items each.
const u32 MIN_CHUNK = 1024;

u32 chunk_size(u32 n, u32 threads) {
    const u32 chunks = 4 * threads;
    const u32 by_count = (n + chunks - 1) / chunks;
    return by_count > MIN_CHUNK ? by_count : MIN_CHUNK;
}

std::vector<u32> sum_input(u32 set) {
    std::vector<u32> values((set + 1) * (set + 1) * 1024);
    for (u32 i = 0; i < values.size(); ++i)
        values[i] = i * 2654435761u;
    return values;
}

void sum_ours(benchmark::State &state, u32 threads, u32 set) {
    Jobs jobs(threads);
    const std::vector<u32> values = sum_input(set);
    std::atomic<u64> total{0};
    JobKernel k;
    k.function = [](JobKernel *job) {
        const u32 *v = static_cast<const u32 *>(job->streams[0].pointer);
        u64 sum = 0;
        for (u32 i = 0; i < job->item_count; ++i)
            sum += v[i];
        static_cast<std::atomic<u64> *>(job->streams[1].pointer)->fetch_add(sum, std::memory_order_relaxed);
    };
    k.item_count = u32(values.size());
    k.stream_count = 2;
    k.streams[0] = {const_cast<u32 *>(values.data()), sizeof(u32), 0, JOB_STREAM_PER_ITEM, 0};
    k.streams[1] = {&total, 0, 0, JOB_STREAM_PER_ITEM, 0};
    const JobSplit split{0, chunk_size(k.item_count, threads), 1};
    for (auto _ : state) {
        total = 0;
        jobs.manager.wait(jobs.manager.run_kernel(k, split, true));
        benchmark::DoNotOptimize(total.load());
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void sum_tbb(benchmark::State &state, u32 threads, u32 set) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const std::vector<u32> values = sum_input(set);
    const u32 grain = chunk_size(u32(values.size()), threads);
    std::atomic<u64> total{0};
    for (auto _ : state) {
        total = 0;
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, values.size(), grain),
            [&](const tbb::blocked_range<size_t> &r) {
                u64 sum = 0;
                for (size_t i = r.begin(); i < r.end(); ++i)
                    sum += values[i];
                total.fetch_add(sum, std::memory_order_relaxed);
            },
            tbb::simple_partitioner());
        benchmark::DoNotOptimize(total.load());
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void register_all(u32 threads) {
    const std::string t = "/t" + std::to_string(threads);
    benchmark::RegisterBenchmark(("spawn_wait_1000" + t + "/ours").c_str(), spawn_wait_ours, threads);
    benchmark::RegisterBenchmark(("spawn_wait_1000" + t + "/tbb").c_str(), spawn_wait_tbb, threads);
    benchmark::RegisterBenchmark(("fork_join_1" + t + "/ours").c_str(), fork_join_ours, threads);
    benchmark::RegisterBenchmark(("fork_join_1" + t + "/tbb").c_str(), fork_join_tbb, threads);
    for (u32 set = 0; set < 8; ++set) {
        const std::string name = "sum_" + std::to_string((set + 1) * (set + 1)) + "k" + t;
        benchmark::RegisterBenchmark((name + "/ours").c_str(), sum_ours, threads, set);
        benchmark::RegisterBenchmark((name + "/tbb").c_str(), sum_tbb, threads, set);
    }
}

} // namespace

int main(int argc, char **argv) {
    memory_globals::init();
    thread_manager = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    const u32 processors = std::thread::hardware_concurrency();
    register_all(1);
    if (processors > 1) register_all(processors);
    const int result = bench_ratio::main(argc, argv);
    memory_globals::destroy_thread_arena();
    delete thread_manager;
    memory_globals::shutdown();
    return result;
}
