// The heap allocator beside glibc malloc and mimalloc: alloc/free of 16-256 byte blocks, and a
// replayed trace of mixed sizes with a changing live set, each as a ratio to the references; then
// both traces on one allocator shared by 1, 2, 4 and 8 threads.

#include "foundation/memory/heap_allocator.h"
#include "allocator_traces.h"
#include "bench_ratio.h"
#include "foundation/memory/page_allocator.h"

using namespace tarrowen;
using namespace allocator_traces;

namespace {

// Called through the engine's allocator interface, as engine code does.
template <u32 THREAD_SAFETY> struct Heap {
    PageAllocator pages{nullptr};
    HeapAllocator heap{nullptr, pages, THREAD_SAFETY, 1ull << 30, 0};
    Allocator *allocator = &heap;
    void *alloc(size_t size) { return allocator->allocate(size, 16).pointer; }
    void free(void *p) { allocator->deallocate(p); }
};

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
    register_thread_series("shared_small", "ours", small_blocks_shared<Heap<1>>);
    register_thread_series("shared_small", "glibc", small_blocks_shared<Glibc>);
    register_thread_series("shared_small", "mimalloc", small_blocks_shared<Mimalloc>);
    register_thread_series("shared_mixed", "ours", mixed_sizes_shared<Heap<1>>);
    register_thread_series("shared_mixed", "glibc", mixed_sizes_shared<Glibc>);
    register_thread_series("shared_mixed", "mimalloc", mixed_sizes_shared<Mimalloc>);
    return bench_ratio::main(argc, argv);
}
