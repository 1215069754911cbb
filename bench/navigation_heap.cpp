// The navigation library's global heap beside glibc malloc and mimalloc: the small and mixed traces
// of the heap benchmark on one thread, then on the heap shared by 1, 2, 4 and 8 threads.

#include "allocator_traces.h"
#include "bench_ratio.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/memory/system.h"

using namespace allocator_traces;

namespace {

// The global heap as the library's own code reaches it.
struct NavigationHeap {
    void *alloc(size_t size) { return Ostra::MemoryHeap::GetGlobalHeap()->Alloc(size); }
    void free(void *p) { Ostra::MemoryHeap::GetGlobalHeap()->Free(p); }
};

} // namespace

int main(int argc, char **argv) {
    Glibc::find();
    Ostra::System system;
    benchmark::RegisterBenchmark("small_blocks/ours", small_blocks<NavigationHeap>);
    benchmark::RegisterBenchmark("small_blocks/glibc", small_blocks<Glibc>);
    benchmark::RegisterBenchmark("small_blocks/mimalloc", small_blocks<Mimalloc>);
    benchmark::RegisterBenchmark("mixed_sizes/ours", mixed_sizes<NavigationHeap>);
    benchmark::RegisterBenchmark("mixed_sizes/glibc", mixed_sizes<Glibc>);
    benchmark::RegisterBenchmark("mixed_sizes/mimalloc", mixed_sizes<Mimalloc>);
    register_thread_series("shared_small", "ours", small_blocks_shared<NavigationHeap>);
    register_thread_series("shared_small", "glibc", small_blocks_shared<Glibc>);
    register_thread_series("shared_small", "mimalloc", small_blocks_shared<Mimalloc>);
    register_thread_series("shared_mixed", "ours", mixed_sizes_shared<NavigationHeap>);
    register_thread_series("shared_mixed", "glibc", mixed_sizes_shared<Glibc>);
    register_thread_series("shared_mixed", "mimalloc", mixed_sizes_shared<Mimalloc>);
    return bench_ratio::main(argc, argv);
}
