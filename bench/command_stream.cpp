// Command recording beside the simplest alternative: 100k framed records of 16-300 bytes into a
// reset, pool-backed stream against appending the same bytes to a reserved std::vector; and 8
// threads taking and releasing 10240-byte blocks from one stream data pool against malloc/free.

#include "engine/renderer/device/command_stream.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"

#include <atomic>
#include <barrier>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

// Two pairs of benchmarks share this code. The recording pair walks one fixed table of sizes and
// alignments, writes a framed record per entry and, once timing ends, hands its last buffer to a
// common checker that recomputes each position. The block pair runs its work on a crew of threads
// that are started before timing and released once per iteration through barriers, so thread
// creation stays out of the measurement. Layout arithmetic appears in both the checker and the
// vector version, and the two must change together.
constexpr u32 RECORD_COUNT = 100000;

// The seed is fixed, so both recording benchmarks see the same sizes and alignments. Sizes run
// from 16 + 0 to 16 + 284 = 300, which is exactly the length of source; a larger range would make
// the copies read past its end.
struct Records {
    std::vector<u32> sizes, alignments;
    std::vector<u8> source;
    Records() : source(300, 0x5A) {
        std::mt19937 random(7);
        const u32 aligns[] = {4, 8, 16};
        for (u32 i = 0; i < RECORD_COUNT; ++i) {
            sizes.push_back(16 + random() % 285);
            alignments.push_back(aligns[random() % 3]);
        }
    }
};
// Built on the first call and kept for the whole process. Callers fetch it before their timing
// loop, so the construction is not measured.
const Records &records() {
    static Records r;
    return r;
}

// Both sides' last frame: every record framed where the stream's rules place it, with its payload.
bool records_in_place(benchmark::State &state, const u8 *data, u32 size) {
    const Records &r = records();
    u32 position = 0;
    for (u32 i = 0; i < RECORD_COUNT; ++i) {
        const u32 a = r.alignments[i], start = position + 16;
        // The payload is aligned relative to the start of the buffer, and offset counts from the
        // record's own start. For position 36 and alignment 16, start is 52, which rounds up to
        // 64, so offset is 16 + 12 = 28; a 50-byte payload gives total 78.
        const u32 offset = 16 + (((start + a - 1) & ~(a - 1)) - start), total = offset + r.sizes[i];
        u32 header[3];
        memcpy(header, data + position, sizeof(header));
        if (position + total > size || header[0] != (i & 31) || header[1] != total || header[2] != offset ||
            memcmp(data + position + offset, r.source.data(), r.sizes[i]) != 0)
            break;
        // Records begin on 4-byte boundaries: a record at 36 with total 78 ends at 114, so the
        // next one begins at 116. This also limits the padding before a payload to 12 bytes.
        position = (position + total + 3) & ~3u;
    }
    if (position == size) return true;
    state.SkipWithError("records out of place");
    return false;
}

void record_ours(benchmark::State &state) {
    const Records &r = records();
    RpsDataPool pool(memory_globals::default_allocator());
    CommandStream stream(memory_globals::default_allocator(), COMMAND_STREAM_INITIAL_CAPACITY, &pool);
    for (auto _ : state) {
        stream.reset();
        for (u32 i = 0; i < RECORD_COUNT; ++i)
            memcpy(stream.write(i & 31, r.sizes[i], r.alignments[i]), r.source.data(), r.sizes[i]);
        // Makes the buffer pointer and the bytes behind it count as used, so the compiler can't
        // drop the copies.
        benchmark::DoNotOptimize(stream.data);
        benchmark::ClobberMemory();
    }
    records_in_place(state, stream.data, stream.size);
    state.SetItemsProcessed(state.iterations() * RECORD_COUNT);
}

