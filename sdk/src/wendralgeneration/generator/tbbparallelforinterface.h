#pragma once

#include "wendralgeneration/generator/parallelforinterface.h"

namespace Ostra {

// The executor over TBB: a task arena made by Init and a parallel-for that splits the elements down
// to single ones, so that cells of very different cost balance through work stealing. The caller's
// thread joins the work.
class TbbParallelForInterface final : public ParallelForInterface {
public:
    TbbParallelForInterface() = default;
    ~TbbParallelForInterface() override { Terminate(); }

    // Restarts the arena when there is one already. Always 1.
    int Init() override;
    // Harmless when there is no arena. Always 1.
    int Terminate() override;
    int ParallelFor(void **elements, u64 count, IParallelElementFunctor &functor) override;

    bool IsInitialized() const { return m_arena != nullptr; }

private:
    void *m_arena = nullptr; // a tbb::task_arena in tbbmalloc memory
};

} // namespace Ostra
