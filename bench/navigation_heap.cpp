// The navigation library's global heap beside glibc malloc and mimalloc: the small and mixed traces
// of the heap benchmark on one thread, then on the heap shared by 1, 2, 4, 6 and 8 threads.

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
    find_peers();
    Ostra::System system;
    register_traces<NavigationHeap>();
    return bench_ratio::main(argc, argv);
}
