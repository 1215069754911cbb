// The heap allocator beside glibc malloc and mimalloc: alloc/free of 16-256 byte blocks, and a
// replayed trace of mixed sizes with a changing live set, each as a ratio to the references; then
// both traces on one allocator shared by 1, 2, 4, 6 and 8 threads.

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
    find_peers();
    // "ours" is the thread-safe heap, as malloc is; the unlocked one, as the generic allocator uses
    // it, shows what the lock costs.
    register_traces<Heap<1>>();
    benchmark::RegisterBenchmark("small_blocks/heap_unlocked", small_blocks<Heap<0>>);
    benchmark::RegisterBenchmark("mixed_sizes/heap_unlocked", mixed_sizes<Heap<0>>);
    return bench_ratio::main(argc, argv);
}
