#pragma once

#include "wendralgeneration/common/generatorsysalloc.h"
#include "wendralruntime/base/refcount.h"

namespace Ostra {

// The generator's per-thread memory on TBB's scalable allocator, which keeps a pool per thread.
// Blocks are aligned to at least 8 bytes.
class TbbMemoryInterface final : public RefCountImpl, public ITlsAlloc {
public:
    void *Alloc(uptr size) { return Alloc(size, 8); }
    void *Alloc(uptr size, uptr alignment) override;
    void Free(void *p) override;
    void *Realloc(void *p, uptr size) override;
};

} // namespace Ostra
