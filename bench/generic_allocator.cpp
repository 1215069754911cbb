// The engine's default allocator (small blocks to the slot allocator, the rest to pages or the heap)
// beside glibc malloc and mimalloc, each as a ratio to the references:
// - scope cycles: 32 small blocks taken and all freed again, cold (nothing else is live, so each
//   size class empties every cycle) and warm (a block of every size stays live throughout);
// - the small and mixed traces of the heap benchmark;
// - the small and mixed traces on one allocator shared by 1, 2, 4, 6 and 8 threads.

#include "foundation/memory/generic_allocator.h"
#include "allocator_traces.h"
#include "bench_ratio.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/memory/slot_allocator.h"

using namespace tarrowen;
using namespace allocator_traces;

namespace {

// Built as the global allocators build theirs, called through the allocator interface.
struct Generic {
    PageAllocator pages{nullptr};
    SlotAllocator slot{nullptr, pages, pages.page_size};
    HeapAllocator heap{nullptr, pages, 1, 1ull << 30, 0};
    GenericAllocator generic{nullptr, pages, heap, slot};
    Allocator *allocator = &generic;
    void *alloc(size_t size) { return allocator->allocate(size, 8).pointer; }
    void free(void *p) { allocator->deallocate(p); }
};

const int SCOPE_COUNT = 32;

template <class A, bool WARM> void scope_cycle(benchmark::State &state) {
    A a;
    void *resident[SCOPE_COUNT] = {};
    if (WARM)
        for (int i = 0; i < SCOPE_COUNT; ++i)
            resident[i] = a.alloc(8 + i * 8);
    void *blocks[SCOPE_COUNT];
    uint64_t sum = 0, expected = 0;
    for (int i = 0; i < SCOPE_COUNT; ++i)
        expected += expected_tag(unsigned(i) * 257);
    for (auto _ : state) {
        for (int i = 0; i < SCOPE_COUNT; ++i) {
            blocks[i] = a.alloc(8 + i * 8);
            tag_block(blocks[i], 8 + i * 8, unsigned(i) * 257);
        }
        for (int i = SCOPE_COUNT - 1; i >= 0; --i) {
            sum += block_tag(blocks[i], 8 + i * 8);
            a.free(blocks[i]);
        }
    }
    check_sum(state, sum, expected);
    if (WARM)
        for (void *p : resident)
            a.free(p);
    state.SetItemsProcessed(state.iterations() * 2 * SCOPE_COUNT);
}

} // namespace

int main(int argc, char **argv) {
    find_peers();
    benchmark::RegisterBenchmark("scope_cold/ours", scope_cycle<Generic, false>);
    benchmark::RegisterBenchmark("scope_cold/glibc", scope_cycle<Glibc, false>);
    benchmark::RegisterBenchmark("scope_cold/mimalloc", scope_cycle<Mimalloc, false>);
    benchmark::RegisterBenchmark("scope_warm/ours", scope_cycle<Generic, true>);
    benchmark::RegisterBenchmark("scope_warm/glibc", scope_cycle<Glibc, true>);
    benchmark::RegisterBenchmark("scope_warm/mimalloc", scope_cycle<Mimalloc, true>);
    register_traces<Generic>();
    return bench_ratio::main(argc, argv);
}
