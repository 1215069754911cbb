#pragma once

// What the allocator benchmarks share: glibc malloc and mimalloc behind one interface, and the
// traces every allocator replays.
//
// mimalloc is opened at run time with local binding and reached through its own mi_ calls only:
// linked in, it would replace malloc for the whole process, our allocators' own system allocations
// included, and glibc could no longer be measured as the engine meets it.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace allocator_traces {

struct Glibc {
    void *alloc(size_t size) { return std::malloc(size); }
    void free(void *p) { std::free(p); }
};

struct Mimalloc {
    using Malloc = void *(*)(size_t);
    using Free = void (*)(void *);
    static inline Malloc mi_malloc;
    static inline Free mi_free;

    static void find() {
        void *library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) library = dlopen("libmimalloc.so", RTLD_NOW | RTLD_LOCAL);
        if (library) {
            mi_malloc = reinterpret_cast<Malloc>(dlsym(library, "mi_malloc"));
            mi_free = reinterpret_cast<Free>(dlsym(library, "mi_free"));
        }
        if (!mi_malloc || !mi_free) {
            std::fprintf(stderr, "mimalloc not found: %s\n", dlerror());
            std::exit(1);
        }
    }
    void *alloc(size_t size) { return mi_malloc(size); }
    void free(void *p) { mi_free(p); }
};

// Looks up the peers; call before registering.
inline void find_peers() {
    Mimalloc::find();
}

// One instance per allocator type for the whole run: threads of a benchmark share it.
template <class A> A &shared() {
    static A a;
    return a;
}

// Every block gets a tag in its first and last byte when it is taken, and both are summed when it
// is freed: a side that hands out overlapping or short blocks fails its case instead of passing
// as fast.
inline void tag_block(void *p, size_t size, unsigned tag) {
    static_cast<unsigned char *>(p)[0] = static_cast<unsigned char>(tag);
    static_cast<unsigned char *>(p)[size - 1] = static_cast<unsigned char>(tag >> 8);
}
inline unsigned block_tag(const void *p, size_t size) {
    return static_cast<const unsigned char *>(p)[0] + static_cast<const unsigned char *>(p)[size - 1];
}
inline unsigned expected_tag(unsigned tag) {
    return (tag & 0xff) + ((tag >> 8) & 0xff);
}

inline void check_sum(benchmark::State &state, uint64_t sum, uint64_t per_iteration) {
    if (sum != uint64_t(state.iterations()) * per_iteration) state.SkipWithError("block contents changed");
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
    uint64_t sum = 0, expected = 0;
    for (int i = 0; i < SMALL_COUNT; ++i)
        expected += expected_tag(unsigned(i) * 7);
    for (auto _ : state) {
        for (int i = 0; i < SMALL_COUNT; ++i) {
            blocks[i] = a.alloc(t.sizes[i]);
            tag_block(blocks[i], t.sizes[i], unsigned(i) * 7);
        }
        for (int i = 0; i < SMALL_COUNT; ++i) {
            uint32_t k = t.order[i];
            sum += block_tag(blocks[k], t.sizes[k]);
            a.free(blocks[k]);
        }
    }
    check_sum(state, sum, expected);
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

// Built once, by whichever thread of the run asks first (a function-local static is initialised
// under the compiler's guard).
inline std::vector<Op> make_mixed_trace() {
    std::vector<Op> ops;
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

inline const std::vector<Op> &mixed_trace() {
    static const std::vector<Op> ops = make_mixed_trace();
    return ops;
}

template <class A> void mixed_sizes_on(A &a, benchmark::State &state) {
    const std::vector<Op> &ops = mixed_trace();
    std::vector<void *> slots(MIXED_SLOTS);
    std::vector<uint32_t> sizes(MIXED_SLOTS);
    uint64_t sum = 0, expected = 0;
    for (const Op &op : ops)
        if (op.size) expected += expected_tag(op.size);
    for (auto _ : state) {
        for (const Op &op : ops) {
            if (op.size) {
                slots[op.slot] = a.alloc(op.size);
                sizes[op.slot] = op.size;
                tag_block(slots[op.slot], op.size, op.size);
            } else {
                sum += block_tag(slots[op.slot], sizes[op.slot]);
                a.free(slots[op.slot]);
            }
        }
    }
    check_sum(state, sum, expected);
    state.SetItemsProcessed(state.iterations() * int64_t(ops.size()));
}

template <class A> void mixed_sizes(benchmark::State &state) {
    A a;
    mixed_sizes_on(a, state);
}

template <class A> void mixed_sizes_shared(benchmark::State &state) {
    mixed_sizes_on(shared<A>(), state);
}

// Registers "<name>/<impl>" for each impl at `threads` threads, timed by the wall clock.
struct Side {
    const char *impl;
    void (*run)(benchmark::State &);
};
inline void register_at(const char *name, int threads, std::initializer_list<Side> sides) {
    for (const Side &side : sides) {
        std::string full = std::string(name) + "/" + side.impl;
        benchmark::RegisterBenchmark(full.c_str(), side.run)->Threads(threads)->UseRealTime();
    }
}

// The small and mixed traces for `Ours` ("ours") beside glibc and mimalloc: each on one thread, then
// on one allocator shared by 1, 2, 4, 6 and 8 threads. The sides of one thread count run one after
// the other, so that a change in the machine's load between cases skews their ratios the least.
template <class Ours> void register_traces() {
    benchmark::RegisterBenchmark("small_blocks/ours", small_blocks<Ours>);
    benchmark::RegisterBenchmark("small_blocks/glibc", small_blocks<Glibc>);
    benchmark::RegisterBenchmark("small_blocks/mimalloc", small_blocks<Mimalloc>);
    benchmark::RegisterBenchmark("mixed_sizes/ours", mixed_sizes<Ours>);
    benchmark::RegisterBenchmark("mixed_sizes/glibc", mixed_sizes<Glibc>);
    benchmark::RegisterBenchmark("mixed_sizes/mimalloc", mixed_sizes<Mimalloc>);
    for (int threads : {1, 2, 4, 6, 8}) {
        register_at("shared_small", threads,
                    {{"ours", small_blocks_shared<Ours>},
                     {"glibc", small_blocks_shared<Glibc>},
                     {"mimalloc", small_blocks_shared<Mimalloc>}});
        register_at("shared_mixed", threads,
                    {{"ours", mixed_sizes_shared<Ours>},
                     {"glibc", mixed_sizes_shared<Glibc>},
                     {"mimalloc", mixed_sizes_shared<Mimalloc>}});
    }
}

} // namespace allocator_traces
