// HashMap lookups of 64-bit keys at 1k, 100k and 1M entries beside absl::flat_hash_map and
// std::unordered_map.
#include "bench_ratio.h"

#include "foundation/collection/hash_map.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>

using namespace tarrowen;

namespace {

class MallocAllocator : public Allocator {
public:
    MallocAllocator() : Allocator(nullptr, 1) {}
    MemoryBlock allocate(u64 size, u32 alignment) override {
        void *p = nullptr;
        if (posix_memalign(&p, alignment < 16 ? 16 : alignment, size ? size : 1) != 0) return {nullptr, 0};
        return {p, 0};
    }
    u64 deallocate(void *p) override {
        free(p);
        return 0;
    }
    u64 allocated_size(void *) override { return 0; }
};

struct Keys {
    std::vector<u64> inserted, lookups;
};

// Random keys, looked up in another random order.
Keys make_keys(size_t n) {
    std::mt19937_64 random(n);
    Keys k;
    k.inserted.resize(n);
    for (u64 &key : k.inserted)
        key = random();
    k.lookups = k.inserted;
    std::shuffle(k.lookups.begin(), k.lookups.end(), random);
    return k;
}

template <typename F> void lookups(benchmark::State &state, const Keys &keys, F find) {
    size_t i = 0, n = keys.lookups.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(find(keys.lookups[i]));
        if (++i == n) i = 0;
    }
}

void ours(benchmark::State &state, size_t n) {
    Keys keys = make_keys(n);
    MallocAllocator a;
    HashMap<u64, u64> m(a);
    for (u64 k : keys.inserted)
        m[k] = k;
    lookups(state, keys, [&](u64 k) { return m.entries[m.find(k)].value; });
}

void absl_flat(benchmark::State &state, size_t n) {
    Keys keys = make_keys(n);
    absl::flat_hash_map<u64, u64> m;
    for (u64 k : keys.inserted)
        m[k] = k;
    lookups(state, keys, [&](u64 k) { return m.find(k)->second; });
}

void std_unordered(benchmark::State &state, size_t n) {
    Keys keys = make_keys(n);
    std::unordered_map<u64, u64> m;
    for (u64 k : keys.inserted)
        m[k] = k;
    lookups(state, keys, [&](u64 k) { return m.find(k)->second; });
}

} // namespace

int main(int argc, char **argv) {
    const std::pair<const char *, size_t> sizes[] = {{"1k", 1000}, {"100k", 100000}, {"1M", 1000000}};
    for (const auto &[label, n] : sizes) {
        std::string name = std::string("find/keys:") + label;
        benchmark::RegisterBenchmark((name + "/ours").c_str(), ours, n);
        benchmark::RegisterBenchmark((name + "/absl").c_str(), absl_flat, n);
        benchmark::RegisterBenchmark((name + "/std").c_str(), std_unordered, n);
    }
    return bench_ratio::main(argc, argv);
}
