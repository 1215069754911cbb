// The render command ring beside the simplest alternative: one writer hands 20k records of 16-536
// bytes to a reader thread that copies each out, through the ring (a fixed buffer, one lock, the
// reader sleeping on the data event) against a mutex-guarded std::deque of byte vectors with a
// condition variable.

#include "application/rendering/command_ring_buffer.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/thread.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

// Times two ways of handing the same prebuilt records from the benchmark thread to one reader
// thread. In both, the writer posts the whole set and then a sentinel, and the iteration ends once
// the reader has counted that sentinel in `acknowledged`. This relies on records leaving in the
// order they went in: a counted sentinel then means the full set before it was consumed. A quit
// record ends the reader, which is joined before the queue goes out of scope.
constexpr u32 RECORD_COUNT = 20000;
// Record ids are i % 29, so 0 to 28, and cannot be mistaken for either control record.
constexpr u32 SENTINEL = 0xFFFF, QUIT = 0xFFFE;

struct Records {
    std::vector<std::vector<u8>> records;
    Records() {
        std::mt19937 random(11);
        for (u32 i = 0; i < RECORD_COUNT; ++i) {
            const u32 size = 16 + 4 * (random() % 131); // 16 to 536, multiples of 4
            std::vector<u8> r(size, u8(i));
            const RenderCommandHeader h = {i % 29, size};
            memcpy(r.data(), &h, sizeof h);
            records.push_back(std::move(r));
        }
    }
};
const Records &records() {
    static Records r;
    return r;
}

// What the reader does with a record: copy it out and look at it.
std::atomic<u32> acknowledged;
// Not atomic: only the reader thread touches it, and each reader is joined before another starts.
u64 checksum;

void consume(const u8 *record) {
    RenderCommandHeader h;
    memcpy(&h, record, sizeof h);
    checksum += h.id + record[h.size - 1];
    if (h.id == SENTINEL) acknowledged.fetch_add(1, std::memory_order_release);
}

// Equality is enough because at most one sentinel is under way: the third iteration posts the
// third sentinel and waits for 3.
void wait_for(u32 target) {
    while (acknowledged.load(std::memory_order_acquire) != target)
        os::yield_thread();
}

void ring_ours(benchmark::State &state) {
    const Records &r = records();
    CommandRingBuffer ring(memory_globals::default_allocator(), 0x80000);
    acknowledged = 0;
    std::thread reader([&] {
        alignas(8) u8 buffer[2056];
        for (;;) {
            if (ring.read(buffer)) {
                RenderCommandHeader h;
                memcpy(&h, buffer, sizeof h);
                if (h.id == QUIT) return;
                consume(buffer);
            } else if (!ring.data.wait(0)) {
                ring.data.wait(1);
            }
        }
    });
    const RenderCommandHeader sentinel = {SENTINEL, 8}, quit = {QUIT, 8};
    u32 rounds = 0;
    for (auto _ : state) {
        for (const std::vector<u8> &record : r.records) {
            const RenderCommandHeader &h = *reinterpret_cast<const RenderCommandHeader *>(record.data());
            // A refused write is repeated with the same record, so none is dropped or overtaken by
            // a later one.
            while (!ring.write(h))
                ring.drained.wait();
        }
        while (!ring.write(sentinel))
            ring.drained.wait();
        wait_for(++rounds);
    }
    while (!ring.write(quit))
        ring.drained.wait();
    reader.join();
    state.SetItemsProcessed(state.iterations() * RECORD_COUNT);
}

void ring_deque(benchmark::State &state) {
    const Records &r = records();
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::vector<u8>> queue;
    acknowledged = 0;
    std::thread reader([&] {
        for (;;) {
            std::vector<u8> record;
            {
                // The lock covers just the move out of the queue; reading and freeing the bytes
                // come after its release and do not hold up the writer.
                std::unique_lock<std::mutex> l(lock);
                // The predicate covers a notify sent before the wait began as well as spurious
                // wake-ups.
                ready.wait(l, [&] { return !queue.empty(); });
                record = std::move(queue.front());
                queue.pop_front();
            }
            RenderCommandHeader h;
            memcpy(&h, record.data(), sizeof h);
            if (h.id == QUIT) return;
            consume(record.data());
        }
    });
    auto post = [&](const u8 *data, u32 size) {
        {
            std::lock_guard<std::mutex> l(lock);
            queue.emplace_back(data, data + size);
        }
        ready.notify_one();
    };
    const RenderCommandHeader sentinel = {SENTINEL, 8}, quit = {QUIT, 8};
    u32 rounds = 0;
    for (auto _ : state) {
        for (const std::vector<u8> &record : r.records)
            post(record.data(), u32(record.size()));
        post(reinterpret_cast<const u8 *>(&sentinel), 8);
        wait_for(++rounds);
    }
    post(reinterpret_cast<const u8 *>(&quit), 8);
    reader.join();
    state.SetItemsProcessed(state.iterations() * RECORD_COUNT);
}

} // namespace

// Wall time, since the benchmark thread's own CPU time would leave out the reader's work.
BENCHMARK(ring_ours)->Name("records_20k/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ring_deque)->Name("records_20k/mutex_deque")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    return run_with_memory_globals(argc, argv);
}
