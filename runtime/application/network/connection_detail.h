#pragma once

// Helpers the two halves of the connection share.

#include "foundation/types.h"

namespace tarrowen::connection_detail {

extern const char *const CHANNEL;
using ull = unsigned long long;

// On channel "Connection".
void logf(u32 level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Ids compare by their signed distance, so that numbering may wrap.
inline bool after(u32 a, u32 b) {
    return i32(a - b) > 0;
}

} // namespace tarrowen::connection_detail
