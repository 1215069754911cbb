// Sorting the gathered command entries of a frame: 1k, 10k and 100k entries whose keys carry a
// layer in bits 55-57, a pass hash in bits 3-10 and a 16-bit depth in bits 11-26, against
// std::stable_sort and against a plain LSD radix sort that always runs all eight byte passes.
// Each iteration copies the unsorted entries first, the same way for every contender.

#include "engine/renderer/device/radix_sort_commands.h"
#include "bench_ratio.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/system_allocator.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tarrowen;

namespace {

const std::vector<CommandEntry> &unsorted(u32 n) {
    static std::vector<CommandEntry> by_size[3];
    std::vector<CommandEntry> &v = by_size[n == 1000 ? 0 : n == 10000 ? 1 : 2];
    if (v.empty()) {
        std::mt19937_64 random(n);
        const u64 pass_hashes[] = {0x11, 0x5C, 0xA7, 0xF2};
        for (u32 i = 0; i < n; ++i) {
            const u64 layer = random() % 6;
            const u64 depth = random() & 0xFFFF;
            const u64 key = (layer << 55) | (depth << 11) | (pass_hashes[random() % 4] << 3);
            v.push_back({key, nullptr, i * 64, 64, 4});
        }
    }
    return v;
}

// Each contender's last result is the stable order of the keys: entries of equal keys keep their
// order, which each entry's offset records.
bool stable_order(benchmark::State &state, const CommandEntry *got, u32 n) {
    std::vector<CommandEntry> want = unsorted(n);
    std::stable_sort(want.begin(), want.end(),
                     [](const CommandEntry &a, const CommandEntry &b) { return a.sort_key < b.sort_key; });
    for (u32 i = 0; i < n; ++i)
        if (got[i].sort_key != want[i].sort_key || got[i].offset != want[i].offset) {
            state.SkipWithError("entries out of order");
            return false;
        }
    return true;
}

// The entries and the scratch come from the C runtime heap, as the references' do, so that all
// three pay the same for memory; the generic allocator would map and unmap the large scratch
// blocks on every call.
SystemAllocator *bench_heap;
SystemAllocator &heap() {
    return *bench_heap;
}

void sort_ours(benchmark::State &state, u32 n) {
    const std::vector<CommandEntry> &source = unsorted(n);
    Array<CommandEntry> entries(heap());
    for (auto _ : state) {
        entries.resize(u32(source.size()));
        memcpy(entries.data(), source.data(), source.size() * sizeof(CommandEntry));
        radix_sort_commands(entries);
        benchmark::DoNotOptimize(entries.data());
    }
    stable_order(state, entries.data(), n);
}

void sort_stable(benchmark::State &state, u32 n) {
    const std::vector<CommandEntry> &source = unsorted(n);
    std::vector<CommandEntry> entries;
    for (auto _ : state) {
        entries.assign(source.begin(), source.end());
        std::stable_sort(entries.begin(), entries.end(), [](const CommandEntry &a, const CommandEntry &b) {
            return a.sort_key < b.sort_key;
        });
        benchmark::DoNotOptimize(entries.data());
    }
    stable_order(state, entries.data(), n);
}

// The textbook form: eight passes, each counting its own byte, no pass skipped.
void plain_lsd_radix_sort(std::vector<CommandEntry> &entries) {
    std::vector<CommandEntry> scratch(entries.size());
    CommandEntry *from = entries.data(), *to = scratch.data();
    const size_t n = entries.size();
    for (u32 shift = 0; shift < 64; shift += 8) {
        size_t count[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++count[(from[i].sort_key >> shift) & 0xFF];
        size_t start = 0;
        for (size_t &c : count) {
            const size_t here = c;
            c = start;
            start += here;
        }
        for (size_t i = 0; i < n; ++i)
            to[count[(from[i].sort_key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // Eight passes: the result is back in the array's own storage.
}

void sort_plain_radix(benchmark::State &state, u32 n) {
    const std::vector<CommandEntry> &source = unsorted(n);
    std::vector<CommandEntry> entries;
    for (auto _ : state) {
        entries.assign(source.begin(), source.end());
        plain_lsd_radix_sort(entries);
        benchmark::DoNotOptimize(entries.data());
    }
    stable_order(state, entries.data(), n);
}

} // namespace

int main(int argc, char **argv) {
    memory_globals::init();
    bench_heap = new SystemAllocator("bench_heap");
    for (long n : {1000L, 10000L, 100000L}) {
        const std::string name = "sort_" + std::to_string(n);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), sort_ours, u32(n));
        benchmark::RegisterBenchmark((name + "/stable_sort").c_str(), sort_stable, u32(n));
        benchmark::RegisterBenchmark((name + "/plain_radix").c_str(), sort_plain_radix, u32(n));
    }
    const int result = bench_ratio::main(argc, argv);
    delete bench_heap;
    memory_globals::shutdown();
    return result;
}
