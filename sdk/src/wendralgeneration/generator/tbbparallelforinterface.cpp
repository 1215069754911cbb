#include "wendralgeneration/generator/tbbparallelforinterface.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/scalable_allocator.h>
#include <oneapi/tbb/task_arena.h>

#include <new>

namespace Ostra {

namespace {
tbb::task_arena *Arena(void *p) {
    return static_cast<tbb::task_arena *>(p);
}
} // namespace

int TbbParallelForInterface::Init() {
    Terminate();
    void *storage = scalable_malloc(sizeof(tbb::task_arena));
    if (!storage) return 1; // like a failed scheduler start: ParallelFor then refuses
    // Made without threads, then started with TBB's automatic thread count.
    m_arena = new (storage) tbb::task_arena(tbb::task_arena::automatic);
    Arena(m_arena)->initialize();
    return 1;
}

int TbbParallelForInterface::Terminate() {
    if (!m_arena) return 1;
    tbb::task_arena *arena = Arena(m_arena);
    if (arena->is_active()) arena->terminate();
    arena->~task_arena();
    scalable_free(arena);
    m_arena = nullptr;
    return 1;
}

int TbbParallelForInterface::ParallelFor(void **elements, u64 count, IParallelElementFunctor &functor) {
    if (!m_arena) return 0;
    m_failedCount.store(0, std::memory_order_relaxed);
    if (count == 0) return 1;
    Arena(m_arena)->execute([&] {
        // Grain 1 with the simple partitioner halves every range down to single elements.
        tbb::parallel_for(
            tbb::blocked_range<u64>(0, count, 1),
            [&](const tbb::blocked_range<u64> &range) {
                for (u64 i = range.begin(); i != range.end(); ++i)
                    if (!functor.DoOneElement(elements[i]))
                        m_failedCount.fetch_add(1, std::memory_order_relaxed);
            },
            tbb::simple_partitioner());
    });
    return 1;
}

} // namespace Ostra