void record_vector(benchmark::State &state) {
    const Records &r = records();
    std::vector<u8> v;
    // Worst case per record: header, alignment padding, largest payload and tail padding. clear()
    // keeps this capacity, so no insert in the loop reallocates.
    v.reserve(RECORD_COUNT * (16 + 15 + 300 + 3));
    const u8 zeros[16] = {};
    for (auto _ : state) {
        v.clear();
        for (u32 i = 0; i < RECORD_COUNT; ++i) {
            const u32 position = u32(v.size()), a = r.alignments[i];
            const u32 start = position + 16;
            const u32 offset = 16 + (((start + a - 1) & ~(a - 1)) - start);
            const u32 total = offset + r.sizes[i];
            const u32 header[4] = {i & 31, total, offset, 0};
            v.insert(v.end(), reinterpret_cast<const u8 *>(header),
                     reinterpret_cast<const u8 *>(header) + 16);
            // Fills the gap between header and payload; the 16 zeros cover this gap as well as the
            // tail of at most 3 bytes.
            v.insert(v.end(), zeros, zeros + (offset - 16));
            v.insert(v.end(), r.source.data(), r.source.data() + r.sizes[i]);
            v.insert(v.end(), zeros, zeros + (((position + total + 3) & ~3u) - (position + total)));
        }
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    records_in_place(state, v.data(), u32(v.size()));
    state.SetItemsProcessed(state.iterations() * RECORD_COUNT);
}

// Eight long-lived threads, as the engine's workers are, each running the same work per round.
struct Crew {
    static constexpr u32 SIZE = 8;
    // Both barriers count one more than the threads, because the thread that calls round() takes
    // part too. The threads start in the constructor's body, when every member they use already
    // exists.
    explicit Crew(std::function<void()> work_) : work(std::move(work_)), start(SIZE + 1), done(SIZE + 1) {
        for (u32 i = 0; i < SIZE; ++i)
            threads.emplace_back([this] {
                for (;;) {
                    start.arrive_and_wait();
                    if (quit) return;
                    work();
                    done.arrive_and_wait();
                }
            });
    }
    // quit has to be set before the start barrier opens, since the threads read it right after
    // passing. They then return without reaching done, so waiting on done here would hang.
    ~Crew() {
        quit = true;
        start.arrive_and_wait();
        for (std::thread &t : threads)
            t.join();
    }
    // Returns only after all eight threads have finished their work, which leaves them heading
    // back to the start barrier. It must be called from one thread at a time.
    void round() {
        start.arrive_and_wait();
        done.arrive_and_wait();
    }
    std::function<void()> work;
    std::barrier<> start, done;
    std::atomic<bool> quit{false};
    std::vector<std::thread> threads;
};

constexpr u32 BLOCK_SIZE = 10240, ROUNDS_PER_THREAD = 20000, LIVE_BLOCKS = 4;

void blocks_ours(benchmark::State &state) {
    RpsDataPool pool(memory_globals::default_allocator());
    // The crew is declared after the pool and so is destroyed first: its threads are joined before
    // the pool they allocate from goes away.
    Crew crew([&pool] {
        RpsBlock blocks[LIVE_BLOCKS];
        for (u32 round = 0; round < ROUNDS_PER_THREAD; ++round) {
            for (RpsBlock &b : blocks) {
                pool.allocate(b, BLOCK_SIZE, nullptr);
                static_cast<u8 *>(b.memory)[0] = u8(round);
            }
            for (RpsBlock &b : blocks)
                RpsDataPool::release(b);
        }
    });
    for (auto _ : state)
        crew.round();
    // One iteration counts 8 * 20000 * 4 = 640,000 blocks.
    state.SetItemsProcessed(state.iterations() * Crew::SIZE * ROUNDS_PER_THREAD * LIVE_BLOCKS);
}

void blocks_malloc(benchmark::State &state) {
    Crew crew([] {
        void *blocks[LIVE_BLOCKS];
        for (u32 round = 0; round < ROUNDS_PER_THREAD; ++round) {
            for (void *&b : blocks) {
                b = malloc(BLOCK_SIZE);
                static_cast<u8 *>(b)[0] = u8(round);
                // Lets the pointer escape, so the compiler can't remove the matching malloc and
                // free as a pair without effect.
                benchmark::DoNotOptimize(b);
            }
            for (void *b : blocks)
                free(b);
        }
    });
    for (auto _ : state)
        crew.round();
    state.SetItemsProcessed(state.iterations() * Crew::SIZE * ROUNDS_PER_THREAD * LIVE_BLOCKS);
}

} // namespace

BENCHMARK(record_ours)->Name("record_100k/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(record_vector)->Name("record_100k/reserved_vector")->Unit(benchmark::kMicrosecond);
BENCHMARK(blocks_ours)->Name("blocks_8_threads/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(blocks_malloc)->Name("blocks_8_threads/malloc")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return run_with_memory_globals(argc, argv);
}
