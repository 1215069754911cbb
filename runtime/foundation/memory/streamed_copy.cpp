/*
 * Copies in three parts: plain bytes up to a destination line boundary, streamed 64-byte lines,
 * then a plain tail of under 64 bytes.
 */
#include "foundation/memory/streamed_copy.h"

#include <cstdint>
#include <cstring>

namespace tarrowen {

void copy_streaming_lines(u8 *to, const u8 *from, u64 size) {
    // A `to` ending in 0x10 gives 48 and an aligned one 0; only the destination is aligned, the
    // source may sit anywhere.
    u64 head = (64 - (reinterpret_cast<uintptr_t>(to) & 63)) & 63;
    if (head > size) head = size;
    const u64 lines_end = head + (size - head) / 64 * 64;
    memcpy(to, from, head);
    for (u64 at = head; at != lines_end; at += 64)
        stream_line(to + at, from + at);
    memcpy(to + lines_end, from + lines_end, size - lines_end);
}

} // namespace tarrowen
