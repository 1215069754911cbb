#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// `v` rounded up to a multiple of `m`.
inline uptr RoundUp(uptr v, uptr m) {
    return (v + m - 1) / m * m;
}

// `v` rounded up to a multiple of `a`, a power of two.
inline uptr AlignUp(uptr v, uptr a) {
    return (v + a - 1) & ~(a - 1);
}

} // namespace Ostra
