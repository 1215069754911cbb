/*
 * Formats text into a fixed buffer, then steps back from its end to drop a UTF-8 sequence the
 * bound left incomplete.
 */
#include "foundation/utility/format_bounded_utf8.h"

#include "foundation/utility/encoding.h"

#include <cstdarg>
#include <cstdio>

namespace tarrowen {

u64 cut_incomplete_utf8(char *text, u64 length) {
    if (length == 0) return 0;
    u64 start = length - 1;
    while (start > 0 && (u8(text[start]) & 0xC0) == 0x80)
        --start;
    u64 announced = u64(encoding::utf8_codepoint_bytes(text + start));
    u64 present = length - start;
    u64 cut;
    // A start byte that announces 3 bytes with only 2 present is dropped whole.
    if ((u8(text[start]) & 0xC0) == 0x80 || announced > present)
        cut = start; // no start byte, or its sequence is incomplete
    else if (announced < present)
        cut = start + announced; // stray continuation bytes behind a whole character
    else
        cut = length;
    text[cut] = 0;
    return cut;
}

int format_bounded_utf8(char *buffer, u64 capacity, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, capacity, format, args);
    va_end(args);
    if (n < 0) return -1;
    // Nothing was stored, and capacity - 1 below would wrap.
    if (capacity == 0) return n;
    // vsnprintf returns the uncut length: 20 bytes of text into a capacity of 8 leave 7.
    u64 length = u64(n) < capacity ? u64(n) : capacity - 1;
    cut_incomplete_utf8(buffer, length);
    return n;
}

} // namespace tarrowen
