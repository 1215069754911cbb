// HashMap lookups of 64-bit keys at 1k, 100k and 1M entries, present (find) and absent (miss),
// beside absl::flat_hash_map and std::unordered_map.
#include "bench_ratio.h"
#include "malloc_allocator.h"

#include "foundation/collection/hash_map.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>

using namespace tarrowen;
using bench_support::MallocAllocator;

namespace {

struct Keys {
    std::vector<u64> inserted, lookups;
};

// Random keys, looked up in another random order; for misses, as many other random keys.
Keys make_keys(size_t n, bool misses) {
    std::mt19937_64 random(n);
    Keys k;
    k.inserted.resize(n);
    for (u64 &key : k.inserted)
        key = random();
    if (misses) {
        std::vector<u64> sorted = k.inserted;
        std::sort(sorted.begin(), sorted.end());
        while (k.lookups.size() < n) {
            u64 key = random();
            if (!std::binary_search(sorted.begin(), sorted.end(), key)) k.lookups.push_back(key);
        }
    } else {
        k.lookups = k.inserted;
        std::shuffle(k.lookups.begin(), k.lookups.end(), random);
    }
    return k;
}

// After the timing, every lookup is checked once: a hit yields its key (the value stored), a miss
// yields false.
template <typename F> void lookups(benchmark::State &state, const Keys &keys, bool misses, F find) {
    size_t i = 0, n = keys.lookups.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(find(keys.lookups[i]));
        if (++i == n) i = 0;
    }
    for (u64 k : keys.lookups)
        if (u64(find(k)) != (misses ? 0 : k)) return state.SkipWithError("wrong lookup result");
}

// Hits read the value; misses yield whether the key was found, so both do the work a caller does.
void ours(benchmark::State &state, size_t n, bool misses) {
    Keys keys = make_keys(n, misses);
    MallocAllocator a;
    HashMap<u64, u64> m(a);
    for (u64 k : keys.inserted)
        m[k] = k;
    if (misses)
        lookups(state, keys, misses, [&](u64 k) { return m.find(k) != HASH_MAP_END; });
    else
        lookups(state, keys, misses, [&](u64 k) { return m.entries[m.find(k)].value; });
}

template <typename Map> void reference(benchmark::State &state, size_t n, bool misses) {
    Keys keys = make_keys(n, misses);
    Map m;
    for (u64 k : keys.inserted)
        m[k] = k;
    if (misses)
        lookups(state, keys, misses, [&](u64 k) { return m.find(k) != m.end(); });
    else
        lookups(state, keys, misses, [&](u64 k) { return m.find(k)->second; });
}

} // namespace

int main(int argc, char **argv) {
    const std::pair<const char *, size_t> sizes[] = {{"1k", 1000}, {"100k", 100000}, {"1M", 1000000}};
    for (bool misses : {false, true})
        for (const auto &[label, n] : sizes) {
            std::string name = std::string(misses ? "miss" : "find") + "/keys:" + label;
            benchmark::RegisterBenchmark((name + "/ours").c_str(), ours, n, misses);
            benchmark::RegisterBenchmark((name + "/absl").c_str(), reference<absl::flat_hash_map<u64, u64>>,
                                         n, misses);
            benchmark::RegisterBenchmark((name + "/std").c_str(), reference<std::unordered_map<u64, u64>>, n,
                                         misses);
        }
    return bench_ratio::main(argc, argv);
}
