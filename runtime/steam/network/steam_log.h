#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A formatted line on one channel; the text is cut at 512 bytes.
void steam_logf(u32 level, const char *channel, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

inline unsigned long long llx(u64 v) {
    return static_cast<unsigned long long>(v);
}

} // namespace tarrowen
