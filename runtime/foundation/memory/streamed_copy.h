#pragma once

#include "foundation/types.h"

#include <emmintrin.h>

namespace tarrowen {

// Copies for memory that is written once and not read again soon by this thread (a buffer the GPU
// reads, a grown block): whole destination lines go past the caches in streamed stores, so their
// lines are not fetched before being overwritten and what the thread works on stays cached.
// Streamed stores are weakly ordered: the caller issues `_mm_sfence()` before handing the memory on.

// One whole line: `to` is 64-byte aligned.
inline void stream_line(u8 *to, const u8 *from) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 48));
    __m128i *line = reinterpret_cast<__m128i *>(to);
    _mm_stream_si128(line, a);
    _mm_stream_si128(line + 1, b);
    _mm_stream_si128(line + 2, c);
    _mm_stream_si128(line + 3, d);
}

// The whole destination lines of `size` bytes streamed, the partial lines at its ends copied.
void copy_streaming_lines(u8 *to, const u8 *from, u64 size);

} // namespace tarrowen
