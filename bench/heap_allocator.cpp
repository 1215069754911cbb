// The heap allocator beside glibc malloc and mimalloc: alloc/free of 16-256 byte blocks, and a
// replayed trace of mixed sizes with a changing live set, each as a ratio to the references.
//
// libmimalloc replaces malloc for the whole process once linked, glibc's internal names
// (__libc_malloc) included, so glibc's allocator is looked up inside libc itself.

#include "foundation/memory/heap_allocator.h"
#include "bench_ratio.h"
#include "foundation/memory/page_allocator.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mimalloc.h>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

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

// Called through the engine's allocator interface, as engine code does.
template <u32 THREAD_SAFETY> struct Heap {
    PageAllocator pages{nullptr};
    HeapAllocator heap{nullptr, pages, THREAD_SAFETY, 1ull << 30, 0};
    Allocator *allocator = &heap;
    void *alloc(size_t size) { return allocator->allocate(size, 16).pointer; }
    void free(void *p) { allocator->deallocate(p); }
};

const int SMALL_COUNT = 1024;

template <class A> void small_blocks(benchmark::State &state) {
    static std::vector<u32> sizes, order;
    if (sizes.empty()) {
        std::mt19937 rng(1);
        for (int i = 0; i < SMALL_COUNT; ++i) {
            sizes.push_back(16 + rng() % 241);
            order.push_back(u32(i));
        }
        std::shuffle(order.begin(), order.end(), rng);
    }
    A a;
    void *blocks[SMALL_COUNT];
    for (auto _ : state) {
        for (int i = 0; i < SMALL_COUNT; ++i) {
            blocks[i] = a.alloc(sizes[i]);
            *static_cast<char *>(blocks[i]) = char(i);
        }
        for (int i = 0; i < SMALL_COUNT; ++i)
            a.free(blocks[order[i]]);
    }
    state.SetItemsProcessed(state.iterations() * 2 * SMALL_COUNT);
}

// One operation of the trace: allocate `size` bytes into `slot`, or free the slot when size is 0.
struct Op {
    u32 slot;
    u32 size;
};

const std::vector<Op> &mixed_trace() {
    static std::vector<Op> ops;
    if (!ops.empty()) return ops;
    const u32 SLOTS = 4096;
    std::mt19937 rng(2);
    std::vector<bool> used(SLOTS);
    for (int i = 0; i < 200000; ++i) {
        u32 slot = rng() % SLOTS;
        if (used[slot]) {
            ops.push_back({slot, 0});
        } else {
            u32 kind = rng() % 100;
            u32 size = kind < 60   ? 16 + rng() % 241
                       : kind < 90 ? 256 + rng() % 3841
                       : kind < 99 ? 4096 + rng() % 61441
                                   : 65536 + rng() % 983041;
            ops.push_back({slot, size});
        }
        used[slot] = !used[slot];
    }
    for (u32 slot = 0; slot < SLOTS; ++slot)
        if (used[slot]) ops.push_back({slot, 0});
    return ops;
}

template <class A> void mixed_sizes(benchmark::State &state) {
    const std::vector<Op> &ops = mixed_trace();
    std::vector<void *> slots(4096);
    A a;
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
    state.SetItemsProcessed(state.iterations() * i64(ops.size()));
}

} // namespace

int main(int argc, char **argv) {
    Glibc::find();
    // "ours" is the thread-safe heap, as malloc is; the unlocked one, as the generic allocator uses
    // it, shows what the lock costs.
    benchmark::RegisterBenchmark("small_blocks/ours", small_blocks<Heap<1>>);
    benchmark::RegisterBenchmark("small_blocks/heap_unlocked", small_blocks<Heap<0>>);
    benchmark::RegisterBenchmark("small_blocks/glibc", small_blocks<Glibc>);
    benchmark::RegisterBenchmark("small_blocks/mimalloc", small_blocks<Mimalloc>);
    benchmark::RegisterBenchmark("mixed_sizes/ours", mixed_sizes<Heap<1>>);
    benchmark::RegisterBenchmark("mixed_sizes/heap_unlocked", mixed_sizes<Heap<0>>);
    benchmark::RegisterBenchmark("mixed_sizes/glibc", mixed_sizes<Glibc>);
    benchmark::RegisterBenchmark("mixed_sizes/mimalloc", mixed_sizes<Mimalloc>);
    return bench_ratio::main(argc, argv);
}
