#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// The game kit's key hash: 5381, then h * 65599 + byte over the key's bytes from the most
// significant down.
inline u64 GameKitHashBytes(u64 h, u64 value, u32 byteCount) {
    for (u32 i = byteCount; i-- > 0;)
        h = h * 65599u + ((value >> (8 * i)) & 0xFF);
    return h;
}

} // namespace Ostra
