#pragma once

#include "foundation/collection/string_stream.h"

namespace tarrowen {

// Appends n raw bytes, growing the stream to max(2 x capacity + 10, size + n); no terminator.
inline void append(StringStream &stream, const void *bytes, u32 n) {
    stream.append(static_cast<const char *>(bytes), n);
}

} // namespace tarrowen
