#pragma once

#include "wendralruntime/base/refcount.h"

#include <atomic>

namespace Ostra {

// The work of one element of a parallel loop; false when that element failed.
class IParallelElementFunctor {
public:
    virtual ~IParallelElementFunctor() = default;
    virtual bool DoOneElement(void *element) = 0;
};

// The generator's parallel executor. ParallelFor blocks until every element has run exactly once;
// a failing element stops no other, and the loop still answers 1. Failures are counted instead, so
// that a caller whose own records do not show them (a sector's cells) can still fail.
class ParallelForInterface : public RefCountImpl {
public:
    virtual int Init() = 0;
    virtual int Terminate() = 0;
    // 0 before Init; otherwise 1 once every element has run.
    virtual int ParallelFor(void **elements, u64 count, IParallelElementFunctor &functor) = 0;

    // The elements whose DoOneElement returned false in the last ParallelFor.
    u64 GetFailedElementCount() const { return m_failedCount.load(std::memory_order_relaxed); }

protected:
    std::atomic<u64> m_failedCount{0};
};

} // namespace Ostra
