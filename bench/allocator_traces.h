#pragma once

// What the allocator benchmarks share: glibc malloc and mimalloc behind one interface, and the
// traces every allocator replays.
//
// libmimalloc replaces malloc for the whole process once linked, glibc's internal names
// (__libc_malloc) included, so glibc's allocator is looked up inside libc itself.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mimalloc.h>
#include <random>
#include <vector>

namespace allocator_traces {

struct Glibc {
    using Malloc = void *(*)(size_t);
    using Free = void (*)(void *);
    static inline Malloc libc_malloc;
    static inline Free libc_free;

    // A handle's own definitions come first in dlsym, ahead of the process-wide interposer.
    static void find() {
        void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (libc) {
            libc_malloc = reinterpret_cast<Malloc>(dlsym(libc, "malloc"));
            libc_free = reinterpret_cast<Free>(dlsym(libc, "free"));
        }
        Dl_info info;
        if (!libc_malloc || !libc_free || !dladdr(reinterpret_cast<void *>(libc_malloc), &info) ||
            !strstr(info.dli_fname, "libc.so")) {
            std::fprintf(stderr, "glibc malloc not found\n");
            std::exit(1);
        }
    }
    void *alloc(size_t size) { return libc_malloc(size); }
    void free(void *p) { libc_free(p); }
};

struct Mimalloc {
    void *alloc(size_t size) { return mi_malloc(size); }
    void free(void *p) { mi_free(p); }
};

// One instance per allocator type for the whole run: threads of a benchmark share it.
template <class A> A &shared() {
    static A a;
    return a;
}

const int SMALL_COUNT = 1024;

// 1024 blocks of 16-256 bytes, freed in a shuffled order.
struct SmallTrace {
    std::vector<uint32_t> sizes, order;
    SmallTrace() {
        std::mt19937 rng(1);
        for (int i = 0; i < SMALL_COUNT; ++i) {
            sizes.push_back(16 + rng() % 241);
            order.push_back(uint32_t(i));
        }
        std::shuffle(order.begin(), order.end(), rng);
    }
};
inline const SmallTrace &small_trace() {
    static const SmallTrace trace;
    return trace;
}

template <class A> void small_blocks_on(A &a, benchmark::State &state) {
    const SmallTrace &t = small_trace();
    void *blocks[SMALL_COUNT];
    for (auto _ : state) {
        for (int i = 0; i < SMALL_COUNT; ++i) {
            blocks[i] = a.alloc(t.sizes[i]);
            *static_cast<char *>(blocks[i]) = char(i);
        }
        for (int i = 0; i < SMALL_COUNT; ++i)
            a.free(blocks[t.order[i]]);
    }
    state.SetItemsProcessed(state.iterations() * 2 * SMALL_COUNT);
}

template <class A> void small_blocks(benchmark::State &state) {
    A a;
    small_blocks_on(a, state);
}

// Each thread of the run replays the small trace on the one shared allocator.
template <class A> void small_blocks_shared(benchmark::State &state) {
    small_blocks_on(shared<A>(), state);
}

// One operation of the trace: allocate `size` bytes into `slot`, or free the slot when size is 0.
struct Op {
    uint32_t slot;
    uint32_t size;
};

const uint32_t MIXED_SLOTS = 4096;

inline const std::vector<Op> &mixed_trace() {
    static std::vector<Op> ops;
    if (!ops.empty()) return ops;
    std::mt19937 rng(2);
    std::vector<bool> used(MIXED_SLOTS);
    for (int i = 0; i < 200000; ++i) {
        uint32_t slot = rng() % MIXED_SLOTS;
        if (used[slot]) {
            ops.push_back({slot, 0});
        } else {
            uint32_t kind = rng() % 100;
            uint32_t size = kind < 60   ? 16 + rng() % 241
                            : kind < 90 ? 256 + rng() % 3841
                            : kind < 99 ? 4096 + rng() % 61441
                                        : 65536 + rng() % 983041;
            ops.push_back({slot, size});
        }
        used[slot] = !used[slot];
    }
    for (uint32_t slot = 0; slot < MIXED_SLOTS; ++slot)
        if (used[slot]) ops.push_back({slot, 0});
    return ops;
}

template <class A> void mixed_sizes_on(A &a, benchmark::State &state) {
    const std::vector<Op> &ops = mixed_trace();
    std::vector<void *> slots(MIXED_SLOTS);
    for (auto _ : state) {
        for (const Op &op : ops) {
            if (op.size) {
                slots[op.slot] = a.alloc(op.size);
                *static_cast<char *>(slots[op.slot]) = 1;
            } else {
                a.free(slots[op.slot]);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(ops.size()));
}

template <class A> void mixed_sizes(benchmark::State &state) {
    A a;
    mixed_sizes_on(a, state);
}

template <class A> void mixed_sizes_shared(benchmark::State &state) {
    mixed_sizes_on(shared<A>(), state);
}

// Registers "<name>/<impl>" at 1, 2, 4 and 8 threads, timed by the wall clock.
inline void register_thread_series(const char *name, const char *impl, void (*run)(benchmark::State &)) {
    std::string full = std::string(name) + "/" + impl;
    benchmark::RegisterBenchmark(full.c_str(), run)->ThreadRange(1, 8)->UseRealTime();
}

// The small and mixed traces for `Ours` ("ours") beside glibc and mimalloc: each on one thread, then
// on one allocator shared by 1, 2, 4 and 8 threads.
template <class Ours> void register_traces() {
    benchmark::RegisterBenchmark("small_blocks/ours", small_blocks<Ours>);
    benchmark::RegisterBenchmark("small_blocks/glibc", small_blocks<Glibc>);
    benchmark::RegisterBenchmark("small_blocks/mimalloc", small_blocks<Mimalloc>);
    benchmark::RegisterBenchmark("mixed_sizes/ours", mixed_sizes<Ours>);
    benchmark::RegisterBenchmark("mixed_sizes/glibc", mixed_sizes<Glibc>);
    benchmark::RegisterBenchmark("mixed_sizes/mimalloc", mixed_sizes<Mimalloc>);
    register_thread_series("shared_small", "ours", small_blocks_shared<Ours>);
    register_thread_series("shared_small", "glibc", small_blocks_shared<Glibc>);
    register_thread_series("shared_small", "mimalloc", small_blocks_shared<Mimalloc>);
    register_thread_series("shared_mixed", "ours", mixed_sizes_shared<Ours>);
    register_thread_series("shared_mixed", "glibc", mixed_sizes_shared<Glibc>);
    register_thread_series("shared_mixed", "mimalloc", mixed_sizes_shared<Mimalloc>);
}

} // namespace allocator_traces
